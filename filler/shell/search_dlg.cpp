#include "filler/shell/search_dlg.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/instance_search.h"
#include "filler/document/pxt_document.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

CSearchDlg::CSearchDlg(QWidget* parent)
    : QDialog(parent)
{
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    m_edit = new QLineEdit(this);
    m_search = new QPushButton(this);
    // Return searches, in the text as on the button; Tab goes between
    // them; Alt+S presses the button.
    m_search->setDefault(true);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_search);
    connect(m_search, &QPushButton::clicked, this, [this] { OnSearch(); });
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] { Present(); });
    Retranslate();
}

void CSearchDlg::Present()
{
    show();
    raise();
    activateWindow();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void CSearchDlg::Retranslate()
{
    setWindowTitle(tr("Search Instance"));
    m_edit->setAccessibleName(tr("Search text"));
    m_search->setText(tr("&Search"));
}

void CSearchDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}

void CSearchDlg::OnSearch()
{
    CPXTDocument* document = activeDocument ? activeDocument() : nullptr;
    if (!document) {
        return;
    }
    m_text = m_edit->text();
    if (document->Actions().Search().SearchInstances(m_text) && onFound) {
        onFound();
    }
}

void CSearchDlg::FollowDocuments(QMdiArea& area)
{
    connect(
        &area, &QMdiArea::subWindowActivated, this, [this, area = QPointer<QMdiArea>(&area)](QMdiSubWindow* window) {
            if (window) {
                return;
            }
            // No window is active: the last one has closed, or another program
            // is the active one. Once a closing window is out of sight (after
            // Qt's handling of its close), a frame left without documents hides
            // the search.
            QTimer::singleShot(0, this, [this, area] {
                const QList<QMdiSubWindow*> windows = area ? area->subWindowList() : QList<QMdiSubWindow*>();
                if (std::none_of(
                        windows.cbegin(), windows.cend(), [](const QMdiSubWindow* w) { return w->isVisible(); })) {
                    hide();
                }
            });
        });
}
