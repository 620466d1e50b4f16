#include "filler/view/text_control.h"

#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/date_pattern.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/format.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/style_class.h"
#include "filler/model/text_helpers.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/text_format.h"
#include "filler/view/view_host.h"
#include "platform/clock/work_clock.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/text/number.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>

namespace {

const CElement* ElementOf(const CDataControl* data)
{
    return data ? data->GetBinding().GetElement() : nullptr;
}

int ElementType(const CDataControl* data)
{
    const CElement* element = ElementOf(data);
    return element ? element->GetTypeCode() : -1;
}

const CDateFormat* DateFormatOf(const CDataControl* data)
{
    const CFormat* format = data ? data->GetFormat() : nullptr;
    return format && format->GetKind() == CFormat::kDate ? static_cast<const CDateFormat*>(format) : nullptr;
}

} // namespace

// ---- the engine's owner ------------------------------------------------------------

// Answers the formatted-text engine for its field: the style, geometry and
// page of the field, its edit text and limits, the clipboard and the
// field's text scroll bar.
class CTextControlHost final : public ITextOwner {
public:
    explicit CTextControlHost(CTextControl& control)
        : m_control(control)
    {
    }

    ControlKind GetTextOwnerKind() const override { return static_cast<ControlKind>(m_control.GetKind()); }
    bool HasStyleClass() const override;
    QString StyleAttribute(const QString& name) const override;
    QRectF ControlRect() const override;
    bool PageLengthToPixels(const QString& text, double& pixels) const override;
    int LayoutMode() const override;
    bool HasOpenerInside() const override { return m_control.HasOpener(); }
    double Zoom() const override;
    pgdi::DeviceContext& MeasuringDC() override;
    double BorderWidth(int side) const override;
    double ScaleX() const override { return m_control.GetScaleX(); }
    double ScaleY() const override { return m_control.GetScaleY(); }
    void DrawFrame(pgdi::DeviceContext& dc, const QRectF& rect, bool highQuality) override
    {
        m_control.DrawFrame(dc, rect, highQuality);
    }
    bool TakesTextInput() const override { return m_control.TakesTextInput(); }
    QString GetEditText() const override { return m_control.GetEditText(); }
    void SetEditText(const QString& text) override { m_control.SetEditText(text); }
    int GetMaxLength() const override { return m_control.GetMaxLength(); }
    int GetMaxLines() const override;
    bool PutOnClipboard(const QString& plain, const QString& markup) override;
    QString ClipboardText() const override;
    void SyncScrollBar(bool shown, const QRect& viewRect, int range, int page, std::optional<int> position) override;
    std::optional<int> ScrollBarPosition() const override;
    void SetScrollBarPosition(int position) override;
    QRect PageRectToView(const QRectF& rect) const override;
    void RequestFullRedraw() override;
    void OnTextTooLong() override;

private:
    CTextControl& m_control;
};

bool CTextControlHost::HasStyleClass() const
{
    return m_control.GetStyleClass() != nullptr;
}

QString CTextControlHost::StyleAttribute(const QString& name) const
{
    return m_control.GetStyleClass() ? m_control.GetStyleClass()->GetAttributeValue(name) : QString();
}

QRectF CTextControlHost::ControlRect() const
{
    return m_control.GetProps() ? m_control.GetProps()->GetRectF() : QRectF();
}

bool CTextControlHost::PageLengthToPixels(const QString& text, double& pixels) const
{
    const CPage* page = m_control.GetProps() ? m_control.GetProps()->GetPage() : nullptr;
    if (!page) {
        pixels = LengthToPixels(text, 96);
        return true;
    }
    QString copy = text;
    double value = 0;
    page->ParseLength(copy, value, false);
    pixels = page->ToPixels(value);
    return true;
}

int CTextControlHost::LayoutMode() const
{
    const CForm* form = m_control.GetProps() ? m_control.GetProps()->GetForm() : nullptr;
    return form ? form->GetLayoutMode() : 0;
}

double CTextControlHost::Zoom() const
{
    const IControlSite* site = m_control.GetSite();
    return site ? site->GetScale() : 1.0;
}

pgdi::DeviceContext& CTextControlHost::MeasuringDC()
{
    // One screen-resolution context measures for every field.
    static std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateMemoryDC(96);
    return *dc;
}

double CTextControlHost::BorderWidth(int side) const
{
    switch (side) {
    case 0:
        return m_control.GetBorderTop();
    case 1:
        return m_control.GetBorderLeft();
    default:
        return m_control.GetBorderRight();
    }
}

int CTextControlHost::GetMaxLines() const
{
    const auto* text = dynamic_cast<const CTextControlProps*>(m_control.GetProps());
    return text ? text->GetMaxLines() : 0;
}

bool CTextControlHost::PutOnClipboard(const QString& plain, const QString& markup)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    auto* data = new QMimeData;
    data->setText(plain);
    data->setData(QString::fromLatin1(kFormattedTextMime), markup.toUtf8());
    clipboard->setMimeData(data);
    return true;
}

QString CTextControlHost::ClipboardText() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

