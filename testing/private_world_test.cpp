#include "testing/private_world.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tesstest {
namespace {

// A print server of the machine, as far as a client can tell: a local
// socket that counts who connects to it (and hangs up on them).
class CDeskPrintServer {
public:
    explicit CDeskPrintServer(const std::string& path)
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
    ~CDeskPrintServer()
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
    CDeskPrintServer server(socket);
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
