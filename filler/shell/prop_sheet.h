// The property-sheet base of the program's tabbed dialogs: pages on tabs
// over the standard buttons OK, Cancel, Apply and Help, each of which
// explains itself (tooltip and What's This text; F1 on a button shows its
// text as a pop-up). OK accepts and Cancel rejects the sheet; Help starts
// the What's This mode, in which a click on a control shows its help text.
// The texts follow a change of the user-interface language.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QPushButton;
class QTabWidget;

class CPropSheetEx : public QDialog {
    Q_OBJECT
public:
    CPropSheetEx(const QString& caption, QWidget* parent = nullptr, int selectedPage = 0);

    void AddPage(QWidget* page, const QString& title);
    QTabWidget* Tabs() const { return m_tabs; }
    QDialogButtonBox* Buttons() const { return m_buttons; }
    QPushButton* ApplyButton() const;
    // The help text of a standard button ("" for any other widget).
    static QString HelpText(const QDialogButtonBox* buttons, const QWidget* button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetButtonHelp();

    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    int m_selectedPage = 0;
};