void CTextControlHost::SyncScrollBar(
    bool shown, const QRect& viewRect, int range, int page, std::optional<int> position)
{
    IControlSite* site = m_control.GetSite();
    if (!site) {
        return;
    }
    QScrollBar*& bar = m_control.m_scrollBar;
    if (!shown) {
        if (bar) {
            bar->hide();
        }
        return;
    }
    if (!bar) {
        bar = new QScrollBar(Qt::Vertical, site->WindowParent());
        bar->setRange(0, 100);
        site->ConnectTextScrollBar(m_control);
    }
    const QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, range - page));
    bar->setPageStep(std::max(1, page));
    if (position) {
        bar->setValue(*position);
    }
    bar->setGeometry(viewRect);
    bar->show();
}

std::optional<int> CTextControlHost::ScrollBarPosition() const
{
    if (!m_control.m_scrollBar) {
        return std::nullopt;
    }
    return m_control.m_scrollBar->value();
}

void CTextControlHost::SetScrollBarPosition(int position)
{
    if (m_control.m_scrollBar) {
        const QSignalBlocker block(m_control.m_scrollBar);
        m_control.m_scrollBar->setValue(position);
    }
}

QRect CTextControlHost::PageRectToView(const QRectF& rect) const
{
    const IControlSite* site = m_control.GetSite();
    return site ? site->ControlRectToViewport(rect.toRect()) : rect.toRect();
}

void CTextControlHost::RequestFullRedraw()
{
    if (IControlSite* site = m_control.GetSite()) {
        site->RequestRedraw(4);
    }
}

void CTextControlHost::OnTextTooLong()
{
    // The value is kept whole; editing the part laid out would lose the
    // rest.
    m_control.SetReadOnly(true);
}

// ---- the field ---------------------------------------------------------------------

CTextControl::CTextControl(int kind)
    : CControl(kind)
    , m_textHost(std::make_unique<CTextControlHost>(*this))
{
}

CTextControl::~CTextControl()
{
    delete m_scrollBar;
}

CDataControl* CTextControl::Data() const
{
    return dynamic_cast<CDataControl*>(GetProps());
}

IControlDocument* CTextControl::OwnDocument() const
{
    IControlSite* site = GetSite();
    return site ? &site->Document() : nullptr;
}

QDate CTextControl::Today() const
{
    return CurrentDate();
}

bool CTextControl::Init(CControlProps* props)
{
    if (!CControl::Init(props)) {
        return false;
    }
    props->SetVisibleState(props->IsVisible() ? 1 : 0);
    CDataControl* data = Data();
    if (data) {
        m_validationExpression = data->GetValidationExpression();
        m_validationMessage = data->GetValidationMessage();
        m_validationMethod = data->GetValidationMethod();
        SetMandatory(data->IsMandatory());
        if (!data->IsEditable()) {
            SetReadOnly(true);
        }
        const CElement* element = ElementOf(data);
        // Without a maximum in the schema there is no limit.
        if (element && element->GetTypeCode() == CElement::kString
            && static_cast<const CStringElement*>(element)->HasMaxLength()) {
            m_maxLength = std::max(0, TextToInt(static_cast<const CStringElement*>(element)->GetMaxLength()));
        }
    }
    if (const auto* text = dynamic_cast<const CTextControlProps*>(props)) {
        m_text.SetMultiline(text->IsMultiline());
        m_text.SetPassword(text->IsPassword());
    }
    // The form's spoken name: a reader hears as much of it as a message
    // carries.
    m_speechText = CutForMessage(props->GetParamValue(QStringLiteral("textToSpeech")));
    return true;
}

// ---- the three texts -----------------------------------------------------------

void CTextControl::SetEditText(const QString& text)
{
    m_editText = text;
    if (IControlSite* site = m_drawing ? nullptr : GetSite()) {
        site->RedrawControl(*this);
    }
}

void CTextControl::SetValue(const QString& value)
{
    const QString old = m_storedValue;
    IControlDocument* document = OwnDocument();
    const bool wasModified = document && document->IsModified();
    SetEditText(value);
    m_displayText = value;
    bool ok = true;
    CDataControl* data = Data();
    const CFormat* format = data ? data->GetFormat() : nullptr;
    QString message;
    if (format) {
        bool failed = false;
        if (format->GetKind() == CFormat::kDate) {
            // A date that cannot be read keeps what was typed, as a number or
            // a string does: the field turns invalid.
            failed = !value.isEmpty() && !CheckDate(message);
        } else if (format->GetKind() == CFormat::kNumber) {
            failed = !NormalizeNumber(message);
        } else if (format->GetKind() == CFormat::kString) {
            failed = !TransformString();
        }
        if (failed) {
            SetValidState(false);
            m_displayText = m_storedValue = value;
            SetEditText(value);
            ok = false;
        }
    }
    if (ok) {
        m_storedValue = StoredOf(m_displayText);
        // A date shown as the field holds it stays in the text it is held
        // in: showing a record, or leaving its field without typing, changes
        // nothing of it (a date stored without its time, or with a time the
        // mask does not show).
        if (data && ElementType(data) == CElement::kDate && !m_heldValue.isEmpty()
            && m_displayText == StoredToInput(*data, m_heldValue, Today())) {
            m_storedValue = m_heldValue;
        }
    }
    // A text typed that is no number is the record's as typed, but no number
    // held: its check reads it as typed (an exponent, say), where the
    // record's own value is judged as the data writes numbers.
    if (ok || !format || format->GetKind() != CFormat::kNumber || !m_heldValue.isEmpty()) {
        m_heldValue = m_storedValue;
    }
    if (m_showingRow) {
        Refresh();
        TellReaderText();
        return;
    }
    StoreValue();
    if (document) {
        document->SetModifiedFlag(m_storedValue != old || wasModified);
    }
    Refresh();
    TellReaderText();
    if (IControlSite* site = GetSite()) {
        site->EvaluatePageVisibility();
    }
}

