#include "filler/shell/toolbars.h"

#include "filler/document/document_host.h"
#include "filler/docview/command_ids.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "platform/text/number.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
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
        // F6 moves between the window's panes: the bars' boxes let it go.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            && key->key() != Qt::Key_F6) {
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

void CBarCombo::hidePopup()
{
    QComboBox::hidePopup();
    // After the choice: the list's closing takes its current entry as the
    // one chosen by Return.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QItemSelectionModel* selection = view() && !view()->isVisible() ? view()->selectionModel() : nullptr) {
                selection->clearCurrentIndex();
            }
        },
        Qt::QueuedConnection);
}

namespace {

// A bar's combo box as a reader knows it: named by what it chooses (a page,
// the zoom), its value the entry shown. Qt names a combo box by its current
// text on this platform, which made the page box sound like a field of the
// form ("Traveller").
class CBarComboAccessible : public QAccessibleWidget {
public:
    explicit CBarComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return Combo()->accessibleName();
        case QAccessible::Value:
            return Combo()->isEditable() && Combo()->lineEdit() ? Combo()->lineEdit()->text() : Combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool open = Combo()->view() && Combo()->view()->isVisible();
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        state.editable = Combo()->isEditable();
        return state;
    }

    // The list first, then the edit of an editable box.
    int childCount() const override { return Combo()->isEditable() && Combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(Combo()->view());
        }
        if (index == 1 && childCount() == 2) {
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        }
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) {
            return -1;
        }
        if (child->object() == Combo()->view()) {
            return 0;
        }
        return childCount() == 2 && child->object() == Combo()->lineEdit() ? 1 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList {showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction()) {
            Combo()->showPopup();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* BarComboFactory(const QString& className, QObject* object)
{
    if (object && object->isWidgetType()
        && (className == QLatin1String("CPageCombo") || className == QLatin1String("CZoomCombo"))) {
        return new CBarComboAccessible(static_cast<QComboBox*>(object));
    }
    return nullptr;
}

void InstallBarComboAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&BarComboFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

CPageCombo::CPageCombo(QWidget* parent)
    : CBarCombo(parent)
{
    InstallBarComboAccessibility();
    NameForReaders();
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_stepping) {
            emit pageChosen(index);
        }
    });
}

void CPageCombo::keyPressEvent(QKeyEvent* event)
{
    const bool open = view() && view()->isVisible();
    if (!open && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Return confirms the choice; it goes no further (a field the page
        // is entered at must not take it).
        event->accept();
        if (currentIndex() >= 0) {
            emit pageChosen(currentIndex());
        }
        return;
    }
    const QScopedValueRollback stepping(m_stepping, !open);
    CBarCombo::keyPressEvent(event);
}

void CPageCombo::NameForReaders()
{
    setAccessibleName(tr("Page"));
}

void CPageCombo::changeEvent(QEvent* event)
{
    CBarCombo::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        NameForReaders();
    }
}

void CPageCombo::focusOutEvent(QFocusEvent* event)
{
    CBarCombo::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) {
        emit choiceDropped();
    }
}

CZoomCombo::CZoomCombo(QWidget* parent)
    : CBarCombo(parent)
{
    InstallBarComboAccessibility();
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // A typed number is taken as typed: the editable box's own completer
    // would turn "40" into the preset "400%" while it is typed.
    setCompleter(nullptr);
    // Filling the list chooses no first entry by itself (a text the box
    // showed for a moment, which screen readers heard typed and deleted).
    setPlaceholderText(QStringLiteral(" "));
    NameForReaders();
    auto* filter = new CEditEndFilter(this);
    installEventFilter(filter);
    connect(filter, &CEditEndFilter::editingEnded, this, &CZoomCombo::editingEnded);
}

void CZoomCombo::NameForReaders()
{
    // The box and the edit inside it.
    setAccessibleName(tr("Zoom"));
    if (lineEdit()) {
        lineEdit()->setAccessibleName(accessibleName());
    }
}

void CZoomCombo::changeEvent(QEvent* event)
{
    CBarCombo::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        NameForReaders();
    }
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

// The factor as the truncated percentage and "%".
QString PercentText(double zoom)
{
    return QString::fromStdString(ptext::FormatInt(static_cast<long long>(zoom * 100.0))) + u'%';
}

