/*
 * Loads libcurl with dlopen on first use and runs each GET or POST as one blocking transfer on the
 * calling thread. Curl() holds the resolved function table in a function-local static. Every
 * request, URL helper and handle deleter calls libcurl through that table, and a failed load is
 * kept as text that each later call reports. Request checks the load and the scheme, sets the
 * shared options, lets Get or Post add its own, and then Perform runs the transfer. The callbacks
 * share one Transfer with the request: the header and body callbacks fill the Response, while the
 * progress callback and the POST reader consult the caller's progress function.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pnet {

namespace {

constexpr char kCurlLibraryName[] = "libcurl.so.4";
// What Curl() loads; tests point it elsewhere before the first transfer.
const char* g_curlFileName = kCurlLibraryName;

// libcurl is loaded when the first transfer starts, not with the program:
// it brings a TLS library and others whose set-up alone is a large part of
// a start, and most runs transfer nothing.
struct CurlLibrary {
    // Each pointer has the exact type of the libcurl function it names, so calls through it are
    // type-checked like direct calls. All of them stay null when the library cannot be opened.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_free) free = nullptr;
    // Why the library could not be used; empty when it can.
    std::string failure;
};

// Looks up one symbol and stores it, null when it is absent. Only the first missing name is
// written to failure, so the message names the earliest gap.
template <class Function> bool Resolve(void* library, const char* name, Function& function, std::string& failure)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && failure.empty()) {
        failure = std::string(kCurlLibraryName) + " has no " + name;
    }
    return function != nullptr;
}

CurlLibrary LoadCurl(const char* fileName)
{
    CurlLibrary curl;
    // RTLD_NOW binds every symbol at load time rather than at first call, and RTLD_LOCAL keeps
    // libcurl's symbols out of the lookups of libraries loaded later. The handle is never closed.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // The loader's own message is preferred; the file name is used only when dlerror returns
        // null.
        const char* why = dlerror();
        curl.failure = std::string("the network library cannot be loaded: ") + (why ? why : fileName);
        return curl;
    }
    std::string& failure = curl.failure;
    bool ok = Resolve(library, "curl_global_init", curl.global_init, failure);
    // Resolve runs before "&& ok", so every symbol is still looked up after one is missing. ok
    // ends true only when all fourteen were found.
    ok = Resolve(library, "curl_easy_init", curl.easy_init, failure) && ok;
    ok = Resolve(library, "curl_easy_cleanup", curl.easy_cleanup, failure) && ok;
    ok = Resolve(library, "curl_easy_setopt", curl.easy_setopt, failure) && ok;
    ok = Resolve(library, "curl_easy_perform", curl.easy_perform, failure) && ok;
    ok = Resolve(library, "curl_easy_getinfo", curl.easy_getinfo, failure) && ok;
    ok = Resolve(library, "curl_easy_strerror", curl.easy_strerror, failure) && ok;
    ok = Resolve(library, "curl_slist_append", curl.slist_append, failure) && ok;
    ok = Resolve(library, "curl_slist_free_all", curl.slist_free_all, failure) && ok;
    ok = Resolve(library, "curl_url", curl.url, failure) && ok;
    ok = Resolve(library, "curl_url_cleanup", curl.url_cleanup, failure) && ok;
    ok = Resolve(library, "curl_url_set", curl.url_set, failure) && ok;
    ok = Resolve(library, "curl_url_get", curl.url_get, failure) && ok;
    ok = Resolve(library, "curl_free", curl.free, failure) && ok;
    // curl_global_init runs once, inside the static initialisation of Curl(), and only when every
    // function was found. Its failure sets the text that stops every later request and URL helper.
    if (ok && curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        ok = false;
        failure = "the network library did not start";
    }
    // The library stays loaded for the rest of the process.
    return curl;
}

// The loaded library: loaded once per process, by the first caller.
const CurlLibrary& Curl()
{
    // A function-local static is initialised once even when threads race to it, so concurrent
    // first transfers load the library a single time. Later changes to g_curlFileName have no
    // effect.
    static const CurlLibrary curl = LoadCurl(g_curlFileName);
    return curl;
}

// Each deleter reaches libcurl through Curl(). A unique_ptr never calls its deleter on null, and
// every non-null handle here is made after the load was checked, so the table is filled.
struct EasyDeleter {
    void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

bool AppendHeader(HeaderList& list, const std::string& line)
{
    // curl_slist_append returns the head of the grown list, and that list owns the old nodes too.
    // release before reset keeps the old head from being freed under the new list. On failure, the
    // list stays as it was and is still owned.
    curl_slist* grown = Curl().slist_append(list.get(), line.c_str());
    if (!grown) {
        return false;
    }
    (void)list.release();
    list.reset(grown);
    return true;
}

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Drops leading blanks and tabs, and trailing blanks, tabs, CR and LF, because header lines end in
// CRLF: "  text/html\r\n" becomes "text/html".
std::string Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin
        && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n')) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// What the callbacks of one transfer share with it.
struct Transfer {
    // Both pointers point at locals or arguments of Request. libcurl calls the callbacks only
    // inside easy_perform, while both are alive.
    const RequestOptions* options = nullptr;
    Response* response = nullptr;
    // Set by OnBody when the cap is passed without cutResponse, so that Perform can tell this
    // write error from the cut one.
    bool tooLarge = false;
    // The body of a POST and how much of it libcurl has taken.
    std::span<const uint8_t> body;
    size_t bodyOffset = 0;
};

size_t OnReadBody(char* buffer, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    // Each piece asks the progress callback first, so that a stop ends the
    // transfer before another byte is taken.
    const size_t room = size * count;
    // Progress is asked with the count as it will stand after this piece. For a 40000-byte body
    // with 32768 taken and 16384 of room, piece is 7232 and uploaded is 40000. When nothing is
    // left, piece is 0, and returning 0 tells libcurl the body has ended.
    const size_t left = transfer.body.size() - transfer.bodyOffset;
    const size_t piece = std::min(room, left);
    if (transfer.options->progress) {
        // The bytes handed to libcurl once this piece is.
        Progress progress;
        progress.uploaded = transfer.bodyOffset + piece;
        progress.uploadTotal = transfer.body.size();
        if (!transfer.options->progress(progress)) {
            // Aborting here makes easy_perform return CURLE_ABORTED_BY_CALLBACK, which ErrorOf
            // maps to kCancelled, the same as a stop from OnProgress.
            return CURL_READFUNC_ABORT;
        }
    }
    std::copy_n(transfer.body.data() + transfer.bodyOffset, piece, buffer);
    transfer.bodyOffset += piece;
    return piece;
}

// libcurl's smallest upload buffer, and the send buffer of an upload's
// socket (which the kernel doubles for its bookkeeping). Without a size of
// its own the kernel grows the send buffer to megabytes, and the progress
// would run that far ahead of the server.
constexpr size_t kUploadBufferBytes = 16 * 1024;
constexpr int kUploadSocketBufferBytes = 32 * 1024;

// Installed only by Post. CURLSOCKTYPE_IPCXN marks a socket libcurl opens for a connection, which
// is the one the body is written to.
int OnSocketOpened(void*, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int size = kUploadSocketBufferBytes;
        // A refusal leaves the system's buffer: the upload still works.
        (void)setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    return CURL_SOCKOPT_OK;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    Response& response = *transfer.response;
    if (line.starts_with("HTTP/")) {
        // A new answer (after an interim 1xx one): its own headers only.
        response.reason.clear();
        response.location.clear();
        response.contentType.clear();
        // For "HTTP/1.1 200 OK\r\n" the blanks are at 8 and 12, so reason is Trim("OK\r\n") =
        // "OK". A status line with no reason phrase, such as "HTTP/1.1 204\r\n", leaves reason
        // empty.
        const size_t firstBlank = line.find(' ');
        if (firstBlank != std::string_view::npos) {
            const size_t secondBlank = line.find(' ', firstBlank + 1);
            if (secondBlank != std::string_view::npos) {
                response.reason = Trim(line.substr(secondBlank + 1));
            }
        }
        // Returning the full length tells libcurl the line was taken; any other count would end
        // the transfer with an error.
        return length;
    }
    // Names are compared in lower case, so "Location" and "LOCATION" both match, and a repeated
    // header keeps its last value. The blank line that ends the headers has no colon and is
    // skipped.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        const std::string name = Lower(Trim(line.substr(0, colon)));
        if (name == "location") {
            response.location = Trim(line.substr(colon + 1));
        } else if (name == "content-type") {
            response.contentType = Trim(line.substr(colon + 1));
        }
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    Response& response = *transfer.response;
    // min keeps the subtraction from wrapping once the body has reached the cap. With a cap of
    // 1024, an empty body and a 3000-byte piece, room is 1024: those bytes are kept and the piece
    // is refused. Any later piece would find room 0.
    const size_t room
        = transfer.options->maxResponseBytes - std::min(transfer.options->maxResponseBytes, response.body.size());
    // Both branches return CURL_WRITEFUNC_ERROR, so easy_perform returns CURLE_WRITE_ERROR.
    // Perform then reads cut and tooLarge to tell the two cases apart.
    if (length > room) {
        response.body.append(data, room);
        if (transfer.options->cutResponse) {
            response.cut = true;
            // Ends the transfer; the request counts as done (see Perform).
            return CURL_WRITEFUNC_ERROR;
        }
        // Without cutResponse, the kept bytes stay in body, but the request fails with kTooLarge.
        transfer.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    response.body.append(data, length);
    return length;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(user);
    // Progress calls still arrive when the caller gave no function, because NOPROGRESS is 0;
    // answering 0 lets the transfer go on.
    if (!transfer.options->progress) {
        return 0;
    }
    Progress progress;
    // libcurl's counts are signed. Negative values are clamped to 0 so that the cast cannot wrap.
    progress.uploaded = uint64_t(std::max<curl_off_t>(uploaded, 0));
    progress.uploadTotal = uint64_t(std::max<curl_off_t>(uploadTotal, 0));
    progress.downloaded = uint64_t(std::max<curl_off_t>(downloaded, 0));
    progress.downloadTotal = uint64_t(std::max<curl_off_t>(downloadTotal, 0));
    return transfer.options->progress(progress) ? 0 : 1;
}

Error ErrorOf(CURLcode code)
{
    // Any code without a case of its own becomes kOther, including CURLE_WRITE_ERROR when neither
    // cut nor tooLarge claimed it.
    switch (code) {
    case CURLE_OK:
        return Error::kNone;
    case CURLE_URL_MALFORMAT:
        return Error::kInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Error::kUnsupportedScheme;
    case CURLE_COULDNT_RESOLVE_HOST:
        return Error::kResolveHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Error::kResolveProxy;
    case CURLE_COULDNT_CONNECT:
        return Error::kConnect;
    case CURLE_PROXY:
        return Error::kProxy;
    case CURLE_OPERATION_TIMEDOUT:
        return Error::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Error::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
        return Error::kTls;
    case CURLE_SEND_ERROR:
        return Error::kSend;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return Error::kReceive;
    case CURLE_ABORTED_BY_CALLBACK:
        return Error::kCancelled;
    default:
        return Error::kOther;
    }
}

// Sets every option the rules of the header ask for; false when libcurl
// refuses one (then the request is not made).
bool SetCommonOptions(CURL* easy, const std::string& url, const RequestOptions& options, Transfer& transfer,
    HeaderList& headers, char* errorBuffer)
{
    // set folds each result into ok, but every later setopt still runs after a refusal.
    // errorBuffer is registered first so that it can describe any later failure. FOLLOWLOCATION 0
    // leaves redirects to the caller, NOSIGNAL keeps libcurl's time-outs from using signals on the
    // worker thread, and VERIFYHOST 2 requires the certificate to name the host.
    bool ok = true;
    const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer));
    set(Curl().easy_setopt(easy, CURLOPT_URL, url.c_str()));
    set(Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    set(Curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
    set(Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(Curl().easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
    // Setting CAINFO drops the default bundle, so CAPATH adds the system's hashed certificate
    // folder back. Without an extra file, libcurl's defaults stay.
    if (!options.extraCaFile.empty()) {
        // The extra file takes the place of the bundle; the system's store
        // stays trusted through its hashed folder.
        set(Curl().easy_setopt(easy, CURLOPT_CAINFO, options.extraCaFile.c_str()));
        set(Curl().easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs"));
    }
    if (options.proxy.host.empty()) {
        // An empty proxy turns off the environment's proxy variables too.
        set(Curl().easy_setopt(easy, CURLOPT_PROXY, ""));
    } else {
        set(Curl().easy_setopt(easy, CURLOPT_PROXY, options.proxy.host.c_str()));
        set(Curl().easy_setopt(easy, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP)));
        if (options.proxy.port != 0) {
            set(Curl().easy_setopt(easy, CURLOPT_PROXYPORT, long(options.proxy.port)));
        }
        set(Curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    }
    set(Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeout.count())));
    set(Curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(options.totalTimeout.count())));
    if (!options.userAgent.empty()) {
        set(Curl().easy_setopt(easy, CURLOPT_USERAGENT, options.userAgent.c_str()));
    }
    // "Expect:" with nothing after the colon makes libcurl send no Expect header. The list is
    // handed to libcurl only in Perform, after setup may have added Content-Type.
    ok = ok && AppendHeader(headers, "Expect:");
    set(Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader));
    set(Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    set(Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody));
    set(Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    set(Curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
    set(Curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress));
    set(Curl().easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));
    return ok;
}

bool SchemeAllowed(const std::string& url, Response& response)
{
    const std::string scheme = SchemeOf(url);
    if (scheme.empty()) {
        response.error = Error::kInvalidUrl;
        response.errorText = "the address names no scheme";
        return false;
    }
    if (scheme != "http" && scheme != "https") {
        response.error = Error::kUnsupportedScheme;
        response.errorText = "only http and https are used";
        return false;
    }
    return true;
}

// Runs the transfer set up on easy and fills in the response.
void Perform(CURL* easy, Transfer& transfer, HeaderList& headers, const char* errorBuffer)
{
    Response& response = *transfer.response;
    // The header list is attached only now, once the common options and setup have both appended
    // to it. libcurl keeps the pointer, so headers must live until perform returns.
    if (Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK) {
        response.error = Error::kOther;
        response.errorText = "the request could not be prepared";
        return;
    }
    const CURLcode code = Curl().easy_perform(easy);
    long status = 0;
    // The status is read even after a failure, so a cut or refused body still reports 200. It
    // stays 0 when no answer came.
    Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    // A cut body counts as success: error stays kNone although libcurl reported a write error. A
    // 3000-byte answer with a cap of 1024 and cutResponse set gives 1024 bytes, status 200 and cut
    // set.
    if (code == CURLE_WRITE_ERROR && response.cut) {
        return;
    }
    if (code == CURLE_WRITE_ERROR && transfer.tooLarge) {
        response.error = Error::kTooLarge;
        response.errorText
            = "the answer is larger than " + std::to_string(transfer.options->maxResponseBytes) + " bytes";
        return;
    }
    // errorBuffer was zeroed in Request, so a non-empty first byte means libcurl wrote a detailed
    // message. Otherwise the generic text for the code is used.
    response.error = ErrorOf(code);
    if (code != CURLE_OK) {
        response.errorText
            = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(Curl().easy_strerror(code));
    }
}

} // namespace

namespace {

// One request: the rules of every request, then what the method adds
// (setup), then the transfer.
Response Request(const std::string& url, const RequestOptions& options, std::span<const uint8_t> body,
    const std::function<bool(CURL*, Transfer&, HeaderList&)>& setup)
{
    // The load is checked before SchemeOf, which needs the library to parse the scheme.
    Response response;
    if (const std::string& failure = Curl().failure; !failure.empty()) {
        response.error = Error::kOther;
        response.errorText = failure;
        return response;
    }
    if (!SchemeAllowed(url, response)) {
        return response;
    }
    EasyHandle easy(Curl().easy_init());
    if (!easy) {
        response.error = Error::kOther;
        response.errorText = "no transfer handle";
        return response;
    }
    // libcurl holds the addresses of transfer, headers and errorBuffer through easy_perform. All
    // three are locals that outlive Perform.
    Transfer transfer;
    transfer.options = &options;
    transfer.response = &response;
    transfer.body = body;
    HeaderList headers;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // A refused common option or a failed setup step ends the request with the same text, before
    // anything is sent.
    if (!SetCommonOptions(easy.get(), url, options, transfer, headers, errorBuffer)
        || !setup(easy.get(), transfer, headers)) {
        response.error = Error::kOther;
        response.errorText = "the request could not be prepared";
        return response;
    }
    Perform(easy.get(), transfer, headers, errorBuffer);
    return response;
}

} // namespace

Response Get(const std::string& url, const RequestOptions& options)
{
    // Get passes an empty body and installs no read callback, so Transfer.body is never read.
    return Request(url, options, {},
        [](CURL* easy, Transfer&, HeaderList&) { return Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK; });
}

Response Post(const std::string& url, std::span<const uint8_t> body, const std::string& contentType,
    const RequestOptions& options)
{
    // The lambda holds body and contentType by reference. Request calls it before returning, while
    // both are alive.
    return Request(url, options, body, [&](CURL* easy, Transfer& transfer, HeaderList& headers) {
        bool ok = Curl().easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
        // The progress of a body counts what libcurl has taken: small
        // buffers between libcurl and the wire keep that close to what the
        // server has received.
        ok = ok && Curl().easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, long(kUploadBufferBytes)) == CURLE_OK;
        // Only uploads get the smaller send buffer; GET connections keep the system's size.
        ok = ok && Curl().easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened) == CURLE_OK;
        // The body is read from the caller's bytes, which outlive the call,
        // as libcurl asks for it.
        ok = ok && Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())) == CURLE_OK;
        // With the exact length set through POSTFIELDSIZE_LARGE, libcurl sends a Content-Length
        // header rather than a chunked body, and pulls the bytes through OnReadBody.
        ok = ok && Curl().easy_setopt(easy, CURLOPT_READFUNCTION, &OnReadBody) == CURLE_OK;
        ok = ok && Curl().easy_setopt(easy, CURLOPT_READDATA, &transfer) == CURLE_OK;
        // An empty contentType adds no Content-Type line to the list.
        return ok && (contentType.empty() || AppendHeader(headers, "Content-Type: " + contentType));
    });
}

std::vector<uint8_t> MultipartFormData(const std::string& boundary, const std::string& field,
    const std::string& fileName, const std::string& contentType, std::span<const uint8_t> bytes)
{
    // Replaces quotes, CR and LF with "_" in each quoted value, and in the content type as well,
    // so none of them can close the quoted text or start a new header line: leave "x".pxtp becomes
    // leave _x_.pxtp.
    const auto quoted = [](std::string text) {
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '"' || c == '\r' || c == '\n'; }, '_');
        return text;
    };
    const std::string head = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" + quoted(field)
        + "\"; filename=\"" + quoted(fileName) + "\"\r\n" + "Content-Type: " + quoted(contentType) + "\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    std::vector<uint8_t> body;
    // reserve asks for the exact final size, so the three inserts need no further allocation.
    body.reserve(head.size() + bytes.size() + tail.size());
    body.insert(body.end(), head.begin(), head.end());
    body.insert(body.end(), bytes.begin(), bytes.end());
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

std::string MultipartContentType(const std::string& boundary)
{
    return "multipart/form-data; boundary=" + boundary;
}

namespace {

// Any failure gives an empty string, whether the library is not loaded, the text cannot be parsed,
// or the part is absent.
std::string UrlPart(const std::string& url, CURLUPart part)
{
    if (!Curl().failure.empty()) {
        return {};
    }
    UrlHandle handle(Curl().url());
    // CURLU_NON_SUPPORT_SCHEME lets libcurl parse schemes it does not handle, so an ftp or file
    // address yields its scheme, and SchemeAllowed can call it unsupported rather than invalid.
    if (!handle || Curl().url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {};
    }
    char* text = nullptr;
    if (Curl().url_get(handle.get(), part, &text, 0) != CURLUE_OK || !text) {
        return {};
    }
    // The text was allocated by libcurl; it is copied and then handed back to curl_free.
    std::string result(text);
    Curl().free(text);
    return result;
}

} // namespace

// Only the pointer is stored, so the text must outlive the first transfer. Curl() reads it once,
// and a call made after that load changes nothing.
void SetCurlLibraryForTesting(const char* fileName)
{
    g_curlFileName = fileName;
}

std::string HostOf(const std::string& url)
{
    return UrlPart(url, CURLUPART_HOST);
}

std::string SchemeOf(const std::string& url)
{
    // A text without "scheme:" has no scheme, whatever libcurl would guess.
    const size_t colon = url.find("://");
    // "forms.example/x" has no "://", and "://x" has it at 0, so both give an empty scheme without
    // asking libcurl.
    if (colon == std::string::npos || colon == 0) {
        return {};
    }
    // Lower makes the comparison in SchemeAllowed independent of the case libcurl returns.
    return Lower(UrlPart(url, CURLUPART_SCHEME));
}

const char* ErrorName(Error error)
{
    switch (error) {
    case Error::kNone:
        return "none";
    case Error::kInvalidUrl:
        return "invalid address";
    case Error::kUnsupportedScheme:
        return "unsupported scheme";
    case Error::kResolveHost:
        return "host not resolved";
    case Error::kResolveProxy:
        return "proxy not resolved";
    case Error::kConnect:
        return "no connection";
    case Error::kProxy:
        return "proxy refused";
    case Error::kTimedOut:
        return "timed out";
    case Error::kCertificate:
        return "certificate refused";
    case Error::kTls:
        return "secure connection failed";
    case Error::kSend:
        return "send failed";
    case Error::kReceive:
        return "receive failed";
    case Error::kTooLarge:
        return "answer too large";
    case Error::kCancelled:
        return "cancelled";
    case Error::kOther:
        return "other";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "other";
}

} // namespace pnet
