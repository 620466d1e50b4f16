#include "filler/document/pxt_document.h"

#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_writer.h"
#include "filler/document/pxt_document_support.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/docview/command_ids.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/script/document_scripts.h"
#include "filler/script/script_processor.h"
#include "platform/regex/regex.h"
#include "platform/text/number.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <exception>
#include <span>

namespace {

// Where attachments of instance n lie in a package ("Attachments_001/").
QString AttachmentFolder(int number)
{
    return QStringLiteral("Attachments_%1/").arg(number, 3, 10, QLatin1Char('0'));
}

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

// The layout variants of a form language: the suffix of its members, in the
// order the variants are looked for.
struct LanguageVariant {
    const char16_t* suffix;
    int language;
    const char16_t* locale;
};
constexpr LanguageVariant kLanguageVariants[] = {
    {u"_en", CPXTDocument::kLanguageEnglish, u"en_EN"},
    {u"_de", CPXTDocument::kLanguageGerman, u"de_DE"},
    {u"_nl", CPXTDocument::kLanguageDutch, u"nl_NL"},
    {u"_fr", CPXTDocument::kLanguageFrench, u"fr_FR"},
};

const QString kSettingZoomLevel = QStringLiteral("Setting/View/ZoomLevel");
const QString kSettingMandatoryField = QStringLiteral("Setting/HighlightBar/MandatoryField");

// The largest file name (with its extension) whose path the package's
// working folder can hold: the private folder's length plus one and twice
// the name's length stay within this.
constexpr qsizetype kMaxPathBudget = 209;

} // namespace

CPXTDocument::CPXTDocument(IPackageDocumentHost& host)
    : m_host(host)
    , m_scripts(std::make_unique<CDocumentScripts>(host.ScriptHost()))
{
    AddCommands();
}

CPXTDocument::~CPXTDocument()
{
    // The scripts go before the form they refer to, the edit instances
    // before the form that owns their data document; the private folder goes
    // with everything in it, and only that folder.
    m_scripts.reset();
    m_mailFolders.clear();
    m_savedInstanceCopy.reset();
    m_editInstance.reset();
    m_form.reset();
    m_privateFolder.reset();
}

// --- Commands ---------------------------------------------------------------

void CPXTDocument::AddCommands()
{
    const auto enable
        = [](std::function<bool()> test) { return [test = std::move(test)](CCmdUI& ui) { ui.Enable(test()); }; };
    const auto multiWithInstances = [this] { return IsMultiInstance() && GetFormData()->GetInstanceCount() > 0; };

    AddCommand(
        ID_FIRST_PAGE, [this] { GoToFirstPage(); }, enable([this] { return CanGoToFirstPage(); }));
    AddCommand(
        ID_PREVIOUS_PAGE, [this] { GoToPreviousPage(); }, enable([this] { return CanGoToPreviousPage(); }));
    AddCommand(
        ID_NEXT_PAGE, [this] { GoToNextPage(); }, enable([this] { return CanGoToNextPage(); }));
    AddCommand(
        ID_LAST_PAGE, [this] { GoToLastPage(); }, enable([this] { return CanGoToLastPage(); }));

    AddCommand(
        ID_RECORD_FIRST, [this] { OnFirstRecord(); },
        enable([this] { return IsMultiInstance() && GetFormData()->HasPreviousInstance(); }));
    AddCommand(
        ID_RECORD_PREVIOUS, [this] { OnPreviousRecord(); },
        enable([this] { return IsMultiInstance() && GetFormData()->HasPreviousInstance(); }));
    AddCommand(
        ID_RECORD_NEXT, [this] { OnNextRecord(); },
        enable([this] { return IsMultiInstance() && GetFormData()->HasNextInstance(); }));
    AddCommand(
        ID_RECORD_LAST, [this] { OnLastRecord(); },
        enable([this] { return IsMultiInstance() && GetFormData()->HasNextInstance(); }));
    AddCommand(
        ID_RECORD_NEW, [this] { OnNewRecord(); }, enable(multiWithInstances));
    AddCommand(
        ID_RECORD_SAVE, [this] { OnSaveRecord(); },
        enable([this] { return IsActionPermitted(QStringLiteral("save")) && IsModified(); }));
    AddCommand(
        ID_RECORD_DELETE, [this] { OnDeleteRecord(); }, enable(multiWithInstances));
    AddCommand(
        ID_RECORD_DISCARD_CHANGES, [this] { OnDiscardChanges(); }, enable([this] { return IsModified(); }));
    AddCommand(
        ID_RECORD_COPY, [this] { OnCopyRecord(); },
        enable([multiWithInstances, this] { return multiWithInstances() && !m_newInstance; }));
    AddCommand(
        ID_RECORD_CLEAR, [this] { OnClearRecord(); }, enable([this] { return !m_newInstance || IsModified(); }));

    const struct {
        int id;
        int language;
    } languages[] = {
        {ID_FORM_LANGUAGE_ENGLISH, kLanguageEnglish},
        {ID_FORM_LANGUAGE_GERMAN, kLanguageGerman},
        {ID_FORM_LANGUAGE_FRENCH, kLanguageFrench},
        {ID_FORM_LANGUAGE_DUTCH, kLanguageDutch},
    };
    for (const auto& entry : languages) {
        const int language = entry.language;
        AddCommand(
            entry.id, [this, language] { OnLanguage(language); },
            [this, language](CCmdUI& ui) {
                ui.Enable(HasLanguageVariant(language));
                ui.SetCheck(m_language == language ? 1 : 0);
            });
    }

    AddCommand(ID_ZOOM_IN, [this] { ZoomIn(); });
    AddCommand(
        ID_ZOOM_OUT, [this] { ZoomOut(); },
        enable([this] { return std::abs(m_host.GetZoom() - GetSmallestZoomPreset()) > 1e-9; }));
    AddCommand(
        ID_ZOOM_100, [this] { OnZoom100(); }, enable([this] { return std::abs(m_host.GetZoom() - 1.0) > 1e-9; }));
    AddCommand(ID_ZOOM_PAGE_WIDTH, [this] { ZoomToWidth(); });
    AddCommand(ID_ZOOM_PAGE_HEIGHT, [this] { ZoomToHeight(); });

    const auto permits = [this, enable](const char16_t* action) {
        return enable([this, action] { return IsActionPermitted(QString::fromUtf16(action)); });
    };
    AddCommand(
        ID_FILE_SAVE, [this] { OnSave(); }, permits(u"save"));
    AddCommand(
        ID_FILE_SAVE_AS, [this] { OnSaveAs(); }, permits(u"save"));
    AddCommand(
        ID_IMPORT_DATA, [this] { ImportData(); }, permits(u"loadXML"));
    AddCommand(
        ID_EXPORT_DATA, [this] { ExportData(); }, permits(u"saveXML"));
    AddCommand(
        ID_SAVE_DATA_FILE, [this] { SaveDataFile(); },
        enable([this] { return !m_dataFilePath.isEmpty() && IsActionPermitted(QStringLiteral("saveXML")); }));
    AddCommand(ID_ENCODE_PACKAGE, [this] { EncodePackage(); });
    AddCommand(ID_SEND_MAIL, [this] { WritePackageAndMail(); });
    AddCommand(
        ID_SAVE_AND_UPLOAD, [this] { OnSaveAndUpload(); }, permits(u"upload"));
    AddCommand(
        ID_UPLOAD_PACKAGE, [this] { OnUpload(); }, permits(u"upload"));
    AddCommand(
        ID_SEND_DATA, [this] { OnSendData(); }, enable([this] { return !m_dataFilePath.isEmpty(); }));
    AddCommand(
        ID_SEND_ATTACHMENTS, [this] { OnSendAttachments(); }, enable([this] {
            const CFormData* data = GetFormData();
            return data && data->GetCurrentInstance() && !data->GetCurrentInstance()->GetAttachments().isEmpty();
        }));
    AddCommand(
        ID_SEND_IMAGES, [this] { OnSendImages(); }, enable([this] { return !m_signatureImages.empty(); }));
    AddCommand(
        ID_REMOVE_PASSWORD, [this] { RemovePassword(); }, enable([this] { return !m_userKey.isEmpty(); }));

    // The instance number box can be typed into only in multi-instance mode;
    // the search toggle and the box's place on the bar decide it.
    const auto instanceBox = [this](CCmdUI& ui) {
        m_host.SetInstanceNumberReadOnly(!IsMultiInstance());
        ui.Enable(true);
    };
    AddCommand(
        ID_TOGGLE_SEARCH, [this] { OnToggleSearchDialog(); }, instanceBox);
    AddUpdate(ID_INSTANCE_NUMBER, instanceBox);

    AddNotification(IDC_ZOOM_COMBO, CBN_SELCHANGE, [this] { OnZoomComboSelChange(); });
    AddNotification(IDC_ZOOM_COMBO, CBN_KILLFOCUS, [this] { OnZoomComboKillFocus(); });
    AddNotification(IDC_PAGE_COMBO, CBN_SELCHANGE, [this] { OnPageComboSelChange(); });
    AddNotification(IDC_INSTANCE_NUMBER, EN_KILLFOCUS, [this] { OnInstanceNumberKillFocus(); });
}