void CTextControl::TellReaderText()
{
    if (GetKind() != kControlText && GetKind() != kControlCombobox) {
        return;
    }
    // The text engine takes the new text at the next paint; a text without
    // markup or breaks is what a reader gets already.
    if (m_editText.contains(u'<') || m_editText.contains(u'\n') || m_editText.contains(u'\r')) {
        NotifyTextChanged();
        return;
    }
    ControlAccessibleText now;
    now.text = m_text.IsPassword() ? QString(m_editText.size(), u'*') : m_editText;
    const CTextEditor& editor = m_text.GetEditor();
    now.caret = std::clamp(editor.Caret(), 0, int(now.text.size()));
    now.selectionStart = std::clamp(editor.SelectionStart(), 0, int(now.text.size()));
    now.selectionEnd = std::clamp(editor.SelectionStart() + editor.SelectionLength(), 0, int(now.text.size()));
    NotifyTextChanged(now);
}

void CTextControl::ShowStoredValue(const QString& value)
{
    const bool wasShowing = std::exchange(m_showingRow, true);
    SetFormattedValue(value);
    m_showingRow = wasShowing;
}

void CTextControl::SetFormattedValue(const QString& value)
{
    const CDataControl* data = Data();
    m_heldValue = value;
    SetValue(data ? StoredToInput(*data, value, Today()) : value);
}

QString CTextControl::Unformat(const QString& display) const
{
    const CDataControl* data = Data();
    return data ? UnformatValue(*data, display, Today(), m_heldValue) : display;
}

QString CTextControl::StoredOf(const QString& display) const
{
    const CDataControl* data = Data();
    if (data && !m_heldValue.isEmpty() && ElementType(data) == CElement::kNumber) {
        // The held number as the field shows it.
        const NumberSettings s = NumberSettingsOf(*data);
        QString held;
        QString message;
        if (NormalizeNumberInput(TrimBlanks(StoredToInput(*data, m_heldValue, Today())), s.decimalPoint, s.prefix,
                s.suffix, s.groupingSize, s.groupingText, s.scale, held, message)) {
            ApplyPadding(*data, held);
            if (held == display) {
                return m_heldValue;
            }
        }
    }
    return Unformat(display);
}

bool CTextControl::NormalizeNumber(QString& message)
{
    const CDataControl* data = Data();
    if (!data) {
        return true;
    }
    const QString t = TrimBlanks(m_editText);
    // A value of the record that is no number as the data writes one
    // ("1.234.567", "2,5") is shown as it stands and fails: read as if
    // typed, the field's grouping and point would make another number of it
    // than the record holds. The field holds the record's value as it is.
    if (!m_heldValue.isEmpty() && t == TrimBlanks(m_heldValue) && !CNumberElement::IsNumber(m_heldValue)) {
        SetEditText(m_heldValue);
        m_storedValue = m_heldValue;
        message = LoadString(IDS_INVALID_NUMBER);
        return false;
    }
    const NumberSettings s = NumberSettingsOf(*data);
    QString out;
    const bool ok = NormalizeNumberInput(
        t, s.decimalPoint, s.prefix, s.suffix, s.groupingSize, s.groupingText, s.scale, out, message);
    ApplyPadding(*data, out);
    if (ok) {
        m_displayText = out;
        m_storedValue = StoredOf(out);
        SetEditText(out);
    } else {
        // A text that is no number stays the record's as it was typed, as a
        // number past a bound does: its field shows it, marked, whatever
        // shows the record again, and the calculations read it as empty.
        SetEditText(t);
        m_storedValue = t;
    }
    return ok;
}

bool CTextControl::CheckDate(QString& message)
{
    const CDataControl* data = Data();
    const CDateFormat* format = DateFormatOf(data);
    const QString mask = format ? format->m_mask : CDateFormat().m_mask;
    const QString t = m_editText;
    QString canonical;
    ParseDateText(format, t, mask, Today(), canonical, m_heldValue);
    QString display;
    const bool ok = FormatDateText(canonical, mask, format, Today(), display);
    if (ok && display != t) {
        SetEditText(display);
    }
    m_displayText = ok ? display : t;
    if (!ok) {
        QString sample;
        FormatDateText(LoadString(IDS_DATE_SAMPLE), mask, format, Today(), sample);
        message = FormatString(IDS_DATE_FORMAT, {mask, sample});
    }
    return ok;
}

