#include "filler/shell/search_dlg.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/instance_search.h"
#include "filler/document/pxt_document.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

bool IsEnterOrTab(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

CSearchDlg::CSearchDlg(QWidget* parent)
    : QDialog(parent)
{
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    m_edit = new QLineEdit(this);
    m_search = new QPushButton(this);
    m_search->setAutoDefault(false);
    m_search->setDefault(false);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_search);
    m_edit->installEventFilter(this);
    m_search->installEventFilter(this);
    connect(m_search, &QPushButton::clicked, this, [this] { OnSearch(); });
    Retranslate();
}

void CSearchDlg::Retranslate()
{
    setWindowTitle(tr("Search Instance"));
    m_edit->setAccessibleName(tr("Search text"));
    m_search->setText(tr("Search"));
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

bool CSearchDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter does not press "Search" and Tab does not move the focus.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        if (IsEnterOrTab(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSearchDlg::keyPressEvent(QKeyEvent* event)
{
    if (IsEnterOrTab(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
