/*
 * Maps a control's "xsi:type" name to a kind code, builds the props subclass for that kind, and
 * reads the control's XML children into conditions, geometry, style, help, event handlers and
 * parameters. Create only probes the element for its kind; the object it returns is loaded
 * afterwards through Load. Load reads m_segment, so the segment must be set first: it supplies the
 * page offset added to y and the path to the form that registers the control's own style class and
 * shrinks the box by its border. The geometry setters clamp against the page width and the
 * segment's top and bottom.
 */
#include "filler/model/control_props.h"

#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/style_class.h"
#include "filler/model/text_helpers.h"

#include <cmath>

namespace {

// Child element name that Load matches to send parameters to m_params.
const QString kParam = QStringLiteral("param");

} // namespace

// Linear search of a table that holds two accepted spellings per kind. Example: "label-control"
// and "Label" both give kControlLabel. The shape kinds have no first spelling, so "line-control"
// gives kControlNone. Matching is case-sensitive, and no row yields kControlCombobox.
int ControlKindFromTypeName(const QString& typeName)
{
    static const struct {
        const char16_t* layout1;
        const char16_t* layout2;
        int code;
    } kKinds[] = {
        {u"text-control", u"Text", kControlText},
        {u"checkbox-control", u"Checkbox", kControlCheckbox},
        {u"image-control", u"Image", kControlImage},
        {u"link-control", u"Link", kControlLink},
        {u"label-control", u"Label", kControlLabel},
        {u"button-control", u"Button", kControlButton},
        {nullptr, u"Barcode", kControlBarcode},
        {nullptr, u"Line", kControlLine},
        {nullptr, u"Box", kControlBox},
        {nullptr, u"Oval", kControlOval},
        {nullptr, u"Polygon", kControlPolygon},
    };
    for (const auto& kind : kKinds) {
        // The null check keeps a QStringView from being built over a null first spelling.
        if ((kind.layout1 && typeName == QStringView(kind.layout1)) || typeName == QStringView(kind.layout2))
            return kind.code;
    }
    return kControlNone;
}

// Keeps only children named m_elementName. It reads the node it is given, not one child, and flags
// and mode are ignored.
bool CControlProps::CControlParam::Load(uint32_t, const pxml::Node& node, int)
{
    // GetFirstChild and GetNextChild walk the attached node, so the attach must come before the
    // loop and the detach after it.
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == m_elementName)
            ReadNodeParam(child, m_map);
    }
    DetachNode();
    return true;
}

// Help and both conditions start as objects built from a null node, so they exist before Load
// runs. The kind is read only when a node is given; otherwise it stays kControlNone.
CControlProps::CControlProps(const pxml::Node& node)
    : CSchemaObject(node)
    , m_help(std::make_unique<CHelp>())
    , m_visibleCondition(std::make_unique<CCondition>(pxml::Node(), 1))
    , m_printableCondition(std::make_unique<CCondition>(pxml::Node(), 1))
{
    // Back pointer from the date-picker record to its owner.
    m_datePicker.props = this;
    if (!node.IsNull()) {
        QString typeName;
        GetNodeAttribute(node, QStringLiteral("xsi:type"), typeName);
        m_type = ControlKindFromTypeName(typeName);
    }
}

CControlProps::~CControlProps() = default;

// The probe lives only long enough to read the kind from "xsi:type". The object returned is built
// without a node. Shape kinds are built only in kLoadModeServerForm.
std::unique_ptr<CControlProps> CControlProps::Create(const pxml::Node& element, int mode)
{
    int type = kControlNone;
    {
        CControlProps probe(element);
        type = probe.GetType();
    }
    // A kind the layout does not show is left out without a box: the form
    // check names it with its member, line and id, in the log and once in
    // the status bar as the package opens (a box at every opening would
    // hold an unattended start).
    return CreateOfKind(type, mode == CSchemaObject::kLoadModeServerForm);
}