bool CTextControl::TransformString()
{
    const CDataControl* data = Data();
    const QString t = m_editText;
    if (t.isEmpty()) {
        m_displayText.clear();
        m_storedValue.clear();
        return true;
    }
    const CFormat* format = data ? data->GetFormat() : nullptr;
    int caseCode = 0;
    int trimCode = 0;
    if (format && format->GetKind() == CFormat::kString) {
        const auto* string = static_cast<const CStringFormat*>(format);
        caseCode = string->m_caseConversion == 1 || string->m_caseConversion == 2 ? string->m_caseConversion : 0;
        trimCode = string->m_trimMode;
    }
    QString out;
    TransformText(t, caseCode, trimCode, out);
    if (data) {
        ApplyPadding(*data, out);
    }
    if (out != t) {
        SetEditText(out);
    }
    m_displayText = out;
    m_storedValue = Unformat(out);
    return true;
}

// ---- the data row ------------------------------------------------------------------

void CTextControl::StoreValue(std::optional<ValueSource> source)
{
    const CDataControl* data = Data();
    IControlDocument* document = OwnDocument();
    CInstance* instance = document ? document->GetCurrentInstance() : nullptr;
    if (!data || !instance) {
        return;
    }
    const QString name = data->GetBoundElementName();
    if (name.isEmpty()) {
        return;
    }
    if (source) {
        instance->SetValue(name, m_storedValue, *source);
    } else {
        instance->SetValue(name, m_storedValue);
    }
}

// ---- state -------------------------------------------------------------------------

void CTextControl::SetValidState(bool valid)
{
    SetValid(valid);
    if (auto* text = dynamic_cast<CTextControlProps*>(GetProps())) {
        text->SetValid(valid ? 1 : 0);
    }
}

void CTextControl::SetReadOnly(bool readOnly)
{
    m_editable = readOnly ? 0 : 1;
    if (CControlProps* props = GetProps()) {
        props->SetEditableState(readOnly ? 0 : 1);
    }
}

void CTextControl::SetMandatory(bool mandatory)
{
    m_mandatory = mandatory ? 1 : 0;
    if (CDataControl* data = Data()) {
        data->SetMandatory(m_mandatory);
    }
}

bool CTextControl::IsMandatorySatisfied() const
{
    return !(m_editable && m_mandatory && TrimBlanks(m_editText).isEmpty());
}

void CTextControl::Refresh()
{
    SetValidState(Validate(false));
    UpdateVisibility();
}

void CTextControl::UpdateVisibility()
{
    CDataControl* data = Data();
    IControlSite* site = GetSite();
    if (!data || !site) {
        return;
    }
    // Only conditions of a kind are evaluated; the fixed ones leave the
    // states that the view and scripts set.
    auto hasKind = [](const CCondition* condition) { return condition && condition->GetKind() != 0; };
    if (hasKind(data->GetVisibleCondition())) {
        data->SetVisibleState(site->EvaluateCondition(data->GetVisibleCondition()) ? 1 : 0);
    }
    if (GetTooltipAnchor()) {
        site->ShowTool(*this, data->IsVisible());
    }
    if (hasKind(data->GetEditableCondition())) {
        data->SetEditableFlag(site->EvaluateCondition(data->GetEditableCondition()) ? 1 : 0);
        SetReadOnly(!data->IsEditable());
    }
    if (hasKind(data->GetMandatoryCondition())) {
        data->SetMandatory(site->EvaluateCondition(data->GetMandatoryCondition()) ? 1 : 0);
        SetMandatory(data->IsMandatory());
    }
    for (auto it = data->GetStyle().cbegin(); it != data->GetStyle().cend(); ++it) {
        if (it.key().compare(u"hidden", Qt::CaseInsensitive) == 0
            && it.value().compare(u"true", Qt::CaseInsensitive) == 0) {
            data->SetVisibleState(0);
        }
    }
}

void CTextControl::SetValidationTooltip(const QString& text)
{
    SetTooltipText(text);
    IControlSite* site = GetSite();
    if (site && GetTooltipAnchor()) {
        site->ShowTool(*this, true);
    }
}

bool CTextControl::IsNotRecalculated() const
{
    const CElement* element = ElementOf(Data());
    const IControlDocument* document = OwnDocument();
    const CInstance* instance = document ? const_cast<IControlDocument*>(document)->GetCurrentInstance() : nullptr;
    if (!element || !element->IsCalculated() || !instance) {
        return false;
    }
    const CDataRow& row = instance->GetDataRow();
    return row.IsNotRecalculated(element->GetName()) && row.GetSource(element->GetName()) != ValueSource::Typed;
}

void CTextControl::FollowRecalculatedMark()
{
    const bool wasValid = IsValid();
    if (wasValid && !IsNotRecalculated()) {
        return;
    }
    SetValidState(Validate(false));
    if (IsValid() == wasValid) {
        return;
    }
    QAccessible::State invalid;
    invalid.invalid = true;
    NotifyAccessibility(QAccessible::StateChanged, invalid);
    NotifyAccessibility(QAccessible::DescriptionChanged);
    if (IControlSite* site = GetSite()) {
        site->RedrawControl(*this);
    }
}

