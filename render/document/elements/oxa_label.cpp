/*
 * Lays out and persists a label: a graphic holding a list of inline children (text runs, marks,
 * font and colour references, images, boxes) plus its own font reference, text, back and fill
 * colour references and a requested baseline. Preparing charges the driver's walk, prepares the
 * four references and the children, moves absolutely placed images by z-order, formats the lines
 * and then moves the label so that its first measured run sits on the requested baseline. Children
 * are made by tag through NewChild, both from XML and from KvDF, where kChildClasses turns a class
 * number into the tag. After reading, BindReferences points the label's references into the
 * reader's tables.
 */
#include "render/document/elements/oxa_label.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_backend_seams.h"
#include "render/document/elements/oxa_box.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_marks.h"
#include "render/document/elements/oxa_text.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>

namespace {

// Persistent property numbers.
enum : int32_t {
    kPropChildren = 20,
    kPropFontId = 21,
    kPropColorId = 22,
    kPropBackColorId = 23,
    kPropFillColorId = 24,
    kPropBaseline = 25,
};

// The children a label keeps in KvDF: class name, class number and the
// tag under which the label makes them.
struct ChildClass {
    const char* className;
    int32_t number;
    const char* tag;
};
// GetChildClassNumber goes from class name to number, and CreateChildByClassNumber from number to
// tag; each tag must be one NewChild knows, else the KvDF child is dropped.
constexpr ChildClass kChildClasses[] = {
    {"image", kOxaClassImage, "image"},
    {"link", kOxaClassLink, "link"},
    {"characters", kOxaClassCharacters, OxaXmlAgent::kTextName},
    {"paragraph", kOxaClassParagraph, "paragraph"},
    {"linebreak", kOxaClassLinebreak, "linebreak"},
    {"baseline", kOxaClassBaseline, "baseline"},
    {"fontref", kOxaClassFontref, "font"},
    {"colorref", kOxaClassColorref, "color"},
    {"hyphen", kOxaClassHyphen, "hyphen"},
    {"fixedspace", kOxaClassFixedSpace, "fixedspace"},
    {"backcolorref", kOxaClassBackColorref, "backcolor"},
    {"language", kOxaClassLanguage, "language"},
    {"bookmark", kOxaClassBookmark, "bookmark"},
    // Boxes and widths read back as well, so that KvDF keeps them.
    {"box", kOxaClassBox, "box"},
    {"widths", kOxaClassTextWidths, "widths"},
};

// A new inline child for a tag, or null.
std::unique_ptr<OxaElement> NewChild(const char* tag)
{
    // Tags are tried in this order and unknown ones give null, which makes CreateChild return
    // null.
    if (OxaXmlAgent::IsTextName(tag)) {
        return std::make_unique<OxaCharacters>();
    }
    if (OxaIsName(tag, "variable")) {
        return std::make_unique<OxaVariable>();
    }
    if (OxaIsName(tag, "paragraph")) {
        return std::make_unique<OxaParagraph>();
    }
    if (OxaIsName(tag, "linebreak")) {
        return std::make_unique<OxaLinebreak>();
    }
    if (OxaIsName(tag, "baseline")) {
        return std::make_unique<OxaBaseline>();
    }
    if (OxaIsName(tag, "widths")) {
        return std::make_unique<OxaTextWidths>();
    }
    // Made with id 0, so font attributes that follow build an inline font until an id is set.
    if (OxaIsName(tag, "font")) {
        return std::make_unique<OxaFontref>(0);
    }
    if (OxaIsName(tag, "color")) {
        return std::make_unique<OxaColorref>();
    }
    if (OxaIsName(tag, "backcolor")) {
        return std::make_unique<OxaBackColorref>();
    }
    if (OxaIsName(tag, "hyphen")) {
        return std::make_unique<OxaHyphen>();
    }
    if (OxaIsName(tag, "fixedspace")) {
        return std::make_unique<OxaFixedSpace>(1);
    }
    if (OxaIsName(tag, "link")) {
        return std::make_unique<OxaLink>();
    }
    if (OxaIsName(tag, "language")) {
        return std::make_unique<OxaLanguage>();
    }
    if (OxaIsName(tag, "bookmark")) {
        return std::make_unique<OxaBookmark>();
    }
    if (OxaIsName(tag, "image")) {
        return std::make_unique<OxaImage>();
    }
    if (OxaIsName(tag, "box")) {
        return std::make_unique<OxaBox>();
    }
    return nullptr;
}

// The run of a text child, or null.
OxaCharacters* RunOf(OxaElement* child)
{
    // Tolerates null, so list walks need no check of their own.
    OxaText* text = child ? child->AsText() : nullptr;
    return text ? text->AsCharacters() : nullptr;
}

bool IsLinebreak(OxaElement* child)
{
    OxaText* text = child ? child->AsText() : nullptr;
    return text && text->AsLinebreak();
}

// An image placed absolutely in its label (neither inline nor square).
OxaImage* AbsoluteImage(OxaGraphic& graphic)
{
    OxaImage* image = graphic.AsImage();
    return image && image->GetPlacement() == OxaImage::kPlaceAbsolute ? image : nullptr;
}

} // namespace

