#include "filler/shell/shell_host.h"
#include "filler/shell/status_notice.h"

#include "filler/shell/output_progress.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/mail_action.h"
#include "filler/document/actions/permitted_actions.h"
#include "filler/document/encryptor.h"
#include "filler/document/print_job.h"
#include "filler/document/pxt_document.h"
#include "filler/document/settings_table.h"
#include "filler/model/form.h"
#include "filler/model/script_text.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/shell/att_display_dlg.h"
#include "filler/shell/frame_voice.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/main_frame_upload.h"
#include "filler/shell/password_edit.h"
#include "filler/shell/pending_print_jobs.h"
#include "filler/shell/settings.h"
#include "filler/shell/toolbars.h"
#include "filler/upload/url_number.h"
#include "filler/view/image_control.h"
#include "filler/view/pxt_view.h"
#include "filler/widgets/file_dialog_x.h"
#include "filler/widgets/input_hold.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcScript, "tessilo.script", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBudget, "tessilo.budget", QtWarningMsg)
Q_LOGGING_CATEGORY(lcForm, "tessilo.form", QtWarningMsg)

// How long a script problem stays in the status bar.
constexpr int kScriptProblemShownMs = 15000;

// The layout library's settings that the program's own settings override,
// through the environment overrides the library reads for every document
// it makes (its public interface has no other way in).
struct LayoutBudgetSetting {
    const settings::Entry& entry;
    const char* overrideName;
};
const LayoutBudgetSetting kLayoutBudgetSettings[] = {
    {settings::kLayoutMaxElements, "QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_MAXLAYOUTELEMENTS"},
    {settings::kLayoutMaxPathPoints, "QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_MAXPATHPOINTS"},
    {settings::kLayoutMaxPicturePixels, "QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_MAXDOCUMENTPIXELS"},
    {settings::kLayoutMaxConversionMs, "QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_MAXCONVERSIONMS"},
};

} // namespace

// The window the person worked in and its field, which the box that went
// last gives the keyboard back to at the window's next turn, once what its
// answer does at once has run. A box that comes up before that turn (the
// box of the save that a close's question began) takes them over: it came
// up before the desktop made that window active again, and gives the
// keyboard back as it goes. A window that closed on the answer (the
// document closed, the program ended) is given nothing, so that a reader
// hears nothing more of it. Nor is a window given the keyboard while a
// dialog that came up after the box has it (a file dialog the person asked
// for at once, a progress window): that dialog has the keyboard, and gives
// it back as it goes.
struct CKeyboardHandBack {
    QPointer<QWidget> window;
    QPointer<QWidget> field;
    int shown = 0; // boxes up now

