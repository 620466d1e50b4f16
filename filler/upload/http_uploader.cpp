/*
 * Sends one file as a multipart POST on a worker thread and turns the server's answer into an
 * UploadOutcome. Open checks and stores the address, StartThread runs Run on a new thread, and Run
 * calls Transfer, then cleans up and reports. Cancel, from the owning thread, raises m_cancel,
 * joins and frees. m_cancel, m_opened and the two byte buffers are shared by the owning thread and
 * the worker, and the buffers are freed only after a join or at the end of the worker's own run.
 */
#include "filler/upload/http_uploader.h"

#include "filler/model/string_table.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>
#include <limits>

namespace {

// The largest file the uploader sends: it is held in memory twice.
constexpr qint64 kMaxUploadBytes = qint64(1) << 31;

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

// Only the user agent, proxy, CA file and connect time-out come from the settings; Transfer adds
// the response limits and the progress callback per request.
pnet::RequestOptions RequestOptionsOf(const TransferSettings& settings)
{
    pnet::RequestOptions options;
    options.userAgent = kUserAgent;
    options.proxy.host = Utf8(settings.proxyHost);
    options.proxy.port = settings.proxyPort;
    options.extraCaFile = QFile::encodeName(settings.extraCaFile).toStdString();
    options.connectTimeout = settings.connectTimeout;
    return options;
}

TransferFailure DescribeTransferError(pnet::Error error, const QString& host, const QString& reason)
{
    // kNone and kCancelled give stringId 0, which callers read as nothing to show; kOther and any
    // value not listed fall through to the unknown-error text.
    switch (error) {
    case pnet::Error::kNone:
    case pnet::Error::kCancelled:
        return {};
    case pnet::Error::kCertificate:
        return {IDS_CERTIFICATE_REFUSED, {host, reason}};
    case pnet::Error::kTls:
        return {IDS_SECURE_CONNECTION_FAILED, {host, reason}};
    case pnet::Error::kInvalidUrl:
        return {IDS_HTTP_ERROR_INVALID_URL, {}};
    case pnet::Error::kUnsupportedScheme:
        return {IDS_HTTP_ERROR_UNRECOGNIZED_SCHEME, {}};
    case pnet::Error::kResolveHost:
    case pnet::Error::kResolveProxy:
        return {IDS_HTTP_ERROR_NAME_NOT_RESOLVED, {}};
    case pnet::Error::kConnect:
        return {IDS_HTTP_ERROR_CANNOT_CONNECT, {}};
    case pnet::Error::kProxy:
        return {IDS_HTTP_ERROR_INVALID_PROXY_REQUEST, {}};
    case pnet::Error::kTimedOut:
        return {IDS_HTTP_ERROR_TIMED_OUT, {}};
    case pnet::Error::kSend:
        return {IDS_HTTP_ERROR_CONNECTION_ABORTED, {}};
    case pnet::Error::kReceive:
        return {IDS_HTTP_ERROR_CONNECTION_RESET, {}};
    case pnet::Error::kTooLarge:
        return {IDS_HTTP_ERROR_INTERNAL, {}};
    case pnet::Error::kOther:
        break;
    }
    return {IDS_HTTP_ERROR_UNKNOWN, {}};
}

QString CPXTHttpUploader::NormaliseUrl(const QString& url)
{
    QString normal = url.trimmed();
    normal.replace(u'\\', u'/');
    if (!normal.contains(QStringLiteral("://"))) {
        normal.prepend(QStringLiteral("http://"));
    }
    return normal;
}

CPXTHttpUploader::Target CPXTHttpUploader::ClassifyTarget(const QString& url)
{
    // A scheme of its own ("name:" not followed by a port number) must be
    // http or https.
    static const QRegularExpression ownScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"));
    // "mailto:x" matches and is refused here, while "forms.example:8080/upload" does not match
    // because a digit follows the colon, so it is read as a host with a port and becomes http.
    const QRegularExpressionMatch match = ownScheme.match(url.trimmed());
    if (match.hasMatch()) {
        const QString named = match.captured(1).toLower();
        if (named != u"http" && named != u"https") {
            return Target::Refused;
        }
    }
    const QString normal = NormaliseUrl(url);
    const std::string scheme = pnet::SchemeOf(Utf8(normal));
    if (pnet::HostOf(Utf8(normal)).empty()) {
        return Target::Refused;
    }
    if (scheme == "https") {
        return Target::Https;
    }
    return scheme == "http" ? Target::Http : Target::Refused;
}

CPXTHttpUploader::~CPXTHttpUploader()
{
    Cancel(false);
}

bool CPXTHttpUploader::Open(const QString& url, const TransferSettings& settings, IMessageSink& messages)
{
    // Joins any earlier worker and frees its buffers first; Cancel leaves m_cancel raised, so it
    // is lowered again for the new upload. On refusal m_opened stays false, so StartThread and
    // Transfer refuse as well.
    Cancel(false);
    m_cancel = false;
    m_url = NormaliseUrl(url);
    m_settings = settings;
    if (ClassifyTarget(m_url) == Target::Refused) {
        messages.Show(IDS_SERVER_BUSY, {}, MessageIcon::Error);
        return false;
    }
    m_opened = true;
    return true;
}

bool CPXTHttpUploader::StartThread(IUploadListener& listener)
{
    // A worker that already ended but was not joined still counts, so JoinFinished or Cancel must
    // come before the next start.
    if (!m_opened || m_worker.joinable()) {
        return false;
    }
    m_cancel = false;
    m_worker = std::thread([this, &listener] { Run(listener); });
    return true;
}

UploadOutcome CPXTHttpUploader::Run(IUploadListener& listener)
{
    UploadOutcome outcome = Transfer(listener);
    // The end of the upload's own run: the buffers go, and unless the upload
    // was cancelled (which keeps the file) the copy goes too and the
    // listener hears of the end.
    FreeBuffers();
    // The file is removed and OnUploadEnd called only when m_cancel is still down at this check; a
    // Cancel that raised it earlier keeps the file and silences the listener.
    m_opened = false;
    if (!m_cancel) {
        if (!m_filePath.isEmpty()) {
            QFile::remove(m_filePath);
        }
        listener.OnUploadEnd(outcome);
    }
    return outcome;
}

UploadOutcome CPXTHttpUploader::Transfer(IUploadListener& listener)
{
    UploadOutcome outcome;
    const QStringList failed = {m_filePath};
    // This default outcome, "upload failed" naming the file, is what every early exit below
    // returns.
    outcome.stringId = IDS_UPLOAD_FAILED;
    outcome.arguments = failed;
    outcome.icon = MessageIcon::Error;
    if (!m_opened) {
        return outcome;
    }
    QFile file(m_filePath);
    // A file that cannot be opened, or is larger than kMaxUploadBytes, fails before any byte is
    // read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUploadBytes) {
        return outcome;
    }
    m_fileBuffer.resize(size_t(file.size()));
    if (file.read(reinterpret_cast<char*>(m_fileBuffer.data()), file.size()) != file.size()) {
        return outcome;
    }
    file.close();
    // From here the bytes exist twice, in m_fileBuffer and inside m_body, until the swap below
    // releases the file buffer.
    m_body = pnet::MultipartFormData(
        kBoundary, kFieldName, Utf8(QFileInfo(m_filePath).fileName()), "application/octet-stream", m_fileBuffer);
    std::vector<uint8_t>().swap(m_fileBuffer);

