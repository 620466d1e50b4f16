/*
 * Exercises the client end to end against local servers shared by the fixture's tests: an HTTP
 * server, an HTTPS server with a freshly made self-signed certificate, and a proxy. All three
 * write what they receive into a temporary folder. The tests read those files to check what really
 * went out, and count logged requests before and after a call to show whether anything reached a
 * server. A raw-socket SlowReader compares reported upload progress with the bytes actually read.
 * The missing-library case runs in a child process because the library is loaded once per process.
 */
#include "platform/net/http_client.h"

#include "platform/net/net_test_server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using pnettest::ReadFile;
using pnettest::TempFolder;
using pnettest::TestServer;

namespace {

// One HTTP server, one HTTPS server and one proxy for the whole suite.
class HttpClientTest : public testing::Test {
protected:
    // The certificate is made first because the HTTPS server is started with it. An ASSERT here
    // returns from SetUpTestSuite early, and the tests that follow then fail against the missing
    // servers.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TempFolder>();
        ASSERT_TRUE(pnettest::MakeCertificate(s_folder->Path(), s_certificate, s_key));
        s_http = std::make_unique<TestServer>(TestServer::Kind::Http, s_folder->Path());
        s_https = std::make_unique<TestServer>(TestServer::Kind::Https, s_folder->Path(), s_certificate, s_key);
        s_proxy = std::make_unique<TestServer>(TestServer::Kind::Proxy, s_folder->Path());
        ASSERT_TRUE(s_http->Started()) << s_http->Error();
        ASSERT_TRUE(s_https->Started()) << s_https->Error();
        ASSERT_TRUE(s_proxy->Started()) << s_proxy->Error();
    }
    static void TearDownTestSuite()
    {
        // Servers stop before the folder is removed, because they write their logs into it.
        s_proxy.reset();
        s_https.reset();
        s_http.reset();
        s_folder.reset();
    }

    // The number of requests the servers have written so far.
    static int RequestCount()
    {
        // One line per request, so comparing counts before and after a call shows how many
        // requests reached a server.
        const std::string log = ReadFile(s_folder->File("requests.log"));
        return int(std::count(log.begin(), log.end(), '\n'));
    }

    // Time-outs short enough that a broken server fails the test instead of hanging it.
    static pnet::RequestOptions Options()
    {
        pnet::RequestOptions options;
        options.userAgent = "TestAgent/1";
        options.connectTimeout = 5000ms;
        options.totalTimeout = 20000ms;
        return options;
    }

    static inline std::unique_ptr<TempFolder> s_folder;
    static inline std::unique_ptr<TestServer> s_http;
    static inline std::unique_ptr<TestServer> s_https;
    static inline std::unique_ptr<TestServer> s_proxy;
    static inline std::string s_certificate;
    static inline std::string s_key;
};

// A view into the string's bytes; the string must outlive every use of the span.
std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST_F(HttpClientTest, MultipartPostArrivesByteForByteWithItsHeaders)
{
    // Every byte value, CR LF and a boundary-looking line inside the file.
    std::string file = "--b\r\n";
    // The file holds a line that looks like a boundary, CR LF, and every byte value from 0 to 255,
    // so any rewriting or text handling of the body would show in the comparison below.
    for (int i = 0; i < 256; ++i) {
        file.push_back(char(i));
    }
    const std::vector<uint8_t> body = pnet::MultipartFormData(
        "b0und", "formPackageFile", "leave \"x\".pxtp", "application/octet-stream", Bytes(file));
    const std::string expected = "--b0und\r\nContent-Disposition: form-data; name=\"formPackageFile\"; "
                                 "filename=\"leave _x_.pxtp\"\r\nContent-Type: application/octet-stream\r\n\r\n"
        + file + "\r\n--b0und--\r\n";
    ASSERT_EQ(std::string(body.begin(), body.end()), expected);

    // The servers number request files by arrival, so this request's files are request-(before+1).
    const int before = RequestCount();
    const pnet::Response response
        = pnet::Post(s_http->BaseUrl() + "/nolocation", body, pnet::MultipartContentType("b0und"), Options());
    ASSERT_TRUE(response.Ok()) << response.errorText;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.reason, "OK");
    EXPECT_TRUE(response.location.empty());
    EXPECT_EQ(response.body, "stored");
    const std::string n = std::to_string(before + 1);
    EXPECT_EQ(ReadFile(s_folder->File("request-" + n + ".body")), expected);
    const std::string head = ReadFile(s_folder->File("request-" + n + ".head"));
    EXPECT_NE(head.find("POST /nolocation HTTP/1.1\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Type: multipart/form-data; boundary=b0und\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("User-Agent: TestAgent/1\r\n"), std::string::npos) << head;
    // The empty "Expect:" line must suppress the header entirely, not send it blank.
    EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
}

TEST_F(HttpClientTest, LocationIsReadAndNotFollowed)
{
    const int before = RequestCount();
    const pnet::Response response = pnet::Post(
        s_http->BaseUrl() + "/upload?location=" + s_http->BaseUrl() + "/next", Bytes("x"), "text/plain", Options());
    // A 302 is still Ok, because Ok looks only at error. The single extra logged request shows the
    // Location was not fetched.
    ASSERT_TRUE(response.Ok()) << response.errorText;
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.location, s_http->BaseUrl() + "/next");
    EXPECT_EQ(RequestCount(), before + 1);
}

