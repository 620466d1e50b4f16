#include "filler/view/control.h"

#include "filler/document/colour.h"
#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/data_row.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/placeholders.h"
#include "filler/model/string_table.h"
#include "filler/model/style_class.h"
#include "filler/view/control_index.h"
#include "filler/view/control_site.h"
#include "filler/view/label_control.h"
#include "filler/view/text_format.h"
#include "filler/view/view_host.h"
#include "filler/widgets/html_drawer.h"
#include "platform/clock/work_clock.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {

// The most characters of a help text's markup that a reader's name and
// description are read from: they say no more than a message's argument
// carries, whatever the markup of a stranger's help text holds after them.
constexpr qsizetype kMostHelpMarkupRead = 16 * kMostArgumentCharacters;

bool PaintsNothing(pgdi::COLORREF colour)
{
    return colour == kColourTransparent || colour == kColourUnknown;
}

const CDataControl* AsDataControl(const CControlProps* props)
{
    return dynamic_cast<const CDataControl*>(props);
}

// A rectangle (x, y, width, height) turned by `degrees` about its top left
// corner, as a closed figure.
pgdi::DevicePath TurnedRect(const QRectF& rect, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    auto corner = [&](double dx, double dy) {
        return pgdi::PointD {rect.x() + dx * c - dy * s, rect.y() + dx * s + dy * c};
    };
    pgdi::DevicePath path;
    path.MoveTo(corner(0, 0));
    path.LineTo(corner(rect.width(), 0));
    path.LineTo(corner(rect.width(), rect.height()));
    path.LineTo(corner(0, rect.height()));
    path.CloseFigure();
    return path;
}

void SetQuality(pgdi::DeviceContext& dc, bool high)
{
    dc.SetSmoothingMode(high ? pgdi::SMOOTHING_ANTIALIAS : pgdi::SMOOTHING_NONE);
    dc.SetPixelOffsetMode(high ? pgdi::PIXELOFFSET_HALF : pgdi::PIXELOFFSET_NONE);
}

} // namespace

CControl::CControl(int kind)
    : m_kind(kind)
{
}

CControl::~CControl()
{
    if (m_accessibleId != 0) {
        QAccessible::deleteAccessibleInterface(m_accessibleId);
    }
}

QString CControl::GetName() const
{
    return m_props ? m_props->GetNameText() : QString();
}

bool CControl::Init(CControlProps* props)
{
    m_props = props;
    m_styleClass = props ? props->GetStyleClass() : nullptr;
    if (!GetSite() || !props) {
        return false;
    }
    props->SetControl(this);
    return true;
}

void CControl::DrawContent(pgdi::DeviceContext&, const QRectF&) { }

void CControl::UpdateChildWindow(bool) { }

void CControl::Activate() { }

CPageAndRecordValues::CPageAndRecordValues(IControlSite& site, qsizetype longest, PlaceholderForm form)
    : m_site(site)
    , m_longest(longest)
    , m_form(form)
{
}