    void Give()
    {
        const QPointer<QWidget> to = std::exchange(window, nullptr);
        const QPointer<QWidget> focus = std::exchange(field, nullptr);
        if (to && to->isVisible() && !ADialogIsUpOver(*to)) {
            to->activateWindow();
            if (focus && focus->isVisible() && focus->window() == to) {
                focus->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
    }

    // Whether a window other than `window` has the keyboard's right: a
    // modal one, or a dialog shown held.
    static bool ADialogIsUpOver(const QWidget& window)
    {
        const QWidget* modal = QApplication::activeModalWidget();
        const QWidget* held = HeldWindow();
        return (modal && modal->window() != &window) || (held && held->window() != &window);
    }
};

void CMessageBoxSink::SetAnswerUnseen(bool unseen)
{
    m_answerUnseen = unseen;
    if (unseen && m_endShown && *m_endShown) {
        (*m_endShown)();
    }
}

MessageAnswer CMessageBoxSink::ShowNow(const UserMessage& message)
{
    if (m_answerUnseen) {
        switch (message.buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
            return MessageAnswer::No;
        }
    }
    QMessageBox box(m_parent);
    box.setWindowTitle(ProductTitle());
    box.setText(message.text);
    switch (message.icon) {
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageIcon::None:
        break;
    }
    switch (message.buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Escape and the box's close button never answer No.
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    if (message.defaultAnswer) {
        // The box opens with the keyboard on that button.
        const QMessageBox::StandardButton button = *message.defaultAnswer == MessageAnswer::No ? QMessageBox::No
            : *message.defaultAnswer == MessageAnswer::Yes                                     ? QMessageBox::Yes
            : *message.defaultAnswer == MessageAnswer::Cancel                                  ? QMessageBox::Cancel
                                                                                               : QMessageBox::Ok;
        if (box.button(button)) {
            box.setDefaultButton(button);
        }
    }
    // The window the person worked in, and its field, have the keyboard
    // again when the box goes, whatever window the desktop would choose.
    if (!m_handBack) {
        m_handBack = std::make_shared<CKeyboardHandBack>();
    }
    QPointer<QWidget> window = std::exchange(m_handBack->window, nullptr);
    QPointer<QWidget> field = std::exchange(m_handBack->field, nullptr);
    if (!window) {
        window = QApplication::activeWindow();
        field = QApplication::focusWidget();
    }
    ++m_handBack->shown;
    const auto shown = qScopeGuard([handBack = m_handBack] { --handBack->shown; });
    int answer = 0;
    if (message.end) {
        // Not modal: a close of the main window reaches the work, which
        // ends the box with it.
        *message.end = [&box] { box.reject(); };
        std::function<void()>* const endBefore = std::exchange(m_endShown, message.end);
        answer = ExecHeld(box);
        m_endShown = endBefore;
        *message.end = nullptr;
    } else {
        // The box keeps the keyboard while it is up, as a held one does: a
        // window of the program that the desktop makes active meanwhile
        // (the main window, which the box before gave the keyboard back to)
        // gives it back to the box, so that its text and its OK are what a
        // reader hears and Return answers it.
        CInputHold keep(&box);
        keep.KeepTheKeyboard();
        answer = box.exec();
    }
    m_handBack->window = window;
    m_handBack->field = field;
    QMetaObject::invokeMethod(
        qApp,
        [handBack = std::weak_ptr<CKeyboardHandBack>(m_handBack)] {
            // A box up now gives it back as it goes.
            if (const std::shared_ptr<CKeyboardHandBack> back = handBack.lock(); back && back->shown == 0) {
                back->Give();
            }
        },
        Qt::QueuedConnection);
    switch (answer) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        // Closing a box without Cancel answers with its first button.
        if (message.buttons == MessageButtons::YesNoCancel || message.buttons == MessageButtons::OkCancel) {
            return MessageAnswer::Cancel;
        }
        return message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}

CShellHost::CShellHost(CShellSettings& settings, IMessageSink& sink)
    : m_settings(settings)
    , m_sink(sink)
{
    // The budget of the decoded pictures, for every document of the process.
    const long long picturesMiB = settings::ReadNumber(
        settings::kMaxPicturesMiB, m_settings.Value(settings::kMaxPicturesMiB.Key(), QVariant()));
    SetPictureMemoryBudget(std::clamp<long long>(picturesMiB, 0, 1LL << 20) << 20);
    // The layout documents' budgets, where the settings set them.
    for (const LayoutBudgetSetting& setting : kLayoutBudgetSettings) {
        const long long value = settings::ReadNumber(setting.entry, m_settings.Value(setting.entry.Key(), QVariant()));
        if (value > 0) {
            qputenv(setting.overrideName, QByteArray::number(value));
        }
    }
}

int CShellHost::GetScreenDpiX() const
{
    return m_frame ? m_frame->GetScreenDpiX() : kScreenDpi;
}

QDateTime CShellHost::CurrentDateTime() const
{
    return QDateTime::currentDateTime();
}

void CShellHost::SetWaitCursor(bool wait)
{
    if (wait) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_waitCursors;
    } else if (m_waitCursors > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitCursors;
    }
}

std::optional<QString> CShellHost::AskPassword(const PasswordDialogOptions& options)
{
    CEncryptionPassword rules(*this, options);
    QDialog dialog(m_frame);
    dialog.setWindowTitle(ProductTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(rules.PromptText(), &dialog);
    // Readers learn how many characters were typed, not which.
    auto* edit = new CPasswordEdit(&dialog);
    edit->setMaxLength(CEncryptionPassword::kMaxLength);
    prompt->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(prompt);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK closes the dialog only for a text the rules accept; they say why
    // they refuse one.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (rules.TryAccept(edit->text())) {
            dialog.accept();
        }
    });
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return rules.Password();
}

