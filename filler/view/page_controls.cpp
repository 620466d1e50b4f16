// The form view's page controls: making them over the layout documents,
// their values, their conditions, the operations by name and the tooltips
// of the windowless kinds.
#include "filler/view/page_controls.h"

#include "filler/view/barcode_control.h"
#include "filler/view/image_control.h"
#include "filler/view/label_control.h"
#include "filler/view/link_target.h"
#include "filler/view/text_control.h"
#include "filler/view/text_format.h"
#include "filler/view/window_controls.h"

#include "filler/document/actions/mail.h"
#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/dataset.h"
#include "filler/model/date_pattern.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/format.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/select.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/view/control.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/overlay_manager.h"
#include "filler/view/pxt_view.h"
#include "filler/view/view_conditions.h"
#include "filler/widgets/tooltip.h"
#include "platform/clock/work_clock.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/stream/c_stream.h"
#include "platform/stream/memory_stream.h"

#include "filler/document/settings_table.h"

#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace {

// The steps of the page's work one control is charged: making it with its
// window, its tip and its value costs about a hundred ordinary steps.
// What showing a page took of its limit (QT_LOGGING_RULES="tessilo.work.info=true").
Q_LOGGING_CATEGORY(lcPageWork, "tessilo.work", QtWarningMsg)

constexpr std::uint32_t kControlWorkSteps = 100;

bool IsTextKind(const CControl* control)
{
    return control && (control->GetKind() == kControlText || control->GetKind() == kControlCombobox);
}

bool IsWindowlessTextKind(int kind)
{
    return kind == kControlText || kind == kControlCombobox || kind == kControlLabel;
}

} // namespace

CPageControls::CPageControls(CPXTView& view)
    : m_view(view)
    , m_document(view.Document())
    , m_messages(view.Messages())
    , m_site(MakeViewControlSite(view))
    , m_overlayManager(std::make_unique<COverlayManager>(view))
{
}

CPageControls::~CPageControls()
{
    DestroyControls();
    m_tip.reset();
}

void CPageControls::CreateToolTip()
{
    m_tip = std::make_unique<CPPToolTip>();
    m_tip->Create(&m_view, true);
    m_tip->SetBehaviour(CPPToolTip::kForgetOnHide | CPPToolTip::kKeepInsideTool);
    m_tip->SetScrollSource(m_view.viewport(), [this] { return m_view.Canvas().ScrollPosition(); });
    m_tip->RelayFrom(&m_view);
    InstallHelpPictureLoaders();
}

void CPageControls::HideToolTip()
{
    if (m_tip) {
        m_tip->HideNow();
    }
}

bool CPageControls::CreatePageControls(CPage& page)
{
    const int budget = m_document.MaxControls();
    m_controlsLeft = budget;
    m_controlsCutByWork = false;
    bool made = true;
    // Reading a page's layouts and making its controls is one piece of work.
    pclock::WorkScope work(m_document.PageWorkLimit());
    // The tooltip takes the page's tools once they are all there: synced
    // with every one it took quadratic time.
    {
        TipsLater tips(*this);
        for (const auto& segment : page.GetSegments()) {
            if (segment && !CreateSegmentControls(*segment)) {
                made = false;
                break;
            }
        }
    }
    const QString pageName = page.GetTitleOrId();
    qCInfo(lcPageWork) << "making the controls of" << pageName << "took" << pclock::WorkElapsed().count() / 1000000
                       << "ms of" << std::chrono::duration_cast<std::chrono::milliseconds>(pclock::WorkLimit()).count();
    if (m_controlsCutByWork) {
        if (m_pagesCutByWorkTold.insert(&page).second) {
            m_messages.Show(IDS_CONTROLS_PAST_WORK_LIMIT, {pageName, QString::number(m_controls.size())});
        }
    } else if (m_controlsLeft < 0 && !std::exchange(m_controlBudgetReported, true)) {
        m_messages.Show(IDS_CONTROLS_PAST_BUDGET, {pageName, QString::number(budget), settings::kMaxControls.Key()});
    }
    return made;
}

