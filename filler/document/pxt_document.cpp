#include "filler/document/pxt_document.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_data_member.h"
#include "filler/document/package_writer.h"
#include "filler/document/print_job.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/record_telling.h"
#include "filler/document/settings_table.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/script/document_scripts.h"
#include "filler/script/script_process.h"
#include "filler/script/script_processor.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/regex/regex.h"
#include "platform/text/number.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// How often a long read of a package gives the window its turn, in the
// read's CPU time.
constexpr std::chrono::milliseconds kReadingPause {100};

// A member name with "/" between its folders.
QString NormalizedName(const QString& name)
{
    return QString(name).replace(u'\\', u'/');
}

// The signed folder: a member whose name holds the folder "Signed".
bool IsSignedMember(const QString& name)
{
    return (u'/' + NormalizedName(name)).contains(QStringLiteral("/Signed/"));
}

// Signature images of the signed folder: "Image_....png".
bool IsSignatureImage(const QString& name)
{
    const QString fileName = GetFileNameWithExtension(NormalizedName(name));
    return fileName.startsWith(QStringLiteral("Image_")) && GetFileExtension(fileName) == u".png";
}

// The largest file name (with its extension) whose path the package's
// working folder can hold: the temporary folder's length plus one and twice
// the name's length stay within this.
constexpr qsizetype kMaxPathBudget = 209;

// Lets go of an object the process's end gives back (a leak checker is told
// so).
template <class T> void LeaveToProcessEnd(std::unique_ptr<T> object)
{
    [[maybe_unused]] T* left = object.release();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(left);
#endif
}

// What the pieces of work of a document took of their limits, for whoever
// sizes the limits (QT_LOGGING_RULES="tessilo.work.info=true").
Q_LOGGING_CATEGORY(lcWork, "tessilo.work", QtWarningMsg)

} // namespace

CPXTDocument::CPXTDocument(IPackageDocumentHost& host)
    : m_host(host)
    , m_recordTelling(std::make_unique<CRecordTelling>(*this, host))
    , m_scripts(std::make_unique<CDocumentScripts>(host.ScriptHost()))
    , m_actions(std::make_unique<CDocumentActions>(*this, host))
    , m_layouts(std::make_unique<CPackageLayouts>(host))
    , m_dataMember(std::make_unique<CPackageDataMember>(*this, host, *m_layouts, m_documents[kMemberData]))
{
    m_scripts->SetBudget(settings::ScriptBudgetOf(host));
    AddCommandRows(m_actions->CommandRows());
    // The instance box's place on the bar; whether it can be typed into is
    // the record state's.
    AddUpdate(ID_INSTANCE_NUMBER, [](CCmdUI& ui) { ui.Enable(true); });
}

CPXTDocument::~CPXTDocument()
{
    // The scripts go before the form they refer to, the edit instances
    // before the form that owns their data document; the private folder goes
    // with everything in it, and only that folder.
    m_host.ForgetPrintJob(this);
    m_actions.reset();
    m_scripts.reset();
    if (m_leaveMemoryToProcessEnd) {
        LeaveToProcessEnd(std::move(m_savedInstanceCopy));
        LeaveToProcessEnd(std::move(m_editInstance));
        LeaveToProcessEnd(std::move(m_form));
    }
    m_savedInstanceCopy.reset();
    m_editInstance.reset();
    m_form.reset();
    m_privateFolder.reset();
}

bool CPXTDocument::IsActionPermitted(const QString& action) const
{
    // A package whose records were not read is never saved over them.
    if (action == u"save" && m_dataMember->IsMemberUnread()) {
        return false;
    }
    const CExtraXML* description = m_form ? m_form->GetExtraXML() : nullptr;
    return description == nullptr || description->IsActionPermitted(action);
}

// --- The model and the members ----------------------------------------------

CFormData* CPXTDocument::GetFormData() const
{
    return m_form ? m_form->GetFormData() : nullptr;
}

void CPXTDocument::OnChangedViewList()
{
    ObserveDataWithViews();
    CDocument::OnChangedViewList();
}

