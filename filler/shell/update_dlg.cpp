/*
 * Builds the update check window and runs one product-information fetch from the constructor. The
 * constructor lays out six version labels and the status row. FetchProductInfo then either
 * finishes at once, when there is no https server, or starts a worker thread that emits
 * workerDone. The queued connection brings that result back to OnFetched on the dialog's thread,
 * which joins the worker, stores the info and refreshes the version lines and the status. m_stop
 * is shared with the worker: the destructor raises it and joins, and a worker that finds it raised
 * emits nothing.
 */
#include "filler/shell/update_dlg.h"

#include "filler/model/string_table.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Together with qRegisterMetaType in the constructor, this lets ProductInfoResult travel as the
// argument of the queued workerDone connection.
Q_DECLARE_METATYPE(ProductInfoResult)

CUpdateDlg::CUpdateDlg(const QString& server, const QString& productPage, const TransferSettings& settings,
    IMessageSink& messages, QWidget* parent, const QString& settingsFile)
    : QDialog(parent)
    , m_server(server)
    , m_productPage(productPage)
    , m_settingsFile(settingsFile)
    , m_settings(settings)
    , m_messages(messages)
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    qRegisterMetaType<ProductInfoResult>();
    setWindowTitle(tr("Update Check"));
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    const char* titles[] = {QT_TR_NOOP("Installed Version"), QT_TR_NOOP("Available Version")};
    for (int group = 0; group < 2; ++group) {
        auto* box = new QGroupBox(tr(titles[group]), this);
        auto* grid = new QGridLayout(box);
        auto* icon = new QLabel(box);
        icon->setPixmap(
            style()->standardIcon(group == 0 ? QStyle::SP_ComputerIcon : QStyle::SP_DriveNetIcon).pixmap(32));
        grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
        for (int line = 0; line < 3; ++line) {
            m_lines[group * 3 + line] = new QLabel(box);
            m_lines[group * 3 + line]->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(m_lines[group * 3 + line], line, 1);
        }
        groups->addWidget(box);
    }
    layout->addLayout(groups);
    auto* status = new QHBoxLayout;
    m_statusIcon = new QLabel(this);
    m_statusLine = new QLabel(this);
    m_statusLine->setWordWrap(true);
    status->addWidget(m_statusIcon);
    status->addWidget(m_statusLine, 1);
    layout->addLayout(status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_update = buttons->addButton(tr("&Update"), QDialogButtonBox::ActionRole);
    m_update->setEnabled(false);
    connect(m_update, &QPushButton::clicked, this, &CUpdateDlg::OnUpdate);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // Queued so that OnFetched, which touches widgets and joins the worker, runs on the dialog's
    // thread; run inside the emitting worker it would try to join its own thread.
    connect(this, &CUpdateDlg::workerDone, this, &CUpdateDlg::OnFetched, Qt::QueuedConnection);
    ShowVersions();
    m_statusLine->setText(u' ' + LoadString(IDS_UPDATE_CHECKING));
    FetchProductInfo();
}

CUpdateDlg::~CUpdateDlg()
{
    StopWorker();
}

void CUpdateDlg::StopWorker()
{
    m_stop = true;
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

bool CUpdateDlg::HasServer() const
{
    return m_server.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

void CUpdateDlg::FetchProductInfo()
{
    // With no https server OnFetched runs synchronously with an empty result, so IsFetched is
    // already true when the constructor returns and the status names the settings file.
    m_info = {};
    if (!HasServer()) {
        OnFetched({});
        return;
    }
    // The worker gets its own copies of the server and the settings; only m_stop is shared with
    // the dialog, and it is also handed to the fetch.
    m_worker = std::thread([this, server = m_server, settings = m_settings] {
        const ProductInfoResult result = ::FetchProductInfo(server, settings, kUpdateCheckTimeout, &m_stop);
        if (!m_stop) {
            emit workerDone(result);
        }
    });
}

void CUpdateDlg::OnFetched(const ProductInfoResult& result)
{
    // On the synchronous path no worker was started, so the join is skipped; after a queued emit
    // the worker has nothing left to do but return.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_info = result.info;
    // A nonzero stringId reports a failed fetch: the message is shown, and result.info is still
    // stored and displayed below.
    if (result.stringId != 0) {
        m_messages.Show(result.stringId, result.arguments, MessageIcon::Error);
    }
    ShowVersions();
    ShowStatus();
    // Set only after the labels are updated, so a caller that sees IsFetched or the fetched signal
    // finds the final display.
    m_fetched = true;
    emit fetched();
}

void CUpdateDlg::ShowVersions()
{
    const QString blank = QStringLiteral(" ");
    const QString version = LoadString(IDS_UPDATE_VERSION);
    m_lines[0]->setText(blank + QString::fromLatin1(kInstalledProduct));
    m_lines[1]->setText(blank + version + QString::fromLatin1(kInstalledVersion) + blank);
    m_lines[2]->setText(blank + QString::number(kInstalledBuild));
    m_lines[3]->setText(blank + m_info.product);
    // When both release and label are empty the line is a single blank, not the version prefix
    // with nothing after it.
    m_lines[4]->setText(m_info.release.isEmpty() && m_info.label.isEmpty()
            ? blank
            : blank + version + m_info.release + blank + m_info.label);
    m_lines[5]->setText(blank + m_info.buildNumber);
}

void CUpdateDlg::ShowStatus()
{
    // Any status other than UpToDate and Newer keeps the critical icon and the not-retrieved text,
    // and the Update button is enabled only for Newer.
    m_status = CompareBuild(m_info.buildNumber);
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxCritical;
    int text = IDS_UPDATE_NOT_RETRIEVED;
    m_update->setEnabled(false);
    if (m_status == UpdateStatus::UpToDate) {
        icon = QStyle::SP_DialogApplyButton;
        text = IDS_UPDATE_UP_TO_DATE;
    } else if (m_status == UpdateStatus::Newer) {
        icon = QStyle::SP_ArrowUp;
        text = IDS_UPDATE_AVAILABLE;
        m_update->setEnabled(true);
    }
    m_statusIcon->setPixmap(style()->standardIcon(icon).pixmap(24));
    if (!HasServer()) {
        // A server that is set but not https is named: it is configured,
        // and only asked over https.
        const QString settingsFile = QDir::toNativeSeparators(m_settingsFile);
        m_statusLine->setText(u' '
            + (m_server.trimmed().isEmpty() ? FormatString(IDS_UPDATE_NO_SERVER, {settingsFile})
                                            : FormatString(IDS_UPDATE_SERVER_NOT_HTTPS, {m_server, settingsFile})));
        return;
    }
    m_statusLine->setText(u' ' + LoadString(text));
}

void CUpdateDlg::OnUpdate()
{
    m_messages.Show(IDS_UPDATE_OPENING_PAGE, {}, MessageIcon::Information);
    const QString address = DownloadAddress(m_productPage, m_info.source);
    // With an empty address or no opener nothing is opened, but the notice has already been shown
    // and the dialog still closes.
    if (!address.isEmpty() && m_opener) {
        m_opener(QUrl(address));
    }
    accept();
}