void CPageControls::DestroyControls()
{
    m_overlayManager->RemoveAll();
    // A reader forgets the objects of the controls while they still answer
    // as the page's.
    for (const auto& control : m_controls) {
        control->NotifyWithdrawn();
    }
    std::vector<std::unique_ptr<CControl>> controls;
    controls.swap(m_controls);
    m_index.Forget();
    for (auto& control : controls) {
        if (CControlProps* props = control->GetProps()) {
            props->SetControl(nullptr);
        }
        control.reset();
    }
    m_tools.clear();
    m_toolsByOwner.clear();
    SyncTips();
    // The help texts of the controls gone are given back.
    if (m_helpTexts) {
        m_helpTexts->ForgetAll();
    }
}

void CPageControls::InstallHelpPictureLoaders()
{
    m_helpBudget = m_view.Frame().GetHelpTextBudget();
    m_helpTexts = std::make_unique<CHelpTextAccount>(m_view.Account());
    m_helpTexts->SetLeftOutObserver([this] { TellHelpLeftOut(false); });
    auto* document = dynamic_cast<ICommandDocument*>(&m_document);
    m_helpPictures = std::make_unique<CHelpPictures>(
        [this, document](const QString& name) -> std::optional<QByteArray> {
            const QString key = document ? FindPackageMemberKey(*document, name.trimmed()) : QString();
            return ReadPictureMember(m_document, key, name.trimmed(), &m_view.PictureAccount());
        },
        // Help pictures count against the document's pictures too.
        [this](const QByteArray& bytes) { return DecodePicture(bytes, &m_view.PictureAccount()); },
        m_helpBudget.picturePixels);
    m_helpPictures->SetLeftOutObserver([this] { TellHelpLeftOut(true); });
    CPPHtmlDrawer& drawer = m_tip->Drawer();
    m_helpPictures->Install(drawer);
    drawer.SetLeftOutObserver([this] { TellHelpLeftOut(true); });
}

QString CPageControls::AdmittedHelpText(const CControlProps& props)
{
    const QString help = props.GetTooltipText();
    return m_helpTexts ? m_helpTexts->Admit(&props, help) : help;
}

void CPageControls::TellHelpLeftOut(bool pictures)
{
    bool& told = pictures ? m_helpPicturesLeftOutTold : m_helpTextsLeftOutTold;
    if (told) {
        return;
    }
    told = true;
    m_view.Frame().ReportLeftOut(pictures
            ? QCoreApplication::translate("CPageControls",
                "Some pictures of this form's help texts are not shown: they take more than %1 million pixels "
                "(setting %2).")
                  .arg(QString::number(m_helpBudget.picturePixels >> 20), settings::kHelpPictureMegapixels.Key())
            : QCoreApplication::translate("CPageControls",
                "Some help texts of this form are not shown: together they are longer than %1 KiB or have more "
                "than %2 tags (settings %3 and %4).")
                  .arg(QString::number(m_helpTexts->Account().Limit(CDocumentAccount::Line::HelpCharacters) >> 10),
                      QString::number(m_helpTexts->Account().Limit(CDocumentAccount::Line::HelpTags)),
                      settings::kHelpTextKiB.Key(), settings::kHelpTextTags.Key()));
}

bool CPageControls::CreateSegmentControls(CSegment& segment)
{
    const QString name = segment.GetOverlayName();
    if (!name.isEmpty()) {
        LoadSegmentLayout(m_document.GetWorkFolder() + name, segment);
    }
    return CreateControls(segment) != 0;
}

int CPageControls::LoadSegmentLayout(const QString& name, CSegment& segment)
{
    const QString key = m_document.GetLayoutFileName(name);
    const auto read = m_segmentLayouts.find(&segment);
    if (auto* holder = dynamic_cast<CKelvarOxaModule*>(segment.GetOverlayData());
        holder && read != m_segmentLayouts.end() && read->second == key) {
        // Read already: the holder takes the view's scale.
        m_lastLayoutName = name;
        holder->SetScale(m_view.GetScale());
        m_view.Canvas().RequestRedraw(4);
        return 1;
    }
    // Not read yet, or read in another language.
    segment.SetOverlayData(nullptr);
    CAccountCharge charge;
    const QByteArray* member = m_document.LayoutToLoad(key, charge);
    if (!member) {
        // A layout the package does not hold, or one past the form's
        // budgets: the segment shows its colour.
        m_segmentLayouts.erase(&segment);
        return 1;
    }
    m_lastLayoutName = name;
    m_segmentLayouts[&segment] = key;
    m_overlayManager->LoadOverlay(member, segment, std::move(charge));
    return 1;
}