std::optional<QString> CPageAndRecordValues::Value(QStringView name)
{
    const QString key = name.toString();
    if (const auto found = m_values.constFind(key); found != m_values.cend()) {
        return *found;
    }
    if (!m_fields) {
        m_fields.emplace();
        for (const auto& control : m_site.GetControls()) {
            const int kind = control->GetKind();
            if ((kind == kControlText || kind == kControlCombobox || kind == kControlCheckbox)
                && !m_fields->contains(control->GetName())) {
                m_fields->insert(control->GetName(), control.get());
            }
            const auto* data = m_form == PlaceholderForm::Shown ? AsDataControl(control->GetProps()) : nullptr;
            if (data && (kind == kControlText || kind == kControlCombobox)) {
                const QString element = data->GetBoundElementName();
                if (!element.isEmpty() && !m_boundFields.contains(element)) {
                    m_boundFields.insert(element, control.get());
                }
            }
        }
        pclock::WorkStep(std::uint32_t(std::min<qsizetype>(m_fields->size() / 64 + 1, qsizetype(1) << 20)));
    }
    std::optional<QString> value;
    bool checkbox = false;
    // The element of the value and the field that shows it, for a value
    // taken as shown.
    const CElement* element = nullptr;
    const CDataControl* shownBy = nullptr;
    if (const auto field = m_fields->constFind(key); field != m_fields->cend()) {
        value = (*field)->GetValue();
        checkbox = (*field)->GetKind() == kControlCheckbox;
        shownBy = AsDataControl((*field)->GetProps());
        element = shownBy ? shownBy->GetBinding().GetElement() : nullptr;
    } else if (const CInstance* instance = m_site.Document().GetCurrentInstance()) {
        const CDataRow& row = instance->GetDataRow();
        const CDataset* dataset = row.GetForm() ? row.GetForm()->GetModel().GetPrimaryDataset() : nullptr;
        element = dataset ? dataset->FindElement(key) : nullptr;
        if (const auto held = row.GetValues().constFind(key); held != row.GetValues().cend()) {
            value = *held;
        } else if (element && m_form == PlaceholderForm::Shown) {
            // An element of the record that has no value yet shows nothing,
            // as its field would: a label does not show its placeholder.
            value = QString();
        }
        if (value) {
            checkbox = element && element->GetTypeCode() == CElement::kBoolean;
            const auto bound = m_boundFields.constFind(key);
            shownBy = bound != m_boundFields.cend() ? AsDataControl((*bound)->GetProps()) : nullptr;
        }
    }
    if (value && checkbox) {
        value = CBooleanElement::ReadsTrue(*value) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (value && value->size() / 5 * 4 > m_longest) {
        // A text break held in a value is five characters where it was
        // typed in four: a value this long is longer than any taken.
        value.reset();
    } else if (value) {
        pclock::WorkStep(std::uint32_t(std::min<qsizetype>(value->size() / 1024 + 1, qsizetype(1) << 20)));
        if (m_form == PlaceholderForm::Typed) {
            value = CDataRow::TypedValue(*value);
        } else if (element) {
            // A label's text is markup: a typed text stays as the record
            // holds it.
            value = PlaceholderShownValue(*element, shownBy, *value);
        }
        if (value->size() > m_longest) {
            value.reset();
        }
    }
    m_values.insert(key, value);
    return value;
}

QString CPageAndRecordValues::Expand(QStringView text, qsizetype limit)
{
    return ExpandPlaceholders(
        text, [this](QStringView name) { return Value(name); }, UnknownPlaceholder::Keep, limit)
        .text;
}

QString PlainHelpText(const QString& markup)
{
    return markup.isEmpty() ? QString() : QString::fromStdU16String(CPPHtmlDrawer::PlainText(markup.toStdU16String()));
}

HelpTextParts SplitHelpText(const QString& markup)
{
    // The tags that start a new line: line breaks, rules, paragraphs and
    // the rows of tables (the cells of a row stay on its line).
    static const QRegularExpression lineTags(
        QStringLiteral("<\\s*/?\\s*(br|hr|p|tr|table)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    for (const QString& piece : markup.split(lineTags)) {
        const QString line = PlainHelpText(piece);
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    HelpTextParts parts;
    if (!lines.isEmpty()) {
        parts.firstLine = lines.takeFirst();
        parts.rest = lines.join(u'\n');
    }
    return parts;
}

ControlAccessibility CControl::Accessibility() const
{
    // Roles by kind code (0 text field ... 11 polygon).
    static constexpr QAccessible::Role kRoles[] = {QAccessible::EditableText, QAccessible::CheckBox,
        QAccessible::Graphic, QAccessible::Link, QAccessible::StaticText, QAccessible::Button, QAccessible::ComboBox,
        QAccessible::Graphic, QAccessible::Graphic, QAccessible::Graphic, QAccessible::Graphic, QAccessible::Graphic};
    ControlAccessibility info;
    info.role = m_kind >= 0 && m_kind < int(std::size(kRoles)) ? kRoles[m_kind] : QAccessible::Graphic;
    if (m_props) {
        // The name: the spoken text; else the first line of the help text
        // (its other lines describe the control); else the caption of the
        // label that goes with a field; else the control's own caption. A
        // button and a link show their caption, so it comes right after the
        // spoken text. An id is the form author's internal name and means
        // nothing when read out: without any of these there is no name.
        const QString help = m_props->GetTooltipText().left(kMostHelpMarkupRead);
        const bool drawsCaption = m_kind == kControlButton || m_kind == kControlLink;
        info.name = m_props->GetParamValue(QStringLiteral("textToSpeech"));
        if (info.name.isEmpty() && drawsCaption) {
            info.name = OwnCaption();
        }
        if (info.name.isEmpty()) {
            const HelpTextParts parts = SplitHelpText(help);
            info.name = parts.firstLine;
            info.description = parts.rest;
        } else {
            info.description = PlainHelpText(help);
        }
        // Only fields take the caption of a label near them: a picture or a
        // shape is no field of the label.
        const bool takesLabel = m_kind == kControlText || m_kind == kControlCombobox || m_kind == kControlCheckbox;
        if (info.name.isEmpty() && takesLabel) {
            info.name = OwnLabelCaption();
        }
        if (info.name.isEmpty() && !drawsCaption) {
            info.name = OwnCaption();
        }
        // A failed check puts its message where the help text stood.
        if (const QString failed = FailedCheckMessage(); !failed.isEmpty()) {
            info.description = failed;
        }
        // A hint a condition shows under the field describes it.
        if (const QString hints = takesLabel ? ShownHintsBelow() : QString(); !hints.isEmpty()) {
            info.description = info.description.isEmpty() ? hints : info.description + u'\n' + hints;
        }
        info.state.invisible = !m_props->IsVisible();
        const CDataControl* data = AsDataControl(m_props);
        // A field that must be filled says so first (the platform's
        // accessibility has no state for it).
        if (data && data->IsMandatory() && TakesInput()) {
            const QString required = QCoreApplication::translate("CControl", "required");
            info.description = info.description.isEmpty() ? required : required + u'\n' + info.description;
        }
        info.state.readOnly = data && !data->IsEditable();
        info.state.focusable = TakesInput();
        // A reader says, and a sentence about the control quotes, what a
        // message carries of the form's texts.
        info.name = CutForMessage(info.name);
        info.description = CutForMessage(info.description);
    }
    // A shape without a name only decorates the page: it is told as a
    // separator, which a reader passes over, not as a picture without a name.
    const bool shape
        = m_kind == kControlLine || m_kind == kControlBox || m_kind == kControlOval || m_kind == kControlPolygon;
    if (shape && info.name.isEmpty()) {
        info.role = QAccessible::Separator;
    }
    if (m_props && m_props->HoldsData()) {
        info.value = GetValue();
    }
    return info;
}

QString CControl::FailedCheckMessage() const
{
    const QString help = m_props ? m_props->GetTooltipText() : QString();
    return !m_valid && m_tooltipText != help && m_tooltipText != m_helpTooltip && m_tooltipText != m_helpText
        ? PlainHelpText(m_tooltipText)
        : QString();
}

const CControl* CControl::FieldAboveHint() const
{
    const IControlSite* site = GetSite();
    return site && m_kind == kControlLabel ? site->ControlIndex().FieldAbove(*this) : nullptr;
}

QString CControl::ShownHintsBelow() const
{
    const IControlSite* site = GetSite();
    if (!site || !TakesInput()) {
        return {};
    }
    QStringList hints;
    for (const CControl* hint : site->ControlIndex().HintsUnder(*this)) {
        hints.append(hint->Accessibility().name);
    }
    return hints.join(u'\n');
}

QString CControl::OwnLabelCaption() const
{
    const IControlSite* site = GetSite();
    const CLabelControl* label = site ? site->ControlIndex().LabelOf(*this) : nullptr;
    return label ? label->Caption() : QString();
}

namespace {

// The control's interface among the children of the view's viewport (its
// window's for the window kinds); null when nobody listens.
QAccessibleInterface* InterfaceOf(const CControl& control)
{
    if (!QAccessible::isActive()) {
        return nullptr;
    }
    if (QWidget* window = control.GetWindow()) {
        return QAccessible::queryAccessibleInterface(window);
    }
    const IControlSite* site = control.GetSite();
    if (!site) {
        return nullptr;
    }
    // The control's place among the view's controls is its index among the
    // children of the viewport's interface.
    const int place = site->ControlIndex().IndexOf(&control);
    QAccessibleInterface* viewport = place < 0 ? nullptr : QAccessible::queryAccessibleInterface(site->WindowParent());
    return viewport ? viewport->child(place) : nullptr;
}

} // namespace

void CControl::NotifyAccessibility(QAccessible::Event event, QAccessible::State changed) const
{
    QAccessibleInterface* iface = InterfaceOf(*this);
    if (!iface) {
        return;
    }
    if (event == QAccessible::ValueChanged) {
        QAccessibleValueChangeEvent update(iface, iface->text(QAccessible::Value));
        QAccessible::updateAccessibility(&update);
    } else if (event == QAccessible::StateChanged) {
        QAccessibleStateChangeEvent update(iface, changed);
        QAccessible::updateAccessibility(&update);
    } else {
        QAccessibleEvent update(iface, event);
        QAccessible::updateAccessibility(&update);
    }
}

CControl::CControlStates CControl::CapturedStates() const
{
    const CDataControl* data = AsDataControl(m_props);
    return {m_props && m_props->IsVisible(), data && data->IsMandatory()};
}

void CControl::NotifyStatesChanged(const CControlStates& before) const
{
    const CControlStates now = CapturedStates();
    if (now.visible != before.visible) {
        NotifyAccessibility(now.visible ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    }
    if (now.mandatory != before.mandatory) {
        NotifyAccessibility(QAccessible::DescriptionChanged);
    }
}

void CControl::NotifyWithdrawn() const
{
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* iface = nullptr;
    if (QWidget* window = GetWindow()) {
        iface = QAccessible::queryAccessibleInterface(window);
    } else if (m_accessibleId != 0) {
        iface = QAccessible::accessibleInterface(m_accessibleId);
    }
    if (iface && iface->isValid()) {
        QAccessibleEvent gone(iface, QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&gone);
    }
}

void CControl::NotifyNamingChanged() const
{
    QAccessibleInterface* iface = InterfaceOf(*this);
    if (!iface) {
        // Nobody listens: a reader reads the texts as they are when it
        // comes.
        m_toldNaming.reset();
        return;
    }
    const ControlAccessibility info = Accessibility();
    std::pair naming(info.name, info.description);
    const std::optional<std::pair<QString, QString>> told = std::exchange(m_toldNaming, naming);
    if (!told) {
        return;
    }
    if (told->first != naming.first) {
        QAccessibleEvent update(iface, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&update);
    }
    if (told->second != naming.second) {
        QAccessibleEvent update(iface, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&update);
    }
}

bool CControl::IsReadOnlyResult() const
{
    const CDataControl* data = AsDataControl(m_props);
    return data && !data->IsEditable() && m_props->HoldsData();
}

bool CControl::NotifyValueShownChanged() const
{
    QAccessibleInterface* iface = InterfaceOf(*this);
    if (!iface) {
        m_toldValue.reset();
        return false;
    }
    // Only a field the person cannot change (a calculated result) tells it;
    // asked after every commit of every field of the page, this reads no
    // more than the field's own properties and value.
    if (!IsReadOnlyResult()) {
        m_toldValue.reset();
        return false;
    }
    const QString value = GetValue();
    const std::optional<QString> told = std::exchange(m_toldValue, value);
    if (told && *told != value) {
        QAccessibleValueChangeEvent update(iface, value);
        QAccessible::updateAccessibility(&update);
        return true;
    }
    return false;
}

void CControl::RememberToldText()
{
    const std::optional<ControlAccessibleText> now = AccessibleText();
    m_toldText = now ? std::optional<QString>(now->text) : std::nullopt;
    m_toldCaret = now ? now->caret : -1;
    m_toldSelection = now ? std::pair(now->selectionStart, now->selectionEnd) : std::pair(0, 0);
}

void CControl::NotifyTextChanged(const std::optional<ControlAccessibleText>& given)
{
    // The text is read only for a listener: a field's whole text on every
    // key stroke is work nobody asked for otherwise.
    QAccessibleInterface* iface = InterfaceOf(*this);
    const std::optional<ControlAccessibleText> now = !iface ? std::nullopt : given ? given : AccessibleText();
    if (!now) {
        // Nobody listens: what a reader learns later it reads on focus.
        m_toldText.reset();
        return;
    }
    if (m_toldText && *m_toldText != now->text) {
        // Only the part that changed: what stands before and after it is
        // the same in both texts.
        const QString& before = *m_toldText;
        const QString& after = now->text;
        qsizetype head = 0;
        while (head < before.size() && head < after.size() && before[head] == after[head]) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < before.size() - head && tail < after.size() - head
            && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
            ++tail;
        }
        const QString removed = before.mid(head, before.size() - head - tail);
        const QString inserted = after.mid(head, after.size() - head - tail);
        if (removed.isEmpty()) {
            QAccessibleTextInsertEvent update(iface, int(head), inserted);
            QAccessible::updateAccessibility(&update);
        } else if (inserted.isEmpty()) {
            QAccessibleTextRemoveEvent update(iface, int(head), removed);
            QAccessible::updateAccessibility(&update);
        } else {
            QAccessibleTextUpdateEvent update(iface, int(head), removed, inserted);
            QAccessible::updateAccessibility(&update);
        }
    }
    const bool caretMoved = !m_toldText || *m_toldText != now->text || m_toldCaret != now->caret;
    m_toldText = now->text;
    m_toldCaret = now->caret;
    // A selection made, changed or gone is told as Qt's own boxes tell it:
    // a reader says what is selected before a key replaces it.
    const std::pair selection(now->selectionStart, now->selectionEnd);
    const bool bothEmpty = selection.first == selection.second && m_toldSelection.first == m_toldSelection.second;
    if (selection != m_toldSelection && !bothEmpty) {
        m_toldSelection = selection;
        QAccessibleTextSelectionEvent selected(iface, selection.first, selection.second);
        QAccessible::updateAccessibility(&selected);
    }
    if (caretMoved) {
        QAccessibleTextCursorEvent caret(iface, now->caret);
        QAccessible::updateAccessibility(&caret);
    }
}

bool CControl::TakesInput() const
{
    switch (m_kind) {
    case kControlText:
    case kControlCheckbox:
    case kControlCombobox:
        return true;
    case kControlBarcode: {
        const auto* barcode = dynamic_cast<const CBarcodeControlProps*>(m_props);
        return barcode && barcode->GetParamValue(QStringLiteral("input")) == u"true";
    }
    default:
        return false;
    }
}

bool CControl::HitTest(int x, int y) const
{
    if (!TakesInput() || !m_props || !m_props->IsVisible()) {
        return false;
    }
    const CDataControl* data = AsDataControl(m_props);
    if (!data || !data->IsEditable()) {
        return false;
    }
    const QRect r = GetRect();
    // The right and bottom edges hit as well.
    return x >= r.left() && x <= r.x() + r.width() && y >= r.top() && y <= r.y() + r.height();
}

IControlSite* CControl::GetSite() const
{
    const CSegment* segment = m_props ? m_props->GetSegment() : nullptr;
    const CPage* page = segment ? segment->GetPage() : nullptr;
    // A shown page holds the site of its view.
    return page ? dynamic_cast<IControlSite*>(page->GetView()) : nullptr;
}

QRect CControl::GetRect() const
{
    return m_props ? m_props->GetRect() : QRect();
}

double CControl::GetRotation() const
{
    return m_props ? m_props->GetAngle() : 0.0;
}

void CControl::SetScale(double horizontal, double vertical)
{
    m_scaleX = horizontal;
    m_scaleY = vertical;
}

// --- Drawing -----------------------------------------------------------------

std::optional<pgdi::COLORREF> CControl::BackgroundColour(const pgdi::DeviceContext& dc, bool erase) const
{
    pgdi::COLORREF colour = kColourUnknown;
    if (erase) {
        const CSegment* segment = m_props ? m_props->GetSegment() : nullptr;
        colour = segment ? ParseColorValue(segment->GetBackgroundColor()) : kColourUnknown;
        if (PaintsNothing(colour)) {
            colour = ParseColorValue(QStringLiteral("white"));
        }
        return colour;
    }

    bool chosen = false;
    const CDataControl* data = AsDataControl(m_props);
    IControlSite* site = GetSite();
    if ((m_kind == kControlText || m_kind == kControlCombobox) && !IsValid() && !dc.IsPrinting() && data
        && !data->IsEditable() && site && data->GetBinding().GetElement()
        && data->GetBinding().GetElement()->IsCalculated()) {
        // A calculated result its element's rules refuse is marked as a
        // typed one is, also where the person cannot change it.
        colour = site->GetHighlights().errorColour;
        chosen = true;
    } else if (TakesInput() && !dc.IsPrinting() && data && data->IsEditable() && site) {
        const ControlHighlights highlights = site->GetHighlights();
        if (m_kind == kControlText || m_kind == kControlCombobox) {
            if (!IsValid()) {
                colour = highlights.errorColour;
                chosen = true;
            } else if (!HasValue() && data->IsMandatory() && highlights.mandatory) {
                colour = highlights.mandatoryColour;
                chosen = true;
            }
        }
        if (!chosen && highlights.fields) {
            colour = highlights.fieldColour;
            chosen = true;
        }
    }
    if (!chosen) {
        if (m_styleClass) {
            colour = ParseColorValue(m_styleClass->GetAttributeValue(QStringLiteral("background-color")));
        } else {
            colour = ParseColorValue(dc.IsPrinting() ? QStringLiteral("transparent") : QStringLiteral("white"));
        }
    }
    if (PaintsNothing(colour)) {
        return std::nullopt;
    }
    return colour;
}

void CControl::DrawBackground(pgdi::DeviceContext* dc, const QRectF& rect, bool highQuality, bool erase)
{
    if (!dc) {
        return;
    }
    const std::optional<pgdi::COLORREF> colour = BackgroundColour(*dc, erase);
    if (!colour) {
        return;
    }
    dc->SaveDC();
    SetQuality(*dc, highQuality);
    const double angle = m_kind == kControlLabel ? GetRotation() : 0.0;
    dc->FillPathD(TurnedRect(rect, angle), pgdi::CreateSolidBrush(*colour));
    dc->RestoreDC(-1);
}

void CControl::EraseBackground(pgdi::DeviceContext* dc, const QRectF& rect)
{
    DrawBackground(dc, rect, false, true);
}

std::optional<pgdi::PenD> CControl::CreateBorderPen(QString width, const QString& colour, const QString& style) const
{
    if (style == u"none" || style == u"hidden") {
        return std::nullopt;
    }
    const pgdi::COLORREF c = ParseColorValue(colour);
    if (PaintsNothing(c)) {
        return std::nullopt;
    }
    // A length of the page's units, or the CSS widths in screen pixels
    // ("2px", "thin", "medium", "thick"), times the zoom.
    double pixels = 0.0;
    const CPage* page = m_props ? m_props->GetPage() : nullptr;
    const IControlSite* site = GetSite();
    const double zoom = site ? site->GetZoom() : 1.0;
    double length = 0.0;
    const QString text = width;
    if (page && page->ParseLength(width, length, false)) {
        pixels = page->ToPixelsInt(length) * zoom;
    } else {
        pixels = CControlProps::BorderWidthToPixels(text) * zoom;
    }
    if (style == u"double") {
        pixels /= 3.0;
    }
    if (!(pixels > 0.0)) {
        return std::nullopt;
    }
    pgdi::PenD pen;
    pen.color = c;
    pen.width = pixels;
    if (style == u"dashed") {
        pen.dashes = {2.0, 2.0};
    } else if (style == u"dotted") {
        pen.dashes = {1.0, 1.0};
        pen.endCap = pgdi::PS_ENDCAP_ROUND;
    }
    return pen;
}

void CControl::DrawBorders(pgdi::DeviceContext* dc, const QRectF& rect)
{
    if (!m_styleClass) {
        return;
    }
    auto attribute = [this](const char* name) { return m_styleClass->GetAttributeValue(QString::fromLatin1(name)); };
    QString width = attribute("border-width");
    QString colour = attribute("border-color");
    QString style = attribute("border-style");
    struct Side {
        QString width;
        QString colour;
        QString style;
    };
    // Top, left, bottom, right.
    Side sides[4] = {
        {attribute("border-top-width"), attribute("border-top-color"), attribute("border-top-style")},
        {attribute("border-left-width"), attribute("border-left-color"), attribute("border-left-style")},
        {attribute("border-bottom-width"), attribute("border-bottom-color"), attribute("border-bottom-style")},
        {attribute("border-right-width"), attribute("border-right-color"), attribute("border-right-style")},
    };
    if (width.isEmpty() && sides[0].width.isEmpty() && sides[1].width.isEmpty() && sides[2].width.isEmpty()
        && sides[3].width.isEmpty()) {
        width = QStringLiteral("1px");
        colour = QStringLiteral("transparent");
        style = QStringLiteral("none");
    }
    std::optional<pgdi::PenD> pens[4];
    double widths[4] = {};
    for (int i = 0; i < 4; ++i) {
        Side& side = sides[i];
        if (side.width.isEmpty()) {
            side.width = width;
        }
        if (side.colour.isEmpty()) {
            side.colour = colour;
        }
        if (side.style.isEmpty()) {
            side.style = style;
        }
        pens[i] = CreateBorderPen(side.width, side.colour, side.style);
        widths[i] = pens[i] ? pens[i]->width * (side.style == u"double" ? 3.0 : 1.0) : 0.0;
    }
    m_borderTop = widths[0];
    m_borderLeft = widths[1];
    m_borderBottom = widths[2];
    m_borderRight = widths[3];
    if (!dc) {
        return;
    }

    dc->SaveDC();
    SetQuality(*dc, false);
    const double t = widths[0], l = widths[1], b = widths[2], r = widths[3];
    const double X = rect.x() - l / 2, Y = rect.y() - t / 2;
    const double W = rect.width() + r / 2, H = rect.height() + b / 2;

    auto line = [](double x1, double y1, double x2, double y2) {
        pgdi::DevicePath path;
        path.MoveTo({x1, y1});
        path.LineTo({x2, y2});
        return path;
    };
    auto clipTo = [&](std::vector<pgdi::PointD> polygon) {
        std::vector<pgdi::Region::PointD> device;
        for (const auto& p : polygon) {
            const pgdi::PointD d = dc->ToDevice(p.x, p.y);
            device.push_back({d.x, d.y});
        }
        const pgdi::Region region = pgdi::Region::FromPolygonsD({device}, pgdi::ALTERNATE);
        dc->ExtSelectClipRgn(&region, pgdi::RGN_AND);
    };
    // One side: its clip polygon, then one line, or two of a third of the
    // width at 1/6 and 5/6 of the band for "double".
    auto drawSide = [&](int i, std::vector<pgdi::PointD> polygon, auto lineAt) {
        if (!pens[i]) {
            return;
        }
        dc->SaveDC();
        clipTo(std::move(polygon));
        if (sides[i].style == u"double") {
            dc->StrokePathD(lineAt(1.0 / 6.0), *pens[i]);
            dc->StrokePathD(lineAt(5.0 / 6.0), *pens[i]);
        } else {
            dc->StrokePathD(lineAt(0.5), *pens[i]);
        }
        dc->RestoreDC(-1);
    };

    auto* label = m_kind == kControlLabel ? dynamic_cast<CLabelControl*>(this) : nullptr;
    if (label && GetRotation() != 0.0) {
        // The label's turned corners (top-left, top-right, bottom-left,
        // bottom-right) from the rectangle's top-left; each side one line.
        label->ComputeRotatedCorners();
        const auto& p = label->GetRotatedCorners();
        const int ends[4][2] = {{0, 1}, {0, 2}, {2, 3}, {1, 3}};
        for (int i = 0; i < 4; ++i) {
            if (pens[i]) {
                const QPoint from = p[ends[i][0]];
                const QPoint to = p[ends[i][1]];
                dc->StrokePathD(
                    line(rect.x() + from.x(), rect.y() + from.y(), rect.x() + to.x(), rect.y() + to.y()), *pens[i]);
            }
        }
        dc->RestoreDC(-1);
        return;
    }

    drawSide(0, {{X, Y}, {X + W, Y}, {X + W - r, Y + t + 1}, {X + l, Y + t + 1}},
        [&](double f) { return line(X, Y + t * f, X + W, Y + t * f); });
    drawSide(2, {{X, Y + H + 1}, {X + W + 1, Y + H + 1}, {X + W + 1 - r, Y + H - b}, {X + l, Y + H - b}},
        [&](double f) { return line(X, Y + H - b + b * f, X + W, Y + H - b + b * f); });
    drawSide(1, {{X, Y + H}, {X, Y}, {X + l + 1, Y + t}, {X + l + 1, Y + H - b}},
        [&](double f) { return line(X + l * f, Y, X + l * f, Y + H); });
    drawSide(3, {{X + W + 1, Y + H + 1}, {X + W + 1, Y}, {X + W - r, Y + t}, {X + W - r, Y + H + 1 - b}},
        [&](double f) { return line(X + W - r + r * f, Y, X + W - r + r * f, Y + H); });
    dc->RestoreDC(-1);
}

void CControl::DrawFrame(pgdi::DeviceContext* dc, const QRectF& rect, bool highQuality)
{
    if (!dc) {
        return;
    }
    // On paper the form decides whether controls (and, apart, checkboxes)
    // show their background and their borders.
    bool background = true;
    bool borders = true;
    if (const CForm* form = dc->IsPrinting() && m_props ? m_props->GetForm() : nullptr) {
        const bool checkbox = m_kind == kControlCheckbox;
        background = checkbox ? form->IsShowCheckboxBackgroundColor() : form->IsShowControlBackgroundColor();
        borders = checkbox ? form->IsShowCheckboxBorderColor() : form->IsShowControlBorderColor();
    }
    if (background) {
        DrawBackground(dc, rect, highQuality, false);
    }
    if (borders) {
        DrawBorders(dc, rect);
    }
}

void CControl::DrawFrameInt(pgdi::DeviceContext* dc, int left, int top, int right, int bottom, bool highQuality)
{
    DrawFrame(dc, QRectF(left, top, right - left, bottom - top), highQuality);
}

void SpeakControlSentence(IControlSite& site, QString (*sentenceOf)(const QString& name, const QString& message),
    const QString& name, const QString& message, bool messageOfForm)
{
    if (site.FormIsInUserLanguage()) {
        site.SpeakText(sentenceOf(name, message));
        return;
    }
    // Each part in its own language: the sentence's words are the
    // program's, the name the form's, the message whoever's it is.
    // The sentence with a mark where the name and where the message go.
    const QChar nameMark(u'\x01');
    const QChar messageMark(u'\x02');
    const QString sentence = sentenceOf(
        name.isEmpty() ? QString() : QString(nameMark), message.isEmpty() ? QString() : QString(messageMark));
    QString words;
    const auto sayWords = [&site, &words] {
        words = words.trimmed();
        while (!words.isEmpty() && (words.back().isPunct() || words.back().isSpace())) {
            words.chop(1);
        }
        if (!words.isEmpty()) {
            site.SpeakUserText(words);
        }
        words.clear();
    };
    for (const QChar c : sentence) {
        if (c == nameMark) {
            sayWords();
            site.SpeakText(name);
        } else if (c == messageMark) {
            sayWords();
            if (messageOfForm) {
                site.SpeakText(message);
            } else {
                site.SpeakUserText(message);
            }
        } else {
            words += c;
        }
    }
    sayWords();
}