// The references are copied as references are; per their copy rules a bound one comes over unbound
// until it is bound or prepared again. The children are then cloned into the new label.
OxaLabel::OxaLabel(const OxaLabel& other)
    : OxaGraphic(other)
    , m_font(other.m_font)
    , m_textColor(other.m_textColor)
    , m_backColor(other.m_backColor)
    , m_fillColor(other.m_fillColor)
    , m_baseline(other.m_baseline)
{
    CopyChildrenFrom(other);
}

// A requested baseline wins. Otherwise the first run before the first line break gives its
// measured baseline, or 0 when it has no metrics yet; the search stops at that first run. For
// example, with children fontref and a run measured at 3.2, the result is 3.2.
OxaUnit OxaLabel::GetBaseline() const
{
    if (m_baseline.value != 0.0) {
        return m_baseline;
    }
    for (OxaElement* child : m_children) {
        if (IsLinebreak(child)) {
            break;
        }
        if (const OxaCharacters* run = RunOf(child)) {
            return OxaUnit(run->GetMetrics() ? run->GetMetrics()->baseline : 0.0);
        }
    }
    return OxaUnit(0.0);
}

// ---------------------------------------------------------------------------
// Preparing

void OxaLabel::Prepare(OxaDriver& driver)
{
    // Preparing and releasing share one path; a null driver means drop the layout.
    PrepareLayout(&driver);
}

void OxaLabel::ReleaseLayout()
{
    PrepareLayout(nullptr);
}

int64_t OxaLabel::GetLayoutSteps() const
{
    // Only characters count. An empty label still costs one step, and the division rounds down, so
    // a label costs one more step only at each whole multiple of kLaidOutCharactersPerStep.
    int64_t characters = 0;
    for (OxaElement* child : m_children) {
        OxaText* text = child ? child->AsText() : nullptr;
        if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
            characters += static_cast<int64_t>(run->GetContent().GetLength());
        }
    }
    return 1 + characters / kLaidOutCharactersPerStep;
}

void OxaLabel::PrepareLayout(OxaDriver* driver)
{
    // Laying out costs the walk the label's characters: a label past what
    // the walk has left is not laid out, and a run without a layout is not
    // drawn.
    if (driver && !driver->TakeWalkSteps(GetLayoutSteps())) {
        // A label the walk cannot afford goes down the release path, so runs also lose metrics
        // left from an earlier layout; no formatter is made.
        PrepareLayout(nullptr);
        return;
    }
    // The formatter is made before anything is prepared and exists only with a driver.
    std::unique_ptr<OxaLabelFormatter> formatter = driver ? OxaCreateLabelFormatter(*driver, *this) : nullptr;
    if (driver) {
        // Each reference hands itself to the driver's resolution, which may move an inline
        // resource into the document's table.
        m_font.Prepare(*driver);
        m_textColor.Prepare(*driver);
        m_backColor.Prepare(*driver);
        m_fillColor.Prepare(*driver);
    }
    // Runs without a driver still pass through here so that their metrics are deleted.
    PrepareChildren(driver);
    if (!driver) {
        return;
    }
    // Lines are formatted only when the formatter could reset.
    if (formatter && formatter->Reset()) {
        formatter->FormatLines();
    }
    // This must follow the formatting, because it reads the metrics that the layout measured.
    CorrectBaseline();
    // Widths are applied only when the option asks for them and formatting met a widths element.
    if (formatter && driver->Options().applyTextWidths && formatter->MetTextWidths()) {
        formatter->ApplyWidths();
    }
}

