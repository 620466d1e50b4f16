// The actions a person starts on an open package: saving and the package
// password, export and import of data files, the record commands, mail,
// upload, the button commands that obey the package description (print,
// download of the data, update of the package), the search through the
// instances and the attachments dialog.
//
// Each action is a small class over the document and the program's host;
// the document owns them (CPXTDocument::Actions) and adds their rows to its
// command table. Every action first lets the view commit the value being
// typed.
#pragma once

#include "filler/docview/command_target.h"

#include <memory>
#include <vector>

class CAttachmentsAction;
class CDataFileAction;
class CInstanceSearch;
class CMailAction;
class CPackageSaver;
class CPermittedActions;
class CPXTDocument;
class CRecordCommands;
class CUploadAction;
class IPackageDocumentHost;

class CDocumentActions {
public:
    CDocumentActions(CPXTDocument& document, IPackageDocumentHost& host);
    ~CDocumentActions();
    CDocumentActions(const CDocumentActions&) = delete;
    CDocumentActions& operator=(const CDocumentActions&) = delete;

    CPackageSaver& Saver() { return *m_saver; }
    CDataFileAction& DataFile() { return *m_dataFile; }
    CRecordCommands& Records() { return *m_records; }
    CMailAction& Mail() { return *m_mail; }
    CUploadAction& Upload() { return *m_upload; }
    CPermittedActions& Permitted() { return *m_permitted; }
    CInstanceSearch& Search() { return *m_search; }
    CAttachmentsAction& Attachments() { return *m_attachments; }

    // The rows of the actions' commands with their update handlers.
    std::vector<CCommandRow> CommandRows();

private:
    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    std::unique_ptr<CPackageSaver> m_saver;
    std::unique_ptr<CDataFileAction> m_dataFile;
    std::unique_ptr<CRecordCommands> m_records;
    std::unique_ptr<CMailAction> m_mail;
    std::unique_ptr<CUploadAction> m_upload;
    std::unique_ptr<CPermittedActions> m_permitted;
    std::unique_ptr<CInstanceSearch> m_search;
    std::unique_ptr<CAttachmentsAction> m_attachments;
};
