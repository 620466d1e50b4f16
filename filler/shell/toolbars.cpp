#include "filler/shell/toolbars.h"

#include "filler/docview/command_ids.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

CMyToolBar::CMyToolBar(const QString& objectName, int titleId, QWidget* parent)
    : QToolBar(parent)
    , m_titleId(titleId)
{
    setObjectName(objectName);
    UpdateTitle();
}

void CMyToolBar::UpdateTitle()
{
    setWindowTitle(LoadString(m_titleId));
}

void CEditEndFilter::EndEditing()
{
    if (m_ending) {
        return;
    }
    const QScopedValueRollback ending(m_ending, true);
    emit editingEnded();
}

bool CEditEndFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The control keeps its keys: Delete, the arrows, Page Up and the
        // like edit the text instead of running the view's commands.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter) {
            EndEditing();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter) {
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            EndEditing();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

CZoomCombo::CZoomCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    auto* filter = new CEditEndFilter(this);
    installEventFilter(filter);
    connect(filter, &CEditEndFilter::editingEnded, this, &CZoomCombo::editingEnded);
}

CInstanceEdit::CInstanceEdit(QWidget* parent)
    : QLineEdit(parent)
{
    auto* filter = new CEditEndFilter(this);
    installEventFilter(filter);
    connect(filter, &CEditEndFilter::editingEnded, this, &CInstanceEdit::editingEnded);
}

namespace {

// Puts widget in place of the action of commandId (keeping the command id on
// the widget's own action); returns that action, or null when the bar has
// no such button.
QAction* ReplaceButton(QToolBar& bar, int commandId, QWidget* widget)
{
    QAction* button = FindCommandAction(bar, commandId);
    if (!button) {
        return nullptr;
    }
    QAction* widgetAction = bar.insertWidget(button, widget);
    widgetAction->setData(commandId);
    bar.removeAction(button);
    delete button;
    return widgetAction;
}

} // namespace

QComboBox* CDocumentToolBar::CreatePageCombo(int commandId)
{
    if (m_pageCombo) {
        return m_pageCombo;
    }
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("PageCombo"));
    combo->setFixedWidth(kPageComboWidth);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    combo->view()->setMinimumWidth(400);
    combo->view()->setTextElideMode(Qt::ElideNone);
    if (!ReplaceButton(*this, commandId, combo)) {
        delete combo;
        return nullptr;
    }
    m_pageCombo = combo;
    return m_pageCombo;
}

void CDocumentToolBar::FillPages(const CForm* form, const CPage* current)
{
    if (!m_pageCombo) {
        return;
    }
    m_pageCombo->clear();
    if (!form) {
        return;
    }
    int selected = -1;
    for (int i = 0; i < form->GetPageCount(); ++i) {
        CPage* page = form->GetPage(i);
        if (!page || page->GetVisibleState() == 0) {
            continue;
        }
        const QString title = page->GetTitle().isEmpty() ? page->GetId() : page->GetTitle();
        m_pageCombo->addItem(title, QVariant::fromValue(reinterpret_cast<quintptr>(page)));
        if (page == current) {
            selected = m_pageCombo->count() - 1;
        }
    }
    m_pageCombo->setCurrentIndex(selected >= 0 ? selected : (m_pageCombo->count() > 0 ? 0 : -1));
    FitComboToEntries(*m_pageCombo, kPageComboWidth, kPageComboMaxWidth);
}

CPage* CDocumentToolBar::PageAt(int index) const
{
    if (!m_pageCombo || index < 0 || index >= m_pageCombo->count()) {
        return nullptr;
    }
    return reinterpret_cast<CPage*>(m_pageCombo->itemData(index).value<quintptr>());
}

QLabel* CExtraToolBar::CreateNumberLabel(int commandId)
{
    if (m_numberLabel) {
        return m_numberLabel;
    }
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("AttachmentCount"));
    label->setFixedWidth(24);
    label->setAlignment(Qt::AlignCenter);
    m_numberAction = ReplaceButton(*this, commandId, label);
    if (!m_numberAction) {
        delete label;
        return nullptr;
    }
    m_numberLabel = label;
    return m_numberLabel;
}

void CExtraToolBar::DestroyNumberLabel()
{
    if (m_numberAction) {
        removeAction(m_numberAction);
        delete m_numberAction; // deletes the label with it
    }
    m_numberAction = nullptr;
    m_numberLabel = nullptr;
}

void CInstanceBar::CreateInstanceControls(int commandId)
{
    if (m_edit) {
        return;
    }
    auto* box = new QWidget(this);
    auto* edit = new CInstanceEdit(box);
    edit->setObjectName(QStringLiteral("InstanceNumber"));
    edit->setFixedWidth(45);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    auto* count = new QLabel(box);
    count->setObjectName(QStringLiteral("InstanceCount"));
    count->setFixedWidth(42);
    edit->move(0, 0);
    count->move(45 + 4, 0);
    box->setFixedSize(45 + 4 + 42, edit->sizeHint().height());
    if (!ReplaceButton(*this, commandId, box)) {
        delete box;
        return;
    }
    m_edit = edit;
    m_count = count;
}

CZoomCombo* CZoomToolBar::CreateZoomCombo(int commandId)
{
    if (m_combo) {
        return m_combo;
    }
    auto* combo = new CZoomCombo(this);
    combo->setObjectName(QStringLiteral("ZoomCombo"));
    combo->setFixedWidth(kZoomComboWidth);
    combo->view()->setMinimumWidth(200);
    if (!ReplaceButton(*this, commandId, combo)) {
        delete combo;
        return nullptr;
    }
    combo->setEnabled(false);
    m_combo = combo;
    return m_combo;
}

void FitComboToEntries(QComboBox& combo, int minimum, int maximum)
{
    int widest = 0;
    for (int i = 0; i < combo.count(); ++i) {
        const QString text = combo.itemText(i);
        widest = std::max(widest, combo.fontMetrics().horizontalAdvance(text));
        combo.setItemData(i, text, Qt::ToolTipRole);
    }
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    const QSize contents(widest + 4, combo.fontMetrics().height());
    const int width = combo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &combo).width();
    combo.setFixedWidth(std::clamp(width, minimum, std::max(minimum, maximum)));
    combo.setToolTip(combo.currentText());
    if (!combo.property("fitTooltip").toBool()) {
        combo.setProperty("fitTooltip", true);
        QObject::connect(&combo, &QComboBox::currentTextChanged, &combo, &QComboBox::setToolTip);
    }
}

QAction* FindCommandAction(const QToolBar& bar, int commandId)
{
    for (QAction* action : bar.actions()) {
        if (CommandIdOf(action) == commandId) {
            return action;
        }
    }
    return nullptr;
}

int CommandIdOf(const QAction* action)
{
    bool ok = false;
    const int id = action ? action->data().toInt(&ok) : 0;
    return ok ? id : 0;
}