// Switches the navigator a bar follows: the old one's connections go, and
// the answer is whether there is a new one to connect to (not the same one,
// not none).
bool SwitchNavigator(
    QPointer<CFormNavigator>& followed, std::vector<QMetaObject::Connection>& connections, CFormNavigator* navigator)
{
    if (navigator == followed) {
        return false;
    }
    for (const QMetaObject::Connection& connection : connections) {
        QObject::disconnect(connection);
    }
    connections.clear();
    followed = navigator;
    return navigator != nullptr;
}

} // namespace

QComboBox* CDocumentToolBar::CreatePageCombo(int commandId)
{
    if (m_pageCombo) {
        return m_pageCombo;
    }
    auto* combo = new CPageCombo(this);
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
    // The page is shown once the list has closed, so that the focus its
    // first field takes stays there.
    connect(
        combo, &CPageCombo::pageChosen, this,
        [this](int index) {
            if (m_navigator) {
                m_navigator->ChoosePage(PageAt(index));
            }
        },
        Qt::QueuedConnection);
    // A choice left without Return: the box shows the page shown again.
    connect(combo, &CPageCombo::choiceDropped, this, [this] {
        if (m_navigator && GetSelectedPage() != m_navigator->GetShownPage()) {
            SelectPage(m_navigator->GetShownPage());
        }
    });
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
        // The box, its list and its tooltip show what a message carries of
        // the form's title: each page change measures every entry.
        const QString title = CutForMessage(page->GetTitleOrId());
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

CPage* CDocumentToolBar::GetSelectedPage() const
{
    return m_pageCombo ? PageAt(m_pageCombo->currentIndex()) : nullptr;
}

void CDocumentToolBar::SelectPage(const CPage* page)
{
    if (!m_pageCombo) {
        return;
    }
    for (int i = 0; i < m_pageCombo->count(); ++i) {
        if (PageAt(i) == page) {
            m_pageCombo->setCurrentIndex(i);
            return;
        }
    }
}

void CDocumentToolBar::ResetPages()
{
    if (m_pageCombo) {
        m_pageCombo->clear();
    }
}

void CDocumentToolBar::EnablePages(bool enable)
{
    if (m_pageCombo) {
        m_pageCombo->setEnabled(enable);
    }
}

void CDocumentToolBar::ShowActive(bool active)
{
    if (!active) {
        ResetPages();
    }
    EnablePages(active);
}

void CDocumentToolBar::Observe(CFormNavigator* navigator)
{
    if (!SwitchNavigator(m_navigator, m_connections, navigator)) {
        return;
    }
    m_connections = {
        connect(navigator, &CFormNavigator::pageShown, this,
            [this](CPage* page) {
                if (page) {
                    SelectPage(page);
                } else {
                    ResetPages();
                }
            }),
        connect(navigator, &CFormNavigator::pagesChanged, this,
            [this](CForm* form, CPage* shown) { FillPages(form, shown); }),
        connect(navigator, &CFormNavigator::activeChanged, this, [this](bool active) { ShowActive(active); }),
    };
    // The bar takes the state of the view it serves now.
    if (navigator->GetForm()) {
        FillPages(navigator->GetForm(), navigator->GetShownPage());
    }
    ShowActive(navigator->IsActive());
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

void CExtraToolBar::ShowAttachments(bool attachmentsAllowed, int attachmentCount)
{
    DestroyNumberLabel();
    clear();
    if (!m_makeButtons) {
        return;
    }
    if (!attachmentsAllowed) {
        m_makeButtons(*this, {ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE});
    } else if (attachmentCount > 0) {
        m_makeButtons(
            *this, {ID_SHOW_ATTACHMENTS, ID_ATTACHMENT_COUNT, ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE});
        if (QLabel* label = CreateNumberLabel(ID_ATTACHMENT_COUNT)) {
            label->setText(QStringLiteral("[%1]").arg(QString::fromStdString(ptext::FormatInt(attachmentCount))));
        }
    } else {
        m_makeButtons(*this, {ID_SHOW_ATTACHMENTS, ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE});
    }
}

namespace {

// A bar that shows the record state follows one source at a time: it lets
// the one it followed go and takes the state of the one it serves now.
template <typename Show>
void FollowRecordState(QObject& bar, QPointer<CRecordStateSource>& followed, QMetaObject::Connection& connection,
    CRecordStateSource* source, Show show)
{
    if (source == followed) {
        return;
    }
    QObject::disconnect(connection);
    followed = source;
    if (source) {
        connection = QObject::connect(source, &CRecordStateSource::stateChanged, &bar, show);
    }
    show(source ? source->GetState() : RecordState {});
}

} // namespace

void CExtraToolBar::ShowRecordState(const RecordState& state)
{
    ShowAttachments(state.hasForm && state.attachmentsAllowed, state.attachmentCount);
}

void CExtraToolBar::Observe(CRecordStateSource* source)
{
    FollowRecordState(
        *this, m_records, m_connection, source, [this](const RecordState& state) { ShowRecordState(state); });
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
    connect(edit, &CInstanceEdit::editingEnded, this, &CInstanceBar::OnEditingEnded);
    NameInstanceControls();
}

void CInstanceBar::NameInstanceControls()
{
    if (!m_edit || !m_count) {
        return;
    }
    m_edit->setAccessibleName(tr("Record number"));
    // The label beside the box says "/3": the box tells it in words.
    const QString count = m_count->text().mid(1);
    m_edit->setAccessibleDescription(count.isEmpty() ? QString() : tr("of %1").arg(count));
    m_count->setAccessibleName(m_edit->accessibleDescription());
}

void CInstanceBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        NameInstanceControls();
    }
    CMyToolBar::changeEvent(event);
}

