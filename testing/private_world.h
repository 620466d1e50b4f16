// The world a test process lives in: nothing of the machine's printers or
// of the person's own settings.
//
// Every test binary (and every program a test starts, which inherits the
// environment) gets a private temporary folder of its own that holds its
// home and configuration folders, and a print system without printers: the
// print system's client is pointed at a server socket in that folder where
// nobody listens, and at a configuration folder that is empty there, so that
// no printer of the machine is seen, none is the default, and no job can
// reach one. What the process inherits (a CUPS_SERVER of the machine's
// scheduler, LPDEST or PRINTER, an lpoptions or client.conf in ~/.cups or
// in the system's configuration) is overridden, not merely added to: the
// home folder is the private one, so ~/.cups is an empty folder as well.
// A test that prints names a PDF file in its own temporary folder.
//
// The person's session is out of reach as well: the runtime folder
// (XDG_RUNTIME_DIR, where the session bus, the speech service and the
// desktop keep their sockets) is a private one, the session bus address
// names a socket in it where nobody listens (so that no bus is reached and
// none is launched), and the speech service's address too, with no command
// to start one. A test that needs a bus or a speech service starts its own
// (a fake) and names it to what it runs.
//
// The folder is removed when the process that made it ends; a death test's
// child (the test binary run again) lives in its parent's.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tesstest {

// Where the print system's client finds its server and its configuration.
inline constexpr const char* kPrintServerVariable = "CUPS_SERVER";
inline constexpr const char* kPrintConfigVariable = "CUPS_SERVERROOT";
// Where D-Bus clients find the session bus, and the speech service's client
// its server.
inline constexpr const char* kSessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
inline constexpr const char* kSpeechVariable = "SPEECHD_ADDRESS";

class CPrivateWorld {
public:
    // Makes the folder and points the environment at it, once per process;
    // false (after saying why) when the folder cannot be made.
    static bool Enter()
    {
        static CPrivateWorld world;
        return world.m_entered;
    }

    CPrivateWorld(const CPrivateWorld&) = delete;
    CPrivateWorld& operator=(const CPrivateWorld&) = delete;

private:
    CPrivateWorld()
    {
        // A death test's child runs the test binary again: it lives in the
        // world of the test that started it, which removes it.
        std::string folder = InheritedFolder();
        if (folder.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tess-test-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::fprintf(stderr, "test main: cannot make a private folder in %s: %s\n", pattern.c_str(),
                    std::strerror(errno));
                return;
            }
            m_folder = folder = pattern;
            m_owner = ::getpid();
        }
        const std::string home = folder + "/home";
        const std::string print = folder + "/print";
        const std::string runtime = folder + "/runtime";
        for (const std::string& made : {home, home + "/.config", home + "/.cache", home + "/.local",
                 home + "/.local/share", home + "/.cups", print, runtime}) {
            if (::mkdir(made.c_str(), 0700) != 0 && !(errno == EEXIST && m_folder.empty())) {
                std::fprintf(stderr, "test main: cannot make %s: %s\n", made.c_str(), std::strerror(errno));
                return;
            }
        }
        ::setenv(kWorldVariable, folder.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // A local socket nobody listens on: the print system has no server,
        // no printers and no default printer.
        ::setenv(kPrintServerVariable, (print + "/no-server.sock").c_str(), 1);
        // client.conf and lpoptions of the system are read from here.
        ::setenv(kPrintConfigVariable, print.c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        // The session: its own runtime folder, a bus and a speech service
        // nobody answers at, and no accessibility bus of the person's.
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv(kSessionBusVariable, ("unix:path=" + runtime + "/no-bus").c_str(), 1);
        ::setenv(kSpeechVariable, ("unix_socket:" + runtime + "/no-speech.sock").c_str(), 1);
        ::setenv("SPEECHD_CMD", "/bin/false", 1);
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        m_entered = true;
    }

    ~CPrivateWorld()
    {
        // A child forked by a death test ends through here too: only the
        // process that made the folder removes it.
        if (!m_folder.empty() && ::getpid() == m_owner) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    // The folder of the test process that started this one as a death
    // test's child: named by it, a folder of this user whose name the test
    // main gives; else empty.
    static std::string InheritedFolder()
    {
        const char* named = std::getenv(kWorldVariable);
        struct stat st { };
        if (!named || std::strstr(named, "/tess-test-") == nullptr || ::lstat(named, &st) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid()) {
            return {};
        }
        return named;
    }

    // Names the folder of the process's world for the processes it starts.
    static constexpr const char* kWorldVariable = "TESS_TEST_WORLD";

    std::string m_folder; // when this process made it
    pid_t m_owner = 0;
    bool m_entered = false;
};

} // namespace tesstest
