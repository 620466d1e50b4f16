// The combobox (kind 6): a text field with a list of choices. An opener
// at the field's right end opens the list below it (also Alt+Down or F4, the list
// focused); a click or Enter chooses, Esc or a second press on the opener
// closes without change. Up and Down step through the choices. Choosing
// stores the value in the field's own data row at once.
#pragma once

#include "filler/view/text_control.h"

#include <QPointer>

class QListWidget;
class QWidget;

class CComboboxControl : public CTextControl {
public:
    // listText: "validation" (kind 1) or "key-value"/"keyValue" (kind 0).
    explicit CComboboxControl(const QString& listText);
    ~CComboboxControl() override;

    bool Init(CControlProps* props) override;
    bool Validate(bool showMessages) override;
    void UpdateChildWindow(bool show) override;
    bool HandleKey(QKeyEvent* event) override;
    void PlaceOwnWindows(QPoint scroll) override;
    QWidget* GetPopupWindow() const override;
    bool HasOpener() const override { return true; }

    // 1 for Up, 0 for Down.
    void Step(int direction);
    void OpenList();
    void CloseList();
    bool IsListOpen() const { return !m_list.isNull(); }
    QListWidget* List() const;
    QWidget* Opener() const { return m_opener.data(); }
    // Chooses the list entry (0 is the empty entry).
    void Choose(int row);
    // The opener's press.
    void OnOpenerPressed();

    int GetListKind() const { return m_listKind; }
    int GetListLines() const { return m_listLines; }
    int GetListWidth() const { return m_listWidth; }
    // The texts of the list's entries: the empty one first.
    QStringList EntryTexts() const;

protected:
    void DropPopup() override;

private:
    // The value an entry gives and the key for the id control.
    struct Choice {
        QString value;
        QString key;
    };
    Choice ChoiceOf(int row) const;
    void Apply(const Choice& choice);
    QRect OpenerRect() const;

    int m_listWidth = -1;
    int m_listLines = 7;
    int m_itemHeight = 0;
    int m_sort = 0;
    int m_listKind = 1;
    QPointer<QWidget> m_opener;
    QPointer<QListWidget> m_list;
};

// Registers the combobox with the control factory.
void RegisterComboboxControl();