bool CTextControl::Validate(bool showMessages)
{
    const QString e = m_editText;
    m_displayText = e;
    if (IsNotRecalculated()) {
        // What it shows is from before the last change, empty or not: marked
        // as a failed check is, with its own words.
        SetValidationTooltip(LoadString(IDS_FIELD_NOT_RECALCULATED));
        return false;
    }
    if (TrimBlanks(e).isEmpty()) {
        return true;
    }
    const CDataControl* data = Data();
    const CElement* element = ElementOf(data);
    const int type = ElementType(data);
    QString message;
    bool ok = true;
    bool failed = false;
    QString v = e;
    if (type == CElement::kString) {
        const auto* string = static_cast<const CStringElement*>(element);
        const bool hasMax = string->HasMaxLength() && !string->GetMaxLength().isEmpty();
        const bool hasMin = !string->GetMinLength().isEmpty();
        // Counted only where a bound asks: a value of a million letters is
        // read whole for it.
        const qsizetype length = hasMax || hasMin ? WithoutBreakMarkup(e).size() : 0;
        if (hasMax && length > TextToInt(string->GetMaxLength())) {
            message = FormatString(IDS_STRING_TOO_LONG, {string->GetMaxLength()});
            failed = true;
        } else if (hasMin && length < TextToInt(string->GetMinLength())) {
            message = FormatString(IDS_STRING_TOO_SHORT, {string->GetMinLength()});
            failed = true;
        }
    } else if (type == CElement::kNumber) {
        const auto* number = static_cast<const CNumberElement*>(element);
        v = m_storedValue;
        ok = NormalizeNumber(message);
        static const QRegularExpression exponent(QStringLiteral("^[0-9]+\\.?[0-9]*[Ee]-?[0-9]*$"));
        // Typed only: a record's number with an exponent is no number as the
        // data writes one, marked as it stands.
        if (!ok && m_heldValue.isEmpty() && exponent.match(v).hasMatch()) {
            size_t consumed = 0;
            const double value = ptext::Atof(Utf16View(v), &consumed);
            if (consumed > 0) {
                QString fixed = QString::fromStdString(ptext::FormatRounded(value, 6, ptext::HalfRounding::Up));
                fixed.replace(u'.', NumberSettingsOf(*data).decimalPoint);
                m_storedValue = fixed;
                SetEditText(fixed);
                message.clear();
                ok = NormalizeNumber(message);
            }
        }
        // The number as it is shown is judged: a held value with more places
        // than the field shows is no more digits than those shown.
        v = ok ? Unformat(m_displayText) : m_storedValue;
        const NumberSettings s = NumberSettingsOf(*data);
        // Made once: a register's export checks every record's numbers.
        static const QRegularExpression notOfANumber(QStringLiteral("[^-+0-9.]"));
        if (notOfANumber.match(v).hasMatch()) {
            message = LoadString(IDS_INVALID_NUMBER);
            failed = true;
        } else if (ok) {
            if (HasTooManyDigits(v, s.precision, s.scale)) {
                message = FormatString(IDS_TOO_MANY_DIGITS, {QString::number(s.precision)});
                failed = true;
            }
        } else {
            failed = true;
        }
        // The limits hold for the stored value: the display form ("1.500,00")
        // is no number to compare.
        if (!failed && !number->GetMaxRange().isEmpty() && TextToDouble(v) > TextToDouble(number->GetMaxRange())) {
            message = FormatString(IDS_NUMBER_TOO_LARGE, {number->GetMaxRange()});
            failed = true;
        }
        if (!failed && !number->GetMinRange().isEmpty() && TextToDouble(v) < TextToDouble(number->GetMinRange())) {
            message = FormatString(IDS_NUMBER_TOO_SMALL, {number->GetMinRange()});
            failed = true;
        }
    }
    if (!failed && !m_validationExpression.isEmpty()) {
        m_displayText = m_editText;
        IControlSite* site = GetSite();
        if (site && !site->TestInputRule(m_validationExpression, v, m_validationMethod)) {
            message = m_validationMessage;
            failed = true;
        }
    }
    if (!failed && !v.isEmpty() && data && data->GetFormat()) {
        switch (data->GetFormat()->GetKind()) {
        case CFormat::kNumber:
            ok = NormalizeNumber(message);
            break;
        case CFormat::kDate:
            ok = CheckDate(message);
            break;
        case CFormat::kString:
            ok = TransformString();
            break;
        default:
            break;
        }
        failed = !ok;
    }
    if (failed) {
        if (!message.isEmpty()) {
            // The form's own message is in the form's language, the
            // program's in the person's.
            m_failedCheckOfForm = message == m_validationMessage;
            // The form's message is a stranger's text: its tooltip, its box
            // and what a reader says of it carry what a person reads.
            message = CutForMessage(message);
            SetValidationTooltip(message);
            IControlSite* site = GetSite();
            if (showMessages && site) {
                // The window names the field: the focus may be on its way
                // to another one.
                UserMessage box;
                box.text = FailedCheckSentence(Accessibility().name, message);
                m_failedCheckShown = true;
                site->Messages().ShowMessage(box);
            }
            return false;
        }
    }
    // Passed, the field shows the help text the view gave it, without the
    // note of a mandatory field: a help text its document's budget left out
    // stays out.
    SetValidationTooltip(GetHelpText());
    return !failed;
}

