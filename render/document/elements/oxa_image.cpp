/*
 * Holds an image element: a resource reference given by id or source, a page number, a flag word,
 * and brightness, rotation, transparency, margins and scale values. The flag word packs three
 * boolean flags (inverted, mirrorv, mirrorh) and four named groups (placement, z-order, alignment,
 * resize). Each group is read from layout XML through its NamedBit table and written back as the
 * winning value of its getter. KvDF stores only the three boolean flags, so the group bits survive
 * only in XML. Before drawing, Prepare normalises a negative size and has the driver resolve the
 * reference; RenderCell then hands the element to the driver, and GetImageSize finds the image
 * data by id in the driver's table.
 */
#include "render/document/elements/oxa_image.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cmath>
#include <cstring>

namespace {

// Persistent property numbers.
enum : int32_t {
    // ReadProperty, WriteProperties and GetPropertyNumber all key on these numbers. They are
    // non-zero because GetPropertyNumber treats 0 as no match and then asks the base class.
    kPropId = 20,
    kPropSource = 21,
    kPropPage = 22,
    kPropFlags = 23,
    kPropBrightness = 24,
    kPropRotation = 25,
    kPropTransparency = 26,
    kPropMargins = 27,
    kPropScale = 28,
};

// The bits that KvDF keeps of the flag word, and their names there and in
// layout XML.
constexpr int32_t kStoredFlags = OxaImage::kInverted | OxaImage::kMirrorV | OxaImage::kMirrorH;
// These names serve as boolean XML attributes and as the enumeration names of the KvDF flags
// value.
constexpr OxaNamedValue kFlagNames[]
    = {{"inverted", OxaImage::kInverted}, {"mirrorv", OxaImage::kMirrorV}, {"mirrorh", OxaImage::kMirrorH}};

// These tables name the values returned by the getters and are used only when writing; reading
// goes through the NamedBit tables, whose bits differ from these values.
constexpr OxaNamedValue kPlacements[]
    = {{"inline", OxaImage::kPlaceInline}, {"square", OxaImage::kPlaceSquare}, {"absolute", OxaImage::kPlaceAbsolute}};
constexpr OxaNamedValue kZOrders[]
    = {{"free", OxaImage::kZOrderFree}, {"front", OxaImage::kZOrderFrontmost}, {"back", OxaImage::kZOrderBackmost}};
constexpr OxaNamedValue kAlignments[] = {
    {"left", OxaImage::kAlignmentLeft}, {"center", OxaImage::kAlignmentCenter}, {"right", OxaImage::kAlignmentRight}};
constexpr OxaNamedValue kResizeModes[]
    = {{"stretch", OxaImage::kStretch}, {"proportional", OxaImage::kProportional}, {"original", OxaImage::kOriginal}};

// The flag of an exact name among the bits of a group, or 0.
struct NamedBit {
    const char* name;
    int32_t bit;
};
// There is no "free" entry for z-order; SetAttribute handles that name separately.
constexpr NamedBit kPlaceBits[]
    = {{"inline", OxaImage::kPlaceInline}, {"square", OxaImage::kPlaceSquare}, {"absolute", OxaImage::kPlaceAbsolute}};
constexpr NamedBit kZOrderBits[] = {{"front", OxaImage::kZOrderFront}, {"back", OxaImage::kZOrderBack}};
constexpr NamedBit kAlignBits[]
    = {{"left", OxaImage::kAlignLeft}, {"right", OxaImage::kAlignRight}, {"center", OxaImage::kAlignCenter}};
constexpr NamedBit kResizeBits[] = {{"stretch", OxaImage::kResizeStretch},
    {"proportional", OxaImage::kResizeProportional}, {"original", OxaImage::kResizeOriginal}};

// Searches linearly with an exact, case-sensitive match, so "Square" gives 0, and so does null
// text.
template <size_t N> int32_t BitOf(const NamedBit (&bits)[N], const char* text)
{
    for (const NamedBit& named : bits) {
        if (text && std::strcmp(text, named.name) == 0) {
            return named.bit;
        }
    }
    return 0;
}

// Replaces the group's bits by the named one; another text changes
// nothing, or clears the group when `clearOtherwise`.
template <size_t N>
void SetGroupBit(int32_t& flags, int32_t group, const NamedBit (&bits)[N], const char* text, bool clearOtherwise)
{
    // Example: flags holding kPlaceSquare and the text "absolute" clear the whole placement group,
    // then set kPlaceAbsolute. The text "bogus" leaves the flags unchanged, unless clearOtherwise
    // is set, in which case the group ends empty.
    const int32_t bit = BitOf(bits, text);
    if (bit != 0 || clearOtherwise) {
        flags = (flags & ~group) | bit;
    }
}

} // namespace

