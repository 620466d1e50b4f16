// The main frame's side of an upload: it takes the address from the active
// package's description, asks before a plain http upload and refuses any
// other scheme, opens the uploader with the proxy and CA settings, starts a
// time-out timer (ten minutes) and the worker, shows the progress window as
// the worker reports (queued signals from the worker's thread to the GUI
// thread), and at the end shows the outcome or opens the server's address
// through the link opener.
//
// Each upload's copy of the package lives in a private folder of its own
// (mode 0700, below the user's runtime folder) that goes when the upload
// ends in any way; folders that a previous run left behind (its process no
// longer runs) are removed at start (RemoveStaleUploadFolders).
//
// Only one upload runs at a time; a new one cancels the previous one. A
// cancelled or timed-out upload is stopped cooperatively and its worker
// joined; reports of an upload that was ended are dropped.
#pragma once

#include "filler/model/message_sink.h"
#include "filler/upload/http_uploader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class CHTTPUploadProgress;
class CShellSettings;
class QTemporaryDir;
class QTimer;
class QWidget;

// The network settings of the program's transfers:
//   Configurations\Upload UseProxy, ProxyServer, ProxyPort  (the proxy)
//   Configurations\Upload ExtraCaFile   a PEM file trusted besides the system's CAs   ""
//   Configurations\Update Server        the update server, an https address         ""
//   Configurations\Update ProductPage   the base of the download page              ""
TransferSettings ReadTransferSettings(const CShellSettings& settings);
QString ReadUpdateServer(const CShellSettings& settings);
QString ReadProductPage(const CShellSettings& settings);

class CFrameUpload : public QObject, private IUploadListener {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeout {600000};
    using Opener = std::function<bool(const QUrl&)>;

    // window: the parent of the progress window and the questions;
    // transferSettings and uploadLocation are asked at every upload.
    CFrameUpload(QWidget* window, IMessageSink& messages, std::function<TransferSettings()> transferSettings,
        std::function<QString()> uploadLocation);
    ~CFrameUpload() override;

    // Starts the upload of the file (a copy made for it): nothing when it
    // does not exist; message 51751 without an address.
    void UploadPackage(const QString& path);
    // A new private folder for the copy of the next upload; empty when it
    // cannot be made. It goes when that upload ends (or the next folder is
    // asked for).
    QString NewUploadFolder();

    // Ends the wait: the timer stops and the progress window closes.
    void EndUploadWait();
    bool IsUploading() const;

    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    CHTTPUploadProgress* GetProgressDialog() const;
    CPXTHttpUploader& GetUploader() { return m_uploader; }

    // The folder below which upload folders are made, and the removal of
    // those that no running process owns.
    static QString UploadRoot();
    static void RemoveStaleUploadFolders();

signals:
    // After an upload ended in any way (done, failed, cancelled, timed out).
    void uploadFinished();

    // From the worker's thread to the GUI thread.
    void workerStarted(quint64 serial, quint64 total);
    void workerProgressed(quint64 serial, quint64 bytes);
    void workerEnded(quint64 serial);

private:
    // IUploadListener, on the worker's thread.
    void OnUploadStart(uint64_t total) override;
    void OnUploadProgress(uint64_t bytes) override;
    void OnUploadEnd(const UploadOutcome& outcome) override;

    void OnStarted(quint64 serial, quint64 total);
    void OnProgressed(quint64 serial, quint64 bytes);
    void OnEnded(quint64 serial);
    void OnCancelPressed();
    void OnTimeout();
    // Stops the running upload (cancel, join) and drops its reports.
    void StopUpload();
    void Finish();

    QWidget* m_window;
    IMessageSink& m_messages;
    std::function<TransferSettings()> m_transferSettings;
    std::function<QString()> m_uploadLocation;
    Opener m_opener;
    std::chrono::milliseconds m_timeout {kDefaultTimeout};

    CPXTHttpUploader m_uploader;
    QTimer* m_timer = nullptr;
    QPointer<CHTTPUploadProgress> m_progress;
    std::unique_ptr<QTemporaryDir> m_folder;
    // The upload whose reports count (GUI thread), and the number the
    // running worker's reports carry (set before it starts).
    quint64 m_serial = 0;
    quint64 m_workerSerial = 0;
    std::mutex m_outcomeMutex;
    UploadOutcome m_outcome;
};