void CPXTDocument::ObserveDataWithViews()
{
    CFormData* data = GetFormData();
    // A view that left is let go by its address alone: it may be half
    // destroyed by now.
    for (auto it = m_observingViews.begin(); it != m_observingViews.end();) {
        if (std::find(GetViews().begin(), GetViews().end(), it->first) == GetViews().end()) {
            if (data) {
                data->RemoveObserver(it->second);
            }
            it = m_observingViews.erase(it);
        } else {
            ++it;
        }
    }
    for (CView* view : GetViews()) {
        const auto known = std::find_if(m_observingViews.begin(), m_observingViews.end(),
            [view](const auto& entry) { return entry.first == view; });
        if (known == m_observingViews.end()) {
            if (auto* observer = dynamic_cast<IFormDataObserver*>(view)) {
                m_observingViews.emplace_back(view, observer);
            }
        }
    }
    if (data) {
        for (const auto& entry : m_observingViews) {
            data->AddObserver(entry.second);
        }
    }
}

IPXTView* CPXTDocument::GetView() const
{
    return dynamic_cast<IPXTView*>(GetFirstView());
}

void CPXTDocument::LeaveActiveControl()
{
    if (m_discardedForEnd) {
        return;
    }
    if (IPXTView* view = GetView()) {
        view->LeaveActiveControl();
    }
}

bool CPXTDocument::HasTypingToCommit() const
{
    const IPXTView* view = GetView();
    return view && view->HasTypingToCommit();
}

void CPXTDocument::DiscardChangesForEnd()
{
    if (IPXTView* view = GetView()) {
        view->DropTyping();
    }
    SetModifiedFlag(false);
    DropPackageChanges();
    m_discardedForEnd = true;
}

CInstance* CPXTDocument::GetCurrentInstance()
{
    if (!m_editInstance && m_form) {
        m_editInstance = std::make_unique<CInstance>(m_form.get(), GetFormData());
    }
    return m_editInstance.get();
}

void CPXTDocument::CopyCurrentIntoEditInstance()
{
    CFormData* data = GetFormData();
    if (data && GetCurrentInstance()) {
        ForgetMarksOfFieldsNotShown();
        const CInstance* current = data->GetCurrentInstance();
        if (current) {
            m_editInstance->CopyFrom(*current);
        }
        m_editInstance->SetShownRecordId(current ? current->GetRecordId() : 0);
    }
}

CInstance* CPXTDocument::GetShownRecord() const
{
    const CFormData* data = GetFormData();
    return data && m_editInstance ? data->FindRecord(m_editInstance->GetShownRecordId()) : nullptr;
}

QString CPXTDocument::GetPrivateFolder() const
{
    return m_privateFolder ? m_privateFolder->path() : QString();
}

QString CPXTDocument::MemberKey(const QString& name) const
{
    return m_workFolder + NormalizedName(name);
}

const PackageMemberData* FindPackageMember(const CPXTDocument& document, const QString& key)
{
    const QString wanted = MemberNameKey(key);
    const PackageMemberData* found = nullptr;
    for (const PackageMemberData& member : document.GetPackageFiles()) {
        if (member.Available() && MemberNameKey(document.MemberKey(member.name)) == wanted) {
            found = &member;
        }
    }
    return found;
}

std::optional<QByteArray> CPXTDocument::FindPackageFile(const QString& key) const
{
    const PackageMemberData* member = FindPackageMember(*this, key);
    return member != nullptr ? ReadPackageMember(*member) : std::nullopt;
}

bool CPXTDocument::StreamPackageFile(
    const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take) const
{
    const PackageMemberData* member = FindPackageMember(*this, key);
    if (member == nullptr) {
        return false;
    }
    const qint64 size = member->source ? qint64(member->size) : member->bytes.size();
    bool ended = false;
    QString why;
    const bool read = StreamPackageMember(
        *member,
        [&](const char* piece, std::uint32_t count, QString&) {
            ended = !take(QByteArrayView(piece, count), size);
            return !ended;
        },
        why);
    if (!read && !ended && member->source) {
        // As ReadPackageMember: the source stays, for a save to copy the
        // entry as it is stored.
        member->read = false;
        member->error = why;
    }
    return read;
}

void CPXTDocument::EvaluateConditions()
{
    if (IPXTView* view = GetView()) {
        view->EvaluateConditions();
    }
}

QString CPXTDocument::GetScriptErrorText() const
{
    return m_scripts->GetScriptErrorText();
}

QString CPXTDocument::GetScriptErrorTextOf(const std::function<bool(const QString&, const QString&)>& of) const
{
    return m_scripts->GetScriptErrorText(of);
}

// --- Scripts ----------------------------------------------------------------

void CPXTDocument::PushDataToScript()
{
    if (CInstance* instance = GetCurrentInstance()) {
        m_scripts->PushDataToScript(*m_form, *instance);
    }
}