QVariant CShellHost::ReadSetting(const QString& key, const QVariant& defaultValue)
{
    return m_settings.Value(key, defaultValue);
}

std::optional<QMap<QString, QByteArray>> CShellHost::ShowAttachments(
    const QMap<QString, QByteArray>& attachments, QStringList& order, const CForm& form, const QString& folder)
{
    QMap<QString, QByteArray> edited = attachments;
    CAttDisplayDlg dialog(m_sink, m_frame);
    const long long ceilingMiB = settings::ReadNumber(
        settings::kAttachmentCeilingMiB, m_settings.Value(settings::kAttachmentCeilingMiB.Key(), QVariant()));
    dialog.SetSizeCeiling(qint64(ceilingMiB) * 1024 * 1024);
    dialog.SetAttachments(&edited, &form, folder, order);
    dialog.speak = [this](const QString& text) { SpeakText(text, GetUserLanguage()); };
    if (dialog.exec() != QDialog::Accepted || !dialog.IsChanged()) {
        return std::nullopt;
    }
    order = dialog.Order();
    return edited;
}

void CShellHost::ShowSearchDialog(bool show)
{
    m_searchShown = show;
    if (m_frame) {
        m_frame->ShowSearchDialog(show);
    }
}

std::chrono::milliseconds CShellHost::DataFileTurn()
{
    return QAccessible::isActive() ? std::min(m_dataFileTurn, kReaderDataFileTurn) : m_dataFileTurn;
}

bool CShellHost::GoOnReading(const QString& path)
{
    return GoOnWithProgress([&path] {
        return QCoreApplication::translate("CShellHost", "Reading the package '%1'...")
            .arg(PrintableName(QDir::toNativeSeparators(path)));
    });
}

bool CShellHost::GoOnExporting(const QString& path)
{
    return GoOnWithProgress([&path] {
        return QCoreApplication::translate("CShellHost", "Exporting the data to '%1'...")
            .arg(PrintableName(QDir::toNativeSeparators(path)));
    });
}

void CShellHost::ExportingEnded()
{
    ReadingEnded();
}

bool CShellHost::GoOnWithProgress(const std::function<QString()>& text)
{
    if (!m_frame) {
        return true;
    }
    if (!m_reading) {
        // Made at the work's first turn, when it has run a while: it shows
        // at once.
        m_reading = std::make_unique<COutputProgressDialog>(text(), m_frame, std::chrono::milliseconds::zero());
        m_frame->SetReadingProgress(m_reading.get());
    }
    // After a box that took its place, while the work goes on.
    m_reading->Resume();
    GiveWindowTurn();
    return !m_reading->WasCancelled();
}

MessageAnswer CShellHost::CReadingMessages::ShowNow(const UserMessage& message)
{
    COutputProgressDialog* const reading = m_host.m_reading.get();
    if (!reading || message.end) {
        return m_host.m_sink.ShowMessage(message);
    }
    if (reading->WasCancelled()) {
        // The reading stops: nothing more is asked of the person.
        return message.buttons == MessageButtons::Ok   ? MessageAnswer::Ok
            : message.buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                       : MessageAnswer::Cancel;
    }
    UserMessage held = message;
    held.end = reading->StandAside();
    return m_host.m_sink.ShowMessage(held);
}

bool CShellHost::GiveSavingTurn()
{
    if (!m_frame) {
        return true;
    }
    m_frame->SetSaving(true);
    {
        // Held within the turn only: a message the save shows is answered
        // as ever.
        const CInputHold hold(nullptr);
        GiveWindowTurn();
    }
    return !m_frame->IsSaveAbandoned();
}

void CShellHost::SavingEnded()
{
    if (m_frame) {
        m_frame->SetSaving(false);
    }
}

