// Test support: the local HTTP, HTTPS and proxy servers of
// net_test_server.py, started by a test on 127.0.0.1 and a free port and
// stopped when the object goes. Every request the server receives is written
// to its folder (request-N.head, request-N.body), so a test compares what
// arrived byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace pnettest {

class TestServer {
public:
    enum class Kind { Http, Https, Proxy };

    // Starts the server over folder (which must exist); for Https with the
    // certificate and key files. Started() tells whether it came up.
    TestServer(Kind kind, const std::string& folder, const std::string& certificate = {}, const std::string& key = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool Started() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string BaseUrl() const;
    const std::string& Folder() const { return m_folder; }
    // Why it did not start.
    const std::string& Error() const { return m_error; }

private:
    Kind m_kind;
    std::string m_folder;
    std::string m_error;
    int m_pid = -1;
    uint16_t m_port = 0;
};

// A self-signed certificate for 127.0.0.1 and localhost, made by openssl in
// folder (cert.pem and key.pem); false when openssl failed.
bool MakeCertificate(const std::string& folder, std::string& certificate, std::string& key);

// A new empty folder below the system's temporary folder, removed by the
// object's destructor with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

} // namespace pnettest
