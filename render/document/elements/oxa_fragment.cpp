/*
 * Implements fragments, which are positioned containers of drawable children, and pages, which are
 * fragments with an id, paper name, printer margins, printer scale and an optional grid table and
 * property table. Rendering enters through Render, shifts the driver to the fragment's position,
 * walks the children and nests deeper fragments, so nested offsets add up. Layout XML goes through
 * GetAttribute, SetAttribute, CreateChild and WriteXml. KvDF goes through GetPropertyNumber,
 * ReadProperty and WriteProperties, keyed by the numbers below. A page's own keys start at 20 so
 * they stay apart from the fragment keys it falls back to.
 */
#include "render/document/elements/oxa_fragment.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>

namespace {

// Persistent property numbers.
enum : int32_t {
    kPropName = 1,
    kPropPosition = 2,
    kPropSize = 3,
    kPropDescription = 4,
    kPropChildren = 5,
    kPropId = 20,
    kPropPaper = 21,
    kPropPrinterMargins = 22,
    kPropGridTable = 23,
    kPropPropertyTable = 24,
    kPropPrinterScale = 25,
};

const OxaPoint kZeroPoint;
const OxaPoint kA4Size(kOxaA4Width, kOxaA4Height);

bool Is(const char* name, const char* expected)
{
    // A null name never matches; the comparison ignores case, so "Size" and "size" are the same
    // attribute.
    return name && OxaCompareNoCase(name, expected) == 0;
}

bool IsZero(const OxaPoint& point)
{
    return OxaPoint::Compare(point, kZeroPoint) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// OxaFragment

OxaFragment::OxaFragment(const OxaFragment& other)
    : OxaElement(other)
    , m_name(other.m_name)
    , m_position(other.m_position)
    , m_width(other.m_width)
    , m_height(other.m_height)
    , m_description(other.m_description)
    , m_contentLoaded(other.m_contentLoaded)
{
    // Copying the children is done here rather than in the initializer list, once the base and the
    // fragment's own fields exist.
    CopyChildrenFrom(other);
}

OxaFragment::~OxaFragment() = default;

void OxaFragment::SetSize(const OxaUnit& width, const OxaUnit& height)
{
    m_width = width;
    m_height = height;
}

void OxaFragment::Prepare(OxaDriver& driver)
{
    const bool fragmentsOnly = driver.Options().prepareFragmentsOnly;
    // Null slots in the child list are skipped here and in every other walk of the children.
    for (OxaElement* child : m_children) {
        if (!child) {
            continue;
        }
        if (OxaFragment* fragment = child->AsFragment()) {
            // Nested fragments are prepared even when the driver asks for fragments only.
            fragment->Prepare(driver);
        } else if (fragmentsOnly) {
            continue;
        } else if (child->AsGraphic() || child->AsBookmark() || child->AsLanguage()) {
            // Only graphics, bookmarks and language elements are prepared; any other kind of child
            // is passed over.
            child->Prepare(driver);
        }
    }
}

void OxaFragment::Render(OxaDriver& driver)
{
    RenderAsFragment(driver);
}

void OxaFragment::RenderAsFragment(OxaDriver& driver)
{
    const double x = m_position.x.value;
    const double y = m_position.y.value;
    // Children are drawn in the fragment's coordinates; a fragment at (10, 20) holding one at (5,
    // 5) draws that inner one's children offset by (15, 25).
    driver.Translate(x, y);
    driver.BeginFragment();
    for (OxaElement* child : m_children) {
        if (!child) {
            continue;
        }
        if (OxaFragment* fragment = child->AsFragment()) {
            // Render is called on nested fragments, so a nested page-like kind can add its own
            // steps.
            fragment->Render(driver);
        } else {
            OxaRenderChild(*child, driver);
        }
    }
    driver.EndFragment();
    // Undoing the shift keeps the siblings drawn after this fragment in the parent's coordinates.
    driver.Translate(-x, -y);
}

void OxaFragment::FitToContent()
{
    // The size is rebuilt from zero, so with no graphic children it ends at 0 x 0.
    m_width = OxaUnit(0.0);
    m_height = OxaUnit(0.0);
    for (OxaElement* child : m_children) {
        OxaGraphic* graphic = child ? child->AsGraphic() : nullptr;
        // Only graphics count toward the size; other children are ignored.
        if (!graphic) {
            continue;
        }
        double right = 0.0;
        double bottom = 0.0;
        if (graphic->GetAngle().value != 0.0) {
            // The corners as they are drawn: turned about the position.
            OxaPoint corners[4];
            graphic->GetRotatedBounds(corners, true);
            OxaRect bounds;
            bounds.SetFromCorners(corners);
            // The right and bottom edges of the box around the turned corners are used.
            right = bounds.x1;
            bottom = bounds.y1;
        } else {
            // A graphic at (10, 20) sized 30 x 40 gives right 40 and bottom 60, so the fragment
            // grows to at least 40 x 60.
            right = graphic->GetPosition().x.value + graphic->GetWidth().value;
            bottom = graphic->GetPosition().y.value + graphic->GetHeight().value;
        }
        // Only the largest edge is kept; positions left of or above the origin never widen the
        // fragment.
        if (right > m_width.value) {
            m_width = OxaUnit(right);
        }
        if (bottom > m_height.value) {
            m_height = OxaUnit(bottom);
        }
    }
}

bool OxaFragment::Unload()
{
    DeleteChildren();
    // Marks the content as not loaded after the children are deleted; this always reports success.
    m_contentLoaded = false;
    return true;
}

bool OxaFragment::GetAttribute(const char* name, OxaString& value) const
{
    if (Is(name, "name")) {
        // The name is kept as wide text and handed out as UTF-8.
        m_name.ToUtf8(value);
        return true;
    }
    if (Is(name, "position")) {
        value = OxaFormatUnitPair(m_position.x, m_position.y);
        return true;
    }
    if (Is(name, "size")) {
        value = OxaFormatUnitPair(m_width, m_height);
        return true;
    }
    if (Is(name, "description")) {
        value = m_description;
        return true;
    }
    // Unknown names return false so a subclass or caller can try elsewhere.
    return false;
}

bool OxaFragment::SetAttribute(const char* name, const char* value)
{
    if (Is(name, "name")) {
        OxaWString text;
        // The name arrives as UTF-8 and is stored as wide text, mirroring GetAttribute.
        text.FromUtf8(value);
        m_name = text;
        return true;
    }
    if (Is(name, "position")) {
        // The parse result is not checked, so any position text reports success.
        OxaParseUnitPair(value, m_position.x, m_position.y);
        return true;
    }
    if (Is(name, "size")) {
        OxaParseUnitPair(value, m_width, m_height);
        return true;
    }
    if (Is(name, "description")) {
        m_description = value;
        return true;
    }
    return false;
}

OxaElement* OxaFragment::CreateChild(const char* name)
{
    std::unique_ptr<OxaElement> child = OxaNewDrawableElement(name);
    // The raw pointer is taken before the move, since the unique pointer is empty afterwards; once
    // appended the fragment owns the child.
    OxaElement* raw = child.get();
    // If the child is not appended, null is returned and the new element is destroyed with the
    // unique pointer.
    return AppendChild(std::move(child)) ? raw : nullptr;
}

void OxaFragment::WriteFragmentAttributes(OxaXmlAgent& writer) const
{
    const bool skip = writer.GetSkipDefaults();
    OxaString text;
    // With defaults not skipped, all four attributes are written; otherwise only those that differ
    // from a new fragment's.
    if (!skip || !m_name.IsEmpty()) {
        GetAttribute("name", text);
        writer.WriteAttribute("name", text);
    }
    if (!skip || !IsZero(m_position)) {
        GetAttribute("position", text);
        writer.WriteAttribute("position", text);
    }
    // The default is the size of a new fragment (0 x 0), so that every other
    // size, A4 included, reads back as written.
    if (!skip || !IsZero(OxaPoint(m_width, m_height))) {
        GetAttribute("size", text);
        writer.WriteAttribute("size", text);
    }
    if (!skip || !m_description.IsEmpty()) {
        writer.WriteAttribute("description", m_description.c_str());
    }
}

void OxaFragment::WriteContentAndEnd(OxaXmlAgent& writer, const char* tag)
{
    // The children are written through the element's generic writer.
    OxaElement::WriteXml(writer);
    // The element is marked as having content before it is closed with its tag.
    writer.SetElementEmpty(false);
    writer.EndElement(tag);
}

bool OxaFragment::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("fragment");
    WriteFragmentAttributes(writer);
    writer.BeginContent();
    WriteContentAndEnd(writer, "fragment");
    return true;
}

int32_t OxaFragment::GetPropertyNumber(const char* name, bool enumeration)
{
    // Only these five names map to keys; each key number must match the enum above for files to
    // read back.
    static constexpr PropertyName kProperties[] = {
        {"name", kPropName},
        {"position", kPropPosition},
        {"size", kPropSize},
        {"description", kPropDescription},
        {"children", kPropChildren},
    };
    if (enumeration) {
        // Enumeration requests get 0, meaning no property.
        return 0;
    }
    return PropertyNumberOf(name, kProperties);
}

int32_t OxaFragment::GetChildClassNumber(const char* className)
{
    const int32_t number = OxaElementClassNumber(className);
    // A class that is not drawable gets 0, so such a child is not accepted into a fragment.
    return OxaIsDrawableClass(number) ? number : 0;
}

bool OxaFragment::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropName:
        sdf.ReadWideString(m_name, type, converter);
        return true;
    case kPropPosition:
        sdf.ReadPoint(m_position, type, converter);
        return true;
    case kPropSize: {
        // Starts from the current size and splits the read point back into width and height.
        OxaPoint size(m_width, m_height);
        sdf.ReadPoint(size, type, converter);
        m_width = size.x;
        m_height = size.y;
        return true;
    }
    case kPropDescription:
        sdf.ReadString(m_description, type, converter);
        return true;
    case kPropChildren:
        // Children are read into this fragment itself.
        sdf.ReadChildren(*this, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaFragment::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    sdf.WriteWideString(table, "name", kPropName, m_name.Get(), u"");
    // Each property is passed its default, empty name, zero position and empty description,
    // alongside its value.
    sdf.WritePoint(table, "position", kPropPosition, m_position, &kZeroPoint);
    // The container keeps each class's defaults with the file, so the
    // reader gets back the size that was written whatever the default.
    sdf.WritePoint(table, "size", kPropSize, OxaPoint(m_width, m_height), &kA4Size);
    sdf.WriteString(table, "description", kPropDescription, m_description.Get(), "");
    // The children go out last, under their own key, with the caller's flag.
    WriteChildElements(table, sdf, "children", kPropChildren, true, flag);
    return true;
}

// ---------------------------------------------------------------------------
// OxaPage

OxaPage::OxaPage()
{
    // A new page is A4 sized, which is also the size treated as the default when a page is written
    // to XML or KvDF.
    SetSize(OxaUnit(kOxaA4Width), OxaUnit(kOxaA4Height));
}

OxaPage::OxaPage(const OxaPage& other)
    : OxaFragment(other)
    , m_id(other.m_id)
    , m_paper(other.m_paper)
    , m_printerMargins(other.m_printerMargins)
    , m_printerScale(other.m_printerScale)
{
    if (other.m_gridTable) {
        // Tables are cloned with this page as parent, so the copy never shares a table with the
        // original.
        m_gridTable = OxaCloneTable(*other.m_gridTable, this);
    }
    if (other.m_propertyTable) {
        m_propertyTable = OxaCloneTable(*other.m_propertyTable, this);
    }
}

OxaPage::~OxaPage() = default;

void OxaPage::Render(OxaDriver& driver)
{
    // With brackets turned off only the fragment part is drawn: no page size, grid table, or begin
    // and end page calls.
    const bool brackets = !driver.Options().noPageBrackets;
    if (brackets) {
        driver.SetCurrentGridTable(m_gridTable.get());
        driver.SetPageSize(GetWidth(), GetHeight());
        driver.BeginPage();
    }
    RenderAsFragment(driver);
    if (brackets) {
        driver.EndPage();
        // The grid table is cleared after the page so it does not remain current for whatever is
        // drawn next.
        driver.SetCurrentGridTable(nullptr);
    }
}

bool OxaPage::Unload()
{
    return OxaFragment::Unload();
}

void OxaPage::DeleteChildren()
{
    // Both tables are dropped before the ordinary children.
    m_propertyTable.reset();
    m_gridTable.reset();
    OxaFragment::DeleteChildren();
}

bool OxaPage::SetParentDeep(OxaElement* parent)
{
    if (m_gridTable) {
        // The tables are always parented to this page, whatever parent is passed in.
        m_gridTable->SetParentDeep(this);
    }
    if (m_propertyTable) {
        m_propertyTable->SetParentDeep(this);
    }
    return OxaFragment::SetParentDeep(parent);
}

bool OxaPage::GetAttribute(const char* name, OxaString& value) const
{
    if (Is(name, "id")) {
        // Page attributes are answered first, then the fragment's name, position, size and
        // description.
        value = m_id;
        return true;
    }
    if (Is(name, "paper")) {
        value = OxaString(m_paper);
        return true;
    }
    if (Is(name, "printermargins")) {
        value = OxaFormatUnitPair(m_printerMargins.x, m_printerMargins.y);
        return true;
    }
    if (Is(name, "printerscale")) {
        value = OxaFormatInt(m_printerScale);
        return true;
    }
    return OxaFragment::GetAttribute(name, value);
}

bool OxaPage::SetAttribute(const char* name, const char* value)
{
    if (Is(name, "id")) {
        m_id = value;
        return true;
    }
    if (Is(name, "paper")) {
        // An empty name stays one (it is written, and not the default "A4").
        m_paper = OxaWString::FromNarrow(value);
        if (m_paper.IsNull()) {
            m_paper = u"";
        }
        return true;
    }
    if (Is(name, "printermargins")) {
        OxaParseUnitPair(value, m_printerMargins.x, m_printerMargins.y);
        return true;
    }
    if (Is(name, "printerscale")) {
        OxaParseInt(value, m_printerScale);
        // The parse result is not checked, so this branch always returns true.
        return true;
    }
    return OxaFragment::SetAttribute(name, value);
}

OxaElement* OxaPage::CreateChild(const char* name)
{
    if (Is(name, "fragment")) {
        return AppendNew<OxaFragment>();
    }
    if (Is(name, "gridtable")) {
        // A page keeps at most one grid table: a second "gridtable" tag returns the existing one
        // to read into.
        if (!m_gridTable) {
            m_gridTable = std::make_unique<OxaGridTable>();
            m_gridTable->SetParent(this);
        }
        // The table is held apart from the children list and is never appended to it.
        return m_gridTable.get();
    }
    if (Is(name, "propertytable")) {
        if (!m_propertyTable) {
            m_propertyTable = std::make_unique<OxaPropertyTable>();
            m_propertyTable->SetParent(this);
        }
        return m_propertyTable.get();
    }
    // Anything else is created as a fragment child would be.
    return OxaFragment::CreateChild(name);
}

bool OxaPage::WriteXml(OxaXmlAgent& writer)
{
    const bool skip = writer.GetSkipDefaults();
    OxaString text;
    writer.BeginElement("page");
    // A page writes its attributes itself rather than through WriteFragmentAttributes, because its
    // size default is A4, not 0 x 0.
    if (!skip || !m_id.IsEmpty()) {
        writer.WriteAttribute("id", m_id.c_str());
    }
    if (!skip || !IsZero(GetPosition())) {
        OxaFragment::GetAttribute("position", text);
        writer.WriteAttribute("position", text);
    }
    if (!skip || OxaPoint::Compare(OxaPoint(GetWidth(), GetHeight()), kA4Size) != 0) {
        OxaFragment::GetAttribute("size", text);
        writer.WriteAttribute("size", text);
    }
    if (!skip || !m_paper.Equals(u"A4")) {
        GetAttribute("paper", text);
        writer.WriteAttribute("paper", text);
    }
    if (!skip || !IsZero(m_printerMargins)) {
        GetAttribute("printermargins", text);
        writer.WriteAttribute("printermargins", text);
    }
    if (!skip || m_printerScale != 100) {
        GetAttribute("printerscale", text);
        writer.WriteAttribute("printerscale", text);
    }
    if (!skip || !GetDescription().IsEmpty()) {
        writer.WriteAttribute("description", GetDescription().c_str());
    }
    writer.BeginContent();
    // Tables are written before the other children, so a reader meets them first.
    if (m_gridTable) {
        m_gridTable->WriteXml(writer);
    }
    if (m_propertyTable) {
        m_propertyTable->WriteXml(writer);
    }
    WriteContentAndEnd(writer, "page");
    return true;
}

int32_t OxaPage::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId},
        {"paper", kPropPaper},
        {"printermargins", kPropPrinterMargins},
        {"gridtable", kPropGridTable},
        {"propertytable", kPropPropertyTable},
        {"printerscale", kPropPrinterScale},
    };
    if (enumeration) {
        return 0;
    }
    const int32_t number = PropertyNumberOf(name, kProperties);
    // The page's own names are tried first, then the fragment's.
    return number != 0 ? number : OxaFragment::GetPropertyNumber(name, enumeration);
}

