// The main window's bars and the controls they carry.
//
// CMyToolBar is the base of every bar: a QToolBar with a fixed object name
// (the saved bar layout finds it by that name) and a title from the string
// table. Four bars carry a control in place of some of their buttons: the
// Form bar the page combo, the Actions bar the attachment count, the Record
// bar the instance number box with the instance count, the Zoom bar the
// zoom combo.
//
// Each of these bars observes its own source and fills its own widgets: the
// Form and Zoom bars the navigator of the active view (CFormNavigator), the
// Record and Actions bars the record state of the active document
// (CRecordStateSource). The main frame places the bars and hands each the
// source of the active child window (Observe; null: none); a bar sends the
// user's choice back to what it observes.
//
// The zoom combo and the instance number box end their editing on Tab and
// Enter: they report editingEnded() and keep the focus, so the value is
// taken over without the focus moving to another control. They report it as
// well when they really lose the focus (not when their own list opens).
#pragma once

#include "filler/document/record_state.h"
#include "filler/view/form_navigator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <initializer_list>
#include <vector>

class CForm;
class CPage;

class CMyToolBar : public QToolBar {
    Q_OBJECT

public:
    // objectName: the bar's fixed name; titleId: its title in the string
    // table.
    CMyToolBar(const QString& objectName, int titleId, QWidget* parent = nullptr);

    int GetTitleId() const { return m_titleId; }
    // Sets the title from the string table (in the current language).
    void UpdateTitle();

private:
    int m_titleId;
};

// Tab and Enter end the editing in a control without moving the focus.
// Keys without Ctrl or Alt stay with the control (no shortcut takes them).
// While the end of the editing is being handled (a question it asks takes
// the focus), losing the focus does not end it a second time.
class CEditEndFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void editingEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EndEditing();

    bool m_ending = false;
};

// A combo box of the bars. Its closed list keeps no current entry: screen
// readers would go on hearing an entry of a list nobody sees as focused.
class CBarCombo : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void hidePopup() override;
};

// The page combo: in its closed list the arrow keys (and the keys that look
// for an entry by its first letters) only move the choice; Return or Enter
// there, or a choice in its opened list, chooses the page (pageChosen).
// Leaving it without a choice reports choiceDropped.
class CPageCombo : public CBarCombo {
    Q_OBJECT

public:
    explicit CPageCombo(QWidget* parent = nullptr);

signals:
    void pageChosen(int index);
    void choiceDropped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The name readers know the box by, in the current language.
    void NameForReaders();

    // A key of the closed list is being handled: what QComboBox reports as
    // activated is a step, not a choice.
    bool m_stepping = false;
};

// The zoom combo: an editable combo box (id 101).
class CZoomCombo : public CBarCombo {
    Q_OBJECT

public:
    explicit CZoomCombo(QWidget* parent = nullptr);

signals:
    // Tab, Enter or a real loss of the focus.
    void editingEnded();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The name readers know the box by, in the current language.
    void NameForReaders();
};

// The instance number box (id 529).
class CInstanceEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CInstanceEdit(QWidget* parent = nullptr);

signals:
    void editingEnded();
};

// The zoom combo's width: at least, and at most when its entries are long.
inline constexpr int kZoomComboWidth = 75;
inline constexpr int kZoomComboMaxWidth = 220;

// The Form bar with the page combo (id 102).
class CDocumentToolBar : public CMyToolBar {
    Q_OBJECT

public:
    using CMyToolBar::CMyToolBar;

    // Puts the page combo in place of the button of commandId (116 pixels
    // wide, its list 400 pixels wide); returns it (once made, the same).
    QComboBox* CreatePageCombo(int commandId);
    // The page combo grows with its titles up to the most.
    static constexpr int kPageComboWidth = 116;
    static constexpr int kPageComboMaxWidth = 320;
    QComboBox* GetPageCombo() const { return m_pageCombo; }

    // Refills the page combo with the form's visible pages in the form's
    // order: each entry the page's title, or its id when the title is
    // empty, with the page as its data; selects the current page's entry,
    // or the first when the current page is not listed. A null form leaves
    // the combo empty.
    void FillPages(const CForm* form, const CPage* current);

    // The page of an entry; null for -1 or an entry without page.
    CPage* PageAt(int index) const;
    // The page of the selected entry; null when none is selected.
    CPage* GetSelectedPage() const;
    void SelectPage(const CPage* page);
    void ResetPages();
    void EnablePages(bool enable);

    // Follows the navigator (null: none): its pages and the page shown; the
    // combo is enabled while the navigator serves its form. A page chosen in
    // the combo goes to the navigator.
    void Observe(CFormNavigator* navigator);

private:
    void ShowActive(bool active);

    QComboBox* m_pageCombo = nullptr;
    QPointer<CFormNavigator> m_navigator;
    std::vector<QMetaObject::Connection> m_connections;
};

// The Actions bar with the attachment count (id 103).
class CExtraToolBar : public CMyToolBar {
    Q_OBJECT

public:
    using CMyToolBar::CMyToolBar;

    // Puts an empty label in place of the button of commandId (24 pixels
    // wide); returns it (once made, the same).
    QLabel* CreateNumberLabel(int commandId);
    QLabel* GetNumberLabel() const { return m_numberLabel; }
    void DestroyNumberLabel();

    // How the bar's buttons are made: the frame's buttons of the command
    // ids, in order, put on the bar.
    using ButtonMaker = std::function<void(QToolBar& bar, std::initializer_list<int> ids)>;
    void SetButtonMaker(ButtonMaker maker) { m_makeButtons = std::move(maker); }

