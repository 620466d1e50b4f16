// The uploader of filled form packages: one POST of the package file as one
// multipart/form-data part (field "formPackageFile") to the form server that
// the package description names, on a worker thread of its own, over
// platform/net.
//
// The wire format, byte for byte: the header "Content-Type:
// multipart/form-data; boundary=" kBoundary, and the body "--" kBoundary
// CRLF, "Content-Disposition: form-data; name=\"formPackageFile\";
// filename=\"NAME\"" CRLF, "Content-Type: application/octet-stream" CRLF
// CRLF, the file's bytes, CRLF "--" kBoundary "--" CRLF.
//
// The worker reports to a listener (IUploadListener), on its own thread: the
// start with the body's size, the bytes sent as they go, and the end with
// its outcome (what the user is told, the address to open). The GUI side
// turns these into queued signals. Redirects are not followed: the server's
// Location is the address the user's browser opens.
//
// Cancel is cooperative: it raises a flag that the transfer's progress
// callback answers with "stop", waits for the worker to end (join), and only
// then frees the buffers the worker used. After Cancel the listener hears
// nothing more of that upload. The uploader is reused: Open cancels what is
// left of the previous upload.
//
// The certificate of an https server is always verified (against the
// system's store and the extra CA file of the settings); a failure is told
// with the host and the reason, and nothing is sent.
#pragma once

#include "filler/model/message_sink.h"
#include "platform/net/http_client.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// How an upload ended, for the GUI thread to show.
struct UploadOutcome {
    // The server took the package and answered with an address.
    bool success = false;
    // Cancelled: nothing is shown.
    bool cancelled = false;
    // The address to open in the browser (http or https only), when set.
    QString location;
    // The message to show; 0 for none.
    int stringId = 0;
    QStringList arguments;
    MessageIcon icon = MessageIcon::None;
};

// Called on the worker thread.
class IUploadListener {
public:
    virtual ~IUploadListener() = default;
    // The body of `total` bytes starts to go.
    virtual void OnUploadStart(uint64_t total) = 0;
    // `bytes` more bytes went.
    virtual void OnUploadProgress(uint64_t bytes) = 0;
    // The upload ended (not called after a Cancel).
    virtual void OnUploadEnd(const UploadOutcome& outcome) = 0;
};

// The network settings of transfers: the proxy (an empty host: none), the
// extra CA file, the connect time-out.
struct TransferSettings {
    QString proxyHost;
    uint16_t proxyPort = 0;
    QString extraCaFile;
    std::chrono::milliseconds connectTimeout {30000};
};

// The program's user agent.
inline constexpr char kUserAgent[] = "PXT Rerori/3.7.3";

// The request options of the settings (user agent, proxy, CA file, connect
// time-out).
pnet::RequestOptions RequestOptionsOf(const TransferSettings& settings);

class CPXTHttpUploader {
public:
    static constexpr char kBoundary[] = "---------------7d18914904ee----------------";
    static constexpr char kFieldName[] = "formPackageFile";

    // What an upload address is: https (used as it is), http (the user is
    // asked first) or anything else (refused). An address without a scheme
    // is http.
    enum class Target { Https, Http, Refused };
    static Target ClassifyTarget(const QString& url);
    // The address as it is sent: "\" becomes "/", an address without a
    // scheme gets "http://".
    static QString NormaliseUrl(const QString& url);

    CPXTHttpUploader() = default;
    ~CPXTHttpUploader();
    CPXTHttpUploader(const CPXTHttpUploader&) = delete;
    CPXTHttpUploader& operator=(const CPXTHttpUploader&) = delete;

    // Cancels what is left of the previous upload and takes the address;
    // false, after "Server busy..." through messages, when it names no
    // server or is neither http nor https.
    bool Open(const QString& url, const TransferSettings& settings, IMessageSink& messages);
    void SetFilePath(const QString& path) { m_filePath = path; }
    const QString& GetFilePath() const { return m_filePath; }
    bool IsOpened() const { return m_opened.load(); }

    // Starts the worker, which runs Run and reports to the listener; the
    // listener must outlive the worker (Cancel or the destructor joins it).
    // False when nothing was opened or a worker still runs.
    bool StartThread(IUploadListener& listener);
    // The transfer, on the calling thread: reads the file, sends it and
    // tells the listener. At its end the file is deleted (the copy made for
    // the upload) and the buffers are freed. The outcome is also returned.
    UploadOutcome Run(IUploadListener& listener);

    // Stops the transfer, waits for the worker, then frees the buffers and
    // deletes the file when deleteFile is set. Safe to call at any time on
    // the thread that started the worker, also when nothing runs.
    void Cancel(bool deleteFile);

    // Whether a worker was started and not yet joined.
    bool HasWorker() const { return m_worker.joinable(); }
    // Joins a worker that ended by itself (after OnUploadEnd).
    void JoinFinished();

private:
    UploadOutcome Transfer(IUploadListener& listener);
    void FreeBuffers();

    QString m_filePath;
    QString m_url;
    TransferSettings m_settings;
    std::atomic<bool> m_opened {false};
    // The file's bytes and the request body; the worker uses them until it
    // is joined.
    std::vector<uint8_t> m_fileBuffer;
    std::vector<uint8_t> m_body;
    std::atomic<bool> m_cancel {false};
    std::thread m_worker;
};

// The message of a failed transfer: the error's HTTP error text, or for a
// certificate or secure-connection failure the host and libcurl's reason.
struct TransferFailure {
    int stringId = 0;
    QStringList arguments;
};
TransferFailure DescribeTransferError(pnet::Error error, const QString& host, const QString& reason);
