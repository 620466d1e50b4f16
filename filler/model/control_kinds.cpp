/*
 * Loads the property objects of form controls from XML nodes, either in the server form layout or
 * in the other layout, and lists the child and attribute names those loaders read. Each Load
 * attaches the node, reads attributes and walks the children of the attached node, then detaches
 * it. Many attribute reads happen only when bit 1 of the flags is set, while several server-layout
 * reads ignore the flags. Data controls keep editable and mandatory conditions and answer them
 * through FixedOrFlag. Tables create their own child controls and drop any whose id is already
 * taken.
 */
#include "filler/model/control_kinds.h"

#include "filler/model/condition.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/format.h"
#include "filler/model/page.h"
#include "filler/model/select.h"
#include "filler/model/text_helpers.h"

#include <QSet>

namespace {

// The text of every child named `name`; the last one wins.
QString ChildrenText(CSchemaObject& object, const char16_t* wanted)
{
    // `result` starts empty, so a node without such a child yields an empty text.
    QString result;
    QString name;
    // The walk goes over the node the object is attached to, so callers must call this between
    // AttachNode and DetachNode.
    for (pxml::Node child = object.GetFirstChild(name); child; child = object.GetNextChild(name)) {
        if (name == QStringView(wanted))
            CSchemaObject::GetNodeText(child, result);
    }
    return result;
}

// A colour attribute that is present replaces the default in `color`.
void ReadColor(const CSchemaObject& object, const QString& name, QString& color)
{
    QString value;
    // Only a present attribute is copied; e.g. without "fillColor" the caller's default fill
    // colour stays.
    if (object.GetAttribute(name, value))
        color = value;
}

// A fixed condition (kind 0) answers by itself; with any other condition, or
// none, the flag answers.
bool FixedOrFlag(const CCondition* condition, int flag)
{
    // Example: the default editable condition (kind 0, not inverted) gives true even with flag 0,
    // while a loaded element condition or a null pointer gives flag != 0.
    return condition ? condition->FixedAnswer().value_or(flag != 0) : flag != 0;
}

QString Backslashes(QString text)
{
    // Every forward slash becomes a backslash, e.g. "images/logo.png" becomes "images\logo.png".
    return text.replace(u'/', u'\\');
}

} // namespace

bool CRegExp::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // In the server form layout the flags are not checked; "method" comes from an attribute and
    // the expression and message from child elements.
    if (mode == CSchemaObject::kLoadModeServerForm) {
        GetAttribute(QStringLiteral("method"), m_method);
        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"expression")
                GetNodeText(child, m_expression);
            else if (name == u"error-message")
                GetNodeText(child, m_errorMessage);
        }
    } else if (flags & 1) {
        // In the other layout the message is an attribute and the expression is the node's own
        // text.
        GetAttribute(QStringLiteral("errorMessage"), m_errorMessage);
        GetText(m_expression);
    }
    DetachNode();
    return true;
}

bool CValidation::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    if (flags & 1) {
        GetBoolAttribute(QStringLiteral("onLoad"), m_onLoad);
        GetBoolAttribute(QStringLiteral("onChange"), m_onChange);
        // Reset before the walk, so a reload without a <custom-validator> child clears an earlier
        // one.
        m_hasCustomValidator = 0;
        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"custom-validator") {
                m_hasCustomValidator = 1;
                GetNodeText(child, m_customValidator);
            } else if (name == u"regular-expression") {
                // The regular expression is loaded with bit 1 set, whatever flags this call
                // received, and in the same layout.
                m_regExp.Load(1, child, mode);
            }
        }
    }
    DetachNode();
    return true;
}

bool CControlLocation::Load(uint32_t, const pxml::Node& node, int)
{
    // Every location attribute is read regardless of the flags and the layout.
    AttachNode(node);
    GetDoubleAttribute(QStringLiteral("x"), m_x);
    GetDoubleAttribute(QStringLiteral("y"), m_y);
    GetDoubleAttribute(QStringLiteral("width"), m_width);
    GetDoubleAttribute(QStringLiteral("height"), m_height);
    GetDoubleAttribute(QStringLiteral("angle"), m_angle);
    GetIntAttribute(QStringLiteral("z-order"), m_zOrder);
    DetachNode();
    return true;
}

