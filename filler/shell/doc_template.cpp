#include "filler/shell/doc_template.h"

#include "filler/docview/document.h"
#include "filler/model/text_helpers.h"
#include "filler/shell/child_frame.h"
#include "filler/view/form_viewport.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTemplate, "tessilo.template", QtWarningMsg)

namespace {

// The same file, however it was named: the canonical path when the file
// exists, else the cleaned absolute path.
QString FileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Once the window of a page opened while another window had the keyboard
// (the password dialog of the opening, the menu that chose the file) is
// active again, the keyboard goes to the page: the window's own activation
// hands it to the widget that last had it there (a check box of the page, a
// bar), and a reader would find no field focused.
class CPageFocusOnActivation final : public QObject {
public:
    CPageFocusOnActivation(QWidget& window, QWidget& page)
        : QObject(&window)
        , m_page(&page)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            // After Qt's own handling of the activation, which sets the
            // focus it remembers.
            QTimer::singleShot(0, watched, [page = m_page] {
                if (page && page->isVisible() && QApplication::focusWidget() != page) {
                    page->setFocus(Qt::ActiveWindowFocusReason);
                }
            });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_page;
};

} // namespace

CMultiDocTemplate::CMultiDocTemplate(QMdiArea& mdiArea)
    : m_mdiArea(mdiArea)
{
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    DestroyClosed();
    // Documents still open: their windows first; as the last view of each
    // leaves, the document closes (OnCloseDocument) before it is destroyed.
    std::vector<std::unique_ptr<CDocument>> documents;
    documents.swap(m_documents);
    for (const auto& document : documents) {
        const std::vector<CView*> views = document->GetViews();
        for (CView* view : views) {
            delete FrameOf(view);
        }
    }
    DestroyClosed();
    documents.clear();
}

void CMultiDocTemplate::SetFactories(DocumentFactory documentFactory, ViewFactory viewFactory)
{
    m_documentFactory = std::move(documentFactory);
    m_viewFactory = std::move(viewFactory);
}

bool CMultiDocTemplate::HasFactories() const
{
    return m_documentFactory && m_viewFactory;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const QString& path)
{
    if (CDocument* open = FindOpenDocument(path)) {
        if (CPXTChildFrame* frame = FrameOf(open->GetFirstView())) {
            m_mdiArea.setActiveSubWindow(frame);
        }
        return open;
    }
    if (!HasFactories()) {
        qCWarning(lcTemplate) << "no document kind is registered: cannot open" << path;
        return nullptr;
    }
    std::unique_ptr<CDocument> document = m_documentFactory();
    if (!document) {
        return nullptr;
    }
    document->SetHost(this);
    CreatedView created = m_viewFactory(*document);
    if (!created.widget || !created.view) {
        return nullptr;
    }
    CView* view = created.view;
    auto frame = std::make_unique<CPXTChildFrame>(created.widget.release(), view);
    view->SetDocument(document.get());

    const QString absolutePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The window of the document shown gets the keyboard back as the
    // password question closes, while the package is still read: a reader
    // hears the document opened, not the field left in the other one.
    bool opened = false;
    CFormViewport::RunWhileAnotherOpens([&] { opened = document->OnOpenDocument(absolutePath); });
    if (!opened) {
        // The document told the user why; the log says which file.
        qCWarning(lcTemplate) << "cannot open" << absolutePath;
        // The window and the view go first; the view's leaving closes the
        // document, which is then destroyed.
        frame.reset();
        return nullptr;
    }
    document->SetPathName(absolutePath);

    CDocument* added = document.get();
    m_documents.push_back(std::move(document));
    CPXTChildFrame* shown = frame.release();
    // The name is the file's: invisible characters in it are shown escaped.
    shown->setWindowTitle(PrintableTitle(added->GetTitle()));
    m_mdiArea.addSubWindow(shown);
    // The keyboard is on the page (whose first field the document chose),
    // not on the first window of a control the window finds as it shows.
    QWidget* content = shown->widget();
    if (content) {
        content->setFocus(Qt::OtherFocusReason);
    }
    shown->showMaximized();
    m_mdiArea.setActiveSubWindow(shown);
    view->OnInitialUpdate();
    if (content) {
        content->setFocus(Qt::OtherFocusReason);
        if (!content->isActiveWindow()) {
            new CPageFocusOnActivation(*content->window(), *content);
        }
    }
    return added;
}

CDocument* CMultiDocTemplate::FindOpenDocument(const QString& path) const
{
    const QString key = FileKey(path);
    for (const auto& document : m_documents) {
        if (!document->GetPathName().isEmpty() && FileKey(document->GetPathName()) == key) {
            return document.get();
        }
    }
    return nullptr;
}

