// Helpers the package document's sources share.
#pragma once

#include "filler/document/package_reader.h"
#include "filler/model/form_data.h"
#include "filler/model/model_host.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// Shows the wait cursor for the life of the object.
class CWaitCursor {
public:
    explicit CWaitCursor(IModelHost& host)
        : m_host(host)
    {
        m_host.SetWaitCursor(true);
    }
    ~CWaitCursor() { m_host.SetWaitCursor(false); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    IModelHost& m_host;
};

// Where attachments of instance n lie in a package ("Attachments_001/").
inline QString AttachmentFolder(int number)
{
    return QStringLiteral("Attachments_%1/").arg(number, 3, 10, QLatin1Char('0'));
}

// The name an attachment kept under `name` (a member name) is saved under
// as an attachment of the record at `number`: its record's folder in place
// of the record folder it was kept in, so that the package read again
// pairs it with its own record, whatever position the record came to. A
// name outside a record folder stays as it is.
inline QString AttachmentNameAt(int number, const QString& name)
{
    static const QRegularExpression folder(QStringLiteral("^Attachments_[0-9]+/"));
    const QRegularExpressionMatch match = folder.match(name);
    return match.hasMatch() ? AttachmentFolder(number) + name.mid(match.capturedLength()) : name;
}

// A member held in memory under a name (a new data document, an
// attachment).
inline PackageMemberData MemoryMember(const QString& name, const QByteArray& bytes)
{
    PackageMemberData member;
    member.name = name;
    member.role = PackageRole::Other;
    member.SetBytes(bytes);
    return member;
}

// An attachment left in its package: read through its member when it is
// first used; while it is not, a save copies its entry as it is stored.
class CMemberAttachment final : public IAttachmentSource {
public:
    explicit CMemberAttachment(PackageMemberData member)
        : m_member(std::move(member))
    {
    }
    bool ReadBytes(QByteArray& bytes) const override
    {
        if (!m_member.Load()) {
            return false;
        }
        bytes = m_member.bytes;
        return true;
    }
    const PackageMemberData& Member() const { return m_member; }

private:
    PackageMemberData m_member;
};

// A member that holds the package's data document.
inline PackageMemberData DataMember(const QString& name, const QByteArray& bytes)
{
    PackageMemberData member = MemoryMember(name, bytes);
    member.role = PackageRole::Document;
    member.document = kMemberData;
    return member;
}
