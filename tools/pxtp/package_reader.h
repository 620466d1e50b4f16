// Reading a whole package for the tool: the header, the decrypted archive and
// every member's bytes, with a clear reason for each failure.
#pragma once

#include "filler/document/document_host.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct PackageMemberInfo {
    QString name;
    bool folder = false;
    std::uint32_t size = 0;
    std::uint32_t compressedSize = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    bool read = false; // the bytes were read and their CRC matched
    QString error;
    QByteArray data;
};

struct PackageContents {
    int state = 0; // 1 built-in key, 2 user key as well
    qint64 fileSize = 0;
    std::vector<PackageMemberInfo> members;

    const PackageMemberInfo* Find(const QString& name) const;
};

// Reads, decrypts and unpacks the package into memory. False with the reason
// in `error` when the file is not a package, the password is missing or
// wrong, or the archive cannot be read; a member that fails alone is marked
// in its own entry.
bool ReadPackage(
    IDocumentHost& host, const QString& path, const QString& password, PackageContents& contents, QString& error);
