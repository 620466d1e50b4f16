// Helpers the package document's sources share.
#pragma once

#include "filler/document/package_reader.h"
#include "filler/model/form_data.h"
#include "filler/model/model_host.h"

#include <QByteArray>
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
