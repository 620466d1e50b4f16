/*
 * Uploads a package file to an address from the caller, and manages the private folders that hold
 * the copies being uploaded. UploadPackage checks the address scheme, opens the uploader, starts a
 * single-shot time-out timer and the worker thread. The worker's listener callbacks re-emit as
 * queued signals, so the GUI-thread slots drive the progress dialog and the final outcome. A
 * serial number shared by these slots lets StopUpload, cancel, time-out and a new upload make
 * older reports be ignored. Every ending path runs EndUploadWait and then Finish, which removes
 * the folder and emits uploadFinished.
 */
#include "filler/shell/main_frame_upload.h"

#include "filler/document/settings_table.h"
#include "filler/model/string_table.h"
#include "filler/shell/settings.h"
#include "filler/shell/upload_progress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

// A text setting of the one table, as it reads.
QString ReadTextSetting(const CShellSettings& settings, const settings::Entry& entry)
{
    return settings::ReadText(entry, settings.Value(entry.Key(), QVariant()));
}

const QString kFolderPrefix = QStringLiteral("upload-");

bool ProcessRuns(qint64 pid)
{
    // Signal 0 only checks that the process exists; EPERM means it exists but belongs to someone
    // else, so it still counts as running. A pid of 0 or less is false at once.
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

TransferSettings ReadTransferSettings(const CShellSettings& settings)
{
    TransferSettings transfer;
    const UploadSettings upload = settings.ReadUpload();
    if (upload.useProxy && !upload.proxyServer.isEmpty()) {
        transfer.proxyHost = upload.proxyServer;
        // A port outside 1..65535 becomes 0: 8080 is kept, 70000 or 0 gives 0.
        transfer.proxyPort = upload.proxyPort > 0 && upload.proxyPort < 65536 ? uint16_t(upload.proxyPort) : 0;
    }
    transfer.extraCaFile = ReadTextSetting(settings, settings::kExtraCaFile);
    return transfer;
}

QString ReadUpdateServer(const CShellSettings& settings)
{
    return ReadTextSetting(settings, settings::kUpdateServer);
}

QString ReadProductPage(const CShellSettings& settings)
{
    return ReadTextSetting(settings, settings::kProductPage);
}

CFrameUpload::CFrameUpload(QWidget* window, IMessageSink& messages, std::function<TransferSettings()> transferSettings,
    std::function<QString()> uploadLocation)
    : m_window(window)
    , m_messages(messages)
    , m_transferSettings(std::move(transferSettings))
    , m_uploadLocation(std::move(uploadLocation))
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CFrameUpload::OnTimeout);
    connect(this, &CFrameUpload::workerStarted, this, &CFrameUpload::OnStarted, Qt::QueuedConnection);
    connect(this, &CFrameUpload::workerProgressed, this, &CFrameUpload::OnProgressed, Qt::QueuedConnection);
    connect(this, &CFrameUpload::workerEnded, this, &CFrameUpload::OnEnded, Qt::QueuedConnection);
}

CFrameUpload::~CFrameUpload()
{
    // Bumping the serial makes reports still queued from the worker fail the serial check in the
    // slots.
    ++m_serial;
    m_uploader.Cancel(false);
    if (m_progress) {
        delete m_progress.data();
    }
}

QString CFrameUpload::UploadRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    // The uid in the name keeps each user's uploads under a root of their own.
    return base + QStringLiteral("/tessilo-uploads-") + QString::number(getuid());
}

void CFrameUpload::RemoveStaleUploadFolders()
{
    QDir root(UploadRoot());
    if (!root.exists()) {
        return;
    }
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString name = entry.fileName();
        // Symlinks are skipped so removal cannot reach through a link outside the root.
        if (!name.startsWith(kFolderPrefix) || entry.isSymLink()) {
            continue;
        }
        bool ok = false;
        // For "upload-1234-Ab3xYz" this takes "1234-Ab3xYz", then the first '-' field "1234". A
        // non-numeric field leaves ok false, and the folder is kept.
        const qint64 pid = name.mid(kFolderPrefix.size()).section(u'-', 0, 0).toLongLong(&ok);
        if (ok && !ProcessRuns(pid)) {
            QDir(entry.absoluteFilePath()).removeRecursively();
        }
    }
}