bool CPXTDocument::IsActionPermitted(const QString& action) const
{
    const CExtraXML* description = m_form ? m_form->GetExtraXML() : nullptr;
    return description == nullptr || description->IsActionPermitted(action);
}

bool CPXTDocument::IsMultiInstance() const
{
    return m_form && m_form->IsMultiInstanceMode() && m_form->GetFormData();
}

// --- The model and the members ----------------------------------------------

CFormData* CPXTDocument::GetFormData() const
{
    return m_form ? m_form->GetFormData() : nullptr;
}

IPXTView* CPXTDocument::GetView() const
{
    return dynamic_cast<IPXTView*>(GetFirstView());
}

void CPXTDocument::LeaveActiveControl()
{
    if (IPXTView* view = GetView()) {
        view->LeaveActiveControl();
    }
}

CInstance* CPXTDocument::GetCurrentInstance()
{
    if (!m_editInstance && m_form) {
        m_editInstance = std::make_unique<CInstance>(m_form.get(), GetFormData());
    }
    return m_editInstance.get();
}

void CPXTDocument::LoadCurrentInstance()
{
    if (CFormData* data = GetFormData()) {
        data->SelectFirstInstance();
        CopyCurrentIntoEditInstance();
    }
}

void CPXTDocument::CopyCurrentIntoEditInstance()
{
    CFormData* data = GetFormData();
    if (data && data->GetCurrentInstance() && GetCurrentInstance()) {
        m_editInstance->CopyFrom(*data->GetCurrentInstance());
    }
}

QString CPXTDocument::GetPrivateFolder() const
{
    return m_privateFolder ? m_privateFolder->path() : QString();
}

QString CPXTDocument::MemberKey(const QString& name) const
{
    return m_workFolder + NormalizedName(name);
}

const PackageMemberData* CPXTDocument::GetPackageDocument(PackageMember member) const
{
    const auto& slot = m_documents[size_t(member)];
    return slot ? &*slot : nullptr;
}

