// The attachments dialog over the current instance (command 5159).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class CPXTDocument;
class IAttachmentSource;
class IPackageDocumentHost;

class CAttachmentsAction {
public:
    CAttachmentsAction(CPXTDocument& document, IPackageDocumentHost& host);

    // After OK with a change the instance holds the new attachments and the
    // document and the package are modified.
    void OnAttachments();

    // What the dialog changed in the record shown is one of the record's
    // changes: kept with them (the record saved into the register), or
    // dropped with them (No to keeping the record, Discard Changes, a new
    // record or a copy dropped), which gives the record back the
    // attachments it had and the package its flag from before. Either
    // forgets what was held for it; a record no longer shown is left as it
    // is.
    void KeepChanges() { m_before.reset(); }
    void DropChanges();

private:
    // The record's attachments before the dialog first changed them since
    // the record was last kept or shown.
    struct Before {
        std::uint64_t record = 0;
        QMap<QString, QByteArray> read;
        QMap<QString, std::shared_ptr<const IAttachmentSource>> unread;
        QStringList order;
        bool packageModified = false;
        bool packageChangesDropped = false;
    };

    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    std::optional<Before> m_before;
};