bool CPageControls::LoadOxaModuleInto(const QByteArray* file, CKelvarOxaModule& holder)
{
    if (!file) {
        return true;
    }
    if (file->isEmpty()) {
        return false;
    }
    std::unique_ptr<pstream::IStream> stream = pstream::CreateStreamOnMemory(file->constData(), size_t(file->size()));
    if (!stream) {
        m_messages.Show(IDS_OXA_STREAM_FAILED);
        return false;
    }
    holder.LoadFromStream(pstream::ToCStream(stream.get()));
    return true;
}

CControl* CPageControls::CreateControl(CControlProps& props)
{
    int kind = kControlNone;
    ControlCreation creation;
    const int type = props.GetType();
    auto* data = dynamic_cast<CDataControl*>(&props);
    switch (type) {
    case kControlText: {
        if (!data) {
            return nullptr;
        }
        CForm* form = props.GetForm();
        if (data->IsMandatory() && form && form->IsShowMandatoryStyle()) {
            props.SetStyleClassName(m_printMode ? props.GetDeclaredStyleClassName()
                                                : props.GetDeclaredStyleClassName() + QStringLiteral(":mandatory"));
        }
        // Only a select list the description carries (a loaded one is
        // enabled) makes a combobox.
        const QString list = data->GetSelect().m_enabled ? data->GetSelect().GetListText() : QString();
        if (list.compare(u"validation", Qt::CaseInsensitive) == 0
            || list.compare(u"key-value", Qt::CaseInsensitive) == 0
            || list.compare(u"keyValue", Qt::CaseInsensitive) == 0) {
            kind = kControlCombobox;
            creation.listText = list;
        } else {
            kind = kControlText;
        }
        break;
    }
    case kControlImage: {
        bool barcode = false;
        for (auto it = props.GetStyle().cbegin(); it != props.GetStyle().cend(); ++it) {
            if (it.key().compare(u"barcodeCode", Qt::CaseInsensitive) == 0) {
                barcode = true;
                break;
            }
        }
        if (barcode) {
            kind = kControlBarcode;
            creation.barcodeFlag = 0;
        } else {
            // The member under either separator (sources are read with
            // backslashes, member keys are written with "/").
            // A source named by values ("photos/${value:pupilId}.jpg") names
            // its member once the control fills it in.
            const auto* image = dynamic_cast<const CImageControlProps*>(&props);
            const QString source = image ? image->GetTitle() : QString();
            if (!NamesPictureByValue(source) && !HasPictureMember(m_document, source)) {
                return nullptr;
            }
            kind = kControlImage;
        }
        break;
    }
    case kControlButton:
        if (m_printMode) {
            return nullptr;
        }
        kind = kControlButton;
        break;
    case kControlBarcode:
        kind = kControlBarcode;
        creation.barcodeFlag = 1;
        break;
    case kControlCheckbox:
    case kControlLink:
    case kControlLabel:
    case kControlLine:
    case kControlBox:
    case kControlOval:
    case kControlPolygon:
        kind = type;
        break;
    default:
        return nullptr;
    }
    const ControlCreator* creator = FindControlCreator(kind);
    if (!creator) {
        return nullptr;
    }
    std::unique_ptr<CControl> control = (*creator)(*m_site, props, creation);
    if (!control) {
        return nullptr;
    }
    control->Init(&props);
    m_controls.push_back(std::move(control));
    m_index.Forget();
    return m_controls.back().get();
}