const QByteArray* CPXTDocument::FindLayoutMember(const QString& key) const
{
    const QByteArray* found = nullptr;
    for (const PackageMemberData& member : m_layouts) {
        if (member.read && MemberKey(member.name) == key) {
            found = &member.bytes;
        }
    }
    return found;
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

// --- Scripts ----------------------------------------------------------------

void CPXTDocument::PushDataToScript()
{
    if (CInstance* instance = GetCurrentInstance()) {
        m_scripts->PushDataToScript(*m_form, *instance);
    }
}

void CPXTDocument::PullDataFromScript()
{
    if (CInstance* instance = GetCurrentInstance()) {
        m_scripts->PullDataFromScript(*m_form, *instance);
    }
}

QString CPXTDocument::RunScriptText(const QString& elementName, const QString& text, int mode)
{
    return m_form ? m_scripts->RunScriptText(elementName, text, mode) : QString();
}

QString CPXTDocument::RunScript(const QString& text)
{
    CInstance* instance = GetCurrentInstance();
    if (!instance) {
        return QString();
    }
    const QString result = m_scripts->RunScript(*m_form, *instance, text);
    RefreshChangedControls();
    OnDataChanged();
    if (IPXTView* view = GetView()) {
        view->RefreshBarcodeControls();
        view->RefreshImageControls();
        view->RefreshLabelControls();
        view->EvaluateConditions();
        view->EvaluatePageVisibility();
        view->ShowSelectedPage();
    }
    return result;
}

void CPXTDocument::RunDataScripts()
{
    if (m_form) {
        m_scripts->RunDataScripts(*m_form);
    }
}

void CPXTDocument::RunInitScript()
{
    if (m_form) {
        m_scripts->RunInitScript(*m_form);
    }
}

void CPXTDocument::ApplyScriptDefaults()
{
    CInstance* instance = GetCurrentInstance();
    if (!instance) {
        return;
    }
    const QHash<QString, QString> before = instance->GetDataRow().GetValues();
    m_scripts->ApplyScriptDefaults(*m_form, *instance);
    if (IPXTView* view = GetView(); view && instance->GetDataRow().GetValues() != before) {
        view->LoadInstanceValues();
    }
}

std::optional<QString> CPXTDocument::ChangedControlValue(const QString& element, bool barcode, bool valid)
{
    CInstance* instance = GetCurrentInstance();
    if (!instance) {
        return std::nullopt;
    }
    const QString now = instance->GetDataRow().GetValues().value(element);
    const QString saved = instance->GetDataRow().GetSavedValues().value(element);
    if (!now.isEmpty()) {
        return barcode || now != saved ? std::optional<QString>(now) : std::nullopt;
    }
    return !saved.isEmpty() && valid ? std::optional<QString>(QString()) : std::nullopt;
}

void CPXTDocument::RefreshChangedControls()
{
    IPXTView* view = GetView();
    if (!view || !m_scripts->HasScriptObjects()) {
        return;
    }
    view->UpdateBoundControls([this](const QString& element, bool barcode, bool valid) {
        return ChangedControlValue(element, barcode, valid);
    });
}

void CPXTDocument::OnDataChanged()
{
    CInstance* instance = GetCurrentInstance();
    if (!instance) {
        return;
    }
    const bool modified = IsModified();
    m_scripts->OnDataChanged(*m_form, *instance);
    if (IPXTView* view = GetView()) {
        view->EvaluateConditions();
    }
    RefreshChangedControls();
    SetModifiedFlag(modified);
}

// --- Opening ----------------------------------------------------------------

bool CPXTDocument::OnOpenDocument(const QString& path)
{
    try {
        return OpenRoad(path);
    } catch (const std::exception&) {
        m_host.ForgetPendingPrintJobs();
        Messages().Show(IDS_UNEXPECTED_OPEN_EXCEPTION, {}, MessageIcon::Error);
        return false;
    }
}

bool CPXTDocument::OpenRoad(const QString& path)
{
    LeaveActiveControl();
    // The package is opened where it is and as it is named: nothing is
    // copied, renamed or deleted.
    m_packagePath = path;

    // The private folder of this document, and the working folder in it.
    m_privateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessilo-XXXXXX"));
    if (!m_privateFolder->isValid()) {
        Messages().Show(IDS_PRIVATE_FOLDER_FAILED, {m_privateFolder->errorString()}, MessageIcon::Error);
        m_privateFolder.reset();
        return false;
    }
    m_workFolder = m_privateFolder->path() + u'/' + GetFileBaseName(path) + u'/';

    // Member paths under the working folder must stay short enough for
    // every system the package travels to.
    const qsizetype folderLength = m_privateFolder->path().size() + 1;
    if (folderLength + 2 * GetFileNameWithExtension(path).size() > kMaxPathBudget) {
        Messages().Show(IDS_FILE_NAME_TOO_LONG, {}, MessageIcon::Error);
        return false;
    }

    m_host.EnablePageCombo(true);
    // The template adds the path to the recent files once the document
    // opened.
    SetPathName(path, false);
    m_host.SetServerForm(0);

    CPackageContents contents;
    if (!ReadPackage(path, contents) || !TakeDocuments(contents)) {
        return false;
    }

    IPXTView* view = GetView();
    if (!view) {
        return false;
    }
    view->SetFrameTitle(path);

    CFormData* data = GetFormData();
    if (m_documents[kMemberData]) {
        m_editInstance = std::make_unique<CInstance>(m_form.get(), data);
        LoadCurrentInstance();
    } else {
        // A package without data gets its data document on the first save,
        // under the name the container knows it by.
        data->SetFormName(QStringLiteral("catalog://Formulare//") + m_form->GetId());
        GetCurrentInstance();
    }

    view->EvaluatePageVisibility();
    const int first = GetFirstVisiblePage();
    if (m_form->GetPageCount() == 0 || first >= m_form->GetPageCount()) {
        return false;
    }

    // The zoom level of the settings, in percent; a level outside the
    // zoom's range is brought into it rather than giving the view no size.
    const double scale = ClampZoomFactor(m_host.ReadSetting(kSettingZoomLevel, 100).toInt() / 100.0);
    view->SetScaleFactors(scale);
    m_host.SetZoom(scale);

    m_highlightMandatory = m_form->IsShowMandatoryStyle() ? 0 : m_host.ReadSetting(kSettingMandatoryField, 1).toInt();

    if (!view->SetPage(m_form->GetPage(first))) {
        return false;
    }
    view->ClearValidationErrors();
    view->LoadInstanceValues();
    SetModifiedFlag(false);

    for (int number = 1; number <= data->GetInstanceCount(); ++number) {
        MoveAttachmentsToInstance(number);
    }

    // The form's scripts: the objects (the first push runs the init
    // scripts before the element objects exist, this run sees them), the
    // script defaults, the calculations.
    PushDataToScript();
    RunInitScript();
    ApplyScriptDefaults();
    RunDataScripts();
    RefreshChangedControls();
    view->EvaluatePageVisibility();

    const QString highlight = m_form->GetHighlightCurrentField();
    if (highlight == u"true") {
        m_showBorderHover = 1;
    } else if (highlight == u"false") {
        m_showBorderHover = 0;
    }

    UpdateInstanceCounter();
    SetModifiedFlag(false);

    OnFirstRecord();
    LoadLayoutDocuments();
    OnDataChanged();
    FocusFirstControl();
    return true;
}

bool CPXTDocument::ReadPackage(const QString& path, CPackageContents& contents)
{
    PackageOpenOptions options;
    options.dataOwner = this;
    QString detail;
    switch (::OpenPackage(path, m_host, m_host.GetXmlInterface(), options, contents, &detail)) {
    case PackageOpenResult::Ok:
        break;
    case PackageOpenResult::CannotRead:
        Messages().Show(IDS_FILE_CANNOT_BE_OPENED, {path, detail}, MessageIcon::Error);
        return false;
    case PackageOpenResult::TooLarge:
        Messages().Show(IDS_PACKAGE_TOO_LARGE, {path}, MessageIcon::Error);
        return false;
    case PackageOpenResult::PasswordMissing:
        // The password question was cancelled: nothing to say.
        return false;
    case PackageOpenResult::NotAPackage:
    case PackageOpenResult::BadSize:
        Messages().Show(IDS_UNABLE_TO_DECRYPT, {}, MessageIcon::Error);
        return false;
    case PackageOpenResult::WrongPassword:
    case PackageOpenResult::NotAnArchive:
        Messages().Show(IDS_DECOMPRESSION_OR_PASSWORD_FAILED, {}, MessageIcon::Error);
        return false;
    }
    m_encryptionState = contents.state;
    m_userKey = contents.state == kEncryptionUserKey ? contents.userKey : QString();
    SortMembers(contents);
    if (!m_documents[kMemberForm]) {
        Messages().Show(IDS_FORM_NOT_FOUND, {}, MessageIcon::Error);
        return false;
    }
    CollectSignedFiles();
    return true;
}

void CPXTDocument::SortMembers(CPackageContents& contents)
{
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
            m_layouts.push_back(std::move(member));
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
}

void CPXTDocument::CollectSignedFiles()
{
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
    const auto unreadable
        = [this](PackageMember member) { return m_documents[size_t(member)] && !m_documents[size_t(member)]->read; };

    if (!contents.form) {
        // The model has said why when the form holds linked datasets.
        if (!contents.linkedDatasets) {
            Messages().Show(
                IDS_FORM_PACKAGE_CANNOT_BE_OPENED, {QString::fromLatin1(kDownloadAddress)}, MessageIcon::Error);
        }
        return false;
    }
    m_form = std::move(contents.form);

    if (failed(PackageDocumentKind::Info)) {
        if (!m_documents[kMemberInfo]) {
            Messages().Show(IDS_UNSUPPORTED_SERVER, {}, MessageIcon::Error);
        } else {
            Messages().Show(
                IDS_FORM_PACKAGE_CANNOT_BE_OPENED, {QString::fromLatin1(kDownloadAddress)}, MessageIcon::Error);
        }
        return false;
    }
    if (unreadable(kMemberPackageDescription)) {
        Messages().Show(IDS_COULD_NOT_CREATE_MEMORY_FILE, {}, MessageIcon::Error);
    } else if (failed(PackageDocumentKind::Description)) {
        Messages().Show(IDS_PACKAGE_DESCRIPTION_INVALID, {MemberKey(m_documents[kMemberPackageDescription]->name)},
            MessageIcon::Error);
    }
    if (failed(PackageDocumentKind::Layout)) {
        Messages().Show(IDS_FORM_PACKAGE_CANNOT_BE_OPENED, {QString::fromLatin1(kDownloadAddress)}, MessageIcon::Error);
        return false;
    }
    if (unreadable(kMemberData)) {
        Messages().Show(IDS_COULD_NOT_CREATE_MEMORY_FILE, {}, MessageIcon::Error);
    } else if (failed(PackageDocumentKind::Data)) {
        Messages().Show(IDS_DATA_FILE_INVALID, {MemberKey(m_documents[kMemberData]->name)}, MessageIcon::Error);
    }
    CFormData* data = GetFormData();
    if (CInstance* current = data->GetCurrentInstance(); current && current->GetDataRow().GetValues().isEmpty()) {
        current->InitDefaults();
    }

    // Print jobs of packages are not supported.
    if (m_documents[kMemberPrintJob]) {
        m_host.ForgetPendingPrintJobs();
        Messages().Show(IDS_UNEXPECTED_OPEN_EXCEPTION, {}, MessageIcon::Error);
        return false;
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
        Messages().Show(IDS_PACKAGE_MEMBERS_DAMAGED, {damaged.join(u'\n')}, MessageIcon::Warning);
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
        if (take) {
            instance->SetAttachment(MemberKey(it->name), it->bytes);
            it = m_others.erase(it);
        } else {
            ++it;
        }
    }
}

void CPXTDocument::DetectLanguageVariants(const QString& path)
{
    if (m_languageSwitch) {
        return;
    }
    const QString folder = GetFileFolder(path);
    const QString base = GetFileBaseName(path);
    const QString extension = GetFileExtension(path);
    for (size_t i = 0; i < std::size(kLanguageVariants); ++i) {
        m_languageVariants[i]
            = FindLayoutMember(folder + base + QString::fromUtf16(kLanguageVariants[i].suffix) + extension) != nullptr;
    }
    const CExtraXML* description = m_form ? m_form->GetExtraXML() : nullptr;
    const QString locale = description ? description->GetDefaultLocale() : QString();
    for (size_t i = 0; i < std::size(kLanguageVariants); ++i) {
        if (m_languageVariants[i]
            && locale.compare(QString::fromUtf16(kLanguageVariants[i].locale), Qt::CaseInsensitive) == 0) {
            m_language = kLanguageVariants[i].language;
        }
    }
    if (m_language == kLanguageNone) {
        for (size_t i = 0; i < std::size(kLanguageVariants); ++i) {
            if (m_languageVariants[i]) {
                m_language = kLanguageVariants[i].language;
                break;
            }
        }
    }
}

bool CPXTDocument::HasLanguageVariant(int language) const
{
    for (size_t i = 0; i < std::size(kLanguageVariants); ++i) {
        if (kLanguageVariants[i].language == language) {
            return m_languageVariants[i];
        }
    }
    return false;
}

QString CPXTDocument::GetLayoutFileName(const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    QString name = NormalizedName(path);
    if (GetFileExtension(name).compare(QStringLiteral(".oxa"), Qt::CaseInsensitive) != 0) {
        name = GetFileFolder(name) + GetFileBaseName(name) + QStringLiteral(".oxa");
    }
    DetectLanguageVariants(name);
    for (const LanguageVariant& variant : kLanguageVariants) {
        if (variant.language == m_language) {
            return GetFileFolder(name) + GetFileBaseName(name) + QString::fromUtf16(variant.suffix)
                + GetFileExtension(name);
        }
    }
    return name;
}

void CPXTDocument::LoadLayoutDocuments()
{
    IPXTView* view = GetView();
    if (!view || !m_form || !m_documents[kMemberForm]) {
        return;
    }
    const QString folder = GetFileFolder(MemberKey(m_documents[kMemberForm]->name));
    for (const auto& page : m_form->GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            if (segment->GetOverlayName().isEmpty()) {
                continue;
            }
            const QString key = GetLayoutFileName(folder + segment->GetOverlayName());
            // A layout the package does not hold gives no holder: the
            // segment shows its own colour (an empty holder would be white).
            const QByteArray* member = FindLayoutMember(key);
            if (!member || !view->LoadOxaModule(member, *segment)) {
                segment->SetOverlayData(nullptr);
            }
        }
    }
}

