/*
 * Tests that AtomicSaveFile and CommitSaveFile replace data.xml only on a successful commit and
 * keep its permissions. They also test that every unfinished save leaves the old contents and no
 * extra file in the directory. Each test starts from a file holding "old".
 */
#include "filler/model/atomic_save_file.h"
#include "filler/model/save_file.h"
#include "filler/model/xml_archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/scoped_file_size_limit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

class AtomicSaveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own temporary directory, so Files() sees only what that test leaves.
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("data.xml"));
        QFile old(m_path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QByteArray Contents() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Files() const { return QDir(m_dir.path()).entryList(QDir::Files); }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(AtomicSaveFileTest, CommitPutsTheWholeFileInPlaceKeepingItsMode)
{
    // Mode 0640 is set so that the check below shows the committed file keeps the old file's
    // permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0640), 0);
    AtomicSaveFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    {
        // The XML archive writes through the device.
        CXMLArchive archive(file);
        archive.WriteString(QStringLiteral("<a>\u00e9</a>"));
        archive.Close();
    }
    EXPECT_EQ(Contents(), QByteArray("old")); // nothing changes before the commit
    QString error;
    ASSERT_TRUE(CommitSaveFile(file, &error)) << error.toStdString();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(Contents(), QByteArray("<a>\xC3\xA9</a>"));
    EXPECT_EQ(QFile::permissions(m_path),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    // Only data.xml remains, so no temporary file is left beside it after the rename.
    EXPECT_EQ(Files(), QStringList {QStringLiteral("data.xml")});
}

// Every way a save can end without success leaves the old file whole and no
// temporary file behind.
TEST_F(AtomicSaveFileTest, AnUnfinishedSaveLeavesTheOldFile)
{
    enum class End { Cancelled, Destroyed, DiskFull };
    for (End end : {End::Cancelled, End::Destroyed, End::DiskFull}) {
        {
            AtomicSaveFile file(m_path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (end == End::DiskFull) {
                // The limit holds only inside this block; the 100-byte write exceeds 16 bytes and
                // fails with EFBIG.
                tesstest::ScopedFileSizeLimit limit(16);
                EXPECT_EQ(file.write(QByteArray(100, 'x')), -1);
                EXPECT_EQ(file.errorCode(), EFBIG);
                QString error;
                EXPECT_FALSE(CommitSaveFile(file, &error));
                EXPECT_FALSE(error.isEmpty());
            } else {
                // For End::Destroyed the file leaves scope open and uncommitted, so its destructor
                // must discard the new file.
                EXPECT_EQ(file.write(QByteArray(5000, 'x')), 5000);
                if (end == End::Cancelled) {
                    file.cancelWriting();
                    EXPECT_FALSE(file.commit());
                }
            }
        }
        EXPECT_EQ(Contents(), QByteArray("old")) << int(end);
        EXPECT_EQ(Files(), QStringList {QStringLiteral("data.xml")}) << int(end);
    }
}

TEST_F(AtomicSaveFileTest, OpenFailsWithTheReason)
{
    AtomicSaveFile missing(m_dir.filePath(QStringLiteral("no/such/folder/data.xml")));
    EXPECT_FALSE(missing.open(QIODevice::WriteOnly));
    // open() copies the error number into errno as well as into errorCode().
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(missing.errorCode(), ENOENT);
    EXPECT_TRUE(missing.errorString().contains(QStringLiteral("cannot create a file beside")))
        << missing.errorString().toStdString();
    // A device that never opened cannot commit.
    EXPECT_FALSE(missing.commit());

    AtomicSaveFile reading(m_path);
    // ReadWrite is rejected before any file is made, as the directory listing shows.
    EXPECT_FALSE(reading.open(QIODevice::ReadWrite));
    EXPECT_EQ(Files(), QStringList {QStringLiteral("data.xml")});
}

} // namespace