// m_cached is not among the copied members, so a copy keeps its default and loads its own data on
// its first size query.
OxaImage::OxaImage(const OxaImage& other)
    : OxaGraphic(other)
    , m_reference(other.m_reference)
    , m_page(other.m_page)
    , m_flags(other.m_flags)
    , m_brightness(other.m_brightness)
    , m_rotation(other.m_rotation)
    , m_transparency(other.m_transparency)
    , m_margins(other.m_margins)
    , m_scale(other.m_scale)
{
}

OxaImage::~OxaImage() = default;

// ---------------------------------------------------------------------------
// Derived values

int32_t OxaImage::GetPlacement() const
{
    // The first set bit wins in the order inline, square, absolute. For example, square and
    // absolute both set give square; no bit set gives inline.
    for (int32_t bit : {kPlaceInline, kPlaceSquare, kPlaceAbsolute}) {
        if (m_flags & bit) {
            return bit;
        }
    }
    return kPlaceInline;
}

int32_t OxaImage::GetAlignment() const
{
    // Left outranks right, which outranks center; no bit gives kAlignmentNone.
    if (m_flags & kAlignLeft) {
        return kAlignmentLeft;
    }
    if (m_flags & kAlignRight) {
        return kAlignmentRight;
    }
    return (m_flags & kAlignCenter) ? kAlignmentCenter : kAlignmentNone;
}

int32_t OxaImage::GetResizeMode() const
{
    // Stretch wins over proportional, which wins over original; with no bit set the mode is still
    // stretch.
    if (m_flags & kResizeStretch) {
        return kStretch;
    }
    if (m_flags & kResizeProportional) {
        return kProportional;
    }
    return (m_flags & kResizeOriginal) ? kOriginal : kStretch;
}

int32_t OxaImage::GetZOrder() const
{
    // Front wins over back; neither gives free.
    if (m_flags & kZOrderFront) {
        return kZOrderFrontmost;
    }
    return (m_flags & kZOrderBack) ? kZOrderBackmost : kZOrderFree;
}

// ---------------------------------------------------------------------------
// Size, preparing, drawing

bool OxaImage::GetImageSize(OxaDriver& driver, double& width, double& height)
{
    // Without a table or a matching entry this returns false and leaves width and height
    // untouched.
    OxaImageDataTable* table = driver.GetImageDataTable();
    OxaImageData* entry = table ? table->FindById(GetId()) : nullptr;
    if (!entry) {
        return false;
    }
    // QueryInfo is tried first to get the size without loading the image. Only if it fails is the
    // image loaded and kept, and later calls then read the cached size. While QueryInfo succeeds,
    // nothing is cached and every call queries again.
    if (!m_cached) {
        std::unique_ptr<OxaImageSizeLoader> loader = OxaCreateImageSizeLoader();
        if (!loader) {
            return false;
        }
        OxaImageSizeRequest request;
        request.page = m_page;
        request.linkBase = driver.GetLinkBase();
        if (loader->QueryInfo(*entry, request, width, height)) {
            return true;
        }
        m_cached = loader->Load(*entry, request);
        if (!m_cached) {
            return false;
        }
    }
    m_cached->GetSize(width, height);
    return true;
}

void OxaImage::Prepare(OxaDriver& driver)
{
    // Example: position (10,20) with size (-5,8) gives right 5 < 10, so the position becomes
    // (5,20) and the size (5,8).
    const OxaPoint& position = GetPosition();
    const double x = position.x.value;
    const double y = position.y.value;
    const double right = x + GetWidth().value;
    const double bottom = y + GetHeight().value;
    if (right < x || bottom < y) {
        SetPosition(OxaPoint(std::min(x, right), std::min(y, bottom)));
        SetSize(OxaUnit(std::fabs(GetWidth().value)), OxaUnit(std::fabs(GetHeight().value)));
    }
    // The reference is resolved after normalising, on every Prepare.
    driver.ResolveImageRef(&m_reference);
}

void OxaImage::RenderCell(OxaDriver& driver)
{
    driver.DrawImage(this);
}

void* OxaImage::FindImageUse(int32_t id)
{
    // The element itself is the match when its id equals the one sought.
    return GetId() == id ? this : nullptr;
}

void OxaImage::BindReferences(const OxaXmlAgent& reader)
{
    // Only an element with id 0 and a non-empty source takes the id of a found or newly added link
    // entry; an existing id is kept.
    OxaResourceTable* table = OxaTableOfReader(reader, OxaReaderTable::ImageData);
    OxaImageDataTable* images = table ? table->AsImageDataTable() : nullptr;
    if (images && GetId() == 0 && !GetSource().IsEmpty()) {
        if (OxaResource* entry = images->FindOrAddLink(GetSource())) {
            SetId(entry->GetId());
        }
    }
}