bool CHelp::Load(uint32_t, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // The server layout reads only tooltips, from child elements; "link" and the help text are not
    // read there.
    if (mode == CSchemaObject::kLoadModeServerForm) {
        m_tooltip = ChildrenText(*this, u"tooltip");
    } else {
        GetAttribute(QStringLiteral("tooltip"), m_tooltip);
        GetAttribute(QStringLiteral("link"), m_link);
        GetText(m_helpText);
    }
    // Only a leading prefix is stripped, e.g. "html:<b>Hi</b>" becomes "<b>Hi</b>".
    if (m_tooltip.startsWith(u"html:"))
        m_tooltip.remove(0, 5);
    // Line ends become CR LF. In the server layout this runs on whatever help text the object
    // already holds.
    m_helpText.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    DetachNode();
    return true;
}

// Mirrors Load: the server layout reads a tooltip child and no attributes; the other layout reads
// two attributes and no named children.
QStringList CHelp::ChildNames(int mode)
{
    if (mode == CSchemaObject::kLoadModeServerForm)
        return {QStringLiteral("tooltip")};
    return {};
}

QStringList CHelp::AttributeNames(int mode)
{
    if (mode == CSchemaObject::kLoadModeServerForm)
        return {};
    return {QStringLiteral("tooltip"), QStringLiteral("link")};
}

namespace {

// Reads four widths or radii of a box, none below 0.
struct SideAttribute {
    const char16_t* name;
    double* value;
};

// Each side is read and then clamped, e.g. a "left" of -2 becomes 0. The helper attaches and
// detaches the node itself, so the Load methods that use it do not.
void ReadNonNegativeSides(CSchemaObject& object, const pxml::Node& node, std::initializer_list<SideAttribute> sides)
{
    object.AttachNode(node);
    for (const SideAttribute& side : sides) {
        object.GetDoubleAttribute(QString::fromUtf16(side.name), *side.value);
        if (*side.value < 0.0)
            *side.value = 0.0;
    }
    object.DetachNode();
}

} // namespace

bool CBoxFrames::Load(uint32_t, const pxml::Node& node, int)
{
    ReadNonNegativeSides(
        *this, node, {{u"left", &m_left}, {u"top", &m_top}, {u"right", &m_right}, {u"bottom", &m_bottom}});
    return true;
}

bool CBoxCorners::Load(uint32_t, const pxml::Node& node, int)
{
    ReadNonNegativeSides(*this, node,
        {{u"bottom-right", &m_bottomRight}, {u"bottom-left", &m_bottomLeft}, {u"top-left", &m_topLeft},
            {u"top-right", &m_topRight}});
    return true;
}

// --- the names the loaders read ---------------------------------------------

QStringList ControlChildNames(int kind, int mode)
{
    // The names every control reads come first; each kind then adds what its own loader reads.
    // "title" is a child name only in the server layout and an attribute name otherwise.
    const bool server = mode == CSchemaObject::kLoadModeServerForm;
    // CControlProps::Load.
    QStringList names {QStringLiteral("visible"), QStringLiteral("printable"), QStringLiteral("location"),
        QStringLiteral("styleclass"), QStringLiteral("style"), QStringLiteral("help"), QStringLiteral("event-handler"),
        QStringLiteral("param"), QStringLiteral("action-param")};
    switch (kind) {
    case kControlText:
    case kControlCheckbox:
    case kControlBarcode:
        // CDataControl::Load.
        names << QStringLiteral("binding") << QStringLiteral("format") << QStringLiteral("validation")
              << QStringLiteral("editable") << QStringLiteral("mandatory") << QStringLiteral("select");
        // Among the data controls only the checkbox has a title.
        if (kind == kControlCheckbox && server)
            names << QStringLiteral("title");
        break;
    case kControlButton:
    case kControlLabel:
    case kControlLink:
        if (server)
            names << QStringLiteral("title");
        break;
    case kControlBox:
        names << QStringLiteral("frame") << QStringLiteral("corners");
        break;
    case kControlPolygon:
        names << QStringLiteral("point");
        break;
    default:
        break;
    }
    return names;
}