// ---- editing -----------------------------------------------------------------------

void CTextControl::Activate()
{
    if (IControlSite* site = GetSite()) {
        site->SpeakText(m_speechText);
    }
    Resume();
    NotifyAccessibility(QAccessible::Focus);
}

void CTextControl::Resume()
{
    IControlSite* site = GetSite();
    // A field is edited over its whole text, however little of it its last
    // draw laid out.
    if (m_laidOutText != m_editText) {
        LayOutEditText();
    }
    m_text.FollowCaret();
    if (site) {
        site->TakeFocus();
        site->SetFocusedControlName(GetName());
        site->SetActiveControl(this);
    }
    // A reader reads the text on focus; edits after it are told as such.
    RememberToldText();
    m_undoText = m_editText;
    RememberEntry();
}

void CTextControl::RememberEntry()
{
    m_enteredText = m_editText;
    m_enteredValue = m_storedValue;
    IControlDocument* document = OwnDocument();
    m_enteredModified = document && document->IsModified();
    m_keyEdited = false;
}

void CTextControl::Commit()
{
    // The commit with its calculations, checks and refreshes is one piece of
    // work on the window's thread.
    IControlDocument* document = OwnDocument();
    pclock::WorkScope work(document ? document->CommitWorkLimit() : pclock::kDefaultWorkLimit);
    IControlSite* site = GetSite();
    if (document && document->IsPrinting()) {
        return;
    }
    DropPopup();
    m_failedCheckShown = false;
    const bool wasValid = IsValid();
    const bool typed = HasTyping();
    if (typed && ElementType(Data()) == CElement::kNumber) {
        // A number typed is taken as typed, whatever the number the record
        // held and the field showed: only a field left without typing keeps
        // the held number.
        m_heldValue.clear();
    }
    m_displayText = m_editText;
    SetValue(m_displayText);
    if (document && document->IsModified()) {
        const bool valid = Validate(site && site->GetHighlights().errorsInWindow);
        SetValidState(valid);
        StoreValue(typed ? ValueSource::Typed : std::optional<ValueSource>());
        // The calculations follow a refused value as well: they read its
        // element as empty (the record keeps what was typed), so that what
        // they show never rests on a value the check refused. A commit that
        // changes nothing since the field was entered or last committed (it
        // is left again, as a save does after its command's own commit)
        // leaves them as they are.
        if (typed || m_storedValue != m_enteredValue || valid != wasValid) {
            document->OnDataChanged();
        }
        // A screen reader announces the committed value and a failed check.
        NotifyAccessibility(QAccessible::ValueChanged);
    }
    if (IsValid() != wasValid || !IsValid()) {
        QAccessible::State invalid;
        invalid.invalid = true;
        NotifyAccessibility(QAccessible::StateChanged, invalid);
        NotifyAccessibility(QAccessible::DescriptionChanged);
    }
    if (!IsValid() && !m_failedCheckShown) {
        // A check shown in a window is read there: spoken as well, the
        // field's name would be heard twice around it.
        AnnounceFailedCheck();
    } else if (IsValid() && !wasValid && site) {
        // Mended: a reader is told so, not only by a description that
        // changed.
        SpeakSentence(ValidNowSentence, Accessibility().name, QString());
    }
    if (site) {
        site->RefreshDependentControls();
    }
    if (!document || !document->IsModified()) {
        Refresh();
    }
    if (site) {
        site->EvaluatePageVisibility();
    }
    // What Escape brings back from now on.
    RememberEntry();
}

QString CTextControl::FailedCheckSentence(const QString& name, const QString& message)
{
    // The field's name and the check's message are the form's: cut as a
    // message's arguments are.
    const QString shownName = CutForMessage(name);
    const QString shownMessage = CutForMessage(message);
    if (!name.isEmpty()) {
        return message.isEmpty()
            ? QCoreApplication::translate("CTextControl", "%1 is not valid").arg(shownName)
            : QCoreApplication::translate("CTextControl", "%1 is not valid: %2").arg(shownName, shownMessage);
    }
    return message.isEmpty()
        ? QCoreApplication::translate("CTextControl", "The entry is not valid")
        : QCoreApplication::translate("CTextControl", "The entry is not valid: %1").arg(shownMessage);
}

QString CTextControl::ValidNowSentence(const QString& name, const QString& message)
{
    (void)message;
    return name.isEmpty() ? QCoreApplication::translate("CTextControl", "The entry is valid now")
                          : QCoreApplication::translate("CTextControl", "%1 is valid now").arg(CutForMessage(name));
}

void CTextControl::SpeakSentence(
    QString (*sentenceOf)(const QString& name, const QString& message), const QString& name, const QString& message)
{
    if (IControlSite* site = GetSite()) {
        SpeakControlSentence(*site, sentenceOf, name, message, m_failedCheckOfForm);
    }
}

void CTextControl::AnnounceFailedCheck()
{
    // Focus may already be moving on: the announcement names the field.
    SpeakSentence(FailedCheckSentence, Accessibility().name, FailedCheckMessage());
    NotifyAccessibility(QAccessible::Alert);
}

