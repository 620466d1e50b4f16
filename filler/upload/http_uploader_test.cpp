/*
 * Runs the uploader and the URL number reads against local HTTP, HTTPS and proxy test servers
 * started once for the whole suite. The servers log each request into a shared folder, and the
 * fixture's helpers read that log and the per-request head and body files to check what went over
 * the wire. Uploads run either on the worker, with a RecordingListener that the test waits on, or
 * directly through Run on the test thread. The background suite adds a Qt event loop, so answers
 * delivered through the event queue can be seen.
 */
#include "filler/upload/http_uploader.h"

#include "filler/model/message_sink_test_support.h"
#include "filler/model/string_table.h"
#include "filler/upload/url_number.h"
#include "platform/net/net_test_server.h"
#include "testing/busy_global_pool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using pnettest::ReadFile;
using pnettest::TempFolder;
using pnettest::TestServer;

namespace {

// Records what the worker reports, from the worker's thread.
class RecordingListener final : public IUploadListener {
public:
    // Every callback takes the mutex, because the worker writes these fields while the test thread
    // reads them through the accessors below.
    void OnUploadStart(uint64_t total) override
    {
        std::lock_guard lock(m_mutex);
        m_total = total;
        ++m_starts;
    }
    void OnUploadProgress(uint64_t bytes) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_sent += bytes;
            // One condition variable serves both WaitForProgress and WaitForEnd; each waits on its
            // own predicate.
            m_progressed.notify_all();
        }
        // Keeps the worker inside the transfer a while once a cancel is
        // under way, as a slow GUI thread would.
        if (m_cancelling && !m_held.exchange(true)) {
            // exchange makes the 300 ms pause happen only once per listener, on the first progress
            // report after Cancelling, so the worker is still inside the transfer while Cancel
            // joins.
            std::this_thread::sleep_for(300ms);
        }
    }
    // The test is about to cancel.
    void Cancelling() { m_cancelling = true; }
    void OnUploadEnd(const UploadOutcome& outcome) override
    {
        std::lock_guard lock(m_mutex);
        m_outcome = outcome;
        m_ended = true;
        m_progressed.notify_all();
    }
    bool WaitForEnd(std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(m_mutex);
        // The predicate guards against spurious wakeups and against notifications sent for
        // progress; false means the timeout ran out first.
        return m_progressed.wait_for(lock, timeout, [this] { return m_ended; });
    }
    bool WaitForProgress(std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(m_mutex);
        // Also returns on the end, so a transfer that finishes before any progress report does not
        // wait out the timeout.
        return m_progressed.wait_for(lock, timeout, [this] { return m_sent > 0 || m_ended; });
    }
    uint64_t Total()
    {
        std::lock_guard lock(m_mutex);
        return m_total;
    }
    uint64_t Sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    bool Ended()
    {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    UploadOutcome Outcome()
    {
        std::lock_guard lock(m_mutex);
        return m_outcome;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_progressed;
    uint64_t m_total = 0;
    uint64_t m_sent = 0;
    int m_starts = 0;
    bool m_ended = false;
    UploadOutcome m_outcome;
    std::atomic<bool> m_cancelling {false};
    std::atomic<bool> m_held {false};
};

class UploaderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One folder, one certificate and one set of servers serve every test, so request
        // numbering carries on across tests and checks compare counts taken before and after.
        s_folder = std::make_unique<TempFolder>();
        ASSERT_TRUE(pnettest::MakeCertificate(s_folder->Path(), s_certificate, s_key));
        s_http = std::make_unique<TestServer>(TestServer::Kind::Http, s_folder->Path());
        s_https = std::make_unique<TestServer>(TestServer::Kind::Https, s_folder->Path(), s_certificate, s_key);
        s_proxy = std::make_unique<TestServer>(TestServer::Kind::Proxy, s_folder->Path());
        ASSERT_TRUE(s_http->Started() && s_https->Started() && s_proxy->Started());
    }
    static void TearDownTestSuite()
    {
        s_proxy.reset();
        s_https.reset();
        s_http.reset();
        s_folder.reset();
    }

    // Each request adds a line to requests.log; the count of newlines is the number of the newest
    // request, whose head and body files LastHead and LastBody read.
    static int RequestCount()
    {
        const std::string log = ReadFile(s_folder->File("requests.log"));
        return int(std::count(log.begin(), log.end(), '\n'));
    }
    static std::string LastBody()
    {
        return ReadFile(s_folder->File("request-" + std::to_string(RequestCount()) + ".body"));
    }
    static std::string LastHead()
    {
        return ReadFile(s_folder->File("request-" + std::to_string(RequestCount()) + ".head"));
    }

    // A file of the package copy in the test's own folder.
    QString CopyFile(const std::string& bytes, const std::string& name = "leave request.pxtp")
    {
        // Written into m_files, the test's own folder, not into the servers' shared one.
        const std::string path = m_files.File(name);
        pnettest::WriteFile(path, bytes);
        return QString::fromStdString(path);
    }

    TransferSettings Trusting() const
    {
        // Setting the self-made certificate as the extra CA file lets the HTTPS server pass
        // verification; tests that pass default settings get the certificate refused.
        TransferSettings settings;
        settings.extraCaFile = QString::fromStdString(s_certificate);
        return settings;
    }

    TempFolder m_files;
    CRecordingMessageSink m_messages;

    static inline std::unique_ptr<TempFolder> s_folder;
    static inline std::unique_ptr<TestServer> s_http;
    static inline std::unique_ptr<TestServer> s_https;
    static inline std::unique_ptr<TestServer> s_proxy;
    static inline std::string s_certificate;
    static inline std::string s_key;
};