bool CShellHost::ReadingCancelled()
{
    return m_reading && m_reading->WasCancelled();
}

void CShellHost::ReadingEnded()
{
    if (m_frame && m_reading) {
        // While the frame still knows the work under way: a close that
        // comes now waits for its end.
        m_reading->TakeInputGivenMeanwhile();
        m_frame->SetReadingProgress(nullptr);
    }
    m_reading.reset();
}

bool CShellHost::IsSearchDialogShown()
{
    return m_frame ? m_frame->IsSearchDialogShown() : m_searchShown;
}

void CShellHost::ReportSave(const QString& path, bool saved)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::SaveText(path, saved));
    }
}

void CShellHost::ReportRecordSaved()
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::RecordSavedText());
    }
}

void CShellHost::ReportDataExported(const QString& path, int count)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::ExportText(path, count));
    }
}

void CShellHost::ReportDataImported(int count, int number)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::ImportText(count, number));
    }
}

void CShellHost::ReportDataExportCancelled(const QString& path)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::ExportCancelledText(path));
    }
}

void CShellHost::ReportDataImportCancelled(const QString& path)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::ImportCancelledText(path));
    }
}

void CShellHost::ReportFormFindings(const QString& path, const QStringList& findings)
{
    const QFileInfo file(path);
    const QString key = file.absoluteFilePath();
    if (findings.isEmpty() || m_packagesWithFindingsTold.contains(key)) {
        return;
    }
    m_packagesWithFindingsTold.insert(key);
    for (const QString& finding : findings) {
        qCWarning(lcForm).noquote() << file.fileName() + QStringLiteral(": ") + finding;
    }
    if (m_frame) {
        m_frame->Voice().TellNotice(FormatString(IDS_FORM_FINDINGS_NOTICE, {file.fileName()}));
    }
}

void CShellHost::ReportRecordShown(int number, int count)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::RecordText(number, count));
    }
}

void CShellHost::ReportSearchWrapped(int number, int count)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::SearchWrappedText(number, count));
    }
}

void CShellHost::OutputEnded()
{
    if (m_frame) {
        m_frame->OutputEnded();
    }
}

void CShellHost::ReportPrinted(const QString& title)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::PrintText(title));
    }
}

void CShellHost::ReportPrintCancelled(const QString& title)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::PrintCancelledText(title));
    }
}

void CShellHost::ReportImagesSaved(const QString& first, int count)
{
    if (m_frame) {
        m_frame->Voice().TellNotice(CStatusNotice::ImagesText(first, count));
    }
}

void CShellHost::ReportPrintProgress(int number, int count, bool records)
{
    if (m_frame) {
        m_frame->Voice().TellProgress(CStatusNotice::PrintProgressText(number, count, records), number, count);
    }
}

void CShellHost::ReportPagesShown(const std::vector<PageShownChange>& changes)
{
    QStringList texts;
    for (const PageShownChange& change : changes) {
        texts.append(change.shown ? CStatusNotice::PageShownText(change.number, change.count, change.title)
                                  : CStatusNotice::PageHiddenText(change.title));
    }
    if (m_frame && !texts.isEmpty()) {
        m_frame->Voice().TellNotice(texts.join(QStringLiteral("; ")));
    }
}

void CShellHost::SpeakText(const QString& text, const QString& locale)
{
    if (m_frame) {
        m_frame->Voice().Speak(text, locale);
    }
}

QString CShellHost::GetUserLanguage()
{
    return m_frame ? LanguageCode(m_frame->Voice().Language()) : QString();
}

QString CShellHost::SchemaFolder()
{
    return DataFolder() + QStringLiteral("/schemas");
}

void CShellHost::SetServerForm(int flag)
{
    // Nothing in the shell acts on a server form.
    (void)flag;
}

// --- IPackageDocumentHost ------------------------------------------------------

CXMLInterface& CShellHost::GetXmlInterface()
{
    return *m_xml;
}