void CTextControl::SelectAll()
{
    m_text.SelectAll();
    NotifyTextChanged();
}

bool CTextControl::HasSelection() const
{
    return m_text.HasSelection();
}

bool CTextControl::Undo()
{
    const QString before = m_editText;
    ReplaceEditText(m_undoText);
    if (m_editText == m_enteredText) {
        BackAtEntry();
    } else {
        TakeEdit(before);
    }
    return true;
}

bool CTextControl::Revert()
{
    if (m_editText != m_enteredText) {
        ReplaceEditText(m_enteredText);
    }
    BackAtEntry();
    return true;
}

void CTextControl::BackAtEntry()
{
    // The text as it was entered is no typing of the person's.
    m_keyEdited = false;
    // Typing marked the record changed; with the text and the value as they
    // were, the record is as changed as it was before.
    IControlDocument* document = OwnDocument();
    if (document && m_editText == m_enteredText && m_storedValue == m_enteredValue
        && document->IsModified() != m_enteredModified) {
        document->SetModifiedFlag(m_enteredModified);
    }
}

bool CTextControl::TakeEdit(const QString& before)
{
    if (m_editText == before) {
        return false;
    }
    m_keyEdited = true;
    return true;
}

void CTextControl::ReplaceEditText(const QString& text)
{
    // The text is replaced whole: the reader hears of the replacement, not
    // of a selection on the way. Undo brings back what was replaced.
    m_text.SelectAll();
    const QString remembered = m_editText;
    // Pasted as characters: a break as the CR that stands for one, a "<br>"
    // or "<lf>" that is text as its characters (the markup of fonts stays).
    const QString replacement = CDataRow::ValueText(text, u"\r");
    m_text.Paste(replacement);
    if (replacement.isEmpty()) {
        // Nothing to paste: the selection is replaced by nothing.
        m_text.OnChar(127);
    }
    m_undoText = remembered;
}

void CTextControl::Copy()
{
    m_text.Copy();
}

bool CTextControl::TypeChar(char32_t code)
{
    const QString before = m_editText;
    m_text.OnChar(code);
    return TakeEdit(before);
}

void CTextControl::Cut()
{
    const QString before = m_editText;
    m_text.Cut();
    TakeEdit(before);
}

void CTextControl::Paste()
{
    const QString before = m_editText;
    m_text.PasteFromClipboard();
    TakeEdit(before);
}

// ---- drawing -----------------------------------------------------------------------

double CTextControl::ShownReach() const
{
    // A multi-line text shows as far down as it is scrolled, and its box's
    // height below that.
    double reach = std::max(m_textHost->ControlRect().height(), 1.0);
    if (m_text.IsMultiline()) {
        const double scrolled
            = std::max<double>(m_text.GetLayout().Scroller().offset, m_textHost->ScrollBarPosition().value_or(0));
        reach += std::clamp(scrolled, 0.0, double(kMaxLaidOutText));
    }
    return reach;
}

QString CTextControl::ShownEditText(qsizetype most) const
{
    if (m_editText.size() <= most) {
        return m_editText;
    }
    if (m_text.IsMultiline() && m_textHost->HasStyleClass()) {
        const QString align = m_textHost->StyleAttribute(QStringLiteral("vertical-align"));
        if (align == u"middle" || align == u"bottom") {
            // A text set in the middle or at the bottom of its box shows
            // lines that only the whole text places.
            return m_editText;
        }
    }
    const IControlSite* site = GetSite();
    const CTextEditor& editor = m_text.GetEditor();
    if ((site && site->GetActiveControl() == this) || editor.Caret() > most
        || editor.SelectionStart() + editor.SelectionLength() > most) {
        return m_editText;
    }
    const qsizetype cut = m_editText.at(most - 1).isHighSurrogate() ? most - 1 : most;
    return m_editText.left(cut);
}

void CTextControl::DrawContent(pgdi::DeviceContext& dc, const QRectF& rect)
{
    // A read-only field draws its value as every field does: the view gives
    // it the row's value whenever that changes.
    m_drawing = true;
    // A long text is laid out from its start as far as the box shows it:
    // the start grows until it fills the box, and what filled it serves the
    // next draws of the same text and box.
    const QSizeF box(m_textHost->ControlRect().width(), ShownReach());
    if (!m_shownFrom.isSharedWith(m_editText) || box.width() > m_shownBox.width()
        || box.height() > m_shownBox.height()) {
        m_shownFrom = m_editText;
        m_shownBox = box;
        m_shownChars = 0;
    }
    qsizetype most = std::max(m_shownChars, kLeastShownText);
    QString shown = ShownEditText(most);
    while (m_shownChars == 0 && shown.size() < m_editText.size()) {
        pclock::WorkStep(std::uint32_t(shown.size() / 1024 + 1));
        m_text.SetText(shown, m_editText.size());
        m_text.Layout();
        if (m_text.GetLayout().Overflows(box.height()) || most >= kMaxLaidOutText) {
            m_shownChars = most;
            break;
        }
        most = std::min(most * 4, kMaxLaidOutText);
        shown = ShownEditText(most);
    }
    // Laying the text out is a step of the draw's work, weighed by its
    // length.
    pclock::WorkStep(std::uint32_t(shown.size() / 1024 + 1));
    // The start of a longer text: its scroll bar spans the whole.
    m_text.SetText(shown, m_editText.size());
    m_text.Draw(dc, rect.x(), rect.y(), rect.width(), rect.height(), true);
    m_laidOutText = shown;
    m_drawing = false;
}

