// The program's log: every message of Qt's logging (qWarning, qCWarning,
// qCInfo ... of every layer and thread) passes here on its way to the
// handler that wrote it before (standard error).
//
// A message often quotes a stranger's text (a member's name, a script's
// error, which a package makes as long as it likes): each is cut as a
// message box cuts it (CutForMessage, kMostToldCharacters). A message that
// comes again as it was (the same kind, category and text) is written once;
// how often it came again is written when another message comes, when the
// work that made it has ended (EndRepeats: the window's thread waits for
// events) and when the log ends. An export that meets the same script error
// in each of 5,000 records writes two lines.
#pragma once

#include <QString>
#include <QtGlobal>

class CMessageLog {
public:
    // Takes Qt's messages from now on; one lives at a time.
    CMessageLog();
    // Writes the repeats still untold and gives Qt's messages back to the
    // handler that had them before.
    ~CMessageLog();
    CMessageLog(const CMessageLog&) = delete;
    CMessageLog& operator=(const CMessageLog&) = delete;

    // Writes how often the last message came again, when it did.
    static void EndRepeats();
    // The line that says so: the message's first line, cut short, and the
    // count ("script error ... (repeated 4,999 times)").
    static QString RepeatText(const QString& message, qint64 repeats);
};