// Two switches. The first builds the kinds that are always allowed, and the second runs only when
// withShapes is set. Example: kControlBox with withShapes false returns null, and kControlCombobox
// returns null in both cases.
std::unique_ptr<CControlProps> CControlProps::CreateOfKind(int kind, bool withShapes)
{
    switch (kind) {
    case kControlText:
        return std::make_unique<CTextControlProps>();
    case kControlLabel:
        return std::make_unique<CLabelControlProps>();
    case kControlCheckbox:
        return std::make_unique<CCheckboxControlProps>();
    case kControlButton:
        return std::make_unique<CButtonControlProps>();
    case kControlLink:
        return std::make_unique<CLinkControlProps>();
    case kControlImage:
        return std::make_unique<CImageControlProps>();
    default:
        break;
    }
    if (!withShapes)
        return nullptr;
    switch (kind) {
    case kControlLine:
        return std::make_unique<CLineControlProps>();
    case kControlBox:
        return std::make_unique<CBoxControlProps>();
    case kControlOval:
        return std::make_unique<COvalControlProps>();
    case kControlPolygon:
        return std::make_unique<CPolygonControlProps>();
    case kControlBarcode:
        return std::make_unique<CBarcodeControlProps>();
    default:
        return nullptr;
    }
}

// Children are read only in the form and server-form modes. In every mode the date-picker options
// are then parsed from whatever m_params holds.
bool CControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    if (mode == CSchemaObject::kLoadModeForm || mode == CSchemaObject::kLoadModeServerForm) {
        // Bit 0x0001 of flags decides whether the id attribute is read.
        if (flags & 0x0001)
            GetAttribute(QStringLiteral("id"), m_id);
        auto ownStyle = std::make_unique<CStyleClass>();
        bool hasOwnStyle = false;

        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"visible") {
                m_visibleCondition = CCondition::Create(child, mode);
                if (m_visibleCondition)
                    m_visibleCondition->Load(1, child, mode);
            } else if (name == u"printable") {
                // Marks that a printable element exists. IsPrintable then consults
                // m_printableCondition instead of falling back to the visible condition.
                m_noPrintableElement = 0;
                m_printableCondition = CCondition::Create(child, mode);
                if (m_printableCondition)
                    m_printableCondition->Load(1, child, mode);
            } else if (name == u"location") {
                CControlLocation location;
                location.Load(1, child, mode);
                m_x = location.GetX();
                // Location y is measured from the segment, and m_y is measured from the page top.
                // Example: a segment starting at 20 with location y 5 gives 25.
                m_y = location.GetY() + (m_segment ? m_segment->GetTop() : 0.0);
                m_width = location.GetWidth();
                m_height = location.GetHeight();
                m_angle = location.GetAngle();
                // The tab index is taken from the location's z order.
                m_tabIndex = location.GetZOrder();
            } else if (name == u"styleclass") {
                QString text;
                GetNodeText(child, text);
                m_styleClassName = text;
                // Both names start out equal. SetStyleClassName later changes only
                // m_styleClassName, so the declared name keeps the value from the file.
                m_declaredStyleClassName = text;
            } else if (name == u"style") {
                CStyle style;
                style.Load(flags, child, mode);
                // Each style child adds one declared attribute to the control's own class.
                ownStyle->SetDeclaredAttribute(style.GetName(), style.GetValue());
                hasOwnStyle = true;
            } else if (name == u"help") {
                m_help->Load(1, child, mode);
            } else if (name == u"event-handler") {
                QString event;
                GetNodeAttribute(child, QStringLiteral("event"), event);
                QString handler;
                GetNodeText(child, handler);
                m_eventHandlers.insert(event, handler);
            } else if (name == kParam) {
                // GetNode() is the control's node, so CControlParam scans every "param" child of
                // the control, not only this one.
                m_params.Load(flags, GetNode(), mode);
            } else if (name == u"action-param") {
                m_actionParams.Load(flags, GetNode(), mode);
            }
        }

        CForm* form = GetForm();
        // Without a reachable form, meaning no segment or no page, the own class is dropped at the
        // end of scope and the geometry is left unshrunk.
        if (hasOwnStyle && form) {
            // With this base name, attributes the own class lacks can come from the named class.
            ownStyle->SetBaseName(m_styleClassName);
            ownStyle->SetOwnerControl(this);
            // The raw pointer is taken before the move so the lambdas can still read the class
            // once the manager owns it.
            CStyleClass* registered = ownStyle.get();
            form->GetStyleClassMgr().Register(std::move(ownStyle), 0);
            // Returns a side's width attribute, or "border-width" when that side is empty.
            auto side = [registered](const char16_t* attribute) {
                QString value = registered->GetAttributeValue(QString::fromUtf16(attribute));
                if (value.isEmpty())
                    value = registered->GetAttributeValue(QStringLiteral("border-width"));
                return value;
            };
            CPage* page = GetPage();
            // Converts pixels to page units and truncates toward zero. Example: 192 px on an inch
            // page at 96 dpi gives 2, while 3 px gives 0.03 and truncates to 0.
            auto toUnits = [page](const QString& text) {
                const int pixels = BorderWidthToPixels(text);
                const double units = page ? page->FromPixels(pixels) : pixels;
                return std::trunc(units);
            };
            const double left = toUnits(side(u"border-left-width"));
            const double top = toUnits(side(u"border-top-width"));
            const double right = toUnits(side(u"border-right-width"));
            const double bottom = toUnits(side(u"border-bottom-width"));
            // Moves the box inside its border. Example: left and right of 2 change x from 10 to 12
            // and width from 50 to 46.
            m_x += left;
            m_y += top;
            m_width -= left + right;
            m_height -= top + bottom;
        }
    }
    ParseDatePickerOptions(m_datePicker, *this);
    DetachNode();
    return true;
}