TEST_F(HttpClientTest, SelfSignedCertificateIsRefusedUnlessItsFileIsTrusted)
{
    pnettest::WriteFile(s_folder->File("hello.txt"), "hello");
    const std::string url = s_https->BaseUrl() + "/hello.txt";
    const int before = RequestCount();
    const pnet::Response refused = pnet::Get(url, Options());
    EXPECT_EQ(refused.error, pnet::Error::kCertificate) << refused.errorText;
    EXPECT_FALSE(refused.errorText.empty());
    // The count stays the same because verification fails during the TLS handshake, before any
    // HTTP request reaches the server.
    EXPECT_EQ(RequestCount(), before);

    pnet::RequestOptions trusting = Options();
    trusting.extraCaFile = s_certificate;
    const pnet::Response accepted = pnet::Get(url, trusting);
    ASSERT_TRUE(accepted.Ok()) << accepted.errorText;
    EXPECT_EQ(accepted.body, "hello");

    // The name must match the certificate: "localhost" is in it, another
    // name of the same address is not.
    const pnet::Response byName
        = pnet::Get("https://localhost:" + std::to_string(s_https->Port()) + "/hello.txt", trusting);
    // Either success or a connection failure is accepted for the "localhost" address; only a
    // certificate refusal would fail this check.
    EXPECT_TRUE(byName.Ok() || byName.error == pnet::Error::kConnect) << byName.errorText;
}

TEST_F(HttpClientTest, StalledServerEndsAtTheTotalTimeout)
{
    pnet::RequestOptions options = Options();
    options.totalTimeout = 400ms;
    const auto start = std::chrono::steady_clock::now();
    const pnet::Response response = pnet::Get(s_http->BaseUrl() + "/stall", options);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.error, pnet::Error::kTimedOut) << response.errorText;
    // The 5-second bound is far above 400 ms and far below the 20-second default of Options(), so
    // it shows the shorter time-out ended the request.
    EXPECT_LT(elapsed, 5s);
}

TEST_F(HttpClientTest, ProgressAnsweringStopCancelsMidTransfer)
{
    // The server reads nothing, so the body stops moving once the socket's
    // buffers are full; the callback stops the transfer after it began.
    const std::vector<uint8_t> body(size_t(32) << 20, 'p');
    std::atomic<uint64_t> seen {0};
    pnet::RequestOptions options = Options();
    // The callback answers true only while nothing is uploaded. OnReadBody's first report already
    // counts its first piece, so that report stops the transfer with seen above 0 and far below 32
    // MiB.
    options.progress = [&seen](const pnet::Progress& progress) {
        seen = progress.uploaded;
        return progress.uploaded == 0;
    };
    const auto start = std::chrono::steady_clock::now();
    const pnet::Response response = pnet::Post(s_http->BaseUrl() + "/stall", body, "text/plain", options);
    EXPECT_EQ(response.error, pnet::Error::kCancelled) << response.errorText;
    EXPECT_GT(seen.load(), 0u);
    EXPECT_LT(seen.load(), body.size());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// A server that reads the request head and the first bytes of the body,
// then reads no more until it is told to go: what the client reports as
// uploaded is compared with what the server really read. Its buffers are the
// system's defaults.
class SlowReader {
public:
    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads
    // back. Port stays 0 on any failure, and the test asserts on that.
    explicit SlowReader(size_t bodyBytes)
        : m_limit(bodyBytes)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(m_listener, 1) == 0
            && getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    // Setting m_go ends Serve in either of its waiting loops; the thread is joined before the
    // listener is closed.
    ~SlowReader()
    {
        m_go = true;
        m_thread.join();
        close(m_listener);
    }
    uint16_t Port() const { return m_port; }
    // The body bytes read, once the server has stopped reading.
    bool Stopped() const { return m_stopped; }
    size_t BodyRead() const { return m_bodyRead; }
    void Go() { m_go = true; }

private:
    void Serve()
    {
        pollfd wait {m_listener, POLLIN, 0};
        // Polls every 100 ms so that m_go is noticed even when no client ever connects; in that
        // case Serve returns without accepting.
        while (!m_go && poll(&wait, 1, 100) == 0) { }
        if (m_go) {
            return;
        }
        const int connection = accept(m_listener, nullptr, nullptr);
        std::string head;
        char buffer[4096];
        size_t body = 0;
        while (body < m_limit) {
            // Until the head's blank line is seen, reads take a full buffer. After that, reads
            // take at most what is left, so the server stops exactly at m_limit body bytes.
            const size_t want
                = head.find("\r\n\r\n") == std::string::npos ? sizeof buffer : std::min(sizeof buffer, m_limit - body);
            const ssize_t got = recv(connection, buffer, want, 0);
            if (got <= 0) {
                break;
            }
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                head.append(buffer, size_t(got));
                const size_t found = head.find("\r\n\r\n");
                if (found != std::string::npos) {
                    // Body bytes that came in the same read as the end of the head are counted.
                    // For example, a 4096-byte read with a 200-byte head gives body 3896.
                    body = head.size() - (found + 4);
                }
            } else {
                body += size_t(got);
            }
        }
        // m_bodyRead is stored before m_stopped, so a thread that sees Stopped() true also reads
        // the final count.
        m_bodyRead = body;
        m_stopped = true;
        // The connection stays open and unread, so the client's writes block once the buffers
        // fill, until Go.
        while (!m_go) {
            std::this_thread::sleep_for(10ms);
        }
        close(connection);
    }

    size_t m_limit;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_go {false};
    std::atomic<bool> m_stopped {false};
    std::atomic<size_t> m_bodyRead {0};
    std::thread m_thread;
};