std::string Package(size_t size)
{
    // Byte i is (i * 131 + 7) & 0xFF, so bytes 0 to 3 are 7, 138, 13 and 144; 131 is odd, so every
    // run of 256 bytes holds every value, CR and LF included.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = char((i * 131 + 7) & 0xFF);
    }
    return bytes;
}

TEST_F(UploaderTest, SendsThePackageByteForByteAndOpensTheLocation)
{
    const std::string package = Package(70000);
    const QString file = CopyFile(package);
    CPXTHttpUploader uploader;
    // The test server's /upload path answers with the Location given in its query, so next is the
    // address the outcome must carry.
    const QString next = QString::fromStdString(s_https->BaseUrl()) + QStringLiteral("/receipt?id=7");
    ASSERT_TRUE(uploader.Open(QString::fromStdString(s_https->BaseUrl()) + QStringLiteral("/upload?location=") + next,
        Trusting(), m_messages));
    uploader.SetFilePath(file);
    RecordingListener listener;
    ASSERT_TRUE(uploader.StartThread(listener));
    ASSERT_TRUE(listener.WaitForEnd());
    // The worker ended by itself after OnUploadEnd; JoinFinished joins it, so the uploader is not
    // left holding a joinable thread.
    uploader.JoinFinished();

    // The body's dashes are "--" plus the boundary's own fifteen leading dashes, and the closing
    // line adds "--" after the boundary.
    const std::string expected = std::string("-----------------7d18914904ee----------------\r\n")
        + "Content-Disposition: form-data; name=\"formPackageFile\"; filename=\"leave request.pxtp\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + package
        + "\r\n-----------------7d18914904ee------------------\r\n";
    EXPECT_EQ(LastBody(), expected);
    EXPECT_NE(
        LastHead().find("Content-Type: multipart/form-data; boundary=---------------7d18914904ee----------------\r\n"),
        std::string::npos)
        << LastHead();
    EXPECT_NE(LastHead().find("User-Agent: PXT Rerori/3.7.3\r\n"), std::string::npos);
    const UploadOutcome outcome = listener.Outcome();
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.location, next);
    EXPECT_EQ(outcome.stringId, 0);
    // Both equal the body size, not the package size: the 70000 bytes plus the part header and the
    // closing boundary.
    EXPECT_EQ(listener.Total(), expected.size());
    EXPECT_EQ(listener.Sent(), expected.size());
    // The copy made for the upload is gone.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(m_messages.m_messages.empty());
}

