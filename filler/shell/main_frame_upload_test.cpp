/*
 * Runs CFrameUpload end to end against local https and http test servers. SetUpTestSuite starts
 * these once, with a generated certificate that each upload trusts through extraCaFile. MakeUpload
 * wires in the test's address and a recording opener, and Copy places the package in the upload's
 * own folder so its removal can be checked. The tests cover a successful upload, address checks,
 * time-out, cancel, stale folder removal, progress arithmetic and the update dialog.
 */
#include "filler/shell/main_frame_upload.h"

#include "filler/model/message_sink_test_support.h"
#include "filler/model/string_table.h"
#include "filler/shell/update_dlg.h"
#include "filler/shell/upload_progress.h"
#include "platform/net/net_test_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <filesystem>

using namespace std::chrono_literals;
using pnettest::TempFolder;
using pnettest::TestServer;

namespace {

class FrameUploadTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TempFolder>();
        // The certificate and key are written into the shared folder and kept as strings for the
        // servers and the trust setting.
        ASSERT_TRUE(pnettest::MakeCertificate(s_folder->Path(), s_certificate, s_key));
        s_https = std::make_unique<TestServer>(TestServer::Kind::Https, s_folder->Path(), s_certificate, s_key);
        s_http = std::make_unique<TestServer>(TestServer::Kind::Http, s_folder->Path());
        ASSERT_TRUE(s_https->Started() && s_http->Started());
    }
    static void TearDownTestSuite()
    {
        // The servers go before the folder that holds their files.
        s_https.reset();
        s_http.reset();
        s_folder.reset();
    }

    std::unique_ptr<CFrameUpload> MakeUpload(const QString& location, bool trusting = true)
    {
        auto upload = std::make_unique<CFrameUpload>(
            &m_window, m_messages,
            [trusting] {
                TransferSettings settings;
                if (trusting) {
                    // With trusting false, extraCaFile stays empty and only the system's CAs are
                    // trusted.
                    settings.extraCaFile = QString::fromStdString(s_certificate);
                }
                return settings;
            },
            [location] { return location; });
        // Replacing the opener records URLs instead of opening them.
        upload->SetOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
        return upload;
    }

    // A copy of a package in the upload's own folder.
    static QString Copy(CFrameUpload& upload, const QByteArray& bytes)
    {
        // The folder comes from NewUploadFolder, so the test can see it removed by Finish.
        const QString folder = upload.NewUploadFolder();
        const QString path = QDir(folder).filePath(QStringLiteral("leave.pxtp"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    QWidget m_window;
    CRecordingMessageSink m_messages;
    QList<QUrl> m_opened;

    static inline std::unique_ptr<TempFolder> s_folder;
    static inline std::unique_ptr<TestServer> s_https;
    static inline std::unique_ptr<TestServer> s_http;
    static inline std::string s_certificate;
    static inline std::string s_key;
};

TEST_F(FrameUploadTest, UploadOpensTheLocationAndRemovesTheCopy)
{
    const QString next = QString::fromStdString(s_https->BaseUrl() + "/receipt");
    // The upload address carries next as its location query, and the test expects next to be the
    // one URL opened.
    auto upload = MakeUpload(QString::fromStdString(s_https->BaseUrl() + "/upload?location=") + next);
    const QByteArray package(300000, 'k');
    const QString copy = Copy(*upload, package);
    const QString folder = QFileInfo(copy).absolutePath();
    QSignalSpy finished(upload.get(), &CFrameUpload::uploadFinished);
    upload->UploadPackage(copy);
    // True at once, because UploadPackage starts the timer before returning.
    EXPECT_TRUE(upload->IsUploading());
    // The spy's wait spins the event loop, which is needed for the queued worker signals to
    // arrive.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(upload->IsUploading());
    EXPECT_EQ(upload->GetProgressDialog(), nullptr);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened[0].toString(), next);
    EXPECT_TRUE(m_messages.m_messages.empty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(FrameUploadTest, AddressesOtherThanHttpsAreAskedOrRefused)
{
    {
        // An empty address gives the empty-address message without any question.
        auto upload = MakeUpload(QString());
        upload->UploadPackage(Copy(*upload, "x"));
        EXPECT_TRUE(m_messages.Saw(IDS_UPLOAD_URL_EMPTY));
        EXPECT_FALSE(upload->IsUploading());
    }
    {
        auto upload = MakeUpload(QStringLiteral("ftp://forms.example/in"));
        upload->UploadPackage(Copy(*upload, "x"));
        EXPECT_TRUE(m_messages.Saw(IDS_UPLOAD_SCHEME_REFUSED));
        EXPECT_FALSE(upload->IsUploading());
    }
    {
        auto upload = MakeUpload(QString::fromStdString(s_http->BaseUrl() + "/nolocation"));
        // The recorded No answers the http question, so the upload never starts.
        m_messages.m_answers.push_back(MessageAnswer::No);
        upload->UploadPackage(Copy(*upload, "x"));
        ASSERT_TRUE(m_messages.Saw(IDS_UPLOAD_HTTP_QUESTION));
        // Only the host is passed as the question's argument.
        EXPECT_EQ(m_messages.m_messages.back().arguments, QStringList {QStringLiteral("127.0.0.1")});
        EXPECT_FALSE(upload->IsUploading());
    }
}

TEST_F(FrameUploadTest, StalledServerHitsTheTimeoutAndTheWorkerIsJoined)
{
    auto upload = MakeUpload(QString::fromStdString(s_https->BaseUrl() + "/stall"));
    // A short time-out against the stall endpoint forces the time-out path.
    upload->SetTimeout(800ms);
    // 4 << 20 is 4194304 bytes.
    const QString copy = Copy(*upload, QByteArray(4 << 20, 's'));
    QSignalSpy finished(upload.get(), &CFrameUpload::uploadFinished);
    upload->UploadPackage(copy);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(upload->GetUploader().HasWorker());
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].stringId, IDS_UPLOAD_TIMEOUT);
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(upload->GetProgressDialog(), nullptr);
}

TEST_F(FrameUploadTest, CancelInTheProgressWindowStopsTheUpload)
{
    auto upload = MakeUpload(QString::fromStdString(s_https->BaseUrl() + "/stall"));
    const QString copy = Copy(*upload, QByteArray(4 << 20, 'c'));
    QSignalSpy finished(upload.get(), &CFrameUpload::uploadFinished);
    upload->UploadPackage(copy);
    QTRY_VERIFY_WITH_TIMEOUT(upload->GetProgressDialog() != nullptr, 20000);
    // The multipart framing with no content is the overhead added to the file size, so the total
    // is 4194304 plus that.
    const size_t overhead = pnet::MultipartFormData(
        CPXTHttpUploader::kBoundary, "formPackageFile", "leave.pxtp", "application/octet-stream", {})
                                .size();
    EXPECT_EQ(upload->GetProgressDialog()->GetTotal(), uint64_t(4 << 20) + overhead);
    // The Cancel button, as the user presses it.
    QPushButton* cancel = upload->GetProgressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Clicking runs OnCancelPressed and Finish synchronously, so uploadFinished is already
    // recorded without waiting.
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_FALSE(upload->IsUploading());
    EXPECT_FALSE(upload->GetUploader().HasWorker());
    EXPECT_TRUE(m_messages.m_messages.empty());
}

TEST_F(FrameUploadTest, StaleFoldersOfEndedRunsAreRemoved)
{
    const QString root = CFrameUpload::UploadRoot();
    QDir().mkpath(root);
    // A process number that does not run (beyond the kernel's maximum).
    const QString stale = root + QStringLiteral("/upload-2147483000-abcdef");
    // The folder named with this process's pid passes ProcessRuns and must survive.
    const QString own = root + QStringLiteral("/upload-") + QString::number(QCoreApplication::applicationPid())
        + QStringLiteral("-keep01");
    QDir().mkpath(stale);
    QDir().mkpath(own);
    CFrameUpload::RemoveStaleUploadFolders();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(own));
    // This removes the kept folder so that later runs start clean.
    QDir(own).removeRecursively();
}