QString CPXTDocument::RunScript(const QString& text)
{
    CInstance* instance = GetCurrentInstance();
    if (!instance) {
        return QString();
    }
    // The values the script changed reach the view through the data
    // document; the pages' and controls' conditions follow them. The script
    // and what follows it are one piece of work.
    pclock::WorkScope work(settings::ScriptWorkLimit(m_host));
    const QString result = m_scripts->RunScript(*m_form, *instance, text);
    OnDataChanged();
    if (IPXTView* view = GetView()) {
        view->EvaluateConditions();
        view->EvaluatePageVisibility();
        view->ShowSelectedPage();
    }
    return result;
}

void CPXTDocument::RunInitScript()
{
    if (m_form) {
        m_scripts->RunInitScript(*m_form);
    }
}

void CPXTDocument::ApplyScriptDefaults()
{
    if (CInstance* instance = GetCurrentInstance()) {
        m_scripts->ApplyScriptDefaults(*m_form, *instance);
    }
}

// Every road that shows a record (open, a move, New, Copy, an import, the
// record shown again after a Delete, a Discard or a new record dropped)
// passes here: the record is calculated, the register keeps its calculated
// values (not a new record's), and the record is kept as it was shown, so
// that each record is judged by what it showed, never by the one before it.
void CPXTDocument::RecalculateShownInstance()
{
    // Whatever was read again is shown now.
    m_readAgainUnshown = false;
    OnDataChanged();
    if (IPXTView* view = GetView()) {
        view->EvaluatePageVisibility();
    }
    if (const CFormData* data = GetFormData(); data && !m_newInstance) {
        KeepCalculatedValues(data->GetCurrentInstance());
    }
    KeepRecordAsShown();
}

void CPXTDocument::KeepRecordAsShown()
{
    if (m_editInstance) {
        m_editInstance->KeepAsShown(m_scripts->GetScriptErrors());
    }
}

void CPXTDocument::KeepCalculatedValues(CInstance* record)
{
    if (!record || !m_editInstance || record == m_editInstance.get()) {
        return;
    }
    const std::uint64_t heldBefore = record->HeldBytes();
    // A value's text in the data document: at most six bytes a character
    // (an escaped character), its element's name and tags beside it.
    constexpr std::uint64_t kBytesPerCharacter = 6;
    constexpr std::uint64_t kElementBytes = 32;
    std::uint64_t addedBytes = 0;
    // Only the calculated elements: what else the view stored as it showed
    // the record (a date given its time) is no change of the record's.
    const QHash<QString, QString>& shown = m_editInstance->GetDataRow().GetValues();
    for (const auto& dataset : m_form->GetModel().GetDatasets()) {
        for (const auto& element : dataset->GetElementMap()) {
            const CCalculation& calculation = element->GetCalculation();
            const QString& name = element->GetName();
            const auto value = shown.constFind(name);
            if (calculation.GetExpression().isEmpty() || !calculation.IsEnabled() || value == shown.cend()) {
                continue;
            }
            if (record->SetValue(name, value.value())) {
                addedBytes += kBytesPerCharacter * std::uint64_t(name.size() + value.value().size()) + kElementBytes;
            }
        }
    }
    if (addedBytes > 0) {
        m_dataMember->KeepCalculatedRecord(heldBefore, record->HeldBytes(), addedBytes);
    }
}

void CPXTDocument::OnDataChanged()
{
    CInstance* instance = GetCurrentInstance();
    if (!instance) {
        return;
    }
    const bool modified = IsModified();
    // The values calculated set the modified flag on their way; it is put
    // back after them, and the window's caption hears nothing of it.
    const CChangeHold quiet(*this);
    // The calculations and the conditions they change are one piece of work
    // (or part of the commit's), with at least the scripts' share of time.
    pclock::WorkScope work(settings::ScriptWorkLimit(m_host));
    m_scripts->OnDataChanged(*m_form, *instance);
    if (IPXTView* view = GetView()) {
        view->EvaluateConditions();
    }
    if (work.Outermost()) {
        qCInfo(lcWork) << "calculating took" << pclock::WorkElapsed().count() / 1000000 << "ms of"
                       << std::chrono::duration_cast<std::chrono::milliseconds>(pclock::WorkLimit()).count();
    }
    SetModifiedFlag(modified);
}

// --- Opening ----------------------------------------------------------------