std::optional<FileDialogAnswer> CShellHost::AskFileName(const FileDialogRequest& request)
{
    CFileDialogX dialog(request.save, request.defaultExtension, QString(), FileDialogFilters(request.filter), m_frame);
    if (!request.title.isEmpty()) {
        dialog.setWindowTitle(request.title);
    }
    if (!request.folder.isEmpty()) {
        dialog.setDirectory(request.folder);
    }
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    // The password choice is offered where the document can honour it; a
    // protected package comes with it ticked.
    dialog.PasswordBox()->setVisible(request.passwordOption);
    dialog.SetPassword(request.passwordOption && request.passwordTicked);
    if (!dialog.DoModal()) {
        return std::nullopt;
    }
    return FileDialogAnswer {dialog.selectedFiles().first(), request.passwordOption && dialog.m_password};
}

QString CShellHost::NewUploadFolder()
{
    return m_frame ? m_frame->GetUpload().NewUploadFolder() : QString();
}

void CShellHost::UploadPackage(const QString& copyPath)
{
    if (m_frame) {
        m_frame->GetUpload().UploadPackage(copyPath);
    }
}

void CShellHost::ReadNumberFromUrl(const QString& url, std::function<void(int)> answer)
{
    IMessageSink& sink = m_sink;
    ReadNumberFromUrlInBackground(url, ReadTransferSettings(m_settings),
        [&sink, answer = std::move(answer)](int number, const QList<UserMessage>& messages) {
            for (const UserMessage& message : messages) {
                sink.ShowMessage(message);
            }
            answer(number);
        });
}

// --- IViewFrame ------------------------------------------------------------------

pgdi::COLORREF CShellHost::GetWorkspaceColour()
{
    return pgdi::GetSysColor(pgdi::COLOR_APPWORKSPACE);
}

int CShellHost::GetHighlightFields()
{
    return m_frame && m_frame->GetHighlightFlags().highlightFields ? 1 : 0;
}

int CShellHost::GetHighlightMandatory()
{
    return m_frame ? m_frame->GetHighlightMandatory() : 0;
}

int CShellHost::GetBorderHover()
{
    return m_frame && m_frame->GetHighlightFlags().borderHover ? 1 : 0;
}

int CShellHost::GetShowErrorsInWindow()
{
    return m_frame && m_frame->GetHighlightFlags().showErrorsInWindow ? 1 : 0;
}

pgdi::COLORREF CShellHost::GetMandatoryFieldColour()
{
    return m_frame ? m_frame->GetHighlightColours().mandatoryField : 0;
}

pgdi::COLORREF CShellHost::GetHighlightFieldColour()
{
    return m_frame ? m_frame->GetHighlightColours().highlightField : 0;
}

pgdi::COLORREF CShellHost::GetErrorConditionColour()
{
    return m_frame ? m_frame->GetHighlightColours().errorCondition : 0;
}

pgdi::COLORREF CShellHost::GetBorderHoverColour()
{
    return m_frame ? m_frame->GetHighlightColours().borderHover : 0;
}

// --- CViewDocument -----------------------------------------------------------------

CForm* CViewDocument::GetForm()
{
    return m_document.GetForm();
}

CInstance* CViewDocument::GetCurrentInstance()
{
    return m_document.GetForm() ? m_document.GetCurrentInstance() : nullptr;
}

QString CViewDocument::GetWorkFolder()
{
    return m_document.GetWorkFolder();
}

QString CViewDocument::GetLayoutFileName(const QString& path)
{
    return m_document.Layouts().FileName(path);
}

const QByteArray* CViewDocument::FindLayoutMember(const QString& key)
{
    return m_document.Layouts().FindMember(key);
}

const QByteArray* CViewDocument::LayoutToLoad(const QString& key, CAccountCharge& charge)
{
    return m_document.Layouts().ToLoad(key, charge);
}

CDocumentAccount* CViewDocument::Account()
{
    return &m_document.Layouts().Account();
}

int CViewDocument::MaxControls()
{
    return settings::MaxControls(m_host);
}

std::chrono::milliseconds CViewDocument::PageWorkLimit()
{
    return settings::PageWorkLimit(m_host);
}