int CPageControls::CreateControls(CSegment& segment)
{
    const CControlList& list = segment.GetControlList();
    for (CControlProps* props : list.GetTabOrder()) {
        if (!props) {
            continue;
        }
        if (m_controlsLeft <= 0) {
            // Past the page's budget: the rest are left out (told once the
            // page is made).
            m_controlsLeft = -1;
            break;
        }
        // Past the page's time the rest are left out (told once the page is
        // made).
        if (m_controlsCutByWork || !pclock::WorkStep(kControlWorkSteps)) {
            m_controlsCutByWork = true;
            break;
        }
        CControl* control = CreateControl(*props);
        if (!control) {
            continue;
        }
        --m_controlsLeft;
        QString mandatoryText;
        const int type = props->GetType();
        if (type == kControlText || type == kControlCheckbox) {
            const auto* data = dynamic_cast<const CDataControl*>(props);
            if (data && data->IsMandatory()) {
                mandatoryText = LoadString(IDS_MANDATORY_FIELD);
            }
        }
        const QString help = AdmittedHelpText(*props);
        QString tooltip;
        if (!mandatoryText.isEmpty() && !help.isEmpty()) {
            tooltip = mandatoryText + QStringLiteral("\r\n") + help;
        } else if (!mandatoryText.isEmpty()) {
            tooltip = mandatoryText;
        } else {
            tooltip = help;
        }

        if (QWidget* window = control->GetWindow()) {
            if (!tooltip.isEmpty()) {
                m_tip->UpdateTipText(window);
                m_tip->AddTool(window, tooltip.toStdU16String());
                control->SetHelpTooltip(tooltip, help);
            }
        } else if (IsWindowlessTextKind(control->GetKind()) && !m_document.IsPrinting()) {
            const QRect rect = m_view.Canvas().ControlRectToView(props->GetRect());
            AddTool(control, tooltip, rect);
            control->SetHelpTooltip(tooltip, help);
            control->SetTooltipAnchor(rect);
        }
    }
    return 1;
}

void CPageControls::LoadInstanceValues()
{
    // Showing values is no change of the user's: the modified flag stays,
    // and what the controls store while they take the values is not told
    // back to the view.
    const bool modified = m_document.IsModified();
    const bool wasLoading = std::exchange(m_loadingValues, true);
    // The checks of the values shown are one piece of work (a value bound
    // to many fields is checked once), and the tooltip takes the fields'
    // tips once they are all set.
    pclock::WorkScope work;
    TipsLater tips(*this);
    CInstance* instance = m_document.GetCurrentInstance();
    if (!instance) {
        ClearControlValues();
    } else {
        const QHash<QString, QString>& values = instance->GetDataRow().GetValues();
        for (const auto& control : m_controls) {
            CControlProps* props = control->GetProps();
            if (!props || !props->HoldsData()) {
                continue;
            }
            const auto* data = dynamic_cast<const CDataControl*>(props);
            QString value = data ? values.value(data->GetBoundElementName()) : QString();
            switch (control->GetKind()) {
            case kControlText:
            case kControlCombobox:
            case kControlCheckbox:
                // The field shows the record's value (through its format),
                // whatever its check said of the value shown before, and
                // writes nothing back: only typing does.
                control->ShowStoredValue(value);
                break;
            case kControlImage:
            case kControlBarcode:
                control->SetValue(value);
                break;
            default:
                break;
            }
        }
        RefreshDependentControls(Results::Known);
    }
    m_loadingValues = wasLoading;
    if (m_document.IsModified() != modified) {
        m_document.SetModifiedFlag(modified);
    }
    EvaluateConditions();
    m_view.Canvas().RequestValuesRedraw();
}

void CPageControls::OnDataChanged(const DataChange& change)
{
    // Only the instance shown matters, and nothing the view's own loading
    // stores.
    if (m_loadingValues || !m_view.GetPage() || !change.instance
        || change.instance != m_document.GetCurrentInstance()) {
        return;
    }
    if (change.flags & DataChange::Values) {
        LoadInstanceValues();
    } else if (change.flags & DataChange::Value) {
        ShowElementValue(change.elementId);
    }
    if (change.flags & DataChange::Marks) {
        // The fields of results that were, or are now, not recalculated.
        for (const auto& control : m_controls) {
            if (control->GetKind() == kControlText) {
                if (auto* text = dynamic_cast<CTextControl*>(control.get())) {
                    text->FollowRecalculatedMark();
                }
            }
        }
    }
}

