// Helpers the package document's sources share.
#pragma once

#include "filler/document/package_reader.h"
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

// A member held in memory under a name (a new data document, an
// attachment).
inline PackageMemberData MemoryMember(const QString& name, const QByteArray& bytes)
{
    PackageMemberData member;
    member.name = name;
    member.role = PackageRole::Other;
    member.read = true;
    member.bytes = bytes;
    return member;
}

// A member that holds the package's data document.
inline PackageMemberData DataMember(const QString& name, const QByteArray& bytes)
{
    PackageMemberData member = MemoryMember(name, bytes);
    member.role = PackageRole::Document;
    member.document = kMemberData;
    return member;
}
