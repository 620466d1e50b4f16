// "Update Check": the installed version beside the one the update server
// offers, whether a newer build exists, and "&Update", which opens the
// download page through the link opener.
//
// The product information is fetched on a worker thread (15 seconds at
// most) while the dialog shows that it is looking; closing the dialog
// stops the fetch and waits for the worker. The update server and the
// download page come from the settings; without a server (or with one that
// is not an https address) the dialog says that no update server is
// configured and where it is set.
#pragma once

#include "filler/model/message_sink.h"
#include "filler/upload/update_check.h"

#include <QDialog>
#include <QUrl>

#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QPushButton;

class CUpdateDlg : public QDialog {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl&)>;

    // settingsFile: where the update server is set, named when none is.
    CUpdateDlg(const QString& server, const QString& productPage, const TransferSettings& settings,
        IMessageSink& messages, QWidget* parent = nullptr, const QString& settingsFile = QString());
    ~CUpdateDlg() override;

    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    // Whether the fetch has ended and its result is shown.
    bool IsFetched() const { return m_fetched; }
    const ProductInfo& GetProductInfo() const { return m_info; }
    UpdateStatus GetStatus() const { return m_status; }

    // The six version lines (installed: 0-2, available: 3-5), the status
    // line and the update button, for tests and screen readers.
    QLabel* GetVersionLine(int index) const { return m_lines[index]; }
    QLabel* GetStatusLine() const { return m_statusLine; }
    QPushButton* GetUpdateButton() const { return m_update; }

    // "&Update": the notice, then the download page, then the dialog ends.
    void OnUpdate();

signals:
    void fetched();
    void workerDone(const ProductInfoResult& result);

private:
    // An update server is set (an https address).
    bool HasServer() const;
    void FetchProductInfo();
    void OnFetched(const ProductInfoResult& result);
    void ShowVersions();
    void ShowStatus();
    void StopWorker();

    QString m_server;
    QString m_productPage;
    QString m_settingsFile;
    TransferSettings m_settings;
    IMessageSink& m_messages;
    Opener m_opener;
    ProductInfo m_info;
    UpdateStatus m_status = UpdateStatus::NotRetrieved;
    bool m_fetched = false;

    QLabel* m_lines[6] = {};
    QLabel* m_statusLine = nullptr;
    QLabel* m_statusIcon = nullptr;
    QPushButton* m_update = nullptr;
    std::atomic<bool> m_stop {false};
    std::thread m_worker;
};