void CPageControls::ShowElementValue(const QString& element)
{
    CInstance* instance = m_document.GetCurrentInstance();
    if (!instance) {
        return;
    }
    const bool modified = m_document.IsModified();
    const bool wasLoading = std::exchange(m_loadingValues, true);
    pclock::WorkScope work;
    TipsLater tips(*this);
    const QString value = instance->GetDataRow().GetValues().value(element);
    for (const auto& control : m_controls) {
        CControlProps* props = control->GetProps();
        const auto* data = dynamic_cast<const CDataControl*>(props);
        if (!data || !props->HoldsData() || data->GetBoundElementName() != element) {
            continue;
        }
        // The control that stored the value shows it already; an invalid
        // field keeps what was typed until a value replaces it, but a
        // calculated one shows its element's next result, empty as well.
        const bool barcode = control->GetKind() == kControlBarcode;
        const CElement* element = data->GetBinding().GetElement();
        const bool calculated = element && element->IsCalculated();
        if ((!barcode && control->GetValue() == value) || (value.isEmpty() && !control->IsValid() && !calculated)) {
            continue;
        }
        control->ShowStoredValue(value);
    }
    RefreshDependentControls();
    m_loadingValues = wasLoading;
    if (m_document.IsModified() != modified) {
        m_document.SetModifiedFlag(modified);
    }
    m_view.Canvas().RequestValuesRedraw();
}

void CPageControls::RefreshDependentControls(Results results)
{
    if (results == Results::Known) {
        m_heardResults.clear();
    }
    RefreshBarcodeControls();
    if (results == Results::Tell) {
        TellBarcodesNotDrawn();
    } else if (results == Results::Known) {
        for (const auto& control : m_controls) {
            if (auto* barcode = dynamic_cast<CBarcodeControl*>(control.get())) {
                barcode->TakeValueAsHeard();
            }
        }
    }
    RefreshImageControls();
    RefreshLabelControls();
    int spokenLeft = kMostResultsSpoken;
    // Captions and descriptions that show values (a label's placeholders,
    // what a barcode holds) are told as they change: readers keep the
    // texts they read.
    for (const auto& control : m_controls) {
        const int kind = control->GetKind();
        // A label whose title names no values keeps its naming: it is not
        // worked out again at every refresh.
        if ((kind == kControlLabel && control->NeedsRefresh()) || kind == kControlBarcode || kind == kControlImage) {
            control->NotifyNamingChanged();
        }
        // A field the person cannot change (a calculated result) tells its
        // new value: a reader does not wait on it for a change.
        // Only such fields are asked: a commit never works out the names of
        // every field of a page.
        if (kind == kControlText && control->IsReadOnlyResult()) {
            control->NotifyValueShownChanged();
            TellResult(*control, results, spokenLeft);
        }
    }
}

void CPageControls::TellBarcodesNotDrawn()
{
    // The barcodes that cannot draw their new values, by reason: each
    // reason is heard once, with the names of the barcodes it stops.
    std::vector<std::pair<QString, QStringList>> notDrawn;
    for (const auto& control : m_controls) {
        auto* barcode = dynamic_cast<CBarcodeControl*>(control.get());
        if (!barcode || !barcode->TakeUnheardRefusal()) {
            continue;
        }
        const QString reason = barcode->NotDrawnReason();
        const QString name = barcode->Accessibility().name;
        auto same = std::find_if(
            notDrawn.begin(), notDrawn.end(), [&reason](const auto& told) { return told.first == reason; });
        if (same == notDrawn.end()) {
            notDrawn.emplace_back(reason, QStringList());
            same = std::prev(notDrawn.end());
        }
        if (!name.isEmpty() && !same->second.contains(name)) {
            same->second.append(name);
        }
        barcode->NotifyAccessibility(QAccessible::Alert);
    }
    for (const auto& [reason, names] : notDrawn) {
        SpeakControlSentence(
            *m_site, CBarcodeControl::NotDrawnSentence, names.join(QStringLiteral(", ")), reason, false);
    }
}

