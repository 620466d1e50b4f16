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
    // expanded. False, after telling the user, when nothing was handed to
    // the mail program.
    bool MailPackage(int kind);
    // The folders written for mails, until the document closes.
    QStringList GetMailFolders() const;
    // Removes them with everything in them (the document closes).
    void RemoveMailFolders();

private:
    // A new private folder for the files of one mail, inside the document's
    // private folder; empty when it cannot be made.
    QString NewMailFolder();

    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    std::vector<std::unique_ptr<QTemporaryDir>> m_mailFolders;
};
