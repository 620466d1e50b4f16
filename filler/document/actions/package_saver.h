// Saving a package document: the save questions, the edit instance into the
// data document and its member, the package written anew (save and save
// as), a copy of it, and the package password.
//
// Every save of the package builds a new archive in memory, encrypts it
// there and replaces the file through the atomic writer, so that a failed or
// interrupted save leaves the old file whole. The saver keeps how the
// package is encrypted (opening tells it) and its user key; the document
// keeps the members and whether the package in memory is newer than the
// file.
#pragma once

#include "filler/document/document_host.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CFormData;
class CPXTDocument;
struct CCommandRow;

class CPackageSaver {
public:
    // Writes the data document somewhere else than into the package (an
    // export); false when it could not.
    using DataWriter = std::function<bool(CFormData&)>;

    CPackageSaver(CPXTDocument& document, IPackageDocumentHost& host);

    // How the package is encrypted (CPXTDocument::Encryption) and its
    // user key (empty without one), as opening found them.
    void SetEncryption(int state, const QString& userKey);
    int GetEncryptionState() const { return m_encryptionState; }
    bool HasUserKey() const { return !m_userKey.isEmpty(); }

    // Asks whether to keep the edit instance's changes and writes them into
    // the data document (kSaveWithoutAsking: without a question); a new,
    // never saved instance is kept or dropped. MessageAnswer::Cancel means: stop.
    MessageAnswer SaveModifiedData(int mode);
    // The question of SaveModifiedData, without writing: No when the
    // package description forbids saving; kSaveWithoutAsking: Yes;
    // kSaveForUpload: "save and upload?" (No cancels); kSaveForNavigation: in
    // multi-instance mode "save the current instance?", else Yes.
    MessageAnswer AskSaveChanges(int mode);
    // Edit instance -> data document -> data member (or, with a writer, the
    // export file). False when the form's save rule refuses the data or the
    // export file cannot be written.
    bool WriteDataFile(const DataWriter& exportTo = {});
    // Makes sure an edit instance exists and writes it (WriteDataFile) when
    // the package description permits saving (an export: always).
    bool SaveData(const DataWriter& exportTo = {});
    // SaveData, then every member into a new package file (see above).
    bool WritePackage();
    // The package with the edit instance's values as its data, written to
    // path as the package is encrypted, the document left as it is.
    bool WritePackageCopy(const QString& path);
    // When the package holds changes that are not written (and may be
    // saved), asks whether to write them (Yes, No or Cancel); false when the
    // user cancels or the save failed.
    bool SavePackageChanges();

    // Asks for a new password twice (the second time to confirm it); false
    // when the user cancels or the two differ.
    bool AskNewKey(QString& key);

    // Commands of the file and record menus. Save and Save As tell the
    // host how they ended (IPackageDocumentHost::ReportSave), the record's
    // Save that it saved the record (ReportRecordSaved).
    void OnSave();
    void OnSaveAs();
    void OnSaveRecord();
    // The file dialog (its password option ticked for a protected package,
    // which then keeps its password), then the package written under the
    // chosen name; false when cancelled or not written.
    bool SaveAs();
    // A new password for the package (none: the built-in key only); the
    // key the package is now encrypted with, or nothing when the user
    // cancelled.
    std::optional<QString> EncodePackage();
    void RemovePassword();

    // The rows of the save and password commands.
    std::vector<CCommandRow> CommandRows();

private:
    enum class SaveAsResult { Saved, Cancelled, Failed };
    class CSavingTurns;
    // Whether the record shown holds what the register holds for it (a
    // record kept, not a new one), where saving is permitted.
    bool IsShownRecordKept();
    // SaveAs, telling a cancelled question from a failed save; path: the
    // file it wrote or tried to write.
    SaveAsResult SaveUnderNewName(QString& path);

    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    int m_encryptionState = 0;
    QString m_userKey;
};
