#include "filler/view/page_images.h"

#include "filler/document/file_helpers.h"
#include "filler/docview/command_target.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/view/form_viewport.h"
#include "filler/view/pxt_view.h"
#include "filler/view/pxt_view_print.h"
#include "platform/clock/work_clock.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/device_context.h"
#include "platform/io/atomic_file.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <span>

namespace {

// The extra band right of and below the page in an image.
constexpr int kImageBand = 40;

} // namespace

CPageImageExporter::CPageImageExporter(CPXTView& view)
    : m_view(view)
{
}

QString CPageImageExporter::ImagePath(const QString& path, int n)
{
    return GetFileFolder(path)
        + QStringLiteral("%1_%2%3").arg(GetFileBaseName(path)).arg(n).arg(GetFileExtension(path));
}

QByteArray CPageImageExporter::FormatForPath(const QString& path)
{
    const QString extension = GetFileExtension(path).toLower();
    if (extension == QStringLiteral(".tif") || extension == QStringLiteral(".tiff")) {
        return QByteArrayLiteral("tiff");
    }
    return QByteArrayLiteral("png");
}

// The view's state while the pages are drawn, and the pages left.
struct CPageImageExporter::CRun {
    // The pages are drawn over turns of the event loop: no command changes
    // the document meanwhile.
    CCommandHold hold;
    Take take;
    CPage* shown = nullptr;
    double zoom = 1.0;
    double scale = 1.0;
    bool modified = false;
    std::vector<int> pages; // the visible pages' 0-based positions
    size_t next = 0;
    QString progressText;
    std::unique_ptr<IOutputProgress> progress;
    std::function<void()> fieldAgain;
    // The pages made for the images are no pages a reader is shown.
    std::unique_ptr<COutputQuiet> quiet;
    // The page at hand (its number from 1) and its image, once laid out:
    // from the event loop it waits for its pictures over turns of the loop
    // before it is drawn.
    CPage* page = nullptr;
    int number = 0;
    QImage image;
    bool laidOut = false;
    // The last step found its pictures still being decoded.
    bool waiting = false;
};

CPageImageExporter::~CPageImageExporter()
{
    if (m_run) {
        m_cancelled = true;
        End();
    }
}

std::vector<QImage> CPageImageExporter::RenderPageImages()
{
    std::vector<QImage> images;
    RenderPageImages([&images](int, const QImage& image) { images.push_back(image); });
    return images;
}

void CPageImageExporter::RenderPageImages(const std::function<void(int n, const QImage& image)>& take)
{
    if (m_run) {
        return;
    }
    Begin(take, {});
    while (Step()) { }
    End();
}

void CPageImageExporter::Begin(Take take, const QString& progressText)
{
    m_cancelled = false;
    CForm* form = m_view.Document().GetForm();
    if (!form) {
        return;
    }
    // What is being typed goes into the instance before the pages are
    // filled from it.
    std::function<void()> fieldAgain = m_view.Output().LeaveFieldForOutput();
    m_run = std::make_unique<CRun>();
    CRun& run = *m_run;
    run.fieldAgain = std::move(fieldAgain);
    run.quiet = std::make_unique<COutputQuiet>(m_view);
    run.take = std::move(take);
    run.shown = m_view.GetPage();
    run.zoom = m_view.GetNavigator().GetZoom();
    run.scale = m_view.GetScale();
    run.modified = m_view.Document().IsModified();

    // The window keeps the picture it showed, and the windows of the
    // exported pages' controls do not show over it.
    m_view.Output().FreezePicture(true);
    if (run.scale != 1.0) {
        m_view.SetScaleFactors(1.0);
        m_view.GetNavigator().SetZoom(1.0);
    }
    // The visible pages as the screen shows them, first to last.
    const CVisiblePages visible = form->GetVisiblePages();
    for (int i = visible.Next(-1); i >= 0; i = visible.Next(i)) {
        run.pages.push_back(i);
    }
    m_view.Output().Begin();
    if (!progressText.isEmpty()) {
        run.progressText = progressText;
        run.progress = m_view.Frame().BeginOutputProgress(progressText);
    }
}

