// The main window's bars and the controls they carry.
//
// CMyToolBar is the base of every bar: a QToolBar with a fixed object name
// (the saved bar layout finds it by that name) and a title from the string
// table. Four bars carry a control in place of some of their buttons: the
// Form bar the page combo, the Actions bar the attachment count, the Record
// bar the instance number box with the instance count, the Zoom bar the
// zoom combo.
//
// The zoom combo and the instance number box end their editing on Tab and
// Enter: they report editingEnded() and keep the focus, so the value is
// taken over without the focus moving to another control. They report it as
// well when they really lose the focus (not when their own list opens).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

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

// The zoom combo: an editable combo box (id 101).
class CZoomCombo : public QComboBox {
    Q_OBJECT

public:
    explicit CZoomCombo(QWidget* parent = nullptr);

signals:
    // Tab, Enter or a real loss of the focus.
    void editingEnded();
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

private:
    QComboBox* m_pageCombo = nullptr;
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

private:
    QLabel* m_numberLabel = nullptr;
    QAction* m_numberAction = nullptr;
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

private:
    CInstanceEdit* m_edit = nullptr;
    QLabel* m_count = nullptr;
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

private:
    CZoomCombo* m_combo = nullptr;
};

// The action of a bar that carries commandId; null when none does.
QAction* FindCommandAction(const QToolBar& bar, int commandId);
// Sizes a combo of a bar to its longest entry, at least minimum and at most
// maximum pixels wide; every entry (and the combo, for the current one)
// carries its full text as tooltip, for what a narrow combo cuts off.
void FitComboToEntries(QComboBox& combo, int minimum, int maximum);
// The command id an action carries; 0 for none.
int CommandIdOf(const QAction* action);
