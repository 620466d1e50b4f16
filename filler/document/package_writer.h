// Writing a form package: its members into a new zip archive that goes, as it
// is made, padded and encrypted (the built-in key, then the user's key when
// there is one) into the temporary file of platform/io's atomic writer, so
// that a failed save leaves the old file whole and no copy of the package is
// held in memory.
#pragma once

#include "filler/document/document_host.h"
#include "filler/document/package_reader.h"

#include <QString>

class CZipAbstractFile;

#include <cstdint>
#include <span>
#include <vector>

// A file on disk as a new member under `name`, without its bytes: its role
// by the name, its size and its time of last change, which its entry keeps
// as a file added from disk does. The file (checked to be readable and at
// most kMaxMemberBytes) is read in pieces only as the package is written.
// False, with the reason, when the file cannot be read.
bool DescribeMemberFile(const QString& path, const QString& name, PackageMemberData& member, QString& error);

// Writes the members, in their order, into a new package at path. A member
// with bytes, or with a file on disk, is deflated anew; one that could not be read when its package
// was opened is copied exactly as it was stored (its stored entry), and so
// is a folder entry. A member with neither refuses the whole save, before
// anything is written: nothing is ever dropped without a word; so do more
// members than a package holds (65,534) and members whose sizes pass what
// it holds (4 GiB), naming the first that does not fit. Failures are shown
// through the host (the member that failed and the zip library's reason,
// or the file's); false then, with the file at path untouched.
bool WritePackage(
    const QString& path, const std::vector<PackageMemberData>& members, const QString& userKey, IDocumentHost& host);

// The members, in their order, written into a new zip archive in `zip`
// (a memory file, or WritePackage's file that encrypts as it writes): bytes deflated anew, a
// member still in its package or kept as stored copied as it is stored.
// False with the member that failed (empty when the archive itself did)
// and the reason.
bool WriteZipArchive(
    const std::vector<PackageMemberData>& members, CZipAbstractFile& zip, QString& failedMember, QString& error);

// The members written as a plain zip file at path, each as it is read, into
// the atomic writer's temporary file: the file at path changes only when
// every member went in. False with the member (or the path) that failed
// and the reason.
bool WriteZipFile(
    const QString& path, const std::vector<PackageMemberData>& members, QString& failedMember, QString& error);

// Bytes (a zip archive, or a data file) saved as a package at path: written
// behind the header through the atomic writer, encrypted as they go, by the
// road every package takes.
// False, with the reason in `error`, when the file cannot be written.
bool SaveZipAsPackage(const QString& path, std::span<const std::uint8_t> zip, const QByteArray& builtInKey,
    const QByteArray& userKey, QString& error);