void CPageControls::TakeResultsAsHeard()
{
    m_heardResults.clear();
    for (const auto& control : m_controls) {
        if (control->GetKind() == kControlText && control->IsReadOnlyResult()) {
            m_heardResults.insert(control.get(), control->GetValue());
        }
    }
}

void CPageControls::TellResult(const CControl& control, Results results, int& spokenLeft)
{
    // The field's value tells whether it changed; its name (which looks for
    // its label among the page's controls) is worked out only to speak it.
    const QString shown = control.GetValue();
    const auto heard = m_heardResults.constFind(&control);
    const bool changed = heard != m_heardResults.cend() && *heard != shown;
    if (results == Results::Keep && heard != m_heardResults.cend()) {
        return;
    }
    m_heardResults.insert(&control, shown);
    if (results != Results::Tell || !changed || spokenLeft <= 0) {
        return;
    }
    --spokenLeft;
    const ControlAccessibility result = control.Accessibility();
    const QString value = result.value.trimmed();
    const QString told
        = result.name.isEmpty() ? value : (value.isEmpty() ? result.name : result.name + QStringLiteral(": ") + value);
    if (!told.isEmpty()) {
        m_view.Frame().SpeakText(told, m_view.GetNavigator().GetFormLocale());
    }
}

void CPageControls::ClearControlValues()
{
    for (const auto& control : m_controls) {
        switch (control->GetKind()) {
        case kControlText:
        case kControlCombobox:
        case kControlBarcode:
            control->SetValue(QString());
            break;
        case kControlCheckbox:
            control->SetValue(QStringLiteral("false"));
            break;
        default:
            break;
        }
    }
    RefreshDependentControls(Results::Known);
}

QString CPageControls::GetControlValueByName(const QString& name) const
{
    QString value;
    for (const auto& control : m_controls) {
        if (control->GetName().compare(name, Qt::CaseInsensitive) == 0) {
            value = control->GetValue();
        }
    }
    return value;
}

void CPageControls::RefreshBarcodeControls()
{
    // The values the barcodes' data refer to are looked up once for all.
    CPageAndRecordValues values(*m_site);
    for (const auto& control : m_controls) {
        if (auto* barcode = dynamic_cast<CBarcodeControl*>(control.get())) {
            barcode->SetValue(barcode->GetBarcodeFlag() == 1 ? GetControlValueByName(barcode->GetName())
                                                             : barcode->ExpandData(&values));
        }
    }
}

void CPageControls::RefreshImageControls()
{
    // The values the pictures' names refer to are looked up once for all.
    CPageAndRecordValues values(*m_site, kLongestMemberName);
    for (const auto& control : m_controls) {
        if (auto* image = dynamic_cast<CImageControl*>(control.get())) {
            image->LoadFromSource(&values);
        }
    }
}

std::vector<ViewControlValue> CPageControls::GetControlValues() const
{
    std::vector<ViewControlValue> values;
    values.reserve(m_controls.size());
    for (const auto& control : m_controls) {
        ViewControlValue value;
        value.name = control->GetName();
        value.kind = control->GetKind();
        value.value = control->GetValue();
        // The title of the control's description: a label's text, a link's
        // title, an image's source.
        const CControlProps* props = control->GetProps();
        if (const auto* label = dynamic_cast<const CLabelControlProps*>(props)) {
            value.propsText = label->GetTitle();
        } else if (const auto* link = dynamic_cast<const CLinkControlProps*>(props)) {
            value.propsText = link->GetTitle();
        } else if (const auto* image = dynamic_cast<const CImageControlProps*>(props)) {
            value.propsText = image->GetTitle();
        }
        values.push_back(std::move(value));
    }
    return values;
}

void CPageControls::ExpandValuePlaceholders(QString& text) const
{
    if (!text.isEmpty()) {
        ExpandMailPlaceholders(text, GetControlValues());
    }
}

