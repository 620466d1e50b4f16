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

} // namespace tesstest