bool CPXTDocument::OnOpenDocument(const QString& path)
{
    // A print job given from outside goes with this opening, whatever
    // becomes of it: the next package never takes it by mistake.
    m_externalPrintJobPath = m_host.TakeExternalPrintJobPath();
    bool opened = false;
    try {
        opened = OpenAndShowPackage(path);
    } catch (const std::exception&) {
        m_host.ForgetPendingPrintJobs();
        m_host.Messages().Show(IDS_UNEXPECTED_OPEN_EXCEPTION, {}, MessageIcon::Error);
    }
    if (!opened && !m_externalPrintJobPath.isEmpty()) {
        m_host.Messages().Show(IDS_PRINT_JOB_NOT_TAKEN, {PrintableName(m_externalPrintJobPath), PrintableName(path)},
            MessageIcon::Warning);
    }
    m_externalPrintJobPath.clear();
    return opened;
}

bool CPXTDocument::OpenAndShowPackage(const QString& path)
{
    LeaveActiveControl();
    // The package is opened where it is and as it is named: nothing is
    // copied, renamed or deleted.
    m_packagePath = path;

    // The private folder of this document, and the working folder in it.
    m_privateFolder = std::make_unique<QTemporaryDir>(PrivateFolderTemplate());
    if (!m_privateFolder->isValid()) {
        m_host.Messages().Show(IDS_PRIVATE_FOLDER_FAILED, {m_privateFolder->errorString()}, MessageIcon::Error);
        m_privateFolder.reset();
        return false;
    }
    m_workFolder = m_privateFolder->path() + u'/' + GetFileBaseName(path) + u'/';

    // Member paths under the working folder must stay short enough for
    // every system the package travels to. The budget counts the temporary
    // folder the working folder is made in, as every system names it; the
    // private folder's own name in it is ours.
    const qsizetype folderLength = QDir::tempPath().size() + 1;
    if (folderLength + 2 * GetFileNameWithExtension(path).size() > kMaxPathBudget) {
        m_host.Messages().Show(IDS_FILE_NAME_TOO_LONG, {}, MessageIcon::Error);
        return false;
    }

    // The template adds the path to the recent files once the document
    // opened.
    SetPathName(path, false);
    m_host.SetServerForm(0);

    CPackageContents contents;
    if (!ReadPackage(path, contents) || !TakeDocuments(contents)) {
        return false;
    }
    // What the form does not do as written is its author's to mend: the
    // frame logs it and tells the person once, and the page is not held.
    // What it does as written (verify's advice) is no news to the person.
    QStringList findings;
    for (const FormCheckFinding& finding : contents.formFindings) {
        if (!finding.asWritten) {
            findings.append(finding.Text());
        }
    }
    if (!findings.empty()) {
        m_host.ReportFormFindings(path, findings);
    }
    // The views show the data document's values from here on.
    ObserveDataWithViews();

    IPXTView* view = GetView();
    if (!view) {
        return false;
    }
    view->SetFrameTitle(path);
    // The frame's page and zoom bars serve this form from here on.
    IFormNavigator& navigator = view->Navigator();
    navigator.SetActive(true);

    // The first instance is copied into the edit instance once, here; the
    // view shows it when it shows the first page.
    CFormData* data = GetFormData();
    if (m_documents[kMemberData]) {
        m_editInstance = std::make_unique<CInstance>(m_form.get(), data);
        data->SelectFirstInstance();
        CopyCurrentIntoEditInstance();
    } else {
        // A package without data gets its data document on the first save,
        // under the name the container knows it by.
        data->SetFormName(QStringLiteral("catalog://Formulare//") + m_form->GetId());
        GetCurrentInstance();
    }
    // An edit instance that no record filled starts with the form's
    // defaults.
    if (!data->GetCurrentInstance()) {
        m_editInstance->InitDefaults();
    }

    view->EvaluatePageVisibility();
    const int first = m_form->GetVisiblePages().First();
    if (m_form->GetPageCount() == 0 || first >= m_form->GetPageCount()) {
        return false;
    }

    // The zoom level of the settings, in percent; a level outside the
    // zoom's range is brought into it rather than giving the view no size.
    navigator.SetZoom(ClampZoomFactor(settings::ZoomLevel(m_host) / 100.0));

    navigator.SetHighlightMandatory(
        m_form->IsShowMandatoryStyle() ? 0 : (settings::HighlightMandatory(m_host) ? 1 : 0));

    // The language of the layout documents, before the view reads the
    // first of them; then the view shows what its navigator chooses.
    m_layouts->ChooseFormLanguage(*m_form);
    if (!view->OnFormOpened()) {
        return false;
    }
    SetModifiedFlag(false);

    for (int number = 1; number <= data->GetInstanceCount(); ++number) {
        MoveAttachmentsToInstance(number);
    }

    // The form's scripts: the objects (the first push runs the init
    // scripts before the element objects exist, this run sees them), the
    // script defaults, and the calculations once, in the first
    // recalculation below, whose results are shown and kept: a pass of its
    // own before it would be put back by its push and spend the clock they
    // share. They are one piece of work; their runs, squeezed together, do
    // not count toward blocking a script that overran.
    struct OpeningScripts {
        CDocumentScripts& scripts;
        pclock::WorkScope work;
        OpeningScripts(CDocumentScripts& opened, std::chrono::milliseconds limit)
            : scripts(opened)
            , work(limit)
        {
            scripts.CountOverruns(false);
        }
        ~OpeningScripts()
        {
            scripts.CountOverruns(true);
            if (work.Outermost()) {
                qCInfo(lcWork) << "the opening's scripts took" << pclock::WorkElapsed().count() / 1000000 << "ms of"
                               << std::chrono::duration_cast<std::chrono::milliseconds>(pclock::WorkLimit()).count();
            }
        }
        OpeningScripts(const OpeningScripts&) = delete;
        OpeningScripts& operator=(const OpeningScripts&) = delete;
    };
    auto scriptsWork = std::make_unique<OpeningScripts>(*m_scripts, settings::ScriptWorkLimit(m_host));
    PushDataToScript();
    RunInitScript();
    ApplyScriptDefaults();
    view->EvaluatePageVisibility();

    const QString highlight = m_form->GetHighlightCurrentField();
    if (highlight == u"true") {
        navigator.SetShowBorderHover(1);
    } else if (highlight == u"false") {
        navigator.SetShowBorderHover(0);
    }

    SetModifiedFlag(false);

    // The first record is current and shown already: what selecting it
    // again would add is the record state and the rule for a hidden page,
    // told once its first calculations have run, as for every record shown.
    RecalculateShownInstance();
    m_recordTelling->PublishRecordState();
    m_recordTelling->PublishRecordShown();
    scriptsWork.reset();
    if (m_scripts->IsUnavailable() && CDocumentScripts::HasScripts(*m_form)) {
        // Without its script process the form opens with none of its
        // calculations, defaults or validations: the person is told now,
        // and each calculated field is marked as not recalculated.
        m_host.Messages().Show(IDS_SCRIPTS_UNAVAILABLE, {CScriptProcess::ProgramFileName()}, MessageIcon::Warning);
    }
    navigator.FocusFirstControl();
    if (m_openedPrintJob) {
        m_host.RegisterPrintJob(std::move(m_openedPrintJob));
    }
    return true;
}