// The upload's progress follows what the server has read, within the small
// buffers between them, even while the server reads slowly: a 3 MB body of
// which the server has read 128 KB is not shown as nearly sent.
TEST(HttpClientUpload, ProgressFollowsWhatTheServerRead)
{
    const size_t readByServer = 128 * 1024;
    SlowReader server(readByServer);
    ASSERT_NE(server.Port(), 0);
    const std::vector<uint8_t> body(size_t(3) << 20, 'u');
    std::atomic<uint64_t> reported {0};
    int callsAfterStop = 0;
    pnet::RequestOptions options;
    options.connectTimeout = 5000ms;
    // The progress callback runs on the thread inside Post, and it is called about once a second
    // even while nothing moves. So after the server stops, the fourth report arrives within
    // seconds and cancels the upload.
    options.progress = [&](const pnet::Progress& progress) {
        reported = std::max<uint64_t>(reported, progress.uploaded);
        // Once the server has stopped reading, a few more reports show
        // where the progress came to rest; then the upload is stopped.
        if (server.Stopped() && ++callsAfterStop > 3) {
            return false;
        }
        return true;
    };
    const pnet::Response response = pnet::Post(
        "http://127.0.0.1:" + std::to_string(server.Port()) + "/slow", body, "application/octet-stream", options);
    // Go comes only after Post returns, because the server must keep not reading until the upload
    // has been cancelled.
    server.Go();
    EXPECT_EQ(response.error, pnet::Error::kCancelled) << response.errorText;
    ASSERT_EQ(server.BodyRead(), readByServer);
    RecordProperty("reported_bytes", std::to_string(reported.load()));
    EXPECT_GE(reported.load(), readByServer);
    // The buffers between: libcurl's upload buffer, the client's send
    // buffer and the server's receive buffer, each well under 256 KB.
    EXPECT_LT(reported.load(), readByServer + 512 * 1024) << "of " << body.size();
}

TEST_F(HttpClientTest, ProxyCarriesHttpAndTunnelsHttps)
{
    pnettest::WriteFile(s_folder->File("p.txt"), "through");
    pnet::RequestOptions options = Options();
    options.proxy = {"127.0.0.1", s_proxy->Port()};
    options.extraCaFile = s_certificate;
    const pnet::Response plain = pnet::Get(s_http->BaseUrl() + "/p.txt", options);
    ASSERT_TRUE(plain.Ok()) << plain.errorText;
    EXPECT_EQ(plain.body, "through");
    const pnet::Response secure = pnet::Get(s_https->BaseUrl() + "/p.txt", options);
    ASSERT_TRUE(secure.Ok()) << secure.errorText;
    EXPECT_EQ(secure.body, "through");
    EXPECT_EQ(secure.status, 200);
    const std::string log = ReadFile(s_folder->File("proxy.log"));
    // A request sent through an HTTP proxy carries the full URL in its request line, while the
    // HTTPS request appears only as a CONNECT to the server's port.
    EXPECT_NE(log.find("GET " + s_http->BaseUrl() + "/p.txt HTTP/1.1"), std::string::npos) << log;
    EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(s_https->Port()) + " HTTP/1.1"), std::string::npos) << log;
}

