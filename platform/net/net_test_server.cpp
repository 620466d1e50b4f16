/*
 * Starts the helper Python script as a child process with its stdout piped back, reads the port it
 * prints on its first line, and kills and reaps the child on destruction. The other functions are
 * test helpers: a self-signed certificate, a temporary folder removed with its contents, and
 * whole-file reads and writes. The paths MakeCertificate fills in are what an Https server takes
 * as its certificate and key.
 */
#include "platform/net/net_test_server.h"

#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace pnettest {

TestServer::TestServer(Kind kind, const std::string& folder, const std::string& certificate, const std::string& key)
    : m_kind(kind)
    , m_folder(folder)
{
    const std::string python = tesstest::FindProgram("python3");
    if (python.empty()) {
        m_error = "python3 not found";
        return;
    }
    // Http and Https both run the "server" mode; only Https appends the certificate and key paths.
    std::vector<std::string> args = {python, NET_TEST_SERVER_SCRIPT, kind == Kind::Proxy ? "proxy" : "server", folder};
    if (kind == Kind::Https) {
        args.push_back(certificate);
        args.push_back(key);
    }
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child, except the write end that the file action
    // duplicates onto its stdout.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Stdin comes from /dev/null, so the script never reads the test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be the full path FindProgram returned.
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 once the script exits, rather than poll
    // waiting out its whole time-out.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        m_error = "python3 did not start";
        return;
    }
    m_pid = pid;
    // The first line is the port.
    std::string line;
    while (line.find('\n') == std::string::npos) {
        pollfd poll_fd {fds[0], POLLIN, 0};
        // Each wait lasts up to 20 seconds; a silent or ended script stops the loop with whatever
        // partial line has arrived.
        if (poll(&poll_fd, 1, 20000) <= 0) {
            break;
        }
        char buffer[64];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        line.append(buffer, size_t(got));
    }
    close(fds[0]);
    unsigned port = 0;
    // from_chars stops at the first non-digit, so "8080\n" yields 8080, while a line starting with
    // a non-digit gives an error.
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), port);
    (void)end;
    if (ec != std::errc() || port == 0 || port > 65535) {
        m_error = "the server did not report its port: " + line;
        return;
    }
    m_port = uint16_t(port);
}

TestServer::~TestServer()
{
    // m_pid is set right after a successful spawn, so a script that never reported a port is still
    // killed and reaped here.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string TestServer::BaseUrl() const
{
    return std::string(m_kind == Kind::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

bool MakeCertificate(const std::string& folder, std::string& certificate, std::string& key)
{
    certificate = folder + "/cert.pem";
    key = folder + "/key.pem";
    const tesstest::RunResult result = tesstest::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj",
        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    return result.Ok();
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-net-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; on failure m_path stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data())) {
        m_path = pattern;
    }
}

TempFolder::~TempFolder()
{
    if (!m_path.empty()) {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // False when the file could not be opened or the write failed.
    return bool(out);
}

} // namespace pnettest