// --- Saving -----------------------------------------------------------------

int CPXTDocument::AskSaveChanges(int mode)
{
    if (!IsActionPermitted(QStringLiteral("save"))) {
        return kAnswerNo;
    }
    if (mode == kSaveWithoutAsking) {
        return kAnswerYes;
    }
    if (mode == kSaveForUpload) {
        const MessageAnswer answer
            = Messages().Show(IDS_SAVE_AND_UPLOAD, {}, MessageIcon::Question, MessageButtons::YesNo);
        return answer == MessageAnswer::Yes ? kAnswerYes : kAnswerCancel;
    }
    if (m_form && m_form->IsMultiInstanceMode()) {
        switch (Messages().Show(IDS_SAVE_CURRENT_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNoCancel)) {
        case MessageAnswer::Yes:
            return kAnswerYes;
        case MessageAnswer::No:
            return kAnswerNo;
        default:
            return kAnswerCancel;
        }
    }
    return kAnswerYes;
}

int CPXTDocument::SaveModifiedData(int mode)
{
    int result = kAnswerYes;
    CFormData* data = GetFormData();
    if (IsModified()) {
        result = AskSaveChanges(mode);
        if (m_newInstance && result == kAnswerNo) {
            // The new instance was never saved: it goes.
            if (data) {
                data->DeleteCurrentInstance();
            }
        } else if (result == kAnswerYes) {
            if (!WriteDataFile()) {
                return kAnswerCancel;
            }
        } else if (result == kAnswerCancel) {
            return kAnswerCancel;
        }
        SetModifiedFlag(false);
        m_newInstance = false;
    }
    if (m_newInstance && mode != kSaveWithoutAsking) {
        if (Messages().Show(IDS_SAVE_EMPTY_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo)
            == MessageAnswer::No) {
            if (data) {
                data->DeleteCurrentInstance();
            }
            m_newInstance = false;
            return result;
        }
        WriteDataFile();
        m_newInstance = false;
    }
    return result;
}

bool CPXTDocument::WriteDataFile()
{
    CFormData* data = GetFormData();
    if (!data) {
        return false;
    }
    if (!data->CommitInstance(false, m_editInstance.get())) {
        return false;
    }
    {
        const CWaitCursor wait(m_host.ModelHost());
        if (m_exportMode) {
            if (!WriteExportFile(*data)) {
                return false;
            }
        } else {
            CDataLoader loader(m_host.GetXmlInterface(), m_host);
            const QByteArray bytes = MemFileBytes(*loader.SaveToMemFile(*data));
            auto& member = m_documents[kMemberData];
            if (!member) {
                member = DataMember(QString::fromLatin1(kDataMemberName), {});
            }
            member->bytes = bytes;
            member->read = true;
            member->storedEntry.clear();
        }
    }
    m_packageModified = true;
    m_packageChangesDropped = false;
    SetModifiedFlag(false);
    return true;
}