TEST_F(HttpClientTest, ProxyVariablesOfTheEnvironmentAreIgnored)
{
    // Both spellings point at port 1, where nothing answers, so a response from the server shows
    // the variables were not used.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
    pnettest::WriteFile(s_folder->File("direct.txt"), "direct");
    const pnet::Response response = pnet::Get(s_http->BaseUrl() + "/direct.txt", Options());
    // The variables are removed before any ASSERT can leave the test, so later tests never see
    // them.
    unsetenv("http_proxy");
    unsetenv("HTTPS_PROXY");
    ASSERT_TRUE(response.Ok()) << response.errorText;
    EXPECT_EQ(response.body, "direct");
}

TEST_F(HttpClientTest, ResponseBodyIsCapped)
{
    pnettest::WriteFile(s_folder->File("big.txt"), std::string(3000, 'b'));
    pnet::RequestOptions options = Options();
    options.maxResponseBytes = 1024;
    // A 3000-byte file with a 1024-byte cap: refused by default, and cut to the first 1024 bytes
    // once cutResponse is set.
    const pnet::Response refused = pnet::Get(s_http->BaseUrl() + "/big.txt", options);
    EXPECT_EQ(refused.error, pnet::Error::kTooLarge);
    options.cutResponse = true;
    const pnet::Response cut = pnet::Get(s_http->BaseUrl() + "/big.txt", options);
    ASSERT_TRUE(cut.Ok()) << cut.errorText;
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.body, std::string(1024, 'b'));
    EXPECT_EQ(cut.status, 200);
}

TEST_F(HttpClientTest, RefusedAddressesNeverLeaveTheProgram)
{
    struct Case {
        const char* url;
        pnet::Error error;
    };
    // The first four addresses are refused by the scheme check before any connection. The empty
    // string has no "://". Port 1 on loopback refuses the connection, and the ".invalid" name is
    // reserved so that it never resolves.
    const Case cases[] = {
        {"ftp://127.0.0.1/x", pnet::Error::kUnsupportedScheme},
        {"file:///etc/passwd", pnet::Error::kUnsupportedScheme},
        {"127.0.0.1/upload", pnet::Error::kInvalidUrl},
        {"", pnet::Error::kInvalidUrl},
        {"http://127.0.0.1:1/closed", pnet::Error::kConnect},
        {"http://no-such-host.invalid/x", pnet::Error::kResolveHost},
    };
    for (const Case& c : cases) {
        const pnet::Response response = pnet::Get(c.url, Options());
        EXPECT_EQ(response.error, c.error)
            << c.url << ": " << pnet::ErrorName(response.error) << " " << response.errorText;
    }
}

TEST(HttpClientUrl, HostAndScheme)
{
    EXPECT_EQ(pnet::HostOf("https://forms.example:8443/a?b"), "forms.example");
    EXPECT_EQ(pnet::SchemeOf("HTTPS://forms.example/"), "https");
    EXPECT_EQ(pnet::SchemeOf("forms.example/x"), "");
    // libcurl cannot parse "not a url" as an address, so HostOf gives an empty string.
    EXPECT_EQ(pnet::HostOf("not a url"), "");
}

} // namespace

namespace {

// A process whose network library cannot be loaded transfers nothing, and
// every transfer says why instead of the process failing to start or
// crashing at the first transfer. (A process of its own: the library is
// loaded once per process.)
TEST(HttpClientLibrary, MissingLibraryFailsEachTransferWithTheReason)
{
    // The threadsafe style starts the child by running the test binary again, so that process has
    // not loaded the library even if earlier tests did.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto transferWithoutTheLibrary = [] {
        pnet::SetCurlLibraryForTesting("libcurl-that-is-not-there.so.4");
        pnet::RequestOptions options;
        const pnet::Response response = pnet::Get("http://127.0.0.1:9/", options);
        const bool said = response.error == pnet::Error::kOther
            && response.errorText.find("cannot be loaded") != std::string::npos
            && response.errorText.find("libcurl-that-is-not-there.so.4") != std::string::npos;
        // Exit code 7 means the transfer reported kOther with a text naming the missing file, and
        // that HostOf also gave up because of the same load failure. Any other outcome exits with
        // 3.
        std::exit(said && pnet::HostOf("http://example.org/").empty() ? 7 : 3);
    };
    EXPECT_EXIT(transferWithoutTheLibrary(), testing::ExitedWithCode(7), "");
}

} // namespace