TEST_F(UploaderTest, AnswersWithoutLocationOrWithAnotherSchemeAreTold)
{
    struct Case {
        std::string path;
        int stringId;
        QString argument;
        bool success;
    };
    // The refused scheme still counts as success, since the server took the package; only the two
    // answers without Location fail, with the reason phrase as their argument.
    const Case cases[] = {
        {"/nolocation", IDS_SERVER_NO_LOCATION, QStringLiteral("OK"), false},
        {"/upload?location=file:///etc/passwd", IDS_LOCATION_REFUSED, QStringLiteral("file:///etc/passwd"), true},
        {"/missing", IDS_SERVER_NO_LOCATION, QStringLiteral("Not Found"), false},
    };
    for (const Case& c : cases) {
        CPXTHttpUploader uploader;
        ASSERT_TRUE(uploader.Open(QString::fromStdString(s_http->BaseUrl() + c.path), {}, m_messages));
        uploader.SetFilePath(CopyFile("x"));
        RecordingListener listener;
        // Run on the test thread: no worker is started, and the outcome comes back directly.
        const UploadOutcome outcome = uploader.Run(listener);
        EXPECT_EQ(outcome.success, c.success) << c.path;
        EXPECT_EQ(outcome.stringId, c.stringId) << c.path;
        EXPECT_EQ(outcome.arguments, QStringList {c.argument}) << c.path;
        EXPECT_TRUE(outcome.location.isEmpty());
    }
}

TEST_F(UploaderTest, UntrustedCertificateSendsNothingAndNamesTheHost)
{
    const int before = RequestCount();
    CPXTHttpUploader uploader;
    ASSERT_TRUE(
        uploader.Open(QString::fromStdString(s_https->BaseUrl() + "/upload?location=https://a/b"), {}, m_messages));
    uploader.SetFilePath(CopyFile("secret"));
    RecordingListener listener;
    const UploadOutcome outcome = uploader.Run(listener);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.stringId, IDS_CERTIFICATE_REFUSED);
    ASSERT_EQ(outcome.arguments.size(), 2);
    EXPECT_EQ(outcome.arguments[0], QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(outcome.arguments[1].isEmpty());
    // The unchanged request count shows that nothing reached the server: verification failed
    // before any request was made.
    EXPECT_EQ(RequestCount(), before);
}

TEST_F(UploaderTest, ProxyOfTheSettingsCarriesTheUpload)
{
    TransferSettings settings = Trusting();
    settings.proxyHost = QStringLiteral("127.0.0.1");
    settings.proxyPort = s_proxy->Port();
    CPXTHttpUploader uploader;
    ASSERT_TRUE(uploader.Open(
        QString::fromStdString(s_https->BaseUrl() + "/upload?location=https://a.example/b"), settings, m_messages));
    uploader.SetFilePath(CopyFile("via proxy"));
    RecordingListener listener;
    const UploadOutcome outcome = uploader.Run(listener);
    EXPECT_TRUE(outcome.success) << outcome.stringId << " " << outcome.arguments.join(u' ').toStdString();
    // A CONNECT line for the HTTPS port in the proxy's log shows the upload went through the proxy
    // as a tunnel.
    EXPECT_NE(ReadFile(s_folder->File("proxy.log")).find("CONNECT 127.0.0.1:" + std::to_string(s_https->Port())),
        std::string::npos);
}

