// Mail of a package document through the desktop's mail program (mail.h):
// the package, the current instance's attachments, the data file or the
// signature images.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CPXTDocument;
class IPackageDocumentHost;
class QTemporaryDir;
class QTimer;

class CMailAction {
public:
    // What a mail carries (commands 32856 to 32859).
    enum MailKind { kMailPackage = 0, kMailAttachments = 1, kMailData = 2, kMailImages = 3 };

    CMailAction(CPXTDocument& document, IPackageDocumentHost& host);
    ~CMailAction();
    CMailAction(const CMailAction&) = delete;
    CMailAction& operator=(const CMailAction&) = delete;

    // "mailTo.do" and the mail command: WritePackage (when the package may
    // be saved), then, when it succeeded, MailPackage(kMailPackage).
    void WritePackageAndMail();
    void OnSendAttachments();
    void OnSendData();
    void OnSendImages();
    // One mail through the desktop's mail program with the files of the
    // kind: the package (a copy with the current data, encrypted as the
    // package is, while the document is modified); the current instance's
    // attachments; the export or import file; the signature images. Files
    // written for it go into a new private folder that stays until the
    // document closes (the mail program reads them later). The recipients,
    // subject and body are the form's, with their value placeholders
    // expanded; a text longer than the mail program can be handed is
    // shortened, and that is told. The mail program is started and runs on
    // while the window goes on: a mail program that ends with an error is
    // told then (and its folder goes), one that stays open is left alone.
    // False, after telling the user, when the mail program did not start.
    bool MailPackage(int kind);
    // The folders written for mails, until the document closes.
    QStringList GetMailFolders() const;
    // Removes them with everything in them (the document closes); the mail
    // programs still open run on, no longer watched.
    void RemoveMailFolders();
    // How many mail programs started for the document still run.
    int RunningMailPrograms() const { return int(m_runs.size()); }

private:
    // A mail program started for the document, and the folder of its files
    // (empty when none was written).
    struct MailRun {
        int pid;
        QString folder;
    };

    // A new private folder for the files of one mail, inside the document's
    // private folder; empty when it cannot be made.
    QString NewMailFolder();
    // Removes the folder written for a mail.
    void DropMailFolder(const QString& folder);
    // Looks whether the mail programs started have ended, and tells those
    // that failed.
    void WatchMailPrograms();
    void ReleaseMailPrograms();

    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    std::vector<std::unique_ptr<QTemporaryDir>> m_mailFolders;
    std::vector<MailRun> m_runs;
    std::unique_ptr<QTimer> m_watch;
};