    // A cancel raised while the file was being read ends the upload before the listener is told of
    // any start.
    if (m_cancel) {
        outcome = {};
        outcome.cancelled = true;
        return outcome;
    }
    listener.OnUploadStart(m_body.size());
    pnet::RequestOptions options = RequestOptionsOf(m_settings);
    // The answer is a page for the browser at most: its start is enough.
    options.maxResponseBytes = 64 * 1024;
    options.cutResponse = true;
    uint64_t reported = 0;
    // progress.uploaded is a running total; only its growth since the last report goes to the
    // listener, so totals of 16384 and then 49152 give steps of 16384 and 32768. Returning false
    // asks the transfer to stop.
    options.progress = [this, &listener, &reported](const pnet::Progress& progress) {
        if (m_cancel) {
            return false;
        }
        if (progress.uploaded > reported) {
            listener.OnUploadProgress(progress.uploaded - reported);
            reported = progress.uploaded;
        }
        return true;
    };
    const std::string url = Utf8(m_url);
    const pnet::Response response = pnet::Post(url, m_body, pnet::MultipartContentType(kBoundary), options);
    // Either sign of a cancel gives an outcome with only cancelled set, so nothing is shown.
    if (response.error == pnet::Error::kCancelled || m_cancel) {
        outcome = {};
        outcome.cancelled = true;
        return outcome;
    }
    if (!response.Ok()) {
        const TransferFailure failure = DescribeTransferError(
            response.error, QString::fromStdString(pnet::HostOf(url)), QString::fromStdString(response.errorText));
        outcome.stringId = failure.stringId;
        outcome.arguments = failure.arguments;
        return outcome;
    }
    // An answer without Location is still a failure for the user; the argument is the reason
    // phrase, or the numeric status such as "404" when the server sent no phrase.
    if (response.location.empty()) {
        const QString status
            = response.reason.empty() ? QString::number(response.status) : QString::fromStdString(response.reason);
        outcome.stringId = IDS_SERVER_NO_LOCATION;
        outcome.arguments = {status};
        return outcome;
    }
    // A relative Location is read against the upload address; only http and
    // https addresses are opened.
    const QUrl location = QUrl(m_url).resolved(QUrl(QString::fromStdString(response.location)));
    const QString scheme = location.scheme().toLower();
    // success stays true even when the location is refused: the server took the package, and the
    // user gets a warning naming the raw Location instead of an address to open.
    outcome = {};
    outcome.success = true;
    if (location.isValid() && (scheme == u"http" || scheme == u"https") && !location.host().isEmpty()) {
        outcome.location = location.toString();
    } else {
        outcome.stringId = IDS_LOCATION_REFUSED;
        outcome.arguments = {QString::fromStdString(response.location)};
        outcome.icon = MessageIcon::Warning;
    }
    return outcome;
}

void CPXTHttpUploader::Cancel(bool deleteFile)
{
    // Stop, join, and only then free what the worker used.
    m_cancel = true;
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // Freeing after the join means the worker never reads a released body; the file is kept unless
    // deleteFile asks otherwise.
    FreeBuffers();
    if (deleteFile && !m_filePath.isEmpty()) {
        QFile::remove(m_filePath);
    }
    m_opened = false;
}

void CPXTHttpUploader::JoinFinished()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CPXTHttpUploader::FreeBuffers()
{
    // Assigning {} would keep the capacity: the memory goes only this way.
    std::vector<uint8_t>().swap(m_fileBuffer);
    std::vector<uint8_t>().swap(m_body);
}