bool CPXTDocument::WriteExportFile(CFormData& data)
{
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    if (m_dataFileEncryption == kEncryptionNone) {
        return loader.SaveToFile(m_dataFilePath, data);
    }
    // An encrypted data file is the data document (as a plain export holds
    // it, byte-order mark first) encrypted in memory and written once.
    const QByteArray plain = QByteArrayLiteral("\xEF\xBB\xBF") + MemFileBytes(*loader.SaveToMemFile(data));
    const QString key = m_dataFileEncryption == kEncryptionUserKey ? m_dataFileKey : QString();
    QString error;
    if (!SaveZipAsPackage(m_dataFilePath,
            std::span(reinterpret_cast<const std::uint8_t*>(plain.constData()), size_t(plain.size())),
            pxtcrypt::KeyBytes(CEncryptor(m_host).GetBuiltInKey()), pxtcrypt::KeyBytes(key), error)) {
        Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {m_dataFilePath, error}, MessageIcon::Error);
        return false;
    }
    return true;
}

bool CPXTDocument::SaveData()
{
    LeaveActiveControl();
    CFormData* data = GetFormData();
    if (!m_form || !data) {
        return false;
    }
    if (!m_editInstance) {
        m_editInstance = std::make_unique<CInstance>(m_form.get(), data);
        data->AddInstance(std::make_unique<CInstance>(m_form.get()));
    }
    // A package description that forbids saving keeps the data document as
    // it is; an export is governed by its own permission.
    if (!m_exportMode && AskSaveChanges(kSaveWithoutAsking) != kAnswerYes) {
        return true;
    }
    const bool written = WriteDataFile();
    if (written) {
        m_newInstance = false;
    }
    return written;
}

bool CPXTDocument::CollectPackageMembers(std::vector<PackageMemberData>& members)
{
    const auto add = [&members](const std::optional<PackageMemberData>& member) {
        if (member) {
            members.push_back(*member);
        }
    };
    // Form sets are not kept: a package written here holds one form.
    add(m_documents[kMemberForm]);
    add(m_documents[kMemberInfo]);
    add(m_serverLayout);
    add(m_documents[kMemberPackageDescription]);
    add(m_documents[kMemberData]);
    add(m_documents[kMemberPrintJob]);
    members.insert(members.end(), m_layouts.begin(), m_layouts.end());
    members.insert(members.end(), m_others.begin(), m_others.end());
    if (CFormData* data = GetFormData()) {
        for (int number = 1; number <= data->GetInstanceCount(); ++number) {
            const QMap<QString, QByteArray>& attachments = data->GetInstanceAt(number)->GetAttachments();
            for (auto it = attachments.cbegin(); it != attachments.cend(); ++it) {
                const QString name = it.key().startsWith(m_workFolder) ? it.key().mid(m_workFolder.size()) : QString();
                if (name.isEmpty() || !IsSafeEntryName(name)) {
                    Messages().Show(IDS_UNSAFE_MEMBER_NAME, {it.key(), m_packagePath}, MessageIcon::Error);
                    return false;
                }
                members.push_back(MemoryMember(name, it.value()));
            }
        }
    }
    members.insert(members.end(), m_signedFiles.begin(), m_signedFiles.end());
    members.insert(members.end(), m_signatureImages.begin(), m_signatureImages.end());
    return true;
}

bool CPXTDocument::WritePackage()
{
    if (!SaveData()) {
        return false;
    }
    std::vector<PackageMemberData> members;
    if (!CollectPackageMembers(members)) {
        return false;
    }
    {
        const CWaitCursor wait(m_host.ModelHost());
        // A package without a header of its own is written with the
        // built-in key.
        const QString key = m_encryptionState == kEncryptionUserKey ? m_userKey : QString();
        if (!::WritePackage(m_packagePath, members, key, m_host)) {
            return false;
        }
    }
    if (m_encryptionState == kEncryptionNone) {
        m_encryptionState = kEncryptionBuiltIn;
    }
    m_packageModified = false;
    m_packageChangesDropped = false;
    m_newInstance = false;
    return true;
}

bool CPXTDocument::SavePackageChanges()
{
    LeaveActiveControl();
    if (!m_packageModified || m_packageChangesDropped || !IsActionPermitted(QStringLiteral("save"))) {
        return true;
    }
    if (Messages().Show(IDS_SAVE_FORM_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNo)
        == MessageAnswer::Yes) {
        return WritePackage();
    }
    m_packageChangesDropped = true;
    return true;
}

bool CPXTDocument::SaveModified()
{
    return SaveModifiedData(kSaveForNavigation) != kAnswerCancel && SavePackageChanges();
}

void CPXTDocument::OnCloseDocument()
{
    if (IsClosing()) {
        return;
    }
    // While its view is there, a document whose save failed stays open;
    // closing it then asks again.
    if (!SavePackageChanges() && !GetViews().empty()) {
        return;
    }
    m_host.ResetPageCombo();
    m_host.EnablePageCombo(false);
    m_host.EnableZoomCombo(false);
    m_host.UpdateExtraToolBar(nullptr);
    m_mailFolders.clear();
    CDocument::OnCloseDocument();
}

void CPXTDocument::OnSave()
{
    LeaveActiveControl();
    WritePackage();
}

void CPXTDocument::OnSaveRecord()
{
    SaveData();
}

bool CPXTDocument::AskNewKey(QString& key)
{
    key.clear();
    const std::optional<QString> first = m_host.AskPassword(CEncryptionPassword::kNewPassword);
    if (!first) {
        return false;
    }
    const std::optional<QString> second = m_host.AskPassword(CEncryptionPassword::kConfirmPassword);
    if (!second) {
        return false;
    }
    if (*first != *second) {
        Messages().Show(IDS_PASSWORDS_NOT_IDENTICAL, {}, MessageIcon::Error);
        return false;
    }
    // Packages keep passwords in code page 1252: a character outside it
    // would become "?" and protect nothing.
    if (!pxtcrypt::KeyTextFits(*first)) {
        Messages().Show(IDS_PASSWORD_OUTSIDE_CODE_PAGE, {}, MessageIcon::Error);
        return false;
    }
    key = *first;
    return true;
}

std::optional<CPXTDocument::FileAndKey> CPXTDocument::AskFileAndNewKey(const FileDialogRequest& request)
{
    const std::optional<FileDialogAnswer> answer = m_host.AskFileName(request);
    if (!answer) {
        return std::nullopt;
    }
    FileAndKey result {answer->path, answer->password, {}};
    if (answer->password && !AskNewKey(result.key)) {
        return std::nullopt;
    }
    return result;
}