// Text containing "px" has trailing 'p' and 'x' characters stripped, so "12pxpx" gives 12. thin,
// medium and thick are matched ignoring case and give 2, 4 and 6. Only the exact lowercase "none"
// gives 0. Everything else, including "None", "5pt" and the empty string, gives 2.
int CControlProps::BorderWidthToPixels(const QString& text)
{
    QString value = text;
    if (value.contains(u"px")) {
        while (!value.isEmpty() && (value.back() == u'p' || value.back() == u'x'))
            value.chop(1);
    } else if (value.compare(u"thin", Qt::CaseInsensitive) == 0) {
        value = QStringLiteral("2");
    } else if (value.compare(u"medium", Qt::CaseInsensitive) == 0) {
        value = QStringLiteral("4");
    } else if (value.compare(u"thick", Qt::CaseInsensitive) == 0) {
        value = QStringLiteral("6");
    } else if (value == u"none") {
        value = QStringLiteral("0");
    } else {
        value = QStringLiteral("2");
    }
    return TextToInt(value);
}

bool CControlProps::HoldsData() const
{
    // True for the text, checkbox and combobox type codes.
    return m_type == kControlText || m_type == kControlCheckbox || m_type == kControlCombobox;
}

CPage* CControlProps::GetPage() const
{
    return m_segment ? m_segment->GetPage() : nullptr;
}

CForm* CControlProps::GetForm() const
{
    CPage* page = GetPage();
    return page ? page->GetForm() : nullptr;
}

// The id is stored only when flag is nonzero. Clearing the flag leaves the old id in place.
void CControlProps::SetTable(int flag, const QString& tableId)
{
    m_tableFlag = flag;
    if (flag)
        m_tableId = tableId;
}