void CPageControls::RefreshLabelControls()
{
    for (const auto& control : m_controls) {
        if (auto* label = dynamic_cast<CLabelControl*>(control.get()); label && label->NeedsRefresh()) {
            label->ExpandPlaceholders();
        }
    }
}

void CPageControls::RefreshTextControls()
{
    for (const auto& control : m_controls) {
        if (control->GetKind() == kControlText || control->GetKind() == kControlCombobox) {
            control->SetFormattedValue(control->GetValue());
        }
    }
    m_view.Canvas().RequestRedraw(4);
}

void CPageControls::ClearValidationErrors()
{
    for (const auto& control : m_controls) {
        control->SetValid(true);
    }
}

CControlLink* CPageControls::FindControlByName(const QString& name) const
{
    for (const auto& control : m_controls) {
        if (control->GetName().compare(name, Qt::CaseInsensitive) == 0) {
            return control.get();
        }
    }
    return nullptr;
}

bool CPageControls::EvaluateCondition(const CCondition* condition)
{
    return EvaluateViewCondition(condition, m_document);
}

void CPageControls::EvaluateConditions()
{
    CForm* form = m_document.GetForm();
    if (!form) {
        return;
    }
    // Fields shown or hidden change their tips: taken once at the end.
    TipsLater tips(*this);
    // A reader hears of a control of the page that a condition showed,
    // hid, or made required or not.
    std::vector<CControl::CControlStates> before;
    before.reserve(m_controls.size());
    for (const auto& control : m_controls) {
        before.push_back(control->CapturedStates());
    }
    for (const auto& page : form->GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            for (CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                props->SetVisibleState(EvaluateCondition(props->GetVisibleCondition()) ? 1 : 0);
                if (props->HoldsData()) {
                    if (auto* data = dynamic_cast<CDataControl*>(props)) {
                        data->SetMandatory(EvaluateCondition(data->GetMandatoryCondition()) ? 1 : 0);
                        data->SetEditableFlag(EvaluateCondition(data->GetEditableCondition()) ? 1 : 0);
                    }
                }
            }
        }
    }
    for (const auto& control : m_controls) {
        control->UpdateVisibility();
    }
    for (size_t i = 0; i < before.size() && i < m_controls.size(); ++i) {
        m_controls[i]->NotifyStatesChanged(before[i]);
        // A hint shown or hidden under a field changes the field's
        // description.
        const CControl& control = *m_controls[i];
        if (control.GetKind() == kControlLabel && control.CapturedStates().visible != before[i].visible) {
            if (const CControl* field = control.FieldAboveHint()) {
                field->NotifyAccessibility(QAccessible::DescriptionChanged);
            }
        }
    }
}

void CPageControls::EvaluatePageVisibility(Pages pages)
{
    CForm* form = m_document.GetForm();
    if (!form) {
        return;
    }
    bool changed = false;
    // The pages whose shown state changed (the page list's, GetVisibleState).
    std::vector<const CPage*> turned;
    for (const auto& page : form->GetPages()) {
        const bool visible = EvaluateCondition(page->GetVisibleCondition());
        if (visible != page->IsVisible()) {
            changed = true;
        }
        if (visible != (page->GetVisibleState() != 0)) {
            turned.push_back(page.get());
        }
        page->SetVisibleState(visible ? 1 : 0);
    }
    if (changed) {
        m_view.GetNavigator().ShowPages(form, m_view.GetPage());
    }
    if (pages == Pages::Tell && !turned.empty() && !m_document.IsPrinting()) {
        std::vector<PageShownChange> told;
        const int count = form->GetVisiblePages().Count();
        for (const CPage* page : turned) {
            const bool shown = page->GetVisibleState() != 0;
            told.push_back({page->GetTitleOrId(), shown, shown ? form->GetVisiblePageNumber(page) : 0, count});
        }
        m_view.Frame().ReportPagesShown(told);
    }
    m_view.GetNavigator().SetActive(true);
    EvaluatePagePrintability();
}

