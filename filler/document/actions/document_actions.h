// The actions a person starts on an open package: mail, upload, the button
// commands that obey the package description (print, download of the data,
// update of the package), the search through the instances and the
// attachments dialog.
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
class CInstanceSearch;
class CMailAction;
class CPermittedActions;
class CPXTDocument;
class CUploadAction;
class IPackageDocumentHost;

class CDocumentActions {
public:
    CDocumentActions(CPXTDocument& document, IPackageDocumentHost& host);
    ~CDocumentActions();
    CDocumentActions(const CDocumentActions&) = delete;
    CDocumentActions& operator=(const CDocumentActions&) = delete;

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
    std::unique_ptr<CMailAction> m_mail;
    std::unique_ptr<CUploadAction> m_upload;
    std::unique_ptr<CPermittedActions> m_permitted;
    std::unique_ptr<CInstanceSearch> m_search;
    std::unique_ptr<CAttachmentsAction> m_attachments;
};
