// The document template: it opens files as documents, each in a maximised
// child window with its view, and owns the documents.
//
// The program registers the factories of its one document kind and its view
// (SetFactories). Opening a path that an open document holds already
// activates that document's window. Otherwise the template makes the
// document, its view and the child window, and calls OnOpenDocument with the
// absolute path; when that fails, window, view and document are destroyed
// (the document's OnCloseDocument runs once) and nothing stays open. On
// success the document gets its path (which feeds the recent files), the
// window is shown maximised and the view's OnInitialUpdate runs.
//
// The template is every document's host (IDocViewHost): a document that
// closes has its windows hidden at once and destroyed, with its views and
// itself, once control returns to the event loop.
#pragma once

#include "filler/docview/docview_host.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CDocument;
class CPXTChildFrame;
class CView;
class QMdiArea;
class QWidget;

// Sets a window's title and tells screen readers of the new name (Qt tells
// them nothing of a title that changes).
void SetWindowTitleTold(QWidget& window, const QString& title);

class CMultiDocTemplate : public QObject, public IDocViewHost {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    // A view: the widget (which the child window takes) and the same object
    // as a CView.
    struct CreatedView {
        std::unique_ptr<QWidget> widget;
        CView* view = nullptr;
    };
    using ViewFactory = std::function<CreatedView(CDocument&)>;

    // The factory of a view class that derives from QWidget and CView and
    // is constructed from its document.
    template <class View> static ViewFactory ViewFactoryOf()
    {
        return [](CDocument& document) {
            auto view = std::make_unique<View>(document);
            CView* asView = view.get();
            return CreatedView {std::move(view), asView};
        };
    }

    explicit CMultiDocTemplate(QMdiArea& mdiArea);
    // Destroys the windows of the documents still open, then the documents.
    ~CMultiDocTemplate() override;
    CMultiDocTemplate(const CMultiDocTemplate&) = delete;
    CMultiDocTemplate& operator=(const CMultiDocTemplate&) = delete;

    void SetFactories(DocumentFactory documentFactory, ViewFactory viewFactory);
    bool HasFactories() const;

    // The open document of path, activated, or a new one; null when the
    // document could not be opened (the document reported why) or no
    // document kind is registered.
    CDocument* OpenDocumentFile(const QString& path);
    // The open document whose file is path (the same file, however named).
    CDocument* FindOpenDocument(const QString& path) const;
    // The open documents, oldest first (closing ones are not listed).
    std::vector<CDocument*> GetDocuments() const;
    // The child window that shows view; null when none.
    CPXTChildFrame* FrameOf(const CView* view) const;

    // Called as documents add recent files and change title or modified
    // flag.
    std::function<void(const QString&)> onRecentFile;
    std::function<void(CDocument&)> onDocumentChanged;

    // IDocViewHost
    void AddToRecentFileList(const QString& path) override;
    void DocumentChanged(CDocument& document) override;
    void CloseDocument(CDocument& document) override;

private:
    // Destroys the windows and documents that closed.
    void DestroyClosed();

    QMdiArea& m_mdiArea;
    DocumentFactory m_documentFactory;
    ViewFactory m_viewFactory;
    std::vector<std::unique_ptr<CDocument>> m_documents;
    std::vector<std::unique_ptr<CDocument>> m_closedDocuments;
    std::vector<QPointer<CPXTChildFrame>> m_closedFrames;
    bool m_destroyScheduled = false;
};