// Each edge is converted on its own and the bottom-right corner is made inclusive with -1, so
// left() + width() equals the converted right edge. Example: 96 to 192 px gives left 96 and width
// 96. Without a page the result is an empty rect.
QRect CControlProps::GetRect(int dpi) const
{
    CPage* page = GetPage();
    if (!page)
        return {};
    const int left = page->ToPixelsInt(m_x, dpi);
    const int top = page->ToPixelsInt(m_y, dpi);
    const int right = page->ToPixelsInt(m_x + m_width, dpi);
    const int bottom = page->ToPixelsInt(m_y + m_height, dpi);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Unlike GetRect, width and height are converted directly rather than from the converted edges.
QRectF CControlProps::GetRectF(int dpi) const
{
    CPage* page = GetPage();
    if (!page)
        return {};
    return QRectF(page->ToPixels(m_x, dpi), page->ToPixels(m_y, dpi), page->ToPixels(m_width, dpi),
        page->ToPixels(m_height, dpi));
}

// A negative value is ignored and the old x is kept. A value past the page width is clamped to it.
// Example: -1 leaves 10, and 250 on a 200-wide page gives 200.
void CControlProps::SetX(double value)
{
    if (value < 0.0)
        return;
    CPage* page = GetPage();
    if (page && value > page->GetWidth())
        value = page->GetWidth();
    m_x = value;
}

// A value above the segment's top is ignored. Otherwise m_relativeY is updated with it; for
// example, a top of 20 and a value of 30 give 10. The segment's bottom is not checked.
void CControlProps::SetY(double value)
{
    const double segmentTop = m_segment ? m_segment->GetTop() : 0.0;
    if (value < segmentTop)
        return;
    m_y = value;
    m_relativeY = m_y - segmentTop;
}

namespace {
// Negatives of -0.01 or below become 0, and smaller negatives are flipped. Example: -0.005 gives
// 0.005, and -1 gives 0.
double ClampNegativeLength(double value)
{
    if (value <= -0.01)
        return 0.0;
    if (value < 0.0)
        return -value;
    return value;
}
} // namespace

// When the right edge would pass the page, x moves left and the width is kept. Example: x 180 with
// width 50 on a 200 page gives x 150.
void CControlProps::SetWidth(double value)
{
    m_width = ClampNegativeLength(value);
    CPage* page = GetPage();
    if (page && m_x + m_width > page->GetWidth())
        m_x = page->GetWidth() - m_width;
}

// On overflow past the segment's bottom: if the previous height was nonzero and fit, it is
// restored; if it was zero, the height fills to the bottom. Example: y 30 with the bottom at 120
// gives 90.
void CControlProps::SetHeight(double value)
{
    const double previous = m_height;
    m_height = ClampNegativeLength(value);
    if (!m_segment)
        return;
    const double segmentBottom = m_segment->GetTop() + m_segment->GetHeight();
    if (m_y + m_height > segmentBottom) {
        if (previous != 0.0) {
            // When the previous height did not fit either, the new overflowing height is kept.
            if (m_y + previous <= segmentBottom)
                m_height = previous;
        } else {
            m_height = segmentBottom - m_y;
        }
    }
}

// Pixels are converted through the page, or used as raw numbers without one, and pass through the
// setters so their clamps apply. Example: at 96 dpi, 96 px gives 25.4 mm.
void CControlProps::SetRectPixels(int left, int top, int right, int bottom)
{
    CPage* page = GetPage();
    auto units = [page](int pixels) { return page ? page->FromPixels(pixels) : double(pixels); };
    SetX(units(left));
    SetY(units(top));
    // Reversed edges give a size of 1 unit and bypass SetWidth's page check.
    if (right < left)
        m_width = 1.0;
    else
        SetWidth(units(right - left));
    if (bottom < top)
        m_height = 1.0;
    else
        SetHeight(units(bottom - top));
    // Recomputed even when SetY refused the value, so it matches the kept y.
    m_relativeY = m_y - (m_segment ? m_segment->GetTop() : 0.0);
}

// Matches names ignoring case with a full scan. Among keys that differ only in case, the last in
// QMap key order wins. Returns an empty string when nothing matches.
QString CControlProps::GetParamValue(const QString& name) const
{
    QString result;
    for (auto it = m_params.m_map.cbegin(); it != m_params.m_map.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            result = it.value();
    }
    return result;
}

QString CControlProps::GetTooltipText() const
{
    return m_help->m_tooltip;
}

CStyleClass* CControlProps::GetStyleClass()
{
    // Without a form there is no manager, and the result is null.
    CForm* form = GetForm();
    if (!form)
        return nullptr;
    CStyleClassMgr& manager = form->GetStyleClassMgr();
    if (CStyleClass* own = manager.FindByOwner(this))
        return own;
    if (CStyleClass* named = manager.FindByName(m_styleClassName))
        return named;
    // A miss registers one empty fallback class per control, made once: a
    // new class on every miss would grow the registry with every repaint.
    if (!m_fallbackStyleClass) {
        auto fallback = std::make_unique<CStyleClass>();
        m_fallbackStyleClass = fallback.get();
        manager.Register(std::move(fallback), 0);
    }
    return m_fallbackStyleClass;
}

// The "hidden" name matches in any case, but the value must be exactly "true". A fixed answer from
// the condition overrides the state kept by the view.
bool CControlProps::IsVisible() const
{
    if (GetParamValue(QStringLiteral("hidden")) == u"true")
        return false;
    if (m_segment && !m_segment->IsVisibleStatic())
        return false;
    return m_visibleCondition->FixedAnswer().value_or(m_visibleState != 0);
}

void CControlProps::SetVisibleState(int state)
{
    // Compares truthiness, so going from 1 to 2 sends no notification.
    const bool changed = (state != 0) != (m_visibleState != 0);
    m_visibleState = state;
    if (const CPage* page = changed ? GetPage() : nullptr; page && page->GetView()) {
        page->GetView()->ControlShownChanged();
    }
}

bool CControlProps::IsPrintable(const ConditionEvaluator& evaluate) const
{
    // Unlike GetParamValue, the key lookup here is exact, while "false" matches in any case.
    const auto printable = m_params.m_map.constFind(QStringLiteral("printable"));
    if (printable != m_params.m_map.cend() && printable.value().compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    if (m_segment && !m_segment->IsPrintableStatic())
        return false;
    if (!evaluate)
        return true;
    CForm* form = GetForm();
    // On this path a present printable element must pass and then the visible condition decides.
    // Otherwise only one condition is asked.
    if (form && form->PrintAsksVisible()) {
        if (!m_noPrintableElement && !evaluate(m_printableCondition.get()))
            return false;
        return evaluate(m_visibleCondition.get());
    }
    return evaluate(m_noPrintableElement ? m_visibleCondition.get() : m_printableCondition.get());
}

// Only keys starting with "datePicker" are read, and a field is written only when its key is
// present. Boolean flags need exactly "true", so "TRUE" gives 0.
void CControlProps::ParseDatePickerOptions(CDatePickerOptions& record, const CControlProps& props)
{
    const QMap<QString, QString>& params = props.m_params.m_map;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString& name = it.key();
        const QString& value = it.value();
        if (!name.startsWith(u"datePicker"))
            continue;
        const bool isTrue = value == u"true";
        if (name == u"datePicker")
            record.enabled = isTrue;
        else if (name == u"datePicker.24Hours")
            record.hours24 = isTrue;
        else if (name == u"datePicker.singleClick")
            record.singleClick = isTrue;
        else if (name == u"datePicker.showOther")
            record.showOther = isTrue;
        else if (name == u"datePicker.showTime")
            record.showTime = isTrue;
        else if (name == u"datePicker.weekNumbers")
            record.weekNumbers = isTrue;
        else if (name == u"datePicker.align") {
            // Needs exactly two characters. Example: "lt" gives first "l" and second "t", while
            // "abc" leaves the defaults.
            if (value.size() == 2) {
                record.alignFirst = value.left(1);
                record.alignSecond = value.mid(1, 1);
            }
        } else if (name == u"datePicker.firstDay") {
            record.firstDay = value;
        } else if (name == u"datePicker.range") {
            // Splits at the first semicolon. Without one, both ends keep their old values.
            const qsizetype semicolon = value.indexOf(u';');
            if (semicolon >= 0) {
                record.rangeFrom = value.left(semicolon);
                record.rangeTo = value.mid(semicolon + 1);
            }
        } else if (name == u"datePicker.type") {
            record.type = value;
        }
    }
}