void CTextControl::DrawFrame(pgdi::DeviceContext& dc, const QRectF& rect, bool highQuality)
{
    CControl::DrawFrame(&dc, rect, highQuality);
}

ControlAccessibility CTextControl::Accessibility() const
{
    ControlAccessibility info = CControl::Accessibility();
    info.role = GetKind() == kControlCombobox ? QAccessible::ComboBox : QAccessible::EditableText;
    info.value = m_text.IsPassword() ? QString(m_displayText.size(), u'*') : m_displayText;
    info.state.readOnly = !m_editable;
    info.state.editable = m_editable && (GetKind() == kControlText || GetKind() == kControlCombobox);
    info.state.passwordEdit = m_text.IsPassword();
    info.state.multiLine = m_text.IsMultiline();
    info.state.invalid = !IsValid();
    // The field being edited has the focus while its view has it.
    const IControlSite* site = GetSite();
    const QWidget* viewport = site ? site->WindowParent() : nullptr;
    info.state.focused = site && site->GetActiveControl() == this && viewport && viewport->hasFocus();
    return info;
}

void CTextControl::LayOutEditText()
{
    pclock::WorkStep(std::uint32_t(m_editText.size() / 1024 + 1));
    m_text.SetText(m_editText);
    m_text.Layout();
    m_laidOutText = m_editText;
}

std::optional<ControlAccessibleText> CTextControl::AccessibleText() const
{
    // The engine takes a new text at the next paint; a reader asks now. The
    // layout is a cache of the edit text: laying it out again changes
    // nothing the field holds.
    if (m_laidOutText != m_editText) {
        const_cast<CTextControl*>(this)->LayOutEditText();
    }
    const CTextModel& model = m_text.GetModel();
    const CTextEditor& editor = m_text.GetEditor();
    const std::vector<CTextChar>& chars = model.Chars();
    const std::vector<QRectF> boxes = m_text.GetLayout().CharBoxes();
    ControlAccessibleText t;
    // Each character's offset in the text: a break is a newline, a
    // character beyond the basic plane two offsets.
    std::vector<int> offsets(chars.size() + 1, 0);
    for (size_t i = 0; i < chars.size(); ++i) {
        const CTextChar& c = chars[i];
        offsets[i] = int(t.text.size());
        const QString piece = c.hardBreak ? QStringLiteral("\n")
            : c.noText                    ? QString()
            : c.tab                       ? QStringLiteral("\t")
                                          : c.Text();
        t.text += piece;
        const QRect box = i < boxes.size() ? boxes[i].toAlignedRect() : QRect();
        t.boxes.insert(t.boxes.end(), size_t(piece.size()), box);
        if (c.lineEnd && i + 1 < chars.size()) {
            if (t.lineStarts.empty()) {
                t.lineStarts.push_back(0);
            }
            t.lineStarts.push_back(int(t.text.size()));
        }
    }
    offsets[chars.size()] = int(t.text.size());
    if (chars.empty() && !model.IsTruncated() && !m_editText.isEmpty() && !m_editText.contains(u'<')) {
        // The engine placed no character (a field without room): the reader
        // still gets the text the field holds now, never an older value.
        t.text = m_editText;
        t.boxes.clear();
    }
    if (m_text.IsPassword()) {
        t.text = QString(t.text.size(), u'*');
    }
    const auto offsetOf = [&](int index) {
        return chars.empty() ? std::clamp(index, 0, int(t.text.size()))
                             : offsets[size_t(std::clamp(index, 0, int(chars.size())))];
    };
    t.caret = offsetOf(editor.Caret());
    t.selectionStart = offsetOf(editor.SelectionStart());
    t.selectionEnd = offsetOf(editor.SelectionStart() + editor.SelectionLength());
    return t;
}

CTextControl::EditPlace CTextControl::GetEditPlace() const
{
    return {m_text.GetEditor().Anchor(), m_text.GetEditor().Caret()};
}

void CTextControl::SetEditPlace(EditPlace place)
{
    // The engine takes the text when the field is first drawn and counts
    // its characters when it lays them out: the place is one in that text,
    // laid out now.
    LayOutEditText();
    const int count = m_text.GetModel().CharCount();
    m_text.GetEditor().SetSelection(std::clamp(place.anchor, 0, count), std::clamp(place.caret, 0, count));
}

void CTextControl::SetAccessibleSelection(int start, int end)
{
    const int count = m_text.GetModel().CharCount();
    m_text.GetEditor().SetSelection(std::clamp(start, 0, count), std::clamp(end, 0, count));
    if (IControlSite* site = GetSite()) {
        site->RequestRedraw(2);
    }
}

void RegisterTextControl()
{
    RegisterControlCreator(kControlText, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CTextControl>());
    });
}