QString CFrameUpload::NewUploadFolder()
{
    // Resetting first removes the previous upload's folder, and leaves m_folder empty on every
    // failure below.
    m_folder.reset();
    const QString root = UploadRoot();
    if (!QDir().mkpath(root)) {
        return {};
    }
    // The root is the user's alone; a root someone else made is not used.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QFileInfo info(root);
    // This is checked after the chmod, so a root that is a link or belongs to another user is
    // refused.
    if (info.isSymLink() || info.ownerId() != getuid()) {
        return {};
    }
    auto folder = std::make_unique<QTemporaryDir>(
        root + u'/' + kFolderPrefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
    if (!folder->isValid()) {
        return {};
    }
    m_folder = std::move(folder);
    return m_folder->path();
}

bool CFrameUpload::IsUploading() const
{
    // The timer runs from the start of an upload until EndUploadWait, so its state stands for the
    // whole upload.
    return m_timer->isActive();
}

CHTTPUploadProgress* CFrameUpload::GetProgressDialog() const
{
    return m_progress.data();
}

void CFrameUpload::UploadPackage(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return;
    }
    const QString address = m_uploadLocation ? m_uploadLocation() : QString();
    // A whitespace-only address counts as empty.
    if (address.trimmed().isEmpty()) {
        m_messages.Show(IDS_UPLOAD_URL_EMPTY, {}, MessageIcon::Warning);
        return;
    }
    switch (CPXTHttpUploader::ClassifyTarget(address)) {
    case CPXTHttpUploader::Target::Https:
        break;
    case CPXTHttpUploader::Target::Http: {
        const QUrl url(CPXTHttpUploader::NormaliseUrl(address));
        if (m_messages.Show(IDS_UPLOAD_HTTP_QUESTION, {url.host()}, MessageIcon::Question, MessageButtons::YesNo)
            != MessageAnswer::Yes) {
            return;
        }
        break;
    }
    case CPXTHttpUploader::Target::Refused:
        m_messages.Show(IDS_UPLOAD_SCHEME_REFUSED, {address}, MessageIcon::Error);
        return;
    }
    // A previous upload is stopped here, after the checks, so a refused or declined address leaves
    // it running.
    StopUpload();
    const TransferSettings settings = m_transferSettings ? m_transferSettings() : TransferSettings {};
    // If Open fails, nothing starts: no timer, and the serial was already bumped by StopUpload.
    if (!m_uploader.Open(address, settings, m_messages)) {
        return;
    }
    m_uploader.SetFilePath(path);
    // Set before the thread starts so the worker reads a settled value. For example, m_serial 3
    // becomes 4 in StopUpload and 5 here, so reports carry 5 and match.
    m_workerSerial = ++m_serial;
    m_timer->start(m_timeout);
    m_uploader.StartThread(*this);
}

void CFrameUpload::OnUploadStart(uint64_t total)
{
    // Runs on the worker thread; the queued connection delivers it to OnStarted on the GUI thread.
    emit workerStarted(m_workerSerial, total);
}

void CFrameUpload::OnUploadProgress(uint64_t bytes)
{
    emit workerProgressed(m_workerSerial, bytes);
}

void CFrameUpload::OnUploadEnd(const UploadOutcome& outcome)
{
    {
        // The mutex is needed because the outcome is written here on the worker thread and read in
        // OnEnded on the GUI thread.
        std::lock_guard lock(m_outcomeMutex);
        m_outcome = outcome;
    }
    emit workerEnded(m_workerSerial);
}

void CFrameUpload::OnStarted(quint64 serial, quint64 total)
{
    if (serial != m_serial) {
        return;
    }
    if (m_progress) {
        delete m_progress.data();
    }
    m_progress = new CHTTPUploadProgress(m_window);
    // The dialog's Cancel is the only route from the user to OnCancelPressed.
    connect(m_progress, &QProgressDialog::canceled, this, &CFrameUpload::OnCancelPressed);
    m_progress->SetRange(total);
    m_progress->show();
}

void CFrameUpload::OnProgressed(quint64 serial, quint64 bytes)
{
    if (serial == m_serial && m_progress) {
        m_progress->Step(bytes);
    }
}

void CFrameUpload::OnEnded(quint64 serial)
{
    if (serial != m_serial) {
        return;
    }
    m_uploader.JoinFinished();
    EndUploadWait();
    UploadOutcome outcome;
    {
        std::lock_guard lock(m_outcomeMutex);
        outcome = m_outcome;
    }
    // The server's location is opened before any message is shown, and Finish comes last.
    if (!outcome.location.isEmpty() && m_opener) {
        m_opener(QUrl(outcome.location));
    }
    if (outcome.stringId != 0) {
        m_messages.Show(outcome.stringId, outcome.arguments, outcome.icon);
    }
    Finish();
}

void CFrameUpload::OnCancelPressed()
{
    // EndUploadWait stops the timer, so a second cancel after an upload ended does nothing.
    if (!IsUploading()) {
        return;
    }
    StopUpload();
    EndUploadWait();
    Finish();
}

void CFrameUpload::OnTimeout()
{
    // The timer and dialog go first; the serial bump then makes a late workerEnded from this
    // upload be dropped.
    EndUploadWait();
    StopUpload();
    m_messages.Show(IDS_UPLOAD_TIMEOUT, {}, MessageIcon::Error);
    Finish();
}

void CFrameUpload::StopUpload()
{
    ++m_serial;
    m_uploader.Cancel(false);
}

void CFrameUpload::EndUploadWait()
{
    m_timer->stop();
    if (m_progress) {
        // Disconnecting keeps the dialog's canceled signal from reaching OnCancelPressed again.
        // deleteLater is used because this can run inside the dialog's own signal, when Cancel is
        // clicked.
        m_progress->disconnect(this);
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
}

void CFrameUpload::Finish()
{
    // The copy made for the upload goes with its folder.
    m_folder.reset();
    emit uploadFinished();
}