TEST(UploadProgress, RangeAndSteps)
{
    CHTTPUploadProgress progress;
    progress.SetRange(1000);
    progress.Step(512);
    // These expected values pin the dialog's step arithmetic, including where a small range is
    // raised.
    EXPECT_EQ(progress.value(), 0); // the first piece only records
    progress.Step(100);
    EXPECT_EQ(progress.value(), 61);
    progress.SetRange(50); // a unit of at least one byte
    progress.Step(10);
    progress.Step(40);
    EXPECT_EQ(progress.value(), 50);
}

TEST_F(FrameUploadTest, UpdateDialogShowsTheAvailableBuild)
{
    // product.properties is written under the folder the test servers were given.
    std::filesystem::create_directories(s_folder->File("filler"));
    struct Case {
        const char* answer;
        UpdateStatus status;
        bool update;
    };
    // The first case has a higher build number with full details, and the second has only build
    // 123, which counts as up to date.
    const Case cases[] = {
        {"product=Paxtile Rerori\nrelease=3.8.0\nlabel=final\nbuild.number=125\nsource=dl/pxt-3.8.exe\n",
            UpdateStatus::Newer, true},
        {"build.number=123\n", UpdateStatus::UpToDate, false},
    };
    for (const Case& c : cases) {
        pnettest::WriteFile(s_folder->File("filler/product.properties"), c.answer);
        TransferSettings settings;
        settings.extraCaFile = QString::fromStdString(s_certificate);
        CUpdateDlg dialog(QString::fromStdString(s_https->BaseUrl()), QStringLiteral("https://www.orvane.example/dl/"),
            settings, m_messages);
        QList<QUrl> opened;
        dialog.SetOpener([&opened](const QUrl& url) {
            opened.append(url);
            return true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(dialog.IsFetched(), 20000);
        EXPECT_EQ(dialog.GetStatus(), c.status);
        EXPECT_EQ(dialog.GetUpdateButton()->isEnabled(), c.update);
        // The running version line is the same in both cases.
        EXPECT_EQ(dialog.GetVersionLine(1)->text(), QStringLiteral(" Version: 3.7.3 "));
        if (c.update) {
            EXPECT_EQ(dialog.GetVersionLine(3)->text(), QStringLiteral(" Paxtile Rerori"));
            EXPECT_EQ(dialog.GetVersionLine(4)->text(), QStringLiteral(" Version: 3.8.0 final"));
            EXPECT_EQ(dialog.GetVersionLine(5)->text(), QStringLiteral(" 125"));
            dialog.GetUpdateButton()->click();
            ASSERT_EQ(opened.size(), 1);
            // The download address is the product page base followed by the source path.
            EXPECT_EQ(opened[0].toString(), QStringLiteral("https://www.orvane.example/dl/dl/pxt-3.8.exe"));
        }
    }
    // Without an update server, or with one that is not https: nothing
    // fetched. The status says that none is configured, or that the one
    // configured is not asked because only https servers are, and where it
    // is set.
    const struct {
        QString server;
        QString status;
    } servers[] = {
        {QString(),
            QStringLiteral(" No update server is configured. Its https:// address is set as \"Update\\Server\" "
                           "in the section [Configurations] of the settings file /home/u/.config/Tessilo.ini.")},
        {QStringLiteral("http://updates.orvane.example"),
            QStringLiteral(" The update server http://updates.orvane.example is not asked: only https:// servers "
                           "are asked for updates. Its address is set as \"Update\\Server\" in the section "
                           "[Configurations] of the settings file /home/u/.config/Tessilo.ini.")},
    };
    for (const auto& [server, status] : servers) {
        // The settings file path passed here is the path that the status text names.
        CUpdateDlg none(server, QString(), {}, m_messages, nullptr, QStringLiteral("/home/u/.config/Tessilo.ini"));
        // With no usable server, the dialog counts as fetched at once without a request.
        EXPECT_TRUE(none.IsFetched());
        EXPECT_EQ(none.GetStatus(), UpdateStatus::NotRetrieved);
        EXPECT_EQ(none.GetStatusLine()->text(), status);
    }
}

} // namespace