void CPXTDocument::OnSaveAs()
{
    LeaveActiveControl();
    if (SaveModifiedData(kSaveWithoutAsking) == kAnswerCancel) {
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.defaultExtension = QStringLiteral("pxtp");
    request.fileName = m_packagePath;
    request.folder = GetFileFolder(m_packagePath);
    request.filter = LoadString(IDS_PACKAGE_FILE_FILTER);
    request.passwordOption = true;
    const std::optional<FileAndKey> answer = AskFileAndNewKey(request);
    if (!answer) {
        return;
    }
    // A failed save keeps the new path, state and key for the next one.
    m_encryptionState = answer->password ? kEncryptionUserKey : kEncryptionBuiltIn;
    m_userKey = answer->key;
    m_packagePath = answer->path;
    if (WritePackage()) {
        SetPathName(m_packagePath, true);
        if (IPXTView* view = GetView()) {
            view->SetFrameTitle(m_packagePath);
        }
    }
}

void CPXTDocument::SaveDataFile()
{
    m_exportMode = true;
    if (SaveData()) {
        SetModifiedFlag(false);
    } else {
        m_dataFilePath.clear();
    }
    m_exportMode = false;
}

void CPXTDocument::ExportData()
{
    const bool modified = IsModified();
    const bool packageModified = m_packageModified;
    LeaveActiveControl();
    FileDialogRequest request;
    request.save = true;
    request.defaultExtension = QStringLiteral("xml");
    request.folder = m_dataFilePath.isEmpty() ? GetFileFolder(m_packagePath) : GetFileFolder(m_dataFilePath);
    request.filter = LoadString(IDS_DATA_FILE_FILTER);
    request.passwordOption = true;
    const std::optional<FileAndKey> answer = AskFileAndNewKey(request);
    if (!answer) {
        return;
    }
    m_dataFilePath = answer->path;
    if (answer->password) {
        m_dataFileKey = answer->key;
    }
    m_dataFileEncryption = answer->password ? kEncryptionUserKey : kEncryptionNone;
    SaveDataFile();
    // The export leaves the package as it was: its changes still wait for a
    // save, and so do the ones just committed into the data document.
    m_packageModified = packageModified || modified;
}

void CPXTDocument::ImportData()
{
    LeaveActiveControl();
    const auto finish = [this] { UpdateInstanceCounter(); };
    if (SaveModifiedData(kSaveForNavigation) == kAnswerCancel) {
        finish();
        return;
    }
    FileDialogRequest request;
    request.save = false;
    request.filter = LoadString(IDS_DATA_FILE_FILTER);
    request.title = LoadString(IDS_SELECT_DATA_FILE);
    const std::optional<FileDialogAnswer> answer = m_host.AskFileName(request);
    if (!answer) {
        finish();
        return;
    }
    const QString path = answer->path;
    if (!FileExists(path)) {
        Messages().Show(IDS_FILE_NOT_FOUND_ON_DISK, {path}, MessageIcon::Information);
        return;
    }
    CEncryptor encryptor(m_host);
    m_dataFileEncryption = encryptor.GetFileEncryptionState(path);
    m_dataFileKey.clear();
    if (m_dataFileEncryption == kEncryptionUserKey) {
        const std::optional<QString> key = m_host.AskPassword(CEncryptionPassword::kEnterPassword);
        if (!key) {
            return;
        }
        m_dataFileKey = *key;
    }
    CFormData* data = GetFormData();
    CDataLoader loader(m_host.GetXmlInterface(), m_host);
    bool loaded = false;
    if (m_dataFileEncryption != kEncryptionNone) {
        // Decrypted in memory: the plain data never reach the disk.
        CZipMemFile plain(1024);
        int state = 0;
        qint64 size = 0;
        QString detail;
        const PackageOpenResult decrypted = ReadAndDecryptPackage(
            path, encryptor.GetBuiltInKey(), [this]() -> std::optional<QString> { return m_dataFileKey; }, plain, state,
            size, detail);
        if (decrypted != PackageOpenResult::Ok) {
            Messages().Show(IDS_UNABLE_TO_DECRYPT, {}, MessageIcon::Error);
            finish();
            return;
        }
        loaded = data && loader.LoadFromMemFile(&plain, *data);
    } else {
        loaded = data && loader.LoadFromFile(path, *data);
    }
    if (!loaded) {
        Messages().Show(IDS_DATA_FILE_INVALID, {path}, MessageIcon::Error);
        finish();
        return;
    }
    GetCurrentInstance();
    LoadCurrentInstance();
    if (IPXTView* view = GetView()) {
        view->ClearValidationErrors();
        view->LoadInstanceValues();
        view->RefreshTextControls();
    }
    SetModifiedFlag(false);
    m_dataFilePath = path;
    m_host.UpdateExtraToolBar(this);
    finish();
}

void CPXTDocument::EncodePackage()
{
    LeaveActiveControl();
    QString key;
    if (!AskNewKey(key)) {
        return;
    }
    if (!key.isEmpty()) {
        m_encryptionState = kEncryptionUserKey;
        m_userKey = key;
        m_dataFileKey = key;
        m_dataFileEncryption = kEncryptionUserKey;
    } else {
        m_encryptionState = kEncryptionBuiltIn;
        m_userKey.clear();
        m_dataFileKey.clear();
        m_dataFileEncryption = kEncryptionNone;
    }
    SetModifiedFlag(true);
}

void CPXTDocument::RemovePassword()
{
    LeaveActiveControl();
    m_encryptionState = kEncryptionBuiltIn;
    m_userKey.clear();
    m_dataFileKey.clear();
    m_dataFileEncryption = kEncryptionNone;
}

// --- Pages ------------------------------------------------------------------

int CPXTDocument::GetVisiblePageCount() const
{
    return m_form ? CountVisiblePages(m_form->GetPageCount()) : 0;
}

int CPXTDocument::CountVisiblePages(int count) const
{
    int visible = 0;
    for (int i = 0; m_form && i < count && i < m_form->GetPageCount(); ++i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            ++visible;
        }
    }
    return visible;
}

int CPXTDocument::GetFirstVisiblePage() const
{
    const int count = m_form ? m_form->GetPageCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return count;
}