std::vector<CDocument*> CMultiDocTemplate::GetDocuments() const
{
    std::vector<CDocument*> documents;
    for (const auto& document : m_documents) {
        documents.push_back(document.get());
    }
    return documents;
}

CPXTChildFrame* CMultiDocTemplate::FrameOf(const CView* view) const
{
    if (!view) {
        return nullptr;
    }
    for (QMdiSubWindow* window : m_mdiArea.subWindowList()) {
        auto* frame = qobject_cast<CPXTChildFrame*>(window);
        if (frame && frame->GetActiveView() == view) {
            return frame;
        }
    }
    return nullptr;
}

void CMultiDocTemplate::AddToRecentFileList(const QString& path)
{
    if (onRecentFile) {
        onRecentFile(path);
    }
}

void SetWindowTitleTold(QWidget& window, const QString& title)
{
    // A maximised child window puts its title into the main window's: the
    // titles are compared as they stand once set.
    QWidget* top = window.window();
    const QString before = window.windowTitle();
    const QString topBefore = top->windowTitle();
    window.setWindowTitle(title);
    if (!QAccessible::isActive()) {
        return;
    }
    if (window.windowTitle() != before) {
        QAccessibleEvent renamed(&window, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    if (top != &window && top->windowTitle() != topBefore) {
        QAccessibleEvent renamed(top, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

void CMultiDocTemplate::DocumentChanged(CDocument& document)
{
    for (CView* view : document.GetViews()) {
        if (CPXTChildFrame* frame = FrameOf(view)) {
            SetWindowTitleTold(*frame, PrintableTitle(document.GetTitle()));
        }
    }
    if (onDocumentChanged) {
        onDocumentChanged(document);
    }
}

namespace {

// After a document's window went: a main window's title that lost the
// document's name is told, and the keyboard goes to the window of the
// document shown next, or to the main window when none is left.
void HandOnAfterClose(QMdiArea& area, const QString& titleBefore)
{
    QMdiSubWindow* next = nullptr;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (window->isVisible()) {
            next = window;
        }
    }
    QWidget* top = area.window();
    // The main window's new title is told first: a reader names a window
    // it hears as it was last told.
    if (QAccessible::isActive() && top->windowTitle() != titleBefore) {
        QAccessibleEvent renamed(top, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    if (next) {
        area.setActiveSubWindow(next);
        if (QWidget* content = next->widget()) {
            content->setFocus(Qt::OtherFocusReason);
        }
    } else {
        // The main window kept the keyboard silently on the way out: now
        // that it is where the keyboard stays, a reader hears it.
        const bool had = top->hasFocus();
        top->setFocus(Qt::OtherFocusReason);
        if (had && QAccessible::isActive()) {
            QAccessibleEvent focus(top, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

} // namespace

void CMultiDocTemplate::CloseDocument(CDocument& document)
{
    const QString titleBefore = m_mdiArea.window()->windowTitle();
    bool hidden = false;
    for (CView* view : document.GetViews()) {
        if (CPXTChildFrame* frame = FrameOf(view)) {
            frame->SetClosingWithDocument();
            hidden = hidden || frame->isVisible();
            // The keyboard leaves the window before it goes: no control of
            // it takes the focus on the way out. The main window holds it
            // meanwhile without a word: its title still names the document
            // that goes, and the keyboard goes on at once (to the document
            // shown next, or to the main window, told then).
            QWidget* focused = QApplication::focusWidget();
            if (focused && frame->isAncestorOf(focused)) {
                RunWithoutFocusReports([this] { m_mdiArea.window()->setFocus(Qt::OtherFocusReason); });
            }
            frame->hide();
            m_closedFrames.emplace_back(frame);
        }
    }
    if (hidden) {
        HandOnAfterClose(m_mdiArea, titleBefore);
    }
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
        [&document](const std::unique_ptr<CDocument>& held) { return held.get() == &document; });
    if (it != m_documents.end()) {
        m_closedDocuments.push_back(std::move(*it));
        m_documents.erase(it);
    }
    if (!m_destroyScheduled && (!m_closedFrames.empty() || !m_closedDocuments.empty())) {
        m_destroyScheduled = true;
        QTimer::singleShot(0, this, [this] { DestroyClosed(); });
    }
}

void CMultiDocTemplate::DestroyClosed()
{
    m_destroyScheduled = false;
    // Windows first: their views leave the closed documents.
    std::vector<QPointer<CPXTChildFrame>> frames;
    frames.swap(m_closedFrames);
    for (const QPointer<CPXTChildFrame>& frame : frames) {
        delete frame.data();
    }
    std::vector<std::unique_ptr<CDocument>> documents;
    documents.swap(m_closedDocuments);
    documents.clear();
}
