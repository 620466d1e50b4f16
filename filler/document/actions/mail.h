// Mail through the desktop's mail program: xdg-email (xdg-utils) composes a
// message in the user's mail program, with files attached, and leaves the
// sending to the user.
//
// The program is called with an argument list, never through a shell, and
// within a time-out. Recipient, copy, subject and body travel in one
// mailto: URI, percent-encoded as UTF-8, so that no text of a form ever
// stands where xdg-email reads an option (an address "-x" is no option);
// each file is one "--attach" argument with its absolute path.
#pragma once

#include "filler/document/pxt_view_interface.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct MailMessage {
    QString to; // the recipients as the form names them; may be empty
    QString cc;
    QString subject;
    QString body;
    QStringList attachments; // absolute paths
};

// The subject as the one line a mail's subject is: each line break in it
// (CR LF, CR, LF, and the other breaks of Unicode) becomes a blank, so that
// no text of a form starts another line of the mail's head ("Bcc: ...").
QString MailSubjectLine(const QString& subject);

// "mailto:" + the recipients, then "cc", "subject" (as one line,
// MailSubjectLine) and "body" as query fields when they are not empty;
// every character but the unreserved ones (and "@" and "," in the
// recipients) percent-encoded as UTF-8.
QString MailtoUri(const MailMessage& message);

// The arguments of xdg-email for the message.
QStringList MailProgramArguments(const MailMessage& message);

// The longest mailto: URI handed to the mail program: one argument of a
// command line carries at most 128 KiB, and xdg-email hands the URI on to
// the composer as one argument again.
inline constexpr qsizetype kMaxMailtoBytes = 120 * 1024;

// Shortens the subject and the body, at whole characters, so that the
// message's URI is at most maxBytes long: the subject to what the body
// leaves of the room after the recipients, but to no less than half of it,
// the body to the rest. Whether anything was cut.
bool FitMailText(MailMessage& message, qsizetype maxBytes = kMaxMailtoBytes);

enum class MailResult {
    Sent, // the mail program took the message
    NoProgram, // xdg-email is not installed (or cannot be started)
    Failed, // it could not be started, or it ended with an error
};

// A mail program started for a message.
struct MailStart {
    MailResult result = MailResult::NoProgram;
    // The mail program's process while it runs (Sent).
    int pid = -1;
};

// Starts xdg-email (found on PATH) with the message's arguments and returns
// at once: the mail program runs on while the person writes the mail, and
// is never ended by the program. Sent means it started.
MailStart StartMail(const MailMessage& message);

// How the started mail program ended: Sent when it took the message,
// Failed when it answered with an error or crashed; nothing while it runs.
std::optional<MailResult> MailProgramEnded(int pid);

// Stops watching a started mail program; it runs on.
void ReleaseMailProgram(int pid);

// The longest mail text the placeholders make (eight million characters).
inline constexpr qsizetype kMaxMailTextLength = qsizetype(8) << 20;

// Expands the placeholders of a mail text in one pass: "${value:NAME}" of a
// control the view shows takes its value (text fields and comboboxes their
// text, check boxes "1" or "0", other controls their properties text), which
// is not looked at again; every other placeholder goes, with one blank that
// follows it (ExpandPlaceholders, the text made at most kMaxMailTextLength
// long).
void ExpandMailPlaceholders(QString& text, const std::vector<ViewControlValue>& controls);