int CPXTDocument::GetLastVisiblePage() const
{
    for (int i = (m_form ? m_form->GetPageCount() : 0) - 1; i >= 0; --i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return 0;
}

int CPXTDocument::GetNextVisiblePage(int index) const
{
    for (int i = std::max(index + 1, 0); m_form && i < m_form->GetPageCount(); ++i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return -1;
}

int CPXTDocument::GetPreviousVisiblePage(int index) const
{
    for (int i = m_form ? std::min(index, m_form->GetPageCount() - 1) : -1; i >= 0; --i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return -1;
}

int CPXTDocument::ViewPageIndex() const
{
    const IPXTView* view = GetView();
    return m_form && view ? m_form->GetPageIndex(view->GetPage()) - 1 : -1;
}

bool CPXTDocument::CanGoToFirstPage() const
{
    return GetVisiblePageCount() > 0 && ViewPageIndex() != GetFirstVisiblePage();
}

bool CPXTDocument::CanGoToLastPage() const
{
    return GetVisiblePageCount() > 0 && ViewPageIndex() != GetLastVisiblePage();
}

bool CPXTDocument::CanGoToNextPage() const
{
    return m_form && m_form->GetPageCount() > 0 && ViewPageIndex() != GetLastVisiblePage();
}

bool CPXTDocument::CanGoToPreviousPage() const
{
    return m_form && m_form->GetPageCount() > 0 && ViewPageIndex() != GetFirstVisiblePage();
}

void CPXTDocument::ShowPageKeepingModified(IPXTView& view, CPage* page, bool clearErrors)
{
    const bool modified = IsModified();
    view.SetPage(page);
    if (clearErrors) {
        view.ClearValidationErrors();
    }
    view.LoadInstanceValues();
    SetModifiedFlag(modified);
}

void CPXTDocument::ShowTargetPage(const std::function<int()>& target)
{
    IPXTView* view = GetView();
    if (!view || !m_form) {
        return;
    }
    view->LockWindowUpdate(true);
    LeaveActiveControl();
    view->ResetPaintState();
    const int index = target();
    if (CPage* page = index >= 0 && index < m_form->GetPageCount() ? m_form->GetPage(index) : nullptr) {
        ShowPageKeepingModified(*view, page, true);
        m_host.SelectPageInCombo(page);
    }
    view->TakeFocus();
    FocusFirstControl();
    view->LockWindowUpdate(false);
}

void CPXTDocument::GoToFirstPage()
{
    ShowTargetPage([this] { return GetFirstVisiblePage(); });
}

void CPXTDocument::GoToLastPage()
{
    ShowTargetPage([this] { return GetLastVisiblePage(); });
}

void CPXTDocument::GoToNextPage()
{
    ShowTargetPage([this] {
        const int next = GetNextVisiblePage(ViewPageIndex());
        return next >= 0 ? next : m_form->GetPageCount() - 1;
    });
}

void CPXTDocument::GoToPreviousPage()
{
    ShowTargetPage([this] { return GetPreviousVisiblePage(ViewPageIndex() - 1); });
}

void CPXTDocument::ShowPage(const QString& pageId, bool focusFirst)
{
    IPXTView* view = GetView();
    CPage* page = m_form && view ? m_form->FindPage(pageId) : nullptr;
    if (!page || page == view->GetPage() || !page->IsVisible()) {
        return;
    }
    LeaveActiveControl();
    view->ResetPaintState();
    ShowPageKeepingModified(*view, page, true);
    m_host.SelectPageInCombo(page);
    if (focusFirst) {
        FocusFirstControl();
    }
}

void CPXTDocument::OnPageComboSelChange()
{
    IPXTView* view = GetView();
    if (!view) {
        return;
    }
    LeaveActiveControl();
    view->ResetPaintState();
    CPage* page = m_host.GetSelectedPage();
    if (page && (!view->GetPage() || page->GetId() != view->GetPage()->GetId())) {
        ShowPageKeepingModified(*view, page, true);
        m_host.SelectPageInCombo(page);
    }
}

void CPXTDocument::FocusFirstControl()
{
    IPXTView* view = GetView();
    const CPage* page = view ? view->GetPage() : nullptr;
    if (!page) {
        return;
    }
    for (const auto& segment : page->GetSegments()) {
        if (CControlLink* control = segment->NextControlInTabOrder(nullptr)) {
            view->ActivateControl(*control);
            return;
        }
    }
}

void CPXTDocument::RestoreFocusedControl(const QString& name)
{
    IPXTView* view = GetView();
    if (CControlLink* control = view ? view->FindControlByName(name) : nullptr) {
        view->ActivateControl(*control);
    }
}

// --- Instances --------------------------------------------------------------

void CPXTDocument::ReloadInstanceValues()
{
    if (IPXTView* view = GetView()) {
        view->ClearValidationErrors();
        view->LoadInstanceValues();
    }
}

void CPXTDocument::UpdateInstanceCounter()
{
    const CFormData* data = GetFormData();
    m_host.SetInstanceCounter(data ? data->GetCurrentInstanceIndex() : 0, data ? data->GetInstanceCount() : 0);
}

void CPXTDocument::GoToFirstPageWhenHidden()
{
    const IPXTView* view = GetView();
    if (view && view->GetPage() && !view->GetPage()->IsVisible()) {
        GoToFirstPage();
    }
}

void CPXTDocument::NavigateRecord(const std::function<void(CFormData&)>& select)
{
    LeaveActiveControl();
    if (IPXTView* view = GetView()) {
        view->ResetPaintState();
    }
    CFormData* data = GetFormData();
    if (data && SaveModifiedData(kSaveForNavigation) != kAnswerCancel) {
        ResetEditInstance();
        select(*data);
        CopyCurrentIntoEditInstance();
        ReloadInstanceValues();
        SetModifiedFlag(false);
        UpdateInstanceCounter();
    }
    m_host.UpdateExtraToolBar(this);
    GoToFirstPageWhenHidden();
}

void CPXTDocument::OnFirstRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectFirstInstance(); });
}

void CPXTDocument::OnPreviousRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectPreviousInstance(); });
}

void CPXTDocument::OnNextRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectNextInstance(); });
}

void CPXTDocument::OnLastRecord()
{
    NavigateRecord([](CFormData& data) { data.SelectLastInstance(); });
}

void CPXTDocument::ResetEditInstance()
{
    if (!m_editInstance) {
        return;
    }
    m_editInstance->InitDefaults();
    m_editInstance->GetDataRow().ClearSavedValues();
    PushDataToScript();
    ApplyScriptDefaults();
    const QStringList paths = m_editInstance->GetAttachments().keys();
    for (const QString& path : paths) {
        m_editInstance->RemoveAttachment(path);
    }
}

void CPXTDocument::SelectInstance(int number, bool ask)
{
    CFormData* data = GetFormData();
    if (data && (!ask || SaveModifiedData(kSaveForNavigation) != kAnswerCancel)) {
        ResetEditInstance();
        data->SelectFirstInstance();
        CopyCurrentIntoEditInstance();
        for (int i = 1; i < number; ++i) {
            data->SelectNextInstance();
            CopyCurrentIntoEditInstance();
        }
        ReloadInstanceValues();
        SetModifiedFlag(false);
    }
    m_host.UpdateExtraToolBar(this);
    GoToFirstPageWhenHidden();
}

void CPXTDocument::OnInstanceNumberKillFocus()
{
    const QString text = m_host.GetInstanceNumberText();
    if (text.isEmpty()) {
        return;
    }
    const int number = ptext::Atoi(text.toStdU16String());
    const CFormData* data = GetFormData();
    const int count = data ? data->GetInstanceCount() : 0;
    const int target = number <= 0 ? 1 : number > count ? count : number;
    m_host.SetInstanceCounter(target, count);
    SelectInstance(target, true);
}

void CPXTDocument::OnNewRecord()
{
    LeaveActiveControl();
    CFormData* data = GetFormData();
    if (!data || SaveModifiedData(kSaveForNavigation) == kAnswerCancel) {
        return;
    }
    data->AddInstance(std::make_unique<CInstance>(m_form.get()));
    ResetEditInstance();
    CopyCurrentIntoEditInstance();
    ApplyScriptDefaults();
    RunDataScripts();
    ReloadInstanceValues();
    SetModifiedFlag(false);
    m_newInstance = true;
    UpdateInstanceCounter();
    m_host.UpdateExtraToolBar(this);
    OnDataChanged();
}