bool CPXTDocument::ReadPackage(const QString& path, CPackageContents& contents)
{
    PackageOpenOptions options;
    options.dataOwner = this;
    // Only the documents are read now: layouts, attachments and every other
    // member stay in the package (in memory) until they are used.
    options.inflateAll = false;
    QString detail;
    PackageOpenResult result = PackageOpenResult::Ok;
    bool pastLimit = false;
    bool cancelled = false;
    {
        // Reading the package is one piece of work on the window's thread:
        // past its time every parse stops, the package's documents are let
        // go and the person is told once. Its time grows with what it
        // decrypts and inflates (settings::OpenReadAllowance), so that an
        // honest register is never refused (a machine busy with builds and
        // test suites nearly triples what the same work costs a thread);
        // while it reads, the window gets its turn now and then, with a
        // Cancel.
        const pclock::WorkScope work(settings::OpenWorkLimit(m_host));
        // Its turns run the window's events: no command is taken meanwhile
        // (a package handed over waits for the reading's end).
        const CCommandHold hold;
        const pclock::WorkPause pause(kReadingPause, [this, &path, &cancelled] {
            cancelled = !m_host.GoOnReading(path);
            return !cancelled;
        });
        result = ::OpenPackage(path, m_host, m_host.GetXmlInterface(), options, contents, &detail);
        pastLimit = work.PastLimit();
        // A Cancel after the last turn (a close that ended a box standing
        // in the reading's place) stops the opening all the same.
        cancelled = cancelled || m_host.ReadingCancelled();
        qCInfo(lcWork) << "reading" << path << "took" << pclock::WorkElapsed().count() / 1000000 << "ms of"
                       << std::chrono::duration_cast<std::chrono::milliseconds>(pclock::WorkLimit()).count();
    }
    m_host.ReadingEnded();
    if (cancelled) {
        // The person cancelled: nothing to say.
        contents = CPackageContents();
        return false;
    }
    if (pastLimit) {
        contents = CPackageContents();
        m_host.Messages().Show(IDS_OPEN_PAST_WORK_LIMIT, {PrintableName(path)}, MessageIcon::Error);
        return false;
    }
    switch (result) {
    case PackageOpenResult::Ok:
        break;
    case PackageOpenResult::CannotRead:
        m_host.Messages().Show(IDS_FILE_CANNOT_BE_OPENED, {PrintableName(path), detail}, MessageIcon::Error);
        return false;
    case PackageOpenResult::TooLarge:
        m_host.Messages().Show(IDS_PACKAGE_TOO_LARGE, {PrintableName(path)}, MessageIcon::Error);
        return false;
    case PackageOpenResult::PastBudget:
        m_host.Messages().Show(IDS_PACKAGE_MEMBERS_PAST_BUDGET,
            {PrintableName(path), QString::number(settings::MaxPackageBytes(m_host) >> 20),
                settings::kMaxPackageMiB.Key()},
            MessageIcon::Error);
        return false;
    case PackageOpenResult::PasswordMissing:
        // The password question was cancelled: nothing to say.
        return false;
    case PackageOpenResult::NotAPackage:
        m_host.Messages().Show(IDS_UNABLE_TO_DECRYPT, {}, MessageIcon::Error);
        return false;
    case PackageOpenResult::Damaged:
        m_host.Messages().Show(IDS_PACKAGE_DAMAGED, {PrintableName(path)}, MessageIcon::Error);
        return false;
    case PackageOpenResult::WrongPassword:
        // A mistyped password gets another try: the password is asked
        // again until it opens the package or the question is cancelled.
        m_host.Messages().Show(IDS_DECOMPRESSION_OR_PASSWORD_FAILED, {}, MessageIcon::Error);
        return ReadPackage(path, contents);
    case PackageOpenResult::NotAnArchive:
        m_host.Messages().Show(IDS_DECOMPRESSION_OR_PASSWORD_FAILED, {}, MessageIcon::Error);
        return false;
    case PackageOpenResult::Ambiguous:
        m_host.Messages().Show(
            IDS_PACKAGE_SAME_NAMED_MEMBERS, SameNamedArguments(path, *contents.sameNamed), MessageIcon::Error);
        return false;
    }
    m_packageSource = contents.source;
    m_actions->Saver().SetEncryption(contents.state, contents.userKey);
    SortMembers(contents);
    if (!m_documents[kMemberForm]) {
        m_host.Messages().Show(IDS_FORM_NOT_FOUND, {}, MessageIcon::Error);
        return false;
    }
    return true;
}