QStringList ControlAttributeNames(int kind, int mode)
{
    // Must stay in step with the attributes each Load reads, e.g. the button's "action" in both
    // layouts and "title" only outside the server layout.
    const bool server = mode == CSchemaObject::kLoadModeServerForm;
    QStringList names {QStringLiteral("id"), QStringLiteral("xsi:type")};
    switch (kind) {
    case kControlText:
        names << QStringLiteral("notifyOnChange") << QStringLiteral("multiline") << QStringLiteral("password")
              << QStringLiteral("max-lines");
        break;
    case kControlCheckbox:
        names << QStringLiteral("notifyOnChange");
        if (!server)
            names << QStringLiteral("title");
        break;
    case kControlBarcode:
        names << QStringLiteral("notifyOnChange") << QStringLiteral("align") << QStringLiteral("code")
              << QStringLiteral("showText");
        break;
    case kControlButton:
        names << QStringLiteral("action");
        if (!server)
            names << QStringLiteral("title");
        break;
    case kControlLabel:
        if (!server)
            names << QStringLiteral("title");
        break;
    case kControlLink:
        names << QStringLiteral("href");
        if (!server)
            names << QStringLiteral("title");
        break;
    case kControlImage:
        names << QStringLiteral("href");
        break;
    case kControlLine:
        names << QStringLiteral("lineWidth") << QStringLiteral("dashSize") << QStringLiteral("gapSize")
              << QStringLiteral("arrStartAng") << QStringLiteral("arrStartSize") << QStringLiteral("arrEndAng")
              << QStringLiteral("arrEndSize") << QStringLiteral("dashType") << QStringLiteral("lineColor");
        break;
    case kControlBox:
        names << QStringLiteral("lineColor") << QStringLiteral("fillColor");
        break;
    case kControlOval:
    case kControlPolygon:
        names << QStringLiteral("lineWidth") << QStringLiteral("lineColor") << QStringLiteral("fillColor");
        break;
    default:
        break;
    }
    return names;
}

// Only the boolean attributes; "max-lines", "align" and "code" are read as number or text and are
// not listed.
QStringList ControlFlagAttributeNames(int kind)
{
    switch (kind) {
    case kControlText:
        return {QStringLiteral("notifyOnChange"), QStringLiteral("multiline"), QStringLiteral("password")};
    case kControlCheckbox:
        return {QStringLiteral("notifyOnChange")};
    case kControlBarcode:
        return {QStringLiteral("notifyOnChange"), QStringLiteral("showText")};
    default:
        return {};
    }
}

// --- data controls ---------------------------------------------------------

CDataControl::CDataControl()
    : m_editableCondition(std::make_unique<CCondition>(pxml::Node(), 1))
    , m_mandatoryCondition(std::make_unique<CCondition>(pxml::Node(), 0))
    , m_format(std::make_unique<CFormat>())
    , m_select(std::make_unique<CSelect>())
    , m_binding(std::make_unique<CBinding>())
{
}

CDataControl::~CDataControl() = default;