// ---------------------------------------------------------------------------
// Layout XML

bool OxaImage::GetAttribute(const char* name, OxaString& value) const
{
    int32_t flag = 0;
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
    } else if (OxaIsName(name, "source")) {
        value = OxaUtf8Attribute(GetSource());
    } else if (OxaIsName(name, "page")) {
        value = OxaFormatInt(m_page);
    } else if (OxaValueOfName(kFlagNames, name, flag)) {
        // Each flag name reads back as a boolean of its own bit.
        value = OxaFormatBool((m_flags & flag) != 0);
    } else if (OxaIsName(name, "brightness")) {
        value = OxaFormatInt(m_brightness);
    } else if (OxaIsName(name, "rotation")) {
        value = OxaFormatInt(m_rotation);
    } else if (OxaIsName(name, "scale")) {
        value = OxaFormatUnitPair(m_scale.x, m_scale.y);
    } else if (OxaIsName(name, "margins")) {
        value = OxaFormatUnitPair(m_margins.x, m_margins.y);
    } else if (OxaIsName(name, "transparency")) {
        value = OxaFormatInt4(m_transparency[0], m_transparency[1], m_transparency[2], m_transparency[3]);
    } else if (OxaIsName(name, "place")) {
        // The groups are written from the getters, so several set bits read back as the one that
        // wins.
        value = OxaNameOfValue(kPlacements, GetPlacement());
    } else if (OxaIsName(name, "zorder")) {
        value = OxaNameOfValue(kZOrders, GetZOrder());
    } else if (OxaIsName(name, "align")) {
        value = OxaNameOfValue(kAlignments, GetAlignment());
    } else if (OxaIsName(name, "resize")) {
        value = OxaNameOfValue(kResizeModes, GetResizeMode());
    } else {
        return OxaGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaImage::SetAttribute(const char* name, const char* value)
{
    int32_t flag = 0;
    if (OxaIsName(name, "id")) {
        int32_t id = GetId();
        OxaParseInt(value, id);
        SetId(id);
    } else if (OxaIsName(name, "source")) {
        m_reference.SetSource(OxaWideOfUtf8(value));
    } else if (OxaIsName(name, "page")) {
        OxaParseInt(value, m_page);
    } else if (OxaValueOfName(kFlagNames, name, flag)) {
        // Only the named bit is set or cleared; the rest of m_flags is kept.
        m_flags = OxaParseBool(value) ? (m_flags | flag) : (m_flags & ~flag);
    } else if (OxaIsName(name, "brightness")) {
        OxaParseInt(value, m_brightness);
    } else if (OxaIsName(name, "rotation")) {
        OxaParseInt(value, m_rotation);
    } else if (OxaIsName(name, "scale")) {
        OxaParseUnitPair(value, m_scale.x, m_scale.y);
    } else if (OxaIsName(name, "margins")) {
        OxaParseUnitPair(value, m_margins.x, m_margins.y);
    } else if (OxaIsName(name, "transparency")) {
        OxaParseInt4(value, m_transparency[0], m_transparency[1], m_transparency[2], m_transparency[3]);
    } else if (OxaIsName(name, "place")) {
        SetGroupBit(m_flags, kPlaceGroup, kPlaceBits, value, false);
    } else if (OxaIsName(name, "zorder")) {
        // "free" has no bit of its own, so the group is cleared here. Any other unknown text
        // leaves the z-order as it was.
        if (value && std::strcmp(value, "free") == 0) {
            m_flags &= ~kZOrderGroup;
        } else {
            SetGroupBit(m_flags, kZOrderGroup, kZOrderBits, value, false);
        }
    } else if (OxaIsName(name, "align")) {
        // Alignment alone clears its group on unknown text; for example, "none" removes all
        // alignment bits, while place, zorder and resize keep theirs.
        SetGroupBit(m_flags, kAlignGroup, kAlignBits, value, true);
    } else if (OxaIsName(name, "resize")) {
        SetGroupBit(m_flags, kResizeGroup, kResizeBits, value, false);
    } else {
        return OxaGraphic::SetAttribute(name, value);
    }
    return true;
}

bool OxaImage::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("image");
    WritePositionSizeAndAngle(writer);
    WriteRepetitionAndSnap(writer);
    // Each attribute is left out at its default, so a plain image writes only its shared
    // properties.
    WriteAttributeUnless(writer, "id", GetId() == 0);
    WriteAttributeUnless(writer, "source", GetSource().IsEmpty());
    WriteAttributeUnless(writer, "page", m_page == 0);
    for (const OxaNamedValue& flag : kFlagNames) {
        WriteAttributeUnless(writer, flag.name, (m_flags & flag.value) == 0);
    }
    WriteAttributeUnless(writer, "brightness", m_brightness == 0);
    WriteAttributeUnless(writer, "rotation", m_rotation == 0);
    WriteAttributeUnless(writer, "scale", OxaWritesAs(m_scale, 0.0, 0.0));
    WriteAttributeUnless(writer, "margins", OxaWritesAs(m_margins, 0.0, 0.0));
    // Transparency is skipped whenever its first component is 0, whatever the other three hold.
    WriteAttributeUnless(writer, "transparency", m_transparency[0] == 0);
    // Place is written only when inline is clear and square or absolute is set, matching
    // GetPlacement's inline default. Resize below follows the same rule for stretch.
    WriteAttributeUnless(writer, "place", (m_flags & kPlaceInline) || !(m_flags & (kPlaceSquare | kPlaceAbsolute)));
    WriteAttributeUnless(writer, "zorder", (m_flags & kZOrderGroup) == 0);
    WriteAttributeUnless(writer, "align", (m_flags & (kAlignLeft | kAlignRight | kAlignCenter)) == 0);
    WriteAttributeUnless(
        writer, "resize", (m_flags & kResizeStretch) || !(m_flags & (kResizeProportional | kResizeOriginal)));
    writer.CloseStartTag();
    writer.EndElement("image");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaImage::GetPropertyNumber(const char* name, bool enumeration)
{
    // Flag names are looked up exactly among the image's own flags before the base class is asked.
    if (enumeration) {
        int32_t value = 0;
        return OxaValueOfExactName(kFlagNames, name, value) ? value : OxaGraphic::GetPropertyNumber(name, true);
    }
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId},
        {"source", kPropSource},
        {"page", kPropPage},
        {"flags", kPropFlags},
        {"brightness", kPropBrightness},
        {"rotation", kPropRotation},
        {"transparency", kPropTransparency},
        {"margins", kPropMargins},
        {"scale", kPropScale},
    };
    const int32_t number = PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, false);
}

