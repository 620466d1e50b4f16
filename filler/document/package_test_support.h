// Packages made and read by the independent oracle (Python's zipfile and
// python3-cryptography's Blowfish, testdata/package_oracle.py), and small
// file helpers, for the tests of this folder.
#pragma once

#include "filler/document/oracle.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tesstest {

// The built-in key the oracle is given: the default of the settings.
inline const QString kOracleBuiltInKey = QStringLiteral("Rq7mWz2kTb9");
// The readable sources of the sample packages.
inline const QString kSampleSources = QStringLiteral(TESS_SOURCE_DIR "/../../samples/");

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file of a sample's sources.
inline QByteArray Sample(const QString& name)
{
    return ReadAll(kSampleSources + name);
}

// The members of a package as they are stored, by the independent reader:
// name -> "method crc sha256-of-the-stored-bytes".
inline std::map<QString, QString> StoredMembers(const QString& package, const QString& user = QStringLiteral("-"))
{
    const OracleResult raw = RunOracle({QStringLiteral("raw"), package, kOracleBuiltInKey, user});
    EXPECT_EQ(raw.exitCode, 0) << raw.err.toStdString();
    std::map<QString, QString> members;
    for (const QString& line : raw.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ');
        members[fields.mid(0, fields.size() - 3).join(u' ')] = fields.mid(fields.size() - 3).join(u' ');
    }
    return members;
}

using MemberList = std::vector<std::pair<QString, QByteArray>>;

// Makes packages in a folder through the oracle: each member's bytes go to a
// file of their own, and the oracle packs them.
class CPackageMaker {
public:
    explicit CPackageMaker(QString folder)
        : m_folder(std::move(folder))
    {
    }

    // NAME=FILE arguments for the oracle ("NAME/=" for a folder entry).
    QStringList MemberArgs(const MemberList& members)
    {
        QStringList args;
        for (const auto& [name, bytes] : members) {
            if (name.endsWith(u'/')) {
                args.append(name + u'=');
                continue;
            }
            const QString source = m_folder + QStringLiteral("/src/%1").arg(m_sources++);
            WriteAll(source, bytes);
            args.append(name + u'=' + source);
        }
        return args;
    }

    // A package at path, deflated, with the user key ("-": none).
    QString Pack(const QString& path, const MemberList& members, const QString& user = QStringLiteral("-"))
    {
        const OracleResult made
            = RunOracle(QStringList {QStringLiteral("pack"), path, kOracleBuiltInKey, user} + MemberArgs(members));
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return path;
    }

    // A package with one member damaged (see package_oracle.py).
    QString PackDamaged(const QString& path, const QString& kind, const QString& damaged, const MemberList& members)
    {
        const OracleResult made = RunOracle(
            QStringList {QStringLiteral("pack-damaged"), path, kOracleBuiltInKey, kind, damaged} + MemberArgs(members));
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return path;
    }

private:
    QString m_folder;
    int m_sources = 0;
};

// A zip archive made by hand: `count` members of `size` zero bytes each,
// deflated once and stored under each name (in `folder`, "" or ending in
// "/"), behind the form description.
inline QByteArray ZeroMembersZip(int count, std::uint32_t size, const QByteArray& folder = {})
{
    QByteArray deflated;
    std::uint32_t crc = crc32(0, nullptr, 0);
    {
        z_stream stream {};
        EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
        const QByteArray zeros(1 << 20, '\0');
        QByteArray out(1 << 16, '\0');
        for (std::uint32_t done = 0; done < size;) {
            const std::uint32_t piece = std::min<std::uint32_t>(size - done, std::uint32_t(zeros.size()));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.constData()), piece);
            done += piece;
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            stream.avail_in = piece;
            const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
            int result = Z_OK;
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out.data());
                stream.avail_out = uInt(out.size());
                result = deflate(&stream, flush);
                deflated.append(out.constData(), out.size() - qsizetype(stream.avail_out));
            } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        }
        deflateEnd(&stream);
    }
    const auto u16 = [](QByteArray& b, unsigned v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    const auto u32 = [&](QByteArray& b, std::uint32_t v) {
        u16(b, v & 0xFFFF);
        u16(b, v >> 16);
    };
    QByteArray zip;
    QByteArray directory;
    std::vector<std::pair<QByteArray, QByteArray>> members {
        {"form.pxt", Sample(QStringLiteral("leave-request/form.pxt"))}};
    for (int i = 0; i < count; ++i) {
        members.emplace_back(folder + "zeros" + QByteArray::number(i) + ".bin", QByteArray());
    }
    for (const auto& [name, plain] : members) {
        const bool zero = plain.isEmpty();
        const QByteArray& data = zero ? deflated : plain;
        const std::uint32_t memberCrc = zero
            ? crc
            : std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), uInt(plain.size())));
        const std::uint32_t memberSize = zero ? size : std::uint32_t(plain.size());
        const std::uint16_t method = zero ? 8 : 0;
        const std::uint32_t offset = std::uint32_t(zip.size());
        u32(zip, 0x04034b50);
        u16(zip, 20), u16(zip, 0), u16(zip, method), u16(zip, 0), u16(zip, 0x21);
        u32(zip, memberCrc), u32(zip, std::uint32_t(data.size())), u32(zip, memberSize);
        u16(zip, unsigned(name.size())), u16(zip, 0);
        zip += name + data;
        u32(directory, 0x02014b50);
        u16(directory, 20), u16(directory, 20), u16(directory, 0), u16(directory, method), u16(directory, 0),
            u16(directory, 0x21);
        u32(directory, memberCrc), u32(directory, std::uint32_t(data.size())), u32(directory, memberSize);
        u16(directory, unsigned(name.size())), u16(directory, 0), u16(directory, 0), u16(directory, 0),
            u16(directory, 0);
        u32(directory, 0), u32(directory, offset);
        directory += name;
    }
    const std::uint32_t directoryOffset = std::uint32_t(zip.size());
    zip += directory;
    u32(zip, 0x06054b50);
    u16(zip, 0), u16(zip, 0), u16(zip, unsigned(members.size())), u16(zip, unsigned(members.size()));
    u32(zip, std::uint32_t(directory.size())), u32(zip, directoryOffset), u16(zip, 0);
    return zip;
}

} // namespace tesstest