bool CDataControl::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    // The common control properties are loaded first, then the node is attached again for the
    // data-control part.
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    // Unlike the text and barcode extras, notifyOnChange is read regardless of the flags.
    GetBoolAttribute(QStringLiteral("notifyOnChange"), m_notifyOnChange);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"binding") {
            m_binding->Load(1, child, mode);
            // The binding is resolved against the model only when the control belongs to a form;
            // otherwise it stays unresolved.
            if (CForm* form = GetForm())
                m_binding->Resolve(form->GetModel());
        } else if (name == u"format") {
            // Create may give null, which leaves the control without a format; the constructor's
            // default format is replaced in both cases.
            m_format = CFormat::Create(child, mode);
            if (m_format)
                m_format->Load(CSchemaObject::kLoadAll, child, mode);
        } else if (name == u"validation") {
            m_validation.Load(1, child, mode);
        } else if (name == u"editable" || name == u"mandatory") {
            // A null result (a layout other than 1 and 2) still replaces the default condition,
            // and then IsEditable and IsMandatory fall back to the flags.
            std::unique_ptr<CCondition> condition = CCondition::Create(child, mode);
            if (condition) {
                // The context is the binding as loaded so far, so a <binding> child placed after
                // <editable> or <mandatory> is not seen by that condition.
                condition->SetContext(m_binding->GetNameText(), m_binding->GetValueText());
                // Unlike binding, validation and select, which get bit 1 alone, the condition is
                // loaded with the caller's flags.
                condition->Load(flags, child, mode);
            }
            (name == u"editable" ? m_editableCondition : m_mandatoryCondition) = std::move(condition);
        } else if (name == u"select") {
            m_select->Load(1, child, mode);
        }
    }
    DetachNode();
    return true;
}

bool CDataControl::IsEditable() const
{
    // A segment whose static editable rule is off makes the control read-only before its own
    // condition is asked.
    if (m_segment && !m_segment->IsEditableStatic())
        return false;
    return FixedOrFlag(m_editableCondition.get(), m_editableFlag);
}

bool CDataControl::IsMandatory() const
{
    // With the constructor's default mandatory condition (kind 0, inverted) this is false whatever
    // m_mandatoryFlag holds.
    return FixedOrFlag(m_mandatoryCondition.get(), m_mandatoryFlag);
}

QString CDataControl::GetBoundElementName() const
{
    return m_binding->GetNameText();
}

bool CTextControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CDataControl::Load(flags, node, mode);
    AttachNode(node);
    // The text-specific attributes are read only with bit 1; otherwise earlier values stay.
    if (flags & 1) {
        GetBoolAttribute(QStringLiteral("multiline"), m_multiline);
        GetBoolAttribute(QStringLiteral("password"), m_password);
        GetIntAttribute(QStringLiteral("max-lines"), m_maxLines);
    }
    DetachNode();
    return true;
}

namespace {

// Pairs each value of the form's "code" attribute with the name the barcode library uses;
// KnownCodes lists the first column in table order.
const struct {
    const char16_t* form;
    const char16_t* library;
} kSymbologyNames[] = {
    {u"Barcode39", u"Code 39"},
    {u"Barcode39_EXTENDED", u"Code 39 Full ASCII"},
    {u"Barcode128", u"Code128"},
    {u"BarcodeEAN", u"EAN128"},
    {u"BarcodeEAN8", u"EAN8"},
    {u"BarcodeEAN13", u"EAN13"},
    {u"BarcodeUPCA", u"UPCA"},
    {u"BarcodeUPCE", u"UPCE"},
    {u"BarcodeEANSUPP", u"EAN13P5"},
    {u"BarcodeInter25", u"Code 2OF5 Interleaved"},
    {u"BarcodePostnet", u"PostNet12"},
    {u"BarcodePDF417", u"PDF417"},
    {u"BarcodeCodabar", u"CodaBar 2 Widths"},
    {u"BarcodeQR", u"QR-Code"},
};

} // namespace

QString CBarcodeControlProps::MapSymbologyName(const QString& formName)
{
    for (const auto& entry : kSymbologyNames)
        if (formName == QStringView(entry.form))
            return QString::fromUtf16(entry.library);
    // Any code not found in the table, a missing one included, falls back to "Code128".
    return QStringLiteral("Code128");
}

QStringList CBarcodeControlProps::KnownCodes()
{
    QStringList codes;
    for (const auto& entry : kSymbologyNames)
        codes.append(QString::fromUtf16(entry.form));
    return codes;
}

bool CBarcodeControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CDataControl::Load(flags, node, mode);
    AttachNode(node);
    if (flags & 1) {
        GetAttribute(QStringLiteral("align"), m_align);
        GetAttribute(QStringLiteral("code"), m_code);
        GetBoolAttribute(QStringLiteral("showText"), m_showText);
    }
    // The mapping runs on every Load, even without bit 1, on whatever m_code holds at that point.
    m_code = MapSymbologyName(m_code);
    m_loaded = 1;
    DetachNode();
    return true;
}