TEST_F(UploaderTest, CancelMidTransferStopsJoinsAndKeepsTheFile)
{
    // The server reads slowly: the worker goes on reading the body from the
    // uploader's buffer while the cancel comes.
    const QString file = CopyFile(Package(size_t(16) << 20));
    CPXTHttpUploader uploader;
    // A package of 16 << 20 = 16,777,216 bytes sent to /slow keeps the transfer running long
    // enough for the cancel to land in the middle of it.
    ASSERT_TRUE(uploader.Open(QString::fromStdString(s_http->BaseUrl() + "/slow"), {}, m_messages));
    uploader.SetFilePath(file);
    RecordingListener listener;
    ASSERT_TRUE(uploader.StartThread(listener));
    ASSERT_TRUE(listener.WaitForProgress());
    // The worker still reads the body from the uploader's buffer after
    // its progress report: the buffer must outlive it.
    listener.Cancelling();
    // Gives the worker time to reach the held progress report, so Cancel has to join a worker that
    // is still inside the callback.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    uploader.Cancel(false);
    // Under five seconds shows that the callback's stop answer took effect, rather than the slow
    // upload running to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(uploader.HasWorker());
    // No end report, fewer bytes than the body, and the file still on disk are the three signs of
    // a cancelled upload.
    EXPECT_FALSE(listener.Ended());
    EXPECT_LT(listener.Sent(), listener.Total());
    EXPECT_TRUE(QFile::exists(file));
    // The uploader is reused for the next upload.
    ASSERT_TRUE(uploader.Open(QString::fromStdString(s_http->BaseUrl() + "/nolocation"), {}, m_messages));
    // Open joined what was left and lowered the cancel flag, so the same uploader starts again;
    // its destructor joins this second worker.
    uploader.SetFilePath(CopyFile("again", "again.pxtp"));
    RecordingListener second;
    ASSERT_TRUE(uploader.StartThread(second));
    ASSERT_TRUE(second.WaitForEnd());
    EXPECT_EQ(second.Outcome().stringId, IDS_SERVER_NO_LOCATION);
}

TEST_F(UploaderTest, UnreadableFileFailsWithItsName)
{
    CPXTHttpUploader uploader;
    ASSERT_TRUE(uploader.Open(QString::fromStdString(s_http->BaseUrl() + "/nolocation"), {}, m_messages));
    const QString missing = QString::fromStdString(m_files.File("gone.pxtp"));
    uploader.SetFilePath(missing);
    RecordingListener listener;
    const UploadOutcome outcome = uploader.Run(listener);
    EXPECT_EQ(outcome.stringId, IDS_UPLOAD_FAILED);
    EXPECT_EQ(outcome.arguments, QStringList {missing});
    // Total stays 0 because the listener hears of a start only after the file has been read.
    EXPECT_EQ(listener.Total(), 0u);
}

TEST(UploadTarget, SchemesAndNormalisation)
{
    using Target = CPXTHttpUploader::Target;
    struct Case {
        const char16_t* url;
        Target target;
    };
    // "forms.example:8080" stays http because a digit follows the colon, while "mailto:" and
    // "javascript:" are schemes of their own and are refused; the backslash form normalises to an
    // https address; the empty address has no host.
    const Case cases[] = {
        {u"https://forms.example/upload", Target::Https},
        {u"HTTPS://forms.example/upload", Target::Https},
        {u"http://forms.example/upload", Target::Http},
        {u"HTTP://forms.example/upload", Target::Http},
        {u"forms.example/upload", Target::Http},
        {u"forms.example:8080/upload", Target::Http},
        {u"https:\\\\forms.example\\upload", Target::Https},
        {u"ftp://forms.example/upload", Target::Refused},
        {u"file:///home/user/x", Target::Refused},
        {u"mailto:forms@example.org", Target::Refused},
        {u"javascript:alert(1)", Target::Refused},
        {u"", Target::Refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPXTHttpUploader::ClassifyTarget(QString::fromUtf16(c.url)), c.target)
            << QString::fromUtf16(c.url).toStdString();
    }
    EXPECT_EQ(CPXTHttpUploader::NormaliseUrl(QStringLiteral("server\\path")), QStringLiteral("http://server/path"));
}