int32_t OxaPage::GetChildClassNumber(const char* className)
{
    // A page holds fragments and its two tables besides what a fragment
    // holds: whatever the writer stores as its children reads back.
    const int32_t number = OxaElementClassNumber(className);
    if (number == kOxaClassFragment || number == kOxaClassGridTable || number == kOxaClassPropertyTable) {
        return number;
    }
    return OxaFragment::GetChildClassNumber(className);
}

bool OxaPage::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropId:
        sdf.ReadString(m_id, type, converter);
        return true;
    case kPropPaper:
        sdf.ReadWideString(m_paper, type, converter);
        return true;
    case kPropPrinterMargins:
        sdf.ReadPoint(m_printerMargins, type, converter);
        return true;
    case kPropGridTable:
    case kPropPropertyTable:
        // Both table keys take the same path: the stored element is read as a child of this page.
        sdf.ReadChildren(*this, type, converter);
        return true;
    case kPropPrinterScale:
        sdf.ReadInt(m_printerScale, type, converter);
        return true;
    default:
        // Keys not owned by the page are fragment keys, such as name, size and children.
        return OxaFragment::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaPage::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // The fragment's properties, children included, are written before the page's own.
    OxaFragment::WriteProperties(table, sdf, flag);
    sdf.WriteString(table, "id", kPropId, m_id.Get(), "");
    // The defaults here, empty id, "A4", zero margins and scale 100, match those the XML writer
    // leaves out.
    sdf.WriteWideString(table, "paper", kPropPaper, m_paper.Get(), u"A4");
    sdf.WritePoint(table, "printermargins", kPropPrinterMargins, m_printerMargins, &kZeroPoint);
    sdf.WriteInt(table, "printerscale", kPropPrinterScale, m_printerScale, 100);
    if (m_gridTable) {
        // Each table is written only when the page has one.
        sdf.WriteChild(table, "gridtable", kPropGridTable, m_gridTable.get(), flag);
    }
    if (m_propertyTable) {
        sdf.WriteChild(table, "propertytable", kPropPropertyTable, m_propertyTable.get(), flag);
    }
    return true;
}