bool CCheckboxControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CDataControl::Load(flags, node, mode);
    AttachNode(node);
    if (mode == CSchemaObject::kLoadModeServerForm) {
        // In the server layout the title comes from <title> children and the flags are not
        // checked.
        m_title = ChildrenText(*this, u"title");
    } else if (flags & 1) {
        GetAttribute(QStringLiteral("title"), m_title);
    }
    DetachNode();
    return true;
}

bool CButtonControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    if (mode == CSchemaObject::kLoadModeServerForm) {
        GetAttribute(QStringLiteral("action"), m_action);
        m_title = ChildrenText(*this, u"title");
    } else if (flags & 1) {
        GetAttribute(QStringLiteral("title"), m_title);
        GetAttribute(QStringLiteral("action"), m_action);
    }
    DetachNode();
    return true;
}

bool CLabelControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    if (mode == CSchemaObject::kLoadModeServerForm) {
        m_title = ChildrenText(*this, u"title");
        // The title is marked as holding references when it contains "${", e.g. "Total ${sum}".
        m_references = m_title.contains(u"${") ? 1 : 0;
    } else if (flags & 1) {
        GetAttribute(QStringLiteral("title"), m_title);
    }
    DetachNode();
    return true;
}

bool CLinkControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    if (mode == CSchemaObject::kLoadModeServerForm) {
        GetAttribute(QStringLiteral("href"), m_href);
        // Only the server layout converts the slashes of href; the other layout keeps it as
        // written.
        m_href = Backslashes(m_href);
        m_title = ChildrenText(*this, u"title");
    } else if (flags & 1) {
        GetAttribute(QStringLiteral("title"), m_title);
        GetAttribute(QStringLiteral("href"), m_href);
    }
    DetachNode();
    return true;
}

bool CImageControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    if (flags & 1) {
        GetAttribute(QStringLiteral("href"), m_href);
        // Image paths have their slashes converted in either layout.
        m_href = Backslashes(m_href);
    }
    DetachNode();
    return true;
}

bool CLineControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    if (flags & 1) {
        GetDoubleAttribute(QStringLiteral("lineWidth"), m_lineWidth);
        GetDoubleAttribute(QStringLiteral("dashSize"), m_dashSize);
        GetDoubleAttribute(QStringLiteral("gapSize"), m_gapSize);
        GetDoubleAttribute(QStringLiteral("arrStartAng"), m_startArrowAngle);
        GetDoubleAttribute(QStringLiteral("arrStartSize"), m_startArrowSize);
        GetDoubleAttribute(QStringLiteral("arrEndAng"), m_endArrowAngle);
        GetDoubleAttribute(QStringLiteral("arrEndSize"), m_endArrowSize);
        QString dashType;
        GetAttribute(QStringLiteral("dashType"), dashType);
        // Only the exact text "dashed" sets the dashed flag; any other value, or none, gives 0.
        m_dashed = dashType == u"dashed" ? 1 : 0;
        ReadColor(*this, QStringLiteral("lineColor"), m_lineColor);
    }
    DetachNode();
    return true;
}

bool CBoxControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    QString name;
    // Frame and corners are loaded whatever the flags; the colours below need bit 1.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"frame")
            m_frame.Load(flags, child, mode);
        else if (name == u"corners")
            m_corners.Load(flags, child, mode);
    }
    if (flags & 1) {
        ReadColor(*this, QStringLiteral("lineColor"), m_lineColor);
        ReadColor(*this, QStringLiteral("fillColor"), m_fillColor);
    }
    DetachNode();
    return true;
}

bool COvalControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    if (flags & 1) {
        GetDoubleAttribute(QStringLiteral("lineWidth"), m_lineWidth);
        ReadColor(*this, QStringLiteral("lineColor"), m_lineColor);
        ReadColor(*this, QStringLiteral("fillColor"), m_fillColor);
    }
    DetachNode();
    return true;
}

