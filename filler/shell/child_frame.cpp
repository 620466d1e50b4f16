#include "filler/shell/child_frame.h"

#include "filler/docview/document.h"

#include <QCloseEvent>
#include <QMenu>

CPXTChildFrame::CPXTChildFrame(QWidget* viewWidget, CView* view, QWidget* parent)
    : QMdiSubWindow(parent)
    , m_view(view)
{
    setWidget(viewWidget);
    // Destroyed by the template or below, never by Qt on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The keys belong to the main window's commands (Ctrl+W closes the
    // package there); the window menu of the child claims none of them.
    if (QMenu* menu = systemMenu()) {
        for (QAction* action : menu->actions()) {
            action->setShortcuts({});
        }
    }
}

CPXTChildFrame::~CPXTChildFrame() = default;

CDocument* CPXTChildFrame::GetActiveDocument() const
{
    return m_view ? m_view->GetDocument() : nullptr;
}

void CPXTChildFrame::closeEvent(QCloseEvent* event)
{
    CDocument* document = GetActiveDocument();
    if (m_closingWithDocument || !document || document->IsClosing()) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    if (!document->SaveModified()) {
        event->ignore();
        return;
    }
    // Qt's own handling: the view's widget closes and the window is no
    // longer the active one.
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted()) {
        return;
    }
    if (document->GetViews().size() <= 1) {
        // The last window of the document: the document closes, and the
        // template destroys this window with it.
        document->OnCloseDocument();
    } else {
        deleteLater();
    }
}

bool CPXTChildFrame::focusNextPrevChild(bool next)
{
    if (!isVisible()) {
        return true;
    }
    return QMdiSubWindow::focusNextPrevChild(next);
}
