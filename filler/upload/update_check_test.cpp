/*
 * Checks the update check against fixed answers and local servers. Table cases drive
 * ParseProductInfo through line ends, missing and mid-line keys, the byte cap and a zero byte.
 * Build strings go to CompareBuild with the default installed build. Pages and sources go to
 * DownloadAddress. A temporary folder is served over both https and http to show which servers
 * FetchProductInfo reads.
 */
#include "filler/upload/update_check.h"

#include "filler/model/string_table.h"
#include "platform/net/net_test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

using pnettest::TempFolder;
using pnettest::TestServer;

namespace {

TEST(UpdateCheck, AnswerTable)
{
    struct Case {
        const char* name;
        QByteArray answer;
        QString build;
        QString source;
    };
    const QByteArray padding(1000, 'x');
    // In "cut at 1,024 bytes", "build.number=130\n" (17) and "comment=" (8) plus 1,000 bytes pass
    // the cap, so "source=" is never read. In "value running to the cut", 1,009 bytes precede the
    // build line, leaving "build.number=13" unterminated, hence empty. The zero-byte case gives
    // its length, 25, so the zero at index 15 is kept.
    const Case cases[] = {
        {"LF lines", "product=Paxtile\nbuild.number=125\nsource=files/setup.exe\n", "125", "files/setup.exe"},
        {"CR LF lines", "build.number=126\r\nsource=a/b.exe\r\n", "126", "a/b.exe"},
        {"no line end at the end", "source=s.exe\nbuild.number=127", "127", "s.exe"},
        {"missing keys", "product=Paxtile\n", "", ""},
        {"key in the middle of a line", "xsource=evil.exe\nbuild.number=1\nmybuild.number=999\n", "1", ""},
        {"cut at 1,024 bytes", "build.number=130\ncomment=" + padding + "\nsource=late.exe\n", "130", ""},
        {"value running to the cut", "comment=" + QByteArray(1000, 'y') + "\nbuild.number=131234567890", "", ""},
        {"zero byte ends the text", QByteArray("build.number=5\n\0source=x\n", 25), "5", ""},
    };
    for (const Case& c : cases) {
        const ProductInfo info = ParseProductInfo(c.answer);
        EXPECT_EQ(info.buildNumber, c.build) << c.name;
        EXPECT_EQ(info.source, c.source) << c.name;
    }
    const ProductInfo all = ParseProductInfo("vendor=Orvane\nproduct=Paxtile Rerori\nbuild.date=2026-01-02\n"
                                             "product.identifier=PXT\nlabel=final\nbuild.number=125\nrelease=3.8.0\n"
                                             "source=dl/pxt.exe\n");
    EXPECT_EQ(all.vendor, QStringLiteral("Orvane"));
    EXPECT_EQ(all.product, QStringLiteral("Paxtile Rerori"));
    EXPECT_EQ(all.buildDate, QStringLiteral("2026-01-02"));
    EXPECT_EQ(all.productIdentifier, QStringLiteral("PXT"));
    EXPECT_EQ(all.label, QStringLiteral("final"));
    EXPECT_EQ(all.release, QStringLiteral("3.8.0"));
}

TEST(UpdateCheck, BuildsCompareAsNumbers)
{
    struct Case {
        const char* build;
        UpdateStatus status;
    };
    // The default installed build is 124, so "99" and "123" are up to date, and "1000" is newer
    // because the comparison is numeric, not textual.
    const Case cases[] = {
        {"123", UpdateStatus::UpToDate},
        {"124", UpdateStatus::UpToDate},
        {"125", UpdateStatus::Newer},
        {"1000", UpdateStatus::Newer},
        {"99", UpdateStatus::UpToDate},
        {"", UpdateStatus::NotRetrieved},
        {"beta", UpdateStatus::NotRetrieved},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareBuild(QString::fromLatin1(c.build)), c.status) << c.build;
    }
}

TEST(UpdateCheck, DownloadAddressTakesOnlyPlainRelativeSources)
{
    const QString page = QStringLiteral("https://www.orvane.example/download/");
    EXPECT_EQ(DownloadAddress(page, QStringLiteral("pxt/setup-3.8.exe")),
        QStringLiteral("https://www.orvane.example/download/pxt/setup-3.8.exe"));
    EXPECT_EQ(DownloadAddress(QStringLiteral("https://www.orvane.example/download"), QStringLiteral("a.exe")),
        QStringLiteral("https://www.orvane.example/download/a.exe"));
    // Each source breaks one rule: "..", a leading slash, a space, '?' and '=', a backslash,
    // emptiness, or ':' in a full address.
    for (const char* bad : {"../etc/passwd", "/abs.exe", "a b.exe", "x?y=1", "a\\b", "", "http://evil/x", "a/../b"}) {
        EXPECT_TRUE(DownloadAddress(page, QString::fromLatin1(bad)).isEmpty()) << bad;
    }
    // A file page or an empty page fails the page check even with a valid source.
    EXPECT_TRUE(DownloadAddress(QStringLiteral("file:///tmp/"), QStringLiteral("a.exe")).isEmpty());
    EXPECT_TRUE(DownloadAddress(QString(), QStringLiteral("a.exe")).isEmpty());
}

TEST(UpdateCheck, FetchesFromAnHttpsServerOnly)
{
    TempFolder folder;
    std::string certificate;
    std::string key;
    // The generated certificate serves the https server and, through extraCaFile, lets the client
    // verify it.
    ASSERT_TRUE(pnettest::MakeCertificate(folder.Path(), certificate, key));
    std::filesystem::create_directories(folder.File("filler"));
    // The file uses CR LF and has no final line end, so its last value is read only through the LF
    // that ParseProductInfo appends.
    pnettest::WriteFile(folder.File("filler/product.properties"), "release=3.8.0\r\nbuild.number=125\r\nsource=x.exe");
    TestServer https(TestServer::Kind::Https, folder.Path(), certificate, key);
    TestServer http(TestServer::Kind::Http, folder.Path());
    ASSERT_TRUE(https.Started() && http.Started());
    TransferSettings settings;
    settings.extraCaFile = QString::fromStdString(certificate);

    // A trailing slash on the server still yields the path once.
    const ProductInfoResult fetched = FetchProductInfo(QString::fromStdString(https.BaseUrl() + "/"), settings);
    ASSERT_TRUE(fetched.retrieved);
    EXPECT_EQ(fetched.info.buildNumber, QStringLiteral("125"));
    EXPECT_EQ(fetched.info.source, QStringLiteral("x.exe"));
    EXPECT_EQ(fetched.stringId, 0);

    // Plain http and no server at all: nothing fetched, nothing said.
    for (const std::string& server : {http.BaseUrl(), std::string()}) {
        const ProductInfoResult none = FetchProductInfo(QString::fromStdString(server), settings);
        EXPECT_FALSE(none.retrieved);
        EXPECT_EQ(none.stringId, 0);
    }
    // Without the CA file the certificate is refused: the address is named.
    const ProductInfoResult refused = FetchProductInfo(QString::fromStdString(https.BaseUrl()), {});
    EXPECT_FALSE(refused.retrieved);
    EXPECT_EQ(refused.stringId, IDS_UNABLE_TO_CONNECT);
    // The argument is the full address asked for, BaseUrl plus the path, with no doubled slash.
    EXPECT_EQ(refused.arguments, QStringList {QString::fromStdString(https.BaseUrl() + "/filler/product.properties")});
}

} // namespace
