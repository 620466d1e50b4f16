// Moving bytes between the zip library's memory files and QByteArray.
#pragma once

#include "filler/zip/zip_file.h"

#include <QByteArray>

#include <memory>

// A new memory file with the program's grow step.
inline std::unique_ptr<CZipMemFile> NewMemFile()
{
    return std::make_unique<CZipMemFile>(1024);
}

// All valid bytes of the file, whatever its position; the position is kept.
inline QByteArray MemFileBytes(const CZipMemFile& file)
{
    if (file.GetData() == nullptr || file.GetLength() == 0) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(file.GetData()), qsizetype(file.GetLength()));
}

// Writes the bytes at the file's position (memory files hold at most
// 4 GiB - 1 bytes; callers keep far below that).
inline void AppendToMemFile(CZipMemFile& file, const QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        file.Write(bytes.constData(), std::uint32_t(bytes.size()));
    }
}

// Replaces the file's contents; the position is left at the start.
inline void ReplaceMemFileBytes(CZipMemFile& file, const QByteArray& bytes)
{
    file.SetLength(0);
    file.SeekToBegin();
    AppendToMemFile(file, bytes);
    file.SeekToBegin();
}
