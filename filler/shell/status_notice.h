// The status bar's notice: a short text that tells the person what a
// command did where no window or field shows it (a save). It stands in the
// status bar's message pane for a while and then goes.
//
// Screen readers meet it as a notification whose name is its text: each
// notice appears anew (shown, with a change of its name), which readers
// present as it comes without moving the keyboard or the reader's focus.
#pragma once

#include <QLabel>
#include <QTimer>

#include <utility>

class CStatusNotice final : public QLabel {
    Q_OBJECT

public:
    // How long a notice stays.
    static constexpr int kShownMs = 10000;

    explicit CStatusNotice(QWidget* parent = nullptr);

    // Shows the text (a notice still shown goes first); the whole of it is
    // the pane's tool tip, since a narrow bar cuts a long notice.
    void Tell(const QString& text);
    // A status text as a tool tip shows it whole: wrapped at the tip's
    // width, not one line wider than the screen.
    static QString WholeTextTip(const QString& text);
    // The notice goes now if it tells that text (what it told is over).
    void Withdraw(const QString& text);

    // The texts of a save the person asked for: the package file's name,
    // and whether it was written.
    static QString SaveText(const QString& path, bool saved);
    // The text of a save under way, while it runs long enough to give the
    // window its turns (what was said of an earlier save is not so now).
    static QString SavingText();
    // The texts of the records' commands: the record shown saved into the
    // register; the register exported to a file (its name and how many
    // records it holds); a data file imported (how many records, and the
    // record shown among them).
    static QString RecordSavedText();
    static QString ExportText(const QString& path, int count);
    static QString ImportText(int count, int number);
    // An export the person cancelled: the file it was to write (which
    // stays as it was).
    static QString ExportCancelledText(const QString& path);
    // An import the person cancelled: the file it was to read (the
    // records stay as they were).
    static QString ImportCancelledText(const QString& path);
    // The text of a print the person asked for that went to the printer
    // whole: the printed document's name.
    static QString PrintText(const QString& title);
    // A print the person cancelled: the printed document's name.
    static QString PrintCancelledText(const QString& title);
    // The text of the pages saved as images: the name of the first file
    // written and how many were written.
    static QString ImagesText(const QString& first, int count);
    // The text of another record shown: its number among the count, as the
    // status bar's record pane writes it.
    static QString RecordText(int number, int count);
    // The record shown among the records as the person counts them: the
    // data's position and count, but a form whose data holds no record yet
    // shows the one being filled in, the first of one.
    static std::pair<int, int> ShownRecord(int number, int count);
    // The text of a search again that went past the last record on from
    // the first, with the record it ended on.
    static QString SearchWrappedText(int number, int count);
    // A page's number among the pages shown, as the status bar's page pane
    // writes it.
    static QString PageText(int number, int count);
    // How far a print has come: the record at hand among the records it
    // prints (records), else the page at hand among its pages.
    static QString PrintProgressText(int number, int count, bool records);
    // A page that the data's conditions showed (its number among the pages
    // shown, their count and its title) or hid (its title).
    static QString PageShownText(int number, int count, const QString& title);
    static QString PageHiddenText(const QString& title);

private:
    QTimer m_hide;
};