std::chrono::milliseconds CViewDocument::CommitWorkLimit()
{
    return settings::ScriptWorkLimit(m_host);
}

std::optional<QByteArray> CViewDocument::FindPackageFile(const QString& key)
{
    return m_document.FindPackageFile(key);
}

bool CViewDocument::HasPackageFile(const QString& key)
{
    return FindPackageMember(m_document, key) != nullptr;
}

std::optional<QByteArray> CViewDocument::PackageFileIdentity(const QString& key)
{
    const PackageMemberData* member = FindPackageMember(m_document, key);
    if (!member) {
        return std::nullopt;
    }
    // The entry as its package stores it, or the bytes at hand (new bytes
    // are another block of memory): read neither.
    const auto source = reinterpret_cast<quintptr>(member->source.get());
    const auto bytes = reinterpret_cast<quintptr>(member->source ? nullptr : member->bytes.constData());
    return member->name.toUtf8() + '\0' + QByteArray::number(quint64(source)) + ':' + QByteArray::number(member->index)
        + ':' + QByteArray::number(quint64(bytes)) + ':' + QByteArray::number(qint64(member->bytes.size())) + ':'
        + QByteArray::number(member->size) + ':' + QByteArray::number(member->compressedSize) + ':'
        + QByteArray::number(member->crc);
}

bool CViewDocument::StreamPackageFile(
    const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take)
{
    return m_document.StreamPackageFile(key, take);
}

qint64 CViewDocument::PictureMemberExtraBytes()
{
    return qint64(settings::PictureMemberExtraBytes(m_host));
}

qint64 CViewDocument::MaxPicturePixels()
{
    return qint64(settings::MaxPicturePixels(m_host));
}

bool CViewDocument::IsPrinting()
{
    return m_document.IsPrinting();
}

void CViewDocument::SetModifiedFlag(bool modified)
{
    m_document.SetModifiedFlag(modified);
}

HelpTextBudget CShellHost::GetHelpTextBudget()
{
    const auto read = [this](const settings::Entry& entry) {
        return std::min<long long>(
            settings::PositiveNumber(entry, m_settings.Value(entry.Key(), QVariant())), 1LL << 30);
    };
    HelpTextBudget budget;
    budget.picturePixels = std::int64_t(read(settings::kHelpPictureMegapixels)) << 20;
    return budget;
}

void CShellHost::ReportLeftOut(const QString& text)
{
    qCWarning(lcBudget).noquote() << text;
    ShowInStatusBar(text);
}

std::unique_ptr<IOutputProgress> CShellHost::BeginOutputProgress(const QString& text)
{
    return std::make_unique<COutputProgressDialog>(text, m_frame);
}

void CShellHost::ReportScriptProblem(const ScriptProblem& problem)
{
    const QString text = DescribeScriptProblem(problem);
    qCWarning(lcScript).noquote() << text;
    ShowInStatusBar(text);
    m_problemShown = CutForMessage(text, kMostToldCharacters);
}

void CShellHost::ReportNotRecalculated(const QStringList& names)
{
    // Each time, seen and heard: the fields keep values from before the
    // change the person just made.
    const QString text = DescribeNotRecalculated(names);
    qCWarning(lcScript).noquote() << text;
    if (m_frame) {
        // The notice covers the bar's message: a script's problem the bar
        // still shows (the engine started again, a run ended past its time:
        // why the fields were left) is told with it rather than lost, and
        // first, since the fields show their marks themselves and a narrow
        // bar cuts the end of a long notice.
        const bool problemShown = !m_problemShown.isEmpty() && m_frame->statusBar()->currentMessage() == m_problemShown;
        m_frame->Voice().TellNotice(problemShown ? m_problemShown + u' ' + text : text);
    }
    m_problemShown.clear();
}

void CShellHost::ShowInStatusBar(const QString& text)
{
    // The text quotes a stranger's (a script's error, a member's name): the
    // bar lays out no more of it than the log writes.
    if (m_frame) {
        m_frame->statusBar()->showMessage(CutForMessage(text, kMostToldCharacters), kScriptProblemShownMs);
    }
}