void CInstanceBar::SetInstanceCounter(int number, int count)
{
    if (!m_edit || !m_count) {
        return;
    }
    // Each record state is shown again after a save: a text that stays is
    // not set again, which a screen reader would hear as deleted and typed.
    const QString numberText = QString::fromStdString(ptext::FormatInt(number));
    const QString countText = u'/' + QString::fromStdString(ptext::FormatInt(count));
    if (m_edit->text() != numberText) {
        m_edit->setText(numberText);
    }
    if (m_count->text() != countText) {
        m_count->setText(countText);
        NameInstanceControls();
    }
    m_edit->setVisible(count > 1);
    m_count->setVisible(count > 1);
}

QString CInstanceBar::GetInstanceNumberText() const
{
    if (!m_edit || !m_edit->isVisible()) {
        return QStringLiteral("1");
    }
    return m_edit->text();
}

void CInstanceBar::SetInstanceNumberReadOnly(bool readOnly)
{
    if (m_edit) {
        m_edit->setReadOnly(readOnly);
    }
}

void CInstanceBar::SetInstanceBarHidden(bool hidden)
{
    m_hidden = hidden;
    if (hidden) {
        hide();
    }
}

void CInstanceBar::SetShownWithRecords(bool shown)
{
    m_shownWithRecords = shown;
    if (m_withRecords && !m_hidden) {
        setVisible(shown);
    }
}

void CInstanceBar::ShowRecordState(const RecordState& state)
{
    SetInstanceBarHidden(state.hasForm && !state.multiInstance);
    m_withRecords = state.hasForm && state.multiInstance;
    if (!state.hasForm) {
        // No form shown (the last document closed): the frame looks as it
        // does when it starts.
        hide();
    } else if (m_withRecords && m_shownWithRecords && isHidden()) {
        show();
    }
    SetInstanceCounter(state.index, state.count);
    SetInstanceNumberReadOnly(!state.multiInstance);
}

void CInstanceBar::Observe(CRecordStateSource* source)
{
    FollowRecordState(
        *this, m_records, m_connection, source, [this](const RecordState& state) { ShowRecordState(state); });
}

void CInstanceBar::OnEditingEnded()
{
    if (!m_records) {
        return;
    }
    const QString text = GetInstanceNumberText();
    if (text.isEmpty()) {
        // Nothing to go to: the box shows the current instance again.
        ShowRecordState(m_records->GetState());
        return;
    }
    m_records->EnterNumber(ptext::Atoi(text.toStdU16String()));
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
    connect(combo, &QComboBox::activated, this, [this] {
        if (m_navigator && m_navigator->ChooseZoom(GetZoomChoice())) {
            KillZoomComboFocus();
        }
    });
    connect(combo, &CZoomCombo::editingEnded, this, &CZoomToolBar::OnEditingEnded);
    return m_combo;
}

