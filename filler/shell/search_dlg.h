// The small modeless "Search Instance" window: a text and a "Search"
// button that looks through the stored values of every instance of the
// active form (CInstanceSearch::SearchInstances). The main frame creates it
// once, hidden, and shows or hides it on the user's command. Return searches
// (in the text as on the button), Tab goes between text and button, Alt+S
// presses the button; the same text again goes on after the record shown;
// Ctrl+F selects the text.
// It goes when the frame's last document closes.
#pragma once

#include <QDialog>

#include <functional>

class CPXTDocument;
class QLineEdit;
class QMdiArea;
class QPushButton;

class CSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSearchDlg(QWidget* parent = nullptr);

    // The document of the active view (null: the button does nothing).
    std::function<CPXTDocument*()> activeDocument;
    // Called when a search focused a field: the field's window takes the
    // keyboard, so that the user types into it at once.
    std::function<void()> onFound;

    // The button's handler: the search (CInstanceSearch::SearchInstances).
    void OnSearch();

    // Shows the window in front with the keyboard in its text, selected
    // whole, so that what the person types next replaces it (Ctrl+F, in
    // the window as in the frame).
    void Present();

    // Follows the documents of the frame's area: the window searches the
    // active one, and goes when the last one has closed (it would search
    // nothing, and the command that shows and hides it needs a document).
    void FollowDocuments(QMdiArea& area);

    QLineEdit* Edit() const { return m_edit; }
    QPushButton* SearchButton() const { return m_search; }

protected:
    // The window lives as long as the frame: it follows a change of the
    // user-interface language.
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();

    QLineEdit* m_edit = nullptr;
    QPushButton* m_search = nullptr;
    QString m_text;
};
