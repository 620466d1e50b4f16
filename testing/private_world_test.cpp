#include "testing/private_world.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tesstest {
namespace {

// A server of the person's desk (the print server, the session bus, the
// speech service), as far as a client can tell: a local
// socket that counts who connects to it (and hangs up on them).
class CDeskServer {
public:
    explicit CDeskServer(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || path.size() >= sizeof address.sun_path) {
            return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 16) != 0) {
            return;
        }
        m_listening = true;
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd watched {m_fd, POLLIN, 0};
                if (::poll(&watched, 1, 20) > 0) {
                    const int client = ::accept(m_fd, nullptr, nullptr);
                    if (client >= 0) {
                        ++m_connections;
                        ::close(client);
                    }
                }
            }
        });
    }
    ~CDeskServer()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool IsListening() const { return m_listening; }
    int Connections() const { return m_connections; }

private:
    int m_fd = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::thread m_thread;
};

// Connects to a local socket as a client does; true when something
// listened there.
bool ConnectsTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.empty() || path.size() >= sizeof address.sun_path) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The socket path of an address such as "unix:path=/run/x/bus,guid=..." or
// "unix_socket:/run/x/speechd.sock"; empty for any other.
std::string SocketPathOf(const char* address, const std::string& prefix)
{
    std::string text = address ? address : "";
    if (text.rfind(prefix, 0) != 0) {
        return {};
    }
    text = text.substr(prefix.size());
    return text.substr(0, text.find(','));
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return bool(file.flush());
}

// Run by the test below in a process of its own, under the environment of
// a desk with a printer: the print system the test main leaves it shows no
// printer and no default one.
TEST(PrivateWorld, DISABLED_PrintSystemProbe)
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        ADD_FAILURE() << "a printer is seen: " << dests[i].name;
    }
    cupsFreeDests(count, dests);
    cups_dest_t* fallback = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    EXPECT_EQ(fallback, nullptr) << "a default printer is seen: " << fallback->name;
    cupsFreeDests(fallback ? 1 : 0, fallback);
}

// Run by the test below in a process of its own, under the environment of a
// person's desktop session: what a session bus or speech client finds
// through its environment lies in the test's own world, and nobody answers
// there.
TEST(PrivateWorld, DISABLED_SessionProbe)
{
    const char* world = std::getenv("TESS_TEST_WORLD");
    ASSERT_NE(world, nullptr);
    const std::string inside = std::string(world) + "/";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(std::string(runtime).rfind(inside, 0), 0u) << runtime;
    struct stat st { };
    ASSERT_EQ(::lstat(runtime, &st), 0) << runtime;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    const std::string bus = SocketPathOf(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=");
    EXPECT_EQ(bus.rfind(inside, 0), 0u) << "session bus: " << bus;
    const std::string speech = SocketPathOf(std::getenv("SPEECHD_ADDRESS"), "unix_socket:");
    EXPECT_EQ(speech.rfind(inside, 0), 0u) << "speech service: " << speech;
    EXPECT_EQ(std::getenv("AT_SPI_BUS_ADDRESS"), nullptr);
    // The places clients look without an address, and the addresses given.
    for (const std::string& path : {bus, speech, std::string(runtime) + "/bus",
             std::string(runtime) + "/speech-dispatcher/speechd.sock", std::string(runtime) + "/at-spi/bus"}) {
        EXPECT_FALSE(ConnectsTo(path)) << path;
    }
}

// Whatever session the tests inherit (the person's runtime folder with its
// session bus and speech service, their addresses, an accessibility bus), a
// test reaches none of it.
TEST(PrivateWorld, NoTestReachesThePersonsSession)
{
    const std::string desk = ::testing::TempDir() + "session-" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::remove_all(desk, ignored);
    ASSERT_TRUE(std::filesystem::create_directories(desk + "/run/speech-dispatcher"));
    ASSERT_TRUE(std::filesystem::create_directories(desk + "/run/at-spi"));
    const std::vector<std::string> sockets {desk + "/run/bus", desk + "/run/speech-dispatcher/speechd.sock",
        desk + "/run/at-spi/bus", desk + "/speech.sock"};
    std::vector<std::unique_ptr<CDeskServer>> servers;
    for (const std::string& socket : sockets) {
        servers.push_back(std::make_unique<CDeskServer>(socket));
        ASSERT_TRUE(servers.back()->IsListening()) << socket;
    }

    const RunResult probe = RunProgram(
        {"/usr/bin/env", "XDG_RUNTIME_DIR=" + desk + "/run", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + desk + "/run/bus",
            "SPEECHD_ADDRESS=unix_socket:" + desk + "/speech.sock",
            "AT_SPI_BUS_ADDRESS=unix:path=" + desk + "/run/at-spi/bus",
            std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
            "--gtest_filter=PrivateWorld.DISABLED_SessionProbe"});
    EXPECT_EQ(probe.exitCode, 0) << probe.out << probe.err;
    EXPECT_NE(probe.out.find("[  PASSED  ] 1 test"), std::string::npos) << probe.out;
    for (size_t i = 0; i < sockets.size(); ++i) {
        EXPECT_EQ(servers[i]->Connections(), 0) << sockets[i];
    }
    servers.clear();
    std::filesystem::remove_all(desk, ignored);
}

// Whatever print set-up the tests inherit (the machine's scheduler through
// CUPS_SERVER, a default queue in LPDEST and PRINTER, lpoptions and
// client.conf in ~/.cups and in the system's configuration folder), a test
// never reaches that scheduler and sees no printer.
TEST(PrivateWorld, NoTestReachesThePrintServerItInherits)
{
    const std::string desk = ::testing::TempDir() + "desk-" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::remove_all(desk, ignored);
    ASSERT_TRUE(std::filesystem::create_directories(desk + "/home/.cups"));
    ASSERT_TRUE(std::filesystem::create_directories(desk + "/etc"));
    const std::string socket = desk + "/cups.sock";
    CDeskServer server(socket);
    ASSERT_TRUE(server.IsListening());
    for (const std::string& folder : {desk + "/home/.cups", desk + "/etc"}) {
        ASSERT_TRUE(WriteText(folder + "/client.conf", "ServerName " + socket + "\n"));
        ASSERT_TRUE(WriteText(folder + "/lpoptions", "Default deskpdf\n"));
    }

    const RunResult probe = RunProgram(
        {"/usr/bin/env", "CUPS_SERVER=" + socket, "CUPS_SERVERROOT=" + desk + "/etc", "HOME=" + desk + "/home",
            "LPDEST=deskpdf", "PRINTER=deskpdf", std::filesystem::read_symlink("/proc/self/exe").string(),
            "--gtest_also_run_disabled_tests", "--gtest_filter=PrivateWorld.DISABLED_PrintSystemProbe"});
    EXPECT_EQ(probe.exitCode, 0) << probe.out << probe.err;
    EXPECT_NE(probe.out.find("[  PASSED  ] 1 test"), std::string::npos) << probe.out;
    EXPECT_EQ(server.Connections(), 0);
    std::filesystem::remove_all(desk, ignored);
}

} // namespace
} // namespace tesstest