bool CViewDocument::IsModified()
{
    return m_document.IsModified();
}

void CViewDocument::OnDataChanged()
{
    m_document.OnDataChanged();
}

int CViewDocument::GetFormLanguage() const
{
    return m_document.Layouts().FormLanguage();
}

void CViewDocument::SetFormLanguage(int language)
{
    m_document.SetFormLanguage(language);
}

bool CViewDocument::HasLanguageVariant(int language) const
{
    return m_document.Layouts().HasVariant(language);
}

QString CViewDocument::GetFormLocale() const
{
    return m_document.Layouts().FormLocale();
}

void CViewDocument::SetPackageModified(bool modified)
{
    m_document.SetPackageModified(modified);
}

void CViewDocument::CloseForm()
{
    m_document.CloseForm();
}

void CViewDocument::ExportDataXml()
{
    m_document.Actions().Permitted().ExportDataXml();
}

void CViewDocument::ShowPage(const QString& id)
{
    if (CFormNavigator* navigator = Navigator()) {
        navigator->ShowPageById(id);
    }
}

void CViewDocument::SendByMail()
{
    m_document.Actions().Mail().WritePackageAndMail();
}

void CViewDocument::PrintForm()
{
    m_document.Actions().Permitted().OnPrintCommand();
}

void CViewDocument::FocusControlByPath(const QString& path)
{
    if (CFormNavigator* navigator = Navigator()) {
        navigator->FocusControlByPath(path);
    }
}

std::optional<QString> CViewDocument::RunButtonScript(const QString& name, const QString& event)
{
    // The form's script "run:" + name (case-sensitive); a name no script
    // carries runs nothing.
    CForm* form = m_document.GetForm();
    const CScript* script = form ? form->GetScripts().Lookup(QStringLiteral("run:") + name) : nullptr;
    if (!script) {
        return std::nullopt;
    }
    return m_document.RunScript(WrapScriptFunction(script->GetBody(), QString(), event, false));
}

void CViewDocument::SaveChangesToPackage()
{
    m_document.Actions().Permitted().SaveChangesToPackage();
}

QStringList CViewDocument::PackageFileKeys()
{
    QStringList keys;
    for (const PackageMemberData& member : m_document.GetPackageFiles()) {
        if (member.read) {
            keys.append(m_document.MemberKey(member.name));
        }
    }
    return keys;
}

QString CViewDocument::PrivateFolder()
{
    return m_document.GetPrivateFolder();
}

CFormNavigator* CViewDocument::Navigator()
{
    auto* view = dynamic_cast<CPXTView*>(m_document.GetView());
    return view ? &view->GetNavigator() : nullptr;
}

void CViewDocument::ZoomIn()
{
    if (CFormNavigator* navigator = Navigator()) {
        navigator->ZoomIn();
    }
}

void CViewDocument::ZoomOut()
{
    if (CFormNavigator* navigator = Navigator()) {
        navigator->ZoomOut();
    }
}

void CViewDocument::ZoomToWidth()
{
    if (CFormNavigator* navigator = Navigator()) {
        navigator->ZoomToWidth();
    }
}

void CViewDocument::ZoomToHeight()
{
    if (CFormNavigator* navigator = Navigator()) {
        navigator->ZoomToHeight();
    }
}

void CViewDocument::SetZoom(double factor)
{
    if (CFormNavigator* navigator = Navigator()) {
        navigator->ZoomTo(factor);
    }
}

void CShellHost::ForgetPendingPrintJobs()
{
    if (m_printJobs) {
        m_printJobs->ForgetAll();
    }
}

void CShellHost::RegisterPrintJob(std::unique_ptr<CPrintJob> job)
{
    if (m_printJobs) {
        m_printJobs->Register(std::move(job));
    }
}

void CShellHost::ForgetPrintJob(const CPXTDocument* document)
{
    if (m_printJobs) {
        m_printJobs->Forget(document);
    }
}

QString CShellHost::TakeExternalPrintJobPath()
{
    return std::exchange(m_externalPrintJobPath, QString());
}
