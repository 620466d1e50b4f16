/*
 * Keeps the two-way link between a document and its views: the document lists view pointers, each
 * view holds a back pointer, and AddView, RemoveView and SetDocument keep both sides in step.
 * Title and modified-flag changes are reported to the host, either at once or, under CChangeHold,
 * once as the outermost hold ends if something differs. Closing goes through OnCloseDocument,
 * which m_closing limits to one host request whether it comes from the Close command or from the
 * last view leaving. Without a set host, calls go to a shared host whose methods do nothing.
 */
#include "filler/docview/document.h"

#include "filler/docview/command_ids.h"
#include "filler/docview/docview_host.h"

#include <QFileInfo>

#include <algorithm>

namespace {

class CQuietDocViewHost final : public IDocViewHost {
public:
    void AddToRecentFileList(const QString&) override { }
    void DocumentChanged(CDocument&) override { }
    void CloseDocument(CDocument&) override { }
};

} // namespace

IDocViewHost& QuietDocViewHost()
{
    // Built on first use and shared by every document that has no host.
    static CQuietDocViewHost host;
    return host;
}

CDocument::CDocument()
{
    AddCommand(ID_FILE_CLOSE, [this] {
        // The base SaveModified answers false for a modified document, so Close does nothing then.
        if (SaveModified()) {
            OnCloseDocument();
        }
    });
}

CDocument::~CDocument()
{
    // Views that outlive their document (which the template never lets
    // happen) are told that it is gone rather than left pointing at it.
    for (CView* view : m_views) {
        // Clearing the back pointers keeps a later view destructor from calling RemoveView on this
        // destroyed document.
        view->m_document = nullptr;
    }
}

void CDocument::SetHost(IDocViewHost* host)
{
    m_host = host;
}

IDocViewHost& CDocument::Host() const
{
    return m_host ? *m_host : QuietDocViewHost();
}

void CDocument::SetPathName(const QString& path, bool addToRecentFiles)
{
    m_pathName = path;
    // The title is the last path part: "/data/form.pdf" gives "form.pdf", and an empty path gives
    // an empty title.
    SetTitle(QFileInfo(path).fileName());
    if (addToRecentFiles && !path.isEmpty()) {
        Host().AddToRecentFileList(path);
    }
}

void CDocument::SetTitle(const QString& title)
{
    if (m_title == title) {
        return;
    }
    m_title = title;
    if (m_changeHolds == 0) {
        Host().DocumentChanged(*this);
    }
}

void CDocument::SetModifiedFlag(bool modified)
{
    if (m_modified == modified) {
        return;
    }
    m_modified = modified;
    if (m_changeHolds == 0) {
        Host().DocumentChanged(*this);
    }
}

CDocument::CChangeHold::CChangeHold(CDocument& document)
    : m_document(document)
    , m_title(document.m_title)
    , m_modified(document.m_modified)
{
    ++m_document.m_changeHolds;
}

CDocument::CChangeHold::~CChangeHold()
{
    // Only the outermost hold reports, against its own snapshot: flag false, hold, set true, set
    // false, release, and the host hears nothing.
    if (--m_document.m_changeHolds == 0 && (m_document.m_title != m_title || m_document.m_modified != m_modified)) {
        m_document.Host().DocumentChanged(m_document);
    }
}

CView* CDocument::GetFirstView() const
{
    return m_views.empty() ? nullptr : m_views.front();
}

void CDocument::AddView(CView& view)
{
    if (std::find(m_views.begin(), m_views.end(), &view) != m_views.end()) {
        return;
    }
    // The view leaves its old document first, which closes that document when this was its last
    // view.
    if (view.m_document && view.m_document != this) {
        view.m_document->RemoveView(view);
    }
    m_views.push_back(&view);
    view.m_document = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView& view)
{
    const auto it = std::find(m_views.begin(), m_views.end(), &view);
    if (it == m_views.end()) {
        return;
    }
    m_views.erase(it);
    // The back pointer is cleared before OnChangedViewList, which may close the document.
    view.m_document = nullptr;
    OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* sender, int hint)
{
    // A view may leave the list while it updates: walk a copy, and skip
    // views that left meanwhile.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end()) {
            view->OnUpdate(sender, hint);
        }
    }
}

bool CDocument::OnOpenDocument(const QString&)
{
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument()
{
    // m_closing is set before the host is asked, so views removed while the host closes the
    // windows do not close the document again.
    if (m_closing) {
        return;
    }
    m_closing = true;
    Host().CloseDocument(*this);
}

bool CDocument::SaveModified()
{
    return !IsModified();
}

void CDocument::OnChangedViewList()
{
    if (m_views.empty() && !m_closing) {
        OnCloseDocument();
    }
}

void CDocument::OnChildFrameActivated(CDocument&) { }

CView::~CView()
{
    if (m_document) {
        // When this was the document's last view, leaving closes the document.
        m_document->RemoveView(*this);
    }
}

void CView::SetDocument(CDocument* document)
{
    if (document == m_document) {
        return;
    }
    // The old document is left before the new one is joined; AddView would also remove the view
    // from it.
    if (m_document) {
        m_document->RemoveView(*this);
    }
    if (document) {
        document->AddView(*this);
    }
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0);
}

void CView::OnUpdate(CView*, int) { }

void CView::OnActivateView(bool) { }