bool CPageImageExporter::Step()
{
    if (!m_run || (!m_run->laidOut && m_run->next >= m_run->pages.size())) {
        return false;
    }
    CRun& run = *m_run;
    CForm* form = m_view.Document().GetForm();
    const auto cancelled
        = [this, &run] { return m_view.Output().CancelRequested() || (run.progress && run.progress->WasCancelled()); };
    if (!form || cancelled()) {
        m_cancelled = cancelled();
        return false;
    }
    // Each page is one piece of work (its layout, each look at its
    // pictures, its draw each a part of its time): what does not fit in its
    // time is left out of its image, and the command says so once. From
    // the menu the window's events get their turns meanwhile, and the
    // progress window's Cancel ends the page where it is.
    const auto asPageWork = [this, &run](const std::function<void()>& part) {
        const pclock::WorkScope work(m_view.Output().PageLimit());
        const std::unique_ptr<pclock::WorkPause> turns = m_view.Output().PageTurns(
            run.progress != nullptr, [&run] { return run.progress && run.progress->WasCancelled(); });
        part();
        if (work.PastLimit()) {
            m_view.Output().OnPageCut();
        }
    };
    if (!run.laidOut) {
        run.number = int(run.next) + 1;
        run.page = form->GetPage(run.pages[run.next++]);
        if (!run.page) {
            return true;
        }
        if (run.progress) {
            run.progress->SetText(
                run.progressText + QStringLiteral("\n") + FormatString(IDS_PRINT_PAGE, {QString::number(run.number)}));
        }
        asPageWork([this, &run] {
            m_view.Controls().SetPrintMode(true);
            m_view.SetPage(run.page);
            m_view.Controls().SetPrintMode(false);
            m_view.Controls().LoadInstanceValues();
            m_view.Output().Frozen();
        });
        const QRect size = run.page->GetPixelSize();
        run.image = QImage(
            std::max(1, size.width()) + kImageBand, std::max(1, size.height()) + kImageBand, QImage::Format_RGB32);
        run.image.fill(Qt::white);
        run.laidOut = true;
    }
    // From the event loop the page's pictures are decoded over its turns,
    // the window answering meanwhile.
    if (run.progress) {
        bool decoding = false;
        asPageWork([this, &run, &decoding] {
            OnPrintedContext(run.image,
                [this, &decoding](pgdi::DeviceContext& dc) { decoding = m_view.Canvas().StartOutputPictures(dc); });
        });
        if (decoding) {
            run.waiting = true;
            return true;
        }
    }
    run.laidOut = false;
    QImage image = std::exchange(run.image, QImage());
    asPageWork([this, &image] {
        if (std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateImageDC(image, 96)) {
            CViewPrinter::DrawSegmentBackgrounds(m_view, *dc, 1.0);
        }
        OnPrintedContext(image, [this](pgdi::DeviceContext& dc) {
            try {
                m_view.Canvas().DrawControls(&dc);
            } catch (...) {
                // The image keeps what was drawn.
            }
        });
    });
    if (cancelled()) {
        // Stopped while the page was drawn (a close, the progress window's
        // Cancel): the page may not be whole and is not written.
        m_cancelled = true;
        return false;
    }
    // Writing the file (and asking about one that is there) is not the
    // page's drawing.
    run.take(run.number, image);
    return true;
}

void CPageImageExporter::OnPrintedContext(QImage& image, const std::function<void(pgdi::DeviceContext& dc)>& use)
{
    // The controls see a printout's context at the screen's resolution, as
    // a print at 96 dots per inch would: check boxes draw their marks, and
    // the form's print options decide the controls' backgrounds and borders
    // (no field or error highlighting).
    QPainter painter(&image);
    pgdi::DeviceCaps caps = pgdi::CapsOf(image);
    caps.logPixelsX = caps.logPixelsY = 96;
    caps.printer = true;
    const std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreatePainterDC(painter, caps);
    if (!dc) {
        return;
    }
    m_view.Canvas().SetExportingImages(true);
    use(*dc);
    m_view.Canvas().SetExportingImages(false);
}

void CPageImageExporter::End()
{
    if (m_steps) {
        m_steps->stop();
    }
    if (!m_run) {
        return;
    }
    const std::unique_ptr<CRun> run = std::move(m_run);
    run->progress.reset();
    m_view.Output().Ended();
    if (run->scale != 1.0) {
        m_view.SetScaleFactors(run->scale);
    }
    m_view.GetNavigator().SetZoom(run->zoom);
    m_view.SetPage(run->shown);
    m_view.Controls().LoadInstanceValues();
    if (!run->modified) {
        m_view.Document().SetModifiedFlag(false);
    }
    m_view.Output().FreezePicture(false);
    m_view.Canvas().RequestRedraw(4);
    // The page shown again is heard once, then the field being edited.
    run->quiet.reset();
    if (run->fieldAgain) {
        run->fieldAgain();
    }
}

void CPageImageExporter::WriteImage(const QString& path, int n, const QImage& image)
{
    const QString target = ImagePath(path, n);
    if (FileExists(target) && m_view.Output().AskBeforeLoss(IDS_IMAGE_OVERWRITE, {target}) != MessageAnswer::Yes) {
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, FormatForPath(path));
    std::string error;
    if (!writer.write(image)) {
        error = writer.errorString().toStdString();
    } else if (pio::WriteFileAtomically(target.toStdString(),
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                   error)) {
        if (m_written++ == 0) {
            m_firstWritten = target;
        }
        return;
    }
    m_view.Output().Ask(IDS_FILE_COULD_NOT_BE_SAVED, {target, QString::fromStdString(error)}, MessageIcon::Error);
}

int CPageImageExporter::SaveAsImages(const QString& path)
{
    if (m_run) {
        return 0;
    }
    m_written = 0;
    m_firstWritten.clear();
    RenderPageImages([&](int n, const QImage& image) { WriteImage(path, n, image); });
    return m_written;
}

bool CPageImageExporter::StartSaveAsImages(const QString& path, std::function<void(int written)> done)
{
    if (m_run) {
        return false;
    }
    m_written = 0;
    m_firstWritten.clear();
    const QString title = m_view.GetDocument() ? PrintableName(m_view.GetDocument()->GetTitle()) : QString();
    Begin([this, path](int n, const QImage& image) { WriteImage(path, n, image); },
        LoadString(IDS_IMAGES_SAVING) + QStringLiteral("\n") + title);
    if (!m_run) {
        return false;
    }
    if (!m_steps) {
        m_steps = std::make_unique<QTimer>();
        m_steps->setSingleShot(true);
    }
    m_steps->disconnect();
    QObject::connect(m_steps.get(), &QTimer::timeout, m_steps.get(), [this, done = std::move(done)] {
        // A page whose pictures are still being decoded looks again a
        // little later.
        if (Step()) {
            m_steps->start(m_run && std::exchange(m_run->waiting, false) ? CViewPrinter::kPictureWait
                                                                         : std::chrono::milliseconds(0));
            return;
        }
        End();
        if (done) {
            done(m_written);
        }
    });
    m_steps->start(0);
    return true;
}
