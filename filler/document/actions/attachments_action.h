// The attachments dialog over the current instance (command 5159).
#pragma once

class CPXTDocument;
class IPackageDocumentHost;

class CAttachmentsAction {
public:
    CAttachmentsAction(CPXTDocument& document, IPackageDocumentHost& host);

    // After OK with a change the instance holds the new attachments and the
    // document and the package are modified.
    void OnAttachments();

private:
    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
};