void OxaLabel::PrepareChildren(OxaDriver* driver)
{
    // Counts the non-graphic children seen so far; a backmost image moves only when text comes
    // before it. For [run, backmost image, run] the image is found with textMet 1 and the list
    // becomes [image, run, run].
    int32_t textMet = 0;
    OxaListNode* node = m_children.First();
    while (node != m_children.End()) {
        // Taken before any move, because the node is erased below.
        OxaListNode* next = node->next;
        OxaElement* child = node->value;
        OxaGraphic* graphic = child ? child->AsGraphic() : nullptr;
        OxaImage* image = graphic ? AbsoluteImage(*graphic) : nullptr;
        const int32_t zOrder = image ? image->GetZOrder() : OxaImage::kZOrderFree;
        if (zOrder == OxaImage::kZOrderBackmost && textMet > 0) {
            // Behind all text: to the head of the list.
            m_children.Insert(m_children.First(), child);
            // The moved image is prepared in this same pass, at its new place.
            m_children.Erase(node);
            image->SetFlags(image->GetFlags() & ~OxaImage::kZOrderGroup);
        } else if (zOrder == OxaImage::kZOrderFrontmost && next != m_children.End()) {
            // In front of all text: to the end, where the walk prepares it.
            m_children.Append(child);
            m_children.Erase(node);
            image->SetFlags(image->GetFlags() & ~OxaImage::kZOrderGroup);
            // Skipped now; the walk reaches it again at the end, where next is End, so it is
            // prepared without moving again.
            node = next;
            continue;
        }
        if (graphic) {
            if (driver) {
                graphic->Prepare(*driver);
            }
        } else if (OxaText* text = child ? child->AsText() : nullptr) {
            ++textMet;
            if (driver) {
                text->Prepare(*driver);
            } else if (OxaCharacters* run = text->AsCharacters()) {
                run->DeleteMetrics();
            }
        } else {
            // Any other child counts as text for the backmost rule, but only bookmarks and
            // languages are prepared.
            ++textMet;
            if (driver && (child->AsBookmark() || child->AsLanguage())) {
                child->Prepare(*driver);
            }
        }
        node = next;
    }
}

void OxaLabel::CorrectBaseline()
{
    // A zero value means no request.
    if (m_baseline.value == 0.0) {
        return;
    }
    for (OxaElement* child : m_children) {
        if (IsLinebreak(child)) {
            break;
        }
        // Unlike GetBaseline, runs without metrics are skipped here, and the first measured run
        // before a line break is used.
        const OxaCharacters* run = RunOf(child);
        const OxaRunMetrics* metrics = run ? run->GetMetrics() : nullptr;
        if (!metrics) {
            continue;
        }
        if (metrics->baseline != 0.0) {
            OxaPoint position = GetPosition();
            // Shifts by requested minus measured: requested 5 and measured 3.5 move the label down
            // the y axis by 1.5.
            position.y.value += m_baseline.value - metrics->baseline;
            SetPosition(position);
        }
        // The request is honoured once, by the first layout that measured
        // a run; until then it stays, so that a save keeps it.
        m_baseline = OxaUnit(0.0);
        return;
    }
}

void* OxaLabel::FindFontUse(int32_t id)
{
    // The label's own font reference is checked before OxaElement's search.
    if (m_font.GetId() == id) {
        return &m_font;
    }
    return OxaElement::FindFontUse(id);
}

void* OxaLabel::FindColorUse(int32_t id)
{
    // The first match in text, back, fill order is returned.
    for (OxaColorref* reference : {&m_textColor, &m_backColor, &m_fillColor}) {
        if (reference->GetId() == id) {
            return reference;
        }
    }
    return OxaElement::FindColorUse(id);
}

// ---------------------------------------------------------------------------
// Drawing

void OxaLabel::RenderCell(OxaDriver& driver)
{
    // EndLabel is called whether or not the children were drawn, so it always pairs with
    // BeginLabel.
    const bool wanted = driver.BeginLabel(this);
    if (wanted || !driver.Options().labelChildrenOnDemand) {
        RenderChildren(driver);
    }
    driver.EndLabel(this);
}

// ---------------------------------------------------------------------------
// Layout XML

OxaElement* OxaLabel::CreateChild(const char* name)
{
    // The pointer is kept before ownership moves; the result is null when the tag is unknown or
    // AppendChild refuses the child.
    std::unique_ptr<OxaElement> child = NewChild(name);
    OxaElement* raw = child.get();
    return AppendChild(std::move(child)) ? raw : nullptr;
}

void OxaLabel::BindReferences(const OxaXmlAgent& reader)
{
    // Per the references' BindToTable, an id of 0 or a missing table leaves a reference unbound.
    m_font.BindToTable(OxaTableOfReader(reader, OxaReaderTable::Font));
    const OxaResourceTable* colors = OxaTableOfReader(reader, OxaReaderTable::Color);
    m_textColor.BindToTable(colors);
    m_backColor.BindToTable(colors);
    m_fillColor.BindToTable(colors);
}

