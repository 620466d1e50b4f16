// The one HTTP client of the system: every transfer of the program (the
// package upload, the update check, numbers read from a URL) goes through
// it. Plain C++ over libcurl, no Qt; a call blocks the thread that makes it,
// so the program makes it on a worker.
//
// Rules that hold for every request:
// - Only http and https, for the request and for any redirect.
// - TLS is always verified, peer and host name, against the system's CA
//   store plus, when one is named, an extra CA file (a company's own
//   server). A certificate that fails is an error with libcurl's reason;
//   there is no way to send anyway.
// - A proxy is used only when one is given (host and port); the proxy
//   variables of the environment are ignored, so that what the settings say
//   is what happens. An https request goes through the proxy by CONNECT.
// - Redirects are not followed: the caller reads the Location.
// - The connect time-out and the total time-out end a request that takes
//   too long; a response body is kept up to a cap and the rest refused.
// - Cancel is cooperative: the progress callback answers false, libcurl ends
//   the transfer at its next call, and the request returns kCancelled. No
//   thread is ever killed.
//
// Requests are sent as HTTP/1.1 (the reason phrase of the status line is
// read) with an empty "Expect:" header (no 100-continue round trip).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pnet {

enum class Error {
    kNone,
    kInvalidUrl, // the address cannot be read
    kUnsupportedScheme, // not http or https
    kResolveHost, // the server's name is unknown
    kResolveProxy, // the proxy's name is unknown
    kConnect, // no connection to the server or the proxy
    kProxy, // the proxy refused the request or the tunnel
    kTimedOut, // the connect or the total time-out passed
    kCertificate, // the server's certificate was not accepted
    kTls, // the secure connection failed otherwise
    kSend, // the connection broke while sending
    kReceive, // the connection broke while receiving, or nothing came back
    kTooLarge, // the response body passed its cap
    kCancelled, // the progress callback answered false
    kOther,
};

struct Proxy {
    std::string host; // empty: no proxy
    uint16_t port = 0; // 0: libcurl's default proxy port (1080)
};

// How far a transfer is; the totals are 0 while unknown.
struct Progress {
    uint64_t uploaded = 0;
    uint64_t uploadTotal = 0;
    uint64_t downloaded = 0;
    uint64_t downloadTotal = 0;
};

struct RequestOptions {
    std::string userAgent;
    Proxy proxy;
    // A file of PEM certificates trusted besides the system's store.
    std::string extraCaFile;
    std::chrono::milliseconds connectTimeout {30000};
    // 0: none (the caller ends the request through the progress callback).
    std::chrono::milliseconds totalTimeout {0};
    // Bytes of the response body kept; a longer body ends the request with
    // kTooLarge, unless cutResponse is set, when the first bytes are kept
    // and the request succeeds.
    size_t maxResponseBytes = size_t(1) << 20;
    bool cutResponse = false;
    // Called from the thread of the request, often (also while nothing
    // moves, about once a second, and before each piece of a POST body is
    // taken); false stops the transfer.
    std::function<bool(const Progress&)> progress;
};

struct Response {
    Error error = Error::kNone;
    // libcurl's reason when error is set ("SSL certificate problem: ...").
    std::string errorText;
    // The status of the answer (0 when none came) and its reason phrase.
    long status = 0;
    std::string reason;
    // The Location header, as the server sent it; empty when none came.
    std::string location;
    std::string contentType;
    std::string body;
    // The body was cut at maxResponseBytes (cutResponse).
    bool cut = false;

    bool Ok() const { return error == Error::kNone; }
};

// GET of the address.
Response Get(const std::string& url, const RequestOptions& options);

// POST of the body as it stands, with the content type given.
Response Post(const std::string& url, std::span<const uint8_t> body, const std::string& contentType,
    const RequestOptions& options);

// One multipart/form-data body holding one file:
//   "--" boundary CRLF
//   "Content-Disposition: form-data; name=\"" field "\"; filename=\"" name "\"" CRLF
//   "Content-Type: " type CRLF CRLF
//   the file's bytes
//   CRLF "--" boundary "--" CRLF
// The header to send with it is MultipartContentType(boundary). Quotes, CR
// and LF in the field and file names become "_", so a name cannot end the
// header line or the quoted text.
std::vector<uint8_t> MultipartFormData(const std::string& boundary, const std::string& field,
    const std::string& fileName, const std::string& contentType, std::span<const uint8_t> bytes);
std::string MultipartContentType(const std::string& boundary);

// The host of an address ("https://host:8443/x" -> "host"); empty when it
// cannot be read.
std::string HostOf(const std::string& url);
// The scheme in lower case ("HTTPS://x" -> "https"); empty when none.
std::string SchemeOf(const std::string& url);

// The error's name, for logs and tests ("timed out").
const char* ErrorName(Error error);

// libcurl is loaded by the first transfer of the process. A library that
// cannot be loaded fails every transfer with kOther and the reason. Tests
// name another file here before the first transfer.
void SetCurlLibraryForTesting(const char* fileName);

} // namespace pnet