void CPXTDocument::SortMembers(CPackageContents& contents)
{
    std::vector<PackageMemberData> layouts;
    for (PackageMemberData& member : contents.members) {
        // A name that would leave the working folder never becomes a
        // document, layout, attachment or signed file: it is kept as it is.
        if (!member.safeName || member.role == PackageRole::Folder) {
            m_others.push_back(std::move(member));
        } else if (member.role == PackageRole::Document) {
            // The last member of a name is the document; an earlier one is
            // kept as it is.
            auto& slot = m_documents[size_t(member.document)];
            if (slot) {
                m_others.push_back(std::move(*slot));
            }
            slot = std::move(member);
        } else if (member.role == PackageRole::Layout) {
            layouts.push_back(std::move(member));
        } else if (!contents.layoutMember.isEmpty() && member.name == contents.layoutMember) {
            if (m_serverLayout) {
                m_others.push_back(std::move(*m_serverLayout));
            }
            m_serverLayout = std::move(member);
        } else {
            m_others.push_back(std::move(member));
        }
    }
    contents.members.clear();
    m_layouts->TakeLayouts(std::move(layouts), m_workFolder);
    // The signed folder's members, and its signature images among them.
    for (auto it = m_others.begin(); it != m_others.end();) {
        if (it->safeName && it->role != PackageRole::Folder && IsSignedMember(it->name)) {
            m_signedFiles.push_back(std::move(*it));
            it = m_others.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_signedFiles.begin(); it != m_signedFiles.end();) {
        if (IsSignatureImage(it->name)) {
            m_signatureImages.push_back(std::move(*it));
            it = m_signedFiles.erase(it);
        } else {
            ++it;
        }
    }
}

bool CPXTDocument::TakeDocuments(CPackageContents& contents)
{
    const auto failed = [&contents](PackageDocumentKind kind) {
        for (const PackageMemberError& error : contents.errors) {
            if (error.what == u"load" && error.document == kind) {
                return true;
            }
        }
        return false;
    };
    // The parser's report named the member and the place: a document that
    // is broken needs no advice to install another version.
    const auto told = [&contents](PackageDocumentKind kind) {
        for (const PackageMemberError& error : contents.errors) {
            if (error.what == u"load" && error.document == kind && error.told) {
                return true;
            }
        }
        return false;
    };
    const auto unreadable
        = [this](PackageMember member) { return m_documents[size_t(member)] && !m_documents[size_t(member)]->read; };

    // A package that cannot be opened asks for a newer program, unless the
    // budget of the package's documents refused it: that was told as it
    // happened, and no newer program would open it either.
    const bool budgetSpent = contents.account && contents.account->Nodes().Spent();
    const auto cannotBeOpened = [this, budgetSpent] {
        if (!budgetSpent) {
            m_host.Messages().Show(
                IDS_FORM_PACKAGE_CANNOT_BE_OPENED, {QString::fromLatin1(kDownloadAddress)}, MessageIcon::Error);
        }
    };
    if (!contents.form) {
        // The model has said why when the form holds linked datasets.
        if (!contents.linkedDatasets && !told(PackageDocumentKind::Form)) {
            cannotBeOpened();
        }
        return false;
    }
    m_form = std::move(contents.form);
    // The view holds the document's account: it stays the same object.
    if (contents.account) {
        m_layouts->AdoptOpeningAccount(*contents.account);
    }
    m_dataMember->TakeCharges(
        std::move(contents.documentCharges), std::move(contents.dataCharge), std::move(contents.dataRootCharge));

    if (failed(PackageDocumentKind::Info)) {
        if (!m_documents[kMemberInfo]) {
            m_host.Messages().Show(IDS_FORM_INFO_MISSING, {PrintableName(m_packagePath)}, MessageIcon::Error);
        } else if (!told(PackageDocumentKind::Info)) {
            cannotBeOpened();
        }
        return false;
    }
    if (unreadable(kMemberPackageDescription)) {
        m_host.Messages().Show(IDS_COULD_NOT_CREATE_MEMORY_FILE, {}, MessageIcon::Error);
    } else if (failed(PackageDocumentKind::Description) && !told(PackageDocumentKind::Description)) {
        m_host.Messages().Show(IDS_PACKAGE_DESCRIPTION_INVALID,
            {MemberKey(m_documents[kMemberPackageDescription]->name)}, MessageIcon::Error);
    }
    if (failed(PackageDocumentKind::Layout)) {
        if (!told(PackageDocumentKind::Layout)) {
            cannotBeOpened();
        }
        return false;
    }
    if (unreadable(kMemberData)) {
        // Larger than a member may be read: said with the budgets that
        // bound it, the one that refused it and the data's own.
        const PackageMemberData& member = *m_documents[kMemberData];
        const std::uint64_t memberLimit = settings::MaxMemberBytes(m_host);
        if (member.size > memberLimit) {
            constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
            const std::uint64_t dataLimit = CDocumentAccount::LimitsOf(m_host)[size_t(CDocumentAccount::Line::Data)];
            m_host.Messages().Show(IDS_DATA_MEMBER_TOO_LARGE,
                {PrintableMemberName(member.name), QString::number((member.size + kMiB - 1) / kMiB),
                    QString::number(memberLimit / kMiB), settings::kMaxMemberMiB.Key(),
                    QString::number(dataLimit / kMiB), settings::kMaxDataMiB.Key()},
                MessageIcon::Error);
        } else {
            m_host.Messages().Show(IDS_COULD_NOT_CREATE_MEMORY_FILE, {}, MessageIcon::Error);
        }
    } else if (failed(PackageDocumentKind::Data) && !told(PackageDocumentKind::Data)) {
        m_host.Messages().Show(IDS_DATA_FILE_INVALID, {MemberKey(m_documents[kMemberData]->name)}, MessageIcon::Error);
    }
    CFormData* data = GetFormData();
    // What the records take as the package holds them: a record saved is
    // checked beside it (CPackageDataMember::KeepSavedRecord).
    if (!m_documents[kMemberData] || (!unreadable(kMemberData) && !failed(PackageDocumentKind::Data))) {
        m_dataMember->KnowReadMember();
    } else {
        // The form opens without the records, and the package is not saved
        // over them.
        m_dataMember->KnowUnreadMember();
        m_host.Messages().Show(
            IDS_DATA_NOT_READ_READ_ONLY, {PrintableMemberName(m_documents[kMemberData]->name)}, MessageIcon::Warning);
    }
    if (CInstance* current = data->GetCurrentInstance(); current && current->GetDataRow().GetValues().isEmpty()) {
        current->InitDefaults();
    }

    // A package never prints itself: one that brings its own print job
    // ("default.pjd") does not open. Unattended printing comes only from a
    // job the caller passes (--print-job) and the package permits; it is
    // registered once the document has opened.
    m_openedPrintJob.reset();
    if (m_documents[kMemberPrintJob]) {
        m_host.ForgetPendingPrintJobs();
        m_host.Messages().Show(IDS_PACKAGE_OWN_PRINT_JOB,
            {PrintableName(m_packagePath), PrintableMemberName(m_documents[kMemberPrintJob]->name)},
            MessageIcon::Error);
        return false;
    }
    if (const QString external = std::exchange(m_externalPrintJobPath, QString()); !external.isEmpty()) {
        QByteArray text;
        QString why;
        if (!IsActionPermitted(QStringLiteral("allowExternPJD"))) {
            m_host.Messages().Show(IDS_PRINT_JOB_NOT_PERMITTED, {PrintableName(external), PrintableName(m_packagePath)},
                MessageIcon::Warning);
        } else if (ReadWholeFile(external, text, CPrintJob::kMaxFileBytes, &why)) {
            m_openedPrintJob = std::make_unique<CPrintJob>(DecodePrintJobText(text), this);
        } else {
            m_host.Messages().Show(IDS_FILE_CANNOT_BE_OPENED, {PrintableName(external), why}, MessageIcon::Error);
        }
    }

    // Other members that cannot be read are named once; every save writes
    // them back as they were stored.
    const auto unreadableReported = [this, &unreadable](const QString& name) {
        for (const PackageMember member : {kMemberPackageDescription, kMemberData}) {
            if (unreadable(member) && m_documents[size_t(member)]->name == name) {
                return true;
            }
        }
        return false;
    };
    QStringList damaged;
    for (const PackageMemberError& error : contents.errors) {
        if (error.what == u"read" && !unreadableReported(error.member) && !damaged.contains(error.member)) {
            damaged.append(error.member);
        }
    }
    if (!damaged.isEmpty()) {
        m_host.Messages().Show(IDS_PACKAGE_MEMBERS_DAMAGED, {damaged.join(u'\n')}, MessageIcon::Warning);
    }
    return true;
}

void CPXTDocument::MoveAttachmentsToInstance(int number)
{
    CFormData* data = GetFormData();
    CInstance* instance
        = data && number >= 1 && number <= data->GetInstanceCount() ? data->GetInstanceAt(number) : nullptr;
    if (!instance) {
        return;
    }
    const QString prefix = AttachmentFolder(number);
    for (auto it = m_others.begin(); it != m_others.end();) {
        // Attachments that cannot be read stay with the other members and
        // are written back as they were stored.
        const bool take = it->safeName && it->read && it->role != PackageRole::Folder
            && NormalizedName(it->name).startsWith(prefix);
        if (take && it->source) {
            // Still in the package: read when it is first used.
            const QString key = MemberKey(it->name);
            instance->SetAttachmentSource(key, std::make_shared<CMemberAttachment>(std::move(*it)));
            it = m_others.erase(it);
        } else if (take) {
            instance->SetAttachment(MemberKey(it->name), it->bytes);
            it = m_others.erase(it);
        } else {
            ++it;
        }
    }
}

const QMap<QString, QByteArray>& CPXTDocument::ReadAttachments(const CInstance& instance)
{
    const QMap<QString, QByteArray>& attachments = instance.GetAttachments();
    QStringList damaged;
    for (auto it = instance.GetUnreadAttachments().cbegin(); it != instance.GetUnreadAttachments().cend(); ++it) {
        const QString name = it.key().startsWith(m_workFolder) ? it.key().mid(m_workFolder.size()) : it.key();
        if (!m_reportedDamaged.contains(it.key())) {
            m_reportedDamaged.insert(it.key());
            damaged.append(name);
        }
    }
    if (!damaged.isEmpty()) {
        m_host.Messages().Show(IDS_PACKAGE_MEMBERS_DAMAGED, {damaged.join(u'\n')}, MessageIcon::Warning);
    }
    return attachments;
}

void CPXTDocument::SetFormLanguage(int language)
{
    m_layouts->SwitchFormLanguage(language, [this] {
        if (IPXTView* view = GetView()) {
            view->OnFormLanguageChanged();
        }
    });
}