TEST_F(UploaderTest, OpenRefusesAnAddressWithoutServer)
{
    CPXTHttpUploader uploader;
    // ftp is refused, so exactly one "server busy" message is shown and nothing is opened for
    // StartThread.
    EXPECT_FALSE(uploader.Open(QStringLiteral("ftp://x/y"), {}, m_messages));
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].stringId, IDS_SERVER_BUSY);
    RecordingListener listener;
    EXPECT_FALSE(uploader.StartThread(listener));
}

TEST_F(UploaderTest, NumberFromUrl)
{
    struct Case {
        std::string answer;
        int number;
    };
    // The last case has 1020 spaces, so the 1024-byte limit cuts "123456" down to "1234".
    const Case cases[] = {
        {"  42 ms", 42},
        {"-17", -17},
        {"+8\r\n", 8},
        {"none", 0},
        {"", 0},
        // Only the first 1,024 bytes are read.
        {std::string(1020, ' ') + "123456", 1234},
    };
    for (const Case& c : cases) {
        pnettest::WriteFile(s_folder->File("number.txt"), c.answer);
        EXPECT_EQ(ReadNumberFromUrl(QString::fromStdString(s_https->BaseUrl() + "/number.txt"), Trusting(), m_messages),
            c.number)
            << c.answer;
    }
    EXPECT_TRUE(m_messages.m_messages.empty());

    // Only https with a verified peer gives a number: plain http (or any
    // other scheme) is a number that cannot be read and is never asked for,
    // and a certificate the program does not trust gives nothing.
    const auto requests = [] {
        return QDir(QString::fromStdString(s_folder->Path()))
            .entryList({QStringLiteral("request-*.head")}, QDir::Files)
            .size();
    };
    // Counts the head files the servers wrote, so the check after the loop shows that none of
    // these addresses produced a request.
    const qsizetype asked = requests();
    for (const QString& url : {QString::fromStdString(s_http->BaseUrl() + "/number.txt"),
             QString::fromStdString("HTTP://127.0.0.1:" + std::to_string(s_https->Port()) + "/number.txt"),
             QStringLiteral("ftp://127.0.0.1/number.txt"), QStringLiteral("127.0.0.1/number.txt")}) {
        EXPECT_EQ(ReadNumberFromUrl(url, Trusting(), m_messages), 0) << url.toStdString();
    }
    EXPECT_EQ(requests(), asked);
    EXPECT_TRUE(m_messages.m_messages.empty());
    // Default settings carry no extra CA file, so the HTTPS certificate is refused: the result is
    // 0, and this time with one message.
    EXPECT_EQ(
        ReadNumberFromUrl(QString::fromStdString(s_https->BaseUrl() + "/number.txt"), TransferSettings(), m_messages),
        0);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    m_messages.m_messages.clear();

    const QString stalled = QString::fromStdString(s_https->BaseUrl() + "/stall");
    const auto start = std::chrono::steady_clock::now();
    // A 300 ms timeout against the stalling path ends well under five seconds, with one message
    // naming the address.
    EXPECT_EQ(ReadNumberFromUrl(stalled, Trusting(), m_messages, 300ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_EQ(m_messages.m_messages.size(), 1u);
    EXPECT_EQ(m_messages.m_messages[0].stringId, IDS_UNABLE_TO_CONNECT);
    EXPECT_EQ(m_messages.m_messages[0].arguments, QStringList {stalled});
}

// The same servers for the reads that hand their answer over through Qt's
// thread pool and event queue. Qt synchronises those with futexes that the
// thread sanitizer does not see (Qt is not built for it), so this suite is
// left out of the sanitizer's network run, which matches "UploaderTest".
class UrlNumberInBackground : public UploaderTest {
protected:
    void SetUp() override
    {
        // The event loop and queued delivery need a QCoreApplication; one is made only when none
        // exists, since a process holds only one at a time.
        if (!QCoreApplication::instance()) {
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        }
        pnettest::WriteFile(s_folder->File("number.txt"), "42");
    }

    struct Answer {
        bool given = false;
        int number = -1;
        QList<UserMessage> messages;
        QThread* thread = nullptr;
        int eventsBefore = 0;
    };
    // Reads in the background and runs the calling thread's events until
    // the answer comes, or for `wait` at most.
    Answer Read(const QString& url, std::chrono::milliseconds timeout, std::chrono::milliseconds wait = 60s) const
    {
        // Shared with the answer, which may come after a wait that ran out.
        struct Waiting {
            Answer answer;
            int events = 0;
            QEventLoop* loop = nullptr;
        };
        // Shared ownership keeps this state alive for a callback that fires after Read has
        // returned because the wait ran out.
        auto waiting = std::make_shared<Waiting>();
        QEventLoop loop;
        waiting->loop = &loop;
        QTimer tick;
        // Counts 1 ms timer ticks; the count captured with the answer shows how many events the
        // calling thread ran before the answer came.
        QObject::connect(&tick, &QTimer::timeout, [&] { ++waiting->events; });
        tick.start(1);
        ReadNumberFromUrlInBackground(
            url, Trusting(),
            [waiting](int number, const QList<UserMessage>& messages) {
                // Also records the thread the callback runs on, so the test can check that the
                // answer came back on the calling thread.
                waiting->answer = {true, number, messages, QThread::currentThread(), waiting->events};
                if (waiting->loop) {
                    waiting->loop->quit();
                }
            },
            timeout);
        EXPECT_FALSE(waiting->answer.given) << "answered before the call returned";
        // Caps the wait: with no answer, the loop quits after wait and given stays false.
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        loop.exec();
        // Cleared so that a late callback finds no loop to quit once this frame's loop is gone.
        waiting->loop = nullptr;
        return waiting->answer;
    }

private:
    // QCoreApplication keeps references to argc and argv, so they live as members alongside m_app;
    // m_name holds the 18 characters plus the terminating NUL.
    int m_argc = 1;
    char m_name[19] = "filler_upload_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// A print job's validity number is read on a worker: the calling thread's
// events go on while an address keeps it waiting, and the answer and the
// read's messages come back on the calling thread.
TEST_F(UrlNumberInBackground, LeavesTheCallingThreadFree)
{
    const QString stalled = QString::fromStdString(s_https->BaseUrl() + "/stall");
    // A 1 s timeout against the stalling path gives 0 and one unable-to-connect message, and the
    // positive event count shows the calling thread kept running meanwhile.
    const Answer late = Read(stalled, 1s);
    ASSERT_TRUE(late.given);
    EXPECT_EQ(late.number, 0);
    EXPECT_GT(late.eventsBefore, 0) << "the calling thread waited for the address";
    EXPECT_EQ(late.thread, QThread::currentThread());
    ASSERT_EQ(late.messages.size(), 1);
    EXPECT_EQ(late.messages[0].stringId, IDS_UNABLE_TO_CONNECT);
    EXPECT_EQ(late.messages[0].arguments, QStringList {stalled});

    const Answer number = Read(QString::fromStdString(s_https->BaseUrl() + "/number.txt"), kUrlNumberTimeout);
    ASSERT_TRUE(number.given);
    EXPECT_EQ(number.number, 42);
    EXPECT_TRUE(number.messages.empty());
    EXPECT_TRUE(m_messages.m_messages.empty());
}

// The reads run on threads of their own, never on Qt's global pool, which
// painting borrows to split a large fill and then waits on: with every
// thread of the global pool held busy, a number is still read.
TEST_F(UrlNumberInBackground, RunsBesideABusyGlobalPool)
{
    tesstest::BusyGlobalPool busy;
    // A 20 s timeout with 30 s of waiting leaves room for the read while every thread of the
    // global pool is held; the pool is released only after the answer, so a read that needed the
    // pool would show up as no answer.
    const Answer number = Read(QString::fromStdString(s_https->BaseUrl() + "/number.txt"), 20s, 30s);
    busy.Release();
    ASSERT_TRUE(number.given) << "the read waited for Qt's global pool";
    EXPECT_EQ(number.number, 42);
}

} // namespace