bool OxaImage::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropId:
        OxaReadReferenceId(sdf, m_reference, type, converter);
        return true;
    case kPropSource: {
        OxaWString source = GetSource();
        sdf.ReadWideString(source, type, converter);
        m_reference.SetSource(source);
        return true;
    }
    case kPropPage:
        sdf.ReadInt(m_page, type, converter);
        return true;
    case kPropFlags: {
        // The read value is seeded with the current stored bits. Afterwards only kStoredFlags bits
        // are replaced, so placement, z-order, alignment and resize bits survive a read, and stray
        // bits in the stored value are masked off.
        int32_t flags = m_flags & kStoredFlags;
        sdf.ReadInt(flags, type, converter);
        m_flags = (m_flags & ~kStoredFlags) | (flags & kStoredFlags);
        return true;
    }
    case kPropBrightness:
        sdf.ReadInt(m_brightness, type, converter);
        return true;
    case kPropRotation:
        sdf.ReadInt(m_rotation, type, converter);
        return true;
    case kPropTransparency:
        // Exactly four integers are read into the transparency array.
        sdf.ReadIntArray(m_transparency.data(), 4, type, converter);
        return true;
    case kPropMargins:
        sdf.ReadPoint(m_margins, type, converter);
        return true;
    case kPropScale:
        sdf.ReadPoint(m_scale, type, converter);
        return true;
    default:
        return OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaImage::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // Base properties are written first, then the image's own, each against its default.
    OxaGraphic::WriteProperties(table, sdf, flag);
    const OxaPoint zero;
    sdf.WriteInt(table, "id", kPropId, GetId(), 0);
    sdf.WriteWideString(table, "source", kPropSource, GetSource().Get(), u"");
    sdf.WriteInt(table, "page", kPropPage, m_page, 0);
    // Only the three stored flags are written, by name; the group bits never reach KvDF.
    OxaWriteEnum(sdf, table, "flags", kPropFlags, m_flags & kStoredFlags, 0, kFlagNames, true);
    sdf.WriteInt(table, "brightness", kPropBrightness, m_brightness, 0);
    sdf.WriteInt(table, "rotation", kPropRotation, m_rotation, 0);
    sdf.WriteIntArray(table, "transparency", kPropTransparency, m_transparency.data(), 4, 0);
    sdf.WritePoint(table, "margins", kPropMargins, m_margins, &zero);
    sdf.WritePoint(table, "scale", kPropScale, m_scale, &zero);
    return true;
}