    // The bar for a document: Upload, Send and Encode; with attachments
    // allowed also Show Attachments, and the count "[n]" when the current
    // instance has attachments.
    void ShowAttachments(bool attachmentsAllowed, int attachmentCount);
    // Follows the record state (null: none, which shows no form).
    void Observe(CRecordStateSource* source);

private:
    void ShowRecordState(const RecordState& state);

    QLabel* m_numberLabel = nullptr;
    QAction* m_numberAction = nullptr;
    ButtonMaker m_makeButtons;
    QPointer<CRecordStateSource> m_records;
    QMetaObject::Connection m_connection;
};

// The Record bar with the instance number box and the count ("/n").
class CInstanceBar : public CMyToolBar {
    Q_OBJECT

public:
    using CMyToolBar::CMyToolBar;

    // Puts the read-only number box (45 pixels) and the count label (42
    // pixels) in place of the button of commandId.
    void CreateInstanceControls(int commandId);
    CInstanceEdit* GetInstanceEdit() const { return m_edit; }
    QLabel* GetCountLabel() const { return m_count; }

    // The instance number and "/count", both shown only when count is above
    // 1.
    void SetInstanceCounter(int number, int count);
    // The number box's text; "1" when it is not visible.
    QString GetInstanceNumberText() const;
    void SetInstanceNumberReadOnly(bool readOnly);
    // While set, the bar is hidden (and the frame disables its toggle);
    // clearing it shows nothing.
    void SetInstanceBarHidden(bool hidden);
    bool IsInstanceBarHidden() const { return m_hidden; }
    // Whether the bar shows on a form with records: the person's choice
    // (the bar's toggle), shown unless switched off. It applies at once
    // while such a form is shown.
    void SetShownWithRecords(bool shown);
    bool IsShownWithRecords() const { return m_shownWithRecords; }

    // The box is named for readers ("Record number", the count as its
    // description) in the user-interface language.
    void NameInstanceControls();

    // Follows the record state (null: none, which shows no instance): the
    // instance counter and whether the box can be typed into. The bar is
    // hidden for a form that is not multi-instance and shown for a form
    // with records unless the person switched it off; without a form it is
    // hidden, as the frame starts (its toggle still shows it). A number
    // typed into the box goes back to the record state when the editing
    // ends.
    void Observe(CRecordStateSource* source);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowRecordState(const RecordState& state);
    void OnEditingEnded();

    CInstanceEdit* m_edit = nullptr;
    QLabel* m_count = nullptr;
    bool m_hidden = false;
    bool m_shownWithRecords = true;
    // The record state shown is of a form with records.
    bool m_withRecords = false;
    QPointer<CRecordStateSource> m_records;
    QMetaObject::Connection m_connection;
};

// The Zoom bar with the zoom combo.
class CZoomToolBar : public CMyToolBar {
    Q_OBJECT

public:
    using CMyToolBar::CMyToolBar;

    // Puts the zoom combo (75 pixels wide, disabled, its list 200 pixels
    // wide) in place of the button of commandId.
    CZoomCombo* CreateZoomCombo(int commandId);
    CZoomCombo* GetZoomCombo() const { return m_combo; }

    // The zoom shown: the factor (1.0 is 100 %).
    double GetZoom() const { return m_zoom; }
    // Clamps the factor to the zoom's range (ClampZoomFactor), keeps it and
    // shows it in the combo as the truncated percentage and "%" (selecting
    // the entry of exactly that text, else writing it into the combo's edit
    // field); the focus stays where it is. The combo reports no end of
    // editing while this runs, so the navigator that set the zoom is not
    // sent it again.
    void SetZoom(double zoom);
    // Empties the combo and lists the presets, "Adjust To Page Width" and
    // "Fit To Page".
    void FillZoomCombo();
    // The combo's text; the factor as a percentage when it is not visible.
    QString GetZoomText() const;
    // The chosen preset ("150%"), the chosen "Adjust To Page Width" or "Fit
    // To Page" (also written into the edit field), or the typed text; the
    // factor as a percentage when the combo is not visible.
    QString GetZoomChoice();
    void EnableZoomCombo(bool enable);
    // Takes the focus from the visible combo (which ends its editing).
    void KillZoomComboFocus();

    // Follows the navigator (null: none): its zoom and the name of a fitting
    // zoom; the combo is enabled while the navigator serves its form. A zoom
    // chosen or typed into the combo goes to the navigator.
    void Observe(CFormNavigator* navigator);

private:
    void OnEditingEnded();

    CZoomCombo* m_combo = nullptr;
    double m_zoom = 1.0;
    bool m_settingZoom = false;
    // The text the combo was last given for the navigator's zoom (a
    // percentage or a fitting zoom's name). An editing that ends on it sends
    // nothing: taken again, a truncated percentage would shrink the zoom by
    // a step at every Tab, and a name read as a number would be 25 %.
    QString m_shownZoomText;
    QPointer<CFormNavigator> m_navigator;
    std::vector<QMetaObject::Connection> m_connections;
};

// The action of a bar that carries commandId; null when none does.
QAction* FindCommandAction(const QToolBar& bar, int commandId);
// Sizes a combo of a bar to its longest entry, at least minimum and at most
// maximum pixels wide; every entry (and the combo, for the current one)
// carries its full text as tooltip, for what a narrow combo cuts off.
void FitComboToEntries(QComboBox& combo, int minimum, int maximum);
// The command id an action carries; 0 for none.
int CommandIdOf(const QAction* action);