bool CPolygonControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    CControlProps::Load(flags, node, mode);
    AttachNode(node);
    if (flags & 1) {
        GetDoubleAttribute(QStringLiteral("lineWidth"), m_lineWidth);
        ReadColor(*this, QStringLiteral("lineColor"), m_lineColor);
        ReadColor(*this, QStringLiteral("fillColor"), m_fillColor);
        // The points are read while the node is still attached, because ReadPoints walks the
        // attached node.
        ReadPoints(node);
    }
    DetachNode();
    return true;
}

void CPolygonControlProps::ReadPoints(const pxml::Node&)
{
    QString name;
    // Walks the children of the attached node, so this works only between AttachNode and
    // DetachNode.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name != u"point")
            continue;
        QString x;
        QString y;
        GetNodeAttribute(child, QStringLiteral("x"), x);
        GetNodeAttribute(child, QStringLiteral("y"), y);
        // Each coordinate is parsed with TextToDouble and narrowed to float, and each point is
        // appended in document order.
        m_points.emplace_back(static_cast<float>(TextToDouble(x)), static_cast<float>(TextToDouble(y)));
    }
}

// --- tables ------------------------------------------------------------------

CTableControlProps::CTableControlProps(const pxml::Node& node)
    : CControlProps(pxml::Node())
{
    // A table takes the combobox type; the base gets a null node, and the orientation is read
    // straight from `node` when one is given.
    m_type = kControlCombobox;
    if (!node.IsNull())
        GetNodeAttribute(node, QStringLiteral("orientation"), m_orientation);
}

CTableControlProps::~CTableControlProps() = default;

bool CTableControlProps::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    // This Load does not call CControlProps::Load; only the table's own attributes and children
    // are read.
    AttachNode(node);
    if (flags & 1) {
        GetAttribute(QStringLiteral("id"), m_id);
        GetAttribute(QStringLiteral("orientation"), m_orientation);
        QString lines;
        // m_lines changes only when "lines" is present.
        if (GetAttribute(QStringLiteral("lines"), lines))
            m_lines = TextToInt(lines);
        QString name;
        // The ids taken so far: a later control of the same id is dropped.
        QSet<QString> ids;
        // Seeding with controls from an earlier Load makes a reload drop children whose ids are
        // already held.
        for (const CControlProps* existing : m_order)
            ids.insert(existing->GetId());
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"dataset") {
                GetNodeText(child, m_dataset);
            } else if (name == u"location") {
                CControlLocation location;
                location.Load(1, child, mode);
                m_x = location.GetX();
                // The table's y is moved by the segment top, e.g. y 20 in a segment at top 100
                // gives 120; without a segment y stays as written.
                m_y = location.GetY() + (m_segment ? m_segment->GetTop() : 0.0);
                m_width = location.GetWidth();
                m_height = location.GetHeight();
            } else if (name == u"control") {
                int type = kControlNone;
                {
                    // A temporary CControlProps over the child serves only to read its type and is
                    // destroyed before the real object is made.
                    CControlProps probe(child);
                    type = probe.GetType();
                }
                // A table holds input and label controls only.
                std::unique_ptr<CControlProps> props = CreateOfKind(type, false);
                // A child whose type CreateOfKind turns down is skipped.
                if (!props)
                    continue;
                // Segment and unit are set before Load, so the child's own loading can use them.
                props->SetSegment(m_segment);
                props->SetUnit(m_unit);
                props->Load(flags, child, mode);
                // A control without an id is never treated as a duplicate and is always kept.
                if (!props->GetId().isEmpty()) {
                    if (ids.contains(props->GetId()))
                        continue;
                    ids.insert(props->GetId());
                }
                // m_order keeps raw pointers into objects owned by m_owned; moving the unique_ptr
                // leaves the object's address unchanged, so the pointer stays valid.
                m_order.push_back(props.get());
                m_owned.push_back(std::move(props));
            }
        }
    }
    DetachNode();
    return true;
}