void CPXTDocument::OnDeleteRecord()
{
    if (Messages().Show(IDS_DELETE_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    if (CFormData* data = GetFormData()) {
        data->DeleteCurrentInstance();
        ResetEditInstance();
        CopyCurrentIntoEditInstance();
    } else {
        ResetEditInstance();
    }
    ReloadInstanceValues();
    SetModifiedFlag(false);
    m_packageModified = true;
    m_packageChangesDropped = false;
    m_newInstance = false;
    UpdateInstanceCounter();
    m_host.UpdateExtraToolBar(this);
}

void CPXTDocument::OnCopyRecord()
{
    LeaveActiveControl();
    CFormData* data = GetFormData();
    if (!data || !m_editInstance || SaveModifiedData(kSaveForNavigation) == kAnswerCancel) {
        return;
    }
    data->AddCopyOfInstance(m_editInstance.get());
    ResetEditInstance();
    CopyCurrentIntoEditInstance();
    if (IPXTView* view = GetView()) {
        view->LoadInstanceValues();
    }
    WriteDataFile();
    UpdateInstanceCounter();
}

void CPXTDocument::OnClearRecord()
{
    if (Messages().Show(IDS_CLEAR_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    ResetEditInstance();
    ReloadInstanceValues();
    SetModifiedFlag(true);
    UpdateInstanceCounter();
    OnDataChanged();
}

void CPXTDocument::OnDiscardChanges()
{
    if (Messages().Show(IDS_DISCARD_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    if (CFormData* data = GetFormData(); data && !data->CommitInstance(true, m_editInstance.get())) {
        return;
    }
    ReloadInstanceValues();
    SetModifiedFlag(false);
}

void CPXTDocument::CopyIntoCurrentInstance(const CInstance& instance)
{
    if (m_editInstance) {
        m_editInstance->CopyFrom(instance);
    }
}

void CPXTDocument::SaveInstanceCopy()
{
    m_savedInstanceCopy = std::make_unique<CInstance>(m_form.get(), GetFormData());
    if (CInstance* edit = GetCurrentInstance()) {
        m_savedInstanceCopy->CopyFrom(*edit);
    }
}

void CPXTDocument::RestoreInstanceCopy()
{
    if (m_savedInstanceCopy) {
        m_editInstance = std::move(m_savedInstanceCopy);
    }
}

int CPXTDocument::GetAttachmentCount() const
{
    const CFormData* data = GetFormData();
    if (!data) {
        return 0;
    }
    if (const CInstance* current = data->GetCurrentInstance()) {
        return int(current->GetAttachments().size());
    }
    return m_editInstance ? int(m_editInstance->GetAttachments().size()) : 0;
}

// --- Zoom and languages -----------------------------------------------------

void CPXTDocument::Zoom(const std::function<void()>& change)
{
    LeaveActiveControl();
    if (IPXTView* view = GetView()) {
        view->ResetPaintState();
    }
    const QString focused = m_focusedControlName;
    change();
    RestoreFocusedControl(focused);
}

void CPXTDocument::ZoomIn()
{
    Zoom([this] {
        m_host.SetZoom(m_host.GetZoom() + 0.25);
        ApplyZoom();
    });
}

void CPXTDocument::ZoomOut()
{
    Zoom([this] {
        m_host.SetZoom(m_host.GetZoom() - 0.25);
        ApplyZoom();
    });
}

void CPXTDocument::OnZoom100()
{
    SetZoom(1.0);
}

void CPXTDocument::SetZoom(double factor)
{
    Zoom([this, factor] {
        m_host.SetZoom(factor);
        ApplyZoom();
    });
}

void CPXTDocument::ZoomToFit(bool width)
{
    Zoom([this, width] {
        const IPXTView* view = GetView();
        const CPage* page = view ? view->GetPage() : nullptr;
        if (!page) {
            return;
        }
        const int pixels = page->ToPixelsInt(width ? page->GetWidth() : page->GetHeight());
        if (pixels <= 0) {
            return;
        }
        const QSize client = view->GetClientSize();
        m_host.SetZoom(double((width ? client.width() : client.height()) - 40) / pixels);
        m_host.SetZoomText(LoadString(width ? IDS_ZOOM_PAGE_WIDTH : IDS_ZOOM_FIT_TO_PAGE));
        ApplyZoom();
    });
}

void CPXTDocument::ZoomToWidth()
{
    ZoomToFit(true);
}

void CPXTDocument::ZoomToHeight()
{
    ZoomToFit(false);
}

void CPXTDocument::ApplyZoomText(QString text)
{
    Zoom([this, &text] {
        if (!text.contains(u'%')) {
            text.append(u'%');
        }
        while (text.endsWith(u'%')) {
            text.chop(1);
        }
        m_host.SetZoom(ptext::Atof(text.toStdU16String()) / 100.0);
        ApplyZoom();
    });
}

void CPXTDocument::OnZoomComboKillFocus()
{
    const QString text = m_host.GetZoomText();
    if (!text.isEmpty()) {
        ApplyZoomText(text);
    }
}

void CPXTDocument::OnZoomComboSelChange()
{
    const QString choice = m_host.GetZoomChoice();
    if (choice.isEmpty()) {
        return;
    }
    if (choice.compare(LoadString(IDS_ZOOM_PAGE_WIDTH), Qt::CaseInsensitive) == 0) {
        ZoomToWidth();
    } else if (choice.compare(LoadString(IDS_ZOOM_FIT_TO_PAGE), Qt::CaseInsensitive) == 0) {
        ZoomToHeight();
    } else {
        ApplyZoomText(choice);
        m_host.KillZoomComboFocus();
    }
}

void CPXTDocument::ApplyZoom()
{
    IPXTView* view = GetView();
    if (!view || !view->GetPage()) {
        return;
    }
    view->LockWindowUpdate(true);
    view->SetScaleFactors(m_host.GetZoom());
    ShowPageKeepingModified(*view, view->GetPage(), false);
    m_host.SelectPageInCombo(view->GetPage());
    view->LockWindowUpdate(false);
}

void CPXTDocument::OnLanguage(int language)
{
    LeaveActiveControl();
    if (m_language == language) {
        return;
    }
    m_language = language;
    m_languageSwitch = true;
    RelayoutPage();
    m_languageSwitch = false;
}

void CPXTDocument::RelayoutPage()
{
    IPXTView* view = GetView();
    if (!view || !view->GetPage()) {
        return;
    }
    view->SetScaleFactors(m_host.GetZoom());
    const bool modified = IsModified();
    view->SetPage(view->GetPage());
    view->LoadInstanceValues();
    if (!modified) {
        SetModifiedFlag(false);
    }
}

void CPXTDocument::OnToggleSearchDialog()
{
    m_host.ShowSearchDialog(!m_host.IsSearchDialogShown());
}
