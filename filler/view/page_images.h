// Saving the pages of a form as images (File > Save as Image).
//
// Every visible page, filled with the current instance's values, is drawn
// as it is printed (no buttons, the form's print options for control and
// checkbox backgrounds) at scale 1.0 into a white image of the page's size
// plus 40 pixels in each direction, the page at its top-left corner. One
// file is written per page: "<base>_<n><ext>" in the chosen folder, n
// counting the visible pages from 1. The format is the one the extension
// names (".tif" and ".tiff" give TIFF, anything else PNG). An existing file
// is replaced only after the user says Yes; No skips that page and the
// others are still written. Every file goes through the atomic writer, and
// each page's image is written as soon as it is drawn: one page image is held
// at a time, however many pages the form has.
//
// The field being typed is committed first (its value is in the images and
// in the document). Afterwards the view shows the page, zoom and values it
// showed before, the field is being edited again, and the document's
// modified flag is what it was after that commit.
//
// Each page is one piece of work under the work clock. The command from the
// menu draws one page at each turn of the event loop (a page whose pictures
// are still being decoded waits for them over turns), with a progress window
// whose Cancel ends the export at once (the page at hand is not written);
// the window answers between the pages and while a page is drawn, and does
// not draw the pages being exported meanwhile. No command is taken while an
// export runs (CCommandHold): the record it draws stays the one it began
// with.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CPXTView;
class CPage;
class IOutputProgress;
class QTimer;
namespace pgdi {
class DeviceContext;
}

class CPageImageExporter {
public:
    explicit CPageImageExporter(CPXTView& view);
    // An export under way ends as its Cancel does.
    ~CPageImageExporter();
    CPageImageExporter(const CPageImageExporter&) = delete;
    CPageImageExporter& operator=(const CPageImageExporter&) = delete;

    // Writes the images from the event loop, a page at each turn; `done`
    // hears the number of files written at the end. False when an export
    // is under way already.
    bool StartSaveAsImages(const QString& path, std::function<void(int written)> done = nullptr);
    bool IsRunning() const { return m_run != nullptr; }
    // The first file the last export wrote ("" when it wrote none).
    const QString& FirstWritten() const { return m_firstWritten; }
    // Whether the last export was cancelled in its progress window.
    bool WasCancelled() const { return m_cancelled; }

    // Draws the visible pages in page order and hands each image, with its
    // number (from 1), to `take` before the next page is drawn.
    void RenderPageImages(const std::function<void(int n, const QImage& image)>& take);
    // One image per visible page, in page order.
    std::vector<QImage> RenderPageImages();
    // Renders the pages and writes them beside `path`; returns the number
    // of files written.
    int SaveAsImages(const QString& path);

    // The file of the n-th image (from 1) for a chosen path.
    static QString ImagePath(const QString& path, int n);
    // "tiff" for ".tif" and ".tiff" (in any case), else "png".
    static QByteArray FormatForPath(const QString& path);

private:
    using Take = std::function<void(int n, const QImage& image)>;
    struct CRun;
    // Keeps the view's state and sets it for drawing the pages.
    void Begin(Take take, const QString& progressText);
    // Draws the next page and hands it on; false when none is left.
    bool Step();
    // The view's state as it was.
    void End();
    // Gives `use` a context over the page's image on which the controls
    // are drawn as a printout shows them.
    void OnPrintedContext(QImage& image, const std::function<void(pgdi::DeviceContext& dc)>& use);
    // The writing of one image to its file.
    void WriteImage(const QString& path, int n, const QImage& image);

    CPXTView& m_view;
    std::unique_ptr<CRun> m_run;
    std::unique_ptr<QTimer> m_steps;
    bool m_cancelled = false;
    int m_written = 0;
    QString m_firstWritten;
};