bool OxaLabel::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "fontid")) {
        value = OxaFormatInt(m_font.GetId());
    } else if (OxaIsName(name, "colorid")) {
        value = OxaFormatInt(m_textColor.GetId());
    } else if (OxaIsName(name, "backcolorid")) {
        value = OxaFormatInt(m_backColor.GetId());
    } else if (OxaIsName(name, "fillcolorid")) {
        value = OxaFormatInt(m_fillColor.GetId());
    } else if (OxaIsName(name, "baseline")) {
        // Reports the measured baseline while no baseline was requested.
        value = OxaFormatUnit(GetBaseline());
    } else {
        return OxaGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaLabel::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "fontid")) {
        // The id text is parsed by the reference's own "id" attribute.
        m_font.SetAttribute("id", value);
    } else if (OxaIsName(name, "colorid")) {
        m_textColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "backcolorid")) {
        m_backColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "fillcolorid")) {
        m_fillColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "baseline")) {
        OxaParseUnit(value, m_baseline);
    } else {
        return OxaGraphic::SetAttribute(name, value);
    }
    return true;
}

bool OxaLabel::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("label");
    WritePositionSizeAndAngle(writer);
    // Each left out while it is a new label's.
    WriteAttributeUnless(writer, "fontid", m_font.GetId() == kDefaultFontId);
    WriteAttributeUnless(writer, "colorid", m_textColor.GetId() == kDefaultTextColorId);
    WriteAttributeUnless(writer, "backcolorid", m_backColor.GetId() == kDefaultBackColorId);
    WriteAttributeUnless(writer, "fillcolorid", m_fillColor.GetId() == kDefaultFillColorId);
    WriteAttributeUnless(writer, "baseline", OxaWritesAs(GetBaseline(), 0.0));
    WriteRepetitionAndSnap(writer);
    writer.BeginContent();
    OxaElement::WriteXml(writer);
    writer.SetElementEmpty(false);
    writer.EndElement("label");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaLabel::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"children", kPropChildren},
        {"fontid", kPropFontId},
        {"colorid", kPropColorId},
        {"backcolorid", kPropBackColorId},
        {"fillcolorid", kPropFillColorId},
        {"baseline", kPropBaseline},
    };
    // When enumerating, the label's names are not looked up, and only the graphic answers.
    const int32_t number = enumeration ? 0 : PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, enumeration);
}

int32_t OxaLabel::GetChildClassNumber(const char* className)
{
    for (const ChildClass& child : kChildClasses) {
        // Exact, case-sensitive match; a null name gives 0.
        if (className && std::strcmp(className, child.className) == 0) {
            return child.number;
        }
    }
    return 0;
}

bool OxaLabel::CreateChildByClassNumber(int32_t key, KelvSdf::KvPersistClass*& child)
{
    // Children from KvDF go through CreateChild, so they are made and appended as XML children
    // are.
    child = nullptr;
    for (const ChildClass& candidate : kChildClasses) {
        if (candidate.number == key) {
            child = CreateChild(candidate.tag);
            break;
        }
    }
    return child != nullptr;
}

bool OxaLabel::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropChildren:
        sdf.ReadChildren(*this, type, converter);
        return true;
    case kPropFontId:
        // The font is kept as a plain id, while the colours are kept as colour-reference values
        // carrying their flags.
        OxaReadReferenceId(sdf, m_font, type, converter);
        return true;
    case kPropColorId:
        m_textColor.ReadValue(sdf, type, converter);
        return true;
    case kPropBackColorId:
        m_backColor.ReadValue(sdf, type, converter);
        return true;
    case kPropFillColorId:
        m_fillColor.ReadValue(sdf, type, converter);
        return true;
    case kPropBaseline:
        sdf.ReadUnit(m_baseline, type, converter);
        return true;
    default:
        return OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaLabel::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    OxaGraphic::WriteProperties(table, sdf, flag);
    // In KvDF the font id is left out at 0, not at kDefaultFontId as in XML.
    sdf.WriteInt(table, "fontid", kPropFontId, m_font.GetId(), 0);
    m_textColor.WriteValue(sdf, table, "colorid", kPropColorId, kDefaultTextColorId);
    m_backColor.WriteValue(sdf, table, "backcolorid", kPropBackColorId, kDefaultBackColorId);
    m_fillColor.WriteValue(sdf, table, "fillcolorid", kPropFillColorId, kDefaultFillColorId);
    // Through GetBaseline, so a measured baseline is saved when none was requested.
    sdf.WriteDouble(table, "baseline", kPropBaseline, GetBaseline().value, 0.0);
    WriteChildElements(table, sdf, "children", kPropChildren, true, flag);
    return true;
}