void CPageControls::EvaluatePagePrintability()
{
    CForm* form = m_document.GetForm();
    if (!form) {
        return;
    }
    // Forms of the 2.x layout and forms with a print event need the visible
    // condition met as well.
    const bool strict = form->PrintAsksVisible();
    for (const auto& page : form->GetPages()) {
        bool printable = false;
        if (page->HasNoPrintableElement()) {
            printable = EvaluateCondition(page->GetVisibleCondition());
        } else {
            printable = EvaluateCondition(page->GetPrintableCondition())
                && (!strict || EvaluateCondition(page->GetVisibleCondition()));
        }
        page->SetPrintableState(printable ? 1 : 0);
    }
}

void CPageControls::AddTool(const void* owner, const QString& text, const QRect& rect)
{
    m_tools.push_back({owner, text, rect});
    m_toolsByOwner.emplace(owner, std::prev(m_tools.end()));
    if (!m_syncTipsLater) {
        SyncTips();
    }
}

void CPageControls::RemoveTool(const void* owner)
{
    const auto [first, last] = m_toolsByOwner.equal_range(owner);
    for (auto it = first; it != last; ++it) {
        m_tools.erase(it->second);
    }
    m_toolsByOwner.erase(first, last);
    if (!m_syncTipsLater) {
        SyncTips();
    }
}

CPageControls::TipsLater::TipsLater(CPageControls& controls)
    : m_controls(controls)
    , m_outer(std::exchange(controls.m_syncTipsLater, true))
{
}

CPageControls::TipsLater::~TipsLater()
{
    m_controls.m_syncTipsLater = m_outer;
    if (!m_outer) {
        m_controls.SyncTips();
    }
}

void CPageControls::SyncTips()
{
    if (!m_tip) {
        return;
    }
    m_tip->RemoveTools(m_view.viewport());
    // The last record at a point wins, as in ToolTextAt.
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it) {
        if (!it->text.isEmpty()) {
            m_tip->AddTool(m_view.viewport(), it->text.toStdU16String(), &it->rect);
        }
    }
}

QString CPageControls::ToolTextAt(QPoint view) const
{
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it) {
        if (it->rect.contains(view) && !it->text.isEmpty()) {
            return it->text;
        }
    }
    return {};
}

// ---- operations by name ------------------------------------------------------------

void CPageControls::SetValueByName(const QString& name, const QString& value)
{
    if (name.isEmpty()) {
        return;
    }
    for (const auto& control : m_controls) {
        if (control->GetName().compare(name, Qt::CaseInsensitive) == 0) {
            control->SetValue(value);
        }
    }
}

namespace {

// Calls `apply` on every control of the list named in the comma-separated
// `names`; an empty list names none.
template <typename F>
void ForEachNamed(const std::vector<std::unique_ptr<CControl>>& controls, const QString& names, F&& apply)
{
    if (names.isEmpty()) {
        return;
    }
    for (const auto& control : controls) {
        if (ListContainsToken(names, control->GetName(), QStringLiteral(","))) {
            apply(*control);
        }
    }
}

CTextControl* AsText(CControl& control)
{
    return IsTextKind(&control) ? dynamic_cast<CTextControl*>(&control) : nullptr;
}

} // namespace

void CPageControls::EnableControls(const QString& names, bool state)
{
    ForEachNamed(m_controls, names, [state](CControl& control) {
        if (CTextControl* text = AsText(control)) {
            text->SetReadOnly(!state);
        } else if (control.GetKind() == kControlCheckbox && control.GetWindow()) {
            control.GetWindow()->setEnabled(state);
        }
    });
}

void CPageControls::ShowControls(const QString& names, bool state)
{
    ForEachNamed(m_controls, names, [state](CControl& control) {
        if (control.GetKind() == kControlCheckbox) {
            if (QWidget* window = control.GetWindow()) {
                window->setVisible(state);
            }
            control.GetProps()->SetVisibleState(state ? 1 : 0);
        } else if (IsTextKind(&control)) {
            control.GetProps()->SetVisibleState(state ? 1 : 0);
        }
    });
}

void CPageControls::SetControlsMandatory(const QString& names, bool state)
{
    ForEachNamed(m_controls, names, [state](CControl& control) {
        if (CTextControl* text = AsText(control)) {
            text->SetMandatory(state);
        }
    });
}