void CZoomToolBar::SetZoom(double zoom)
{
    zoom = ClampZoomFactor(zoom);
    m_zoom = zoom;
    if (!m_combo) {
        return;
    }
    // While the zoom is shown, the combo's end of editing is not reported:
    // the navigator that set the zoom is not asked to take it over again.
    const QString text = PercentText(zoom);
    m_shownZoomText = text;
    if (m_combo->currentText() == text) {
        // A text that stays is not set again: a screen reader would hear it
        // deleted and typed.
        return;
    }
    m_settingZoom = true;
    const int index = m_combo->findText(text, Qt::MatchExactly);
    if (index >= 0) {
        m_combo->setCurrentIndex(index);
    } else {
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(text);
    }
    m_settingZoom = false;
}

void CZoomToolBar::OnEditingEnded()
{
    const QString text = GetZoomText();
    if (!m_settingZoom && m_navigator && text != m_shownZoomText) {
        m_navigator->ApplyZoomText(text);
    }
}

void CZoomToolBar::FillZoomCombo()
{
    if (!m_combo) {
        return;
    }
    QStringList entries;
    for (const int preset : kZoomPresetPercents) {
        entries.append(QString::fromStdString(ptext::FormatInt(preset)) + u'%');
    }
    entries.append(LoadString(IDS_ZOOM_PAGE_WIDTH));
    entries.append(LoadString(IDS_ZOOM_FIT_TO_PAGE));
    QStringList shown;
    for (int i = 0; i < m_combo->count(); ++i) {
        shown.append(m_combo->itemText(i));
    }
    if (shown == entries) {
        return;
    }
    if (shown.size() == entries.size()) {
        // Another language: the entries are named anew in place, and the
        // text shown stays.
        for (int i = 0; i < int(entries.size()); ++i) {
            m_combo->setItemText(i, entries[i]);
        }
        FitComboToEntries(*m_combo, kZoomComboWidth, kZoomComboMaxWidth);
        return;
    }
    m_combo->clear();
    m_combo->addItems(entries);
    m_combo->setCurrentIndex(3);
    FitComboToEntries(*m_combo, kZoomComboWidth, kZoomComboMaxWidth);
}

QString CZoomToolBar::GetZoomText() const
{
    if (!m_combo || !m_combo->isVisible()) {
        return PercentText(m_zoom);
    }
    return m_combo->currentText();
}

QString CZoomToolBar::GetZoomChoice()
{
    if (!m_combo || !m_combo->isVisible()) {
        return GetZoomText();
    }
    const int index = m_combo->currentIndex();
    // Typing into the edit field leaves no entry chosen.
    if (index < 0 || m_combo->currentText() != m_combo->itemText(index)) {
        return m_combo->currentText();
    }
    const int presetCount = int(std::size(kZoomPresetPercents));
    if (index < presetCount) {
        return QString::fromStdString(ptext::FormatInt(kZoomPresetPercents[index])) + u'%';
    }
    const QString text = m_combo->itemText(index);
    m_combo->setEditText(text);
    return text;
}

void CZoomToolBar::EnableZoomCombo(bool enable)
{
    if (m_combo) {
        m_combo->setEnabled(enable);
    }
}

void CZoomToolBar::KillZoomComboFocus()
{
    if (m_combo && m_combo->isVisible() && m_combo->hasFocus()) {
        m_combo->clearFocus();
    }
}

void CZoomToolBar::Observe(CFormNavigator* navigator)
{
    if (!SwitchNavigator(m_navigator, m_connections, navigator)) {
        return;
    }
    m_connections = {
        connect(navigator, &CFormNavigator::zoomChanged, this, [this](double factor) { SetZoom(factor); }),
        connect(navigator, &CFormNavigator::zoomNamed, this,
            [this](const QString& name) {
                if (m_combo) {
                    m_combo->setEditText(name);
                    m_shownZoomText = name;
                }
            }),
        connect(navigator, &CFormNavigator::activeChanged, this, [this](bool active) { EnableZoomCombo(active); }),
    };
    // The bar takes the state of the view it serves now.
    SetZoom(navigator->GetZoom());
    EnableZoomCombo(navigator->IsActive());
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
