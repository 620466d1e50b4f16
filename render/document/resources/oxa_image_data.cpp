/*
 * Holds one image resource, either a file's bytes embedded in the document or a link to a file,
 * and the table that stores such entries. Layout XML attributes arrive through SetAttribute, with
 * names the content base handles taken first. OnReadEnd then decodes the base64 text, caps its
 * size and cuts an embedded name to a file name. KvDF goes through numbered properties:
 * ReadProperty, then OnPropertiesRead, which does the same name cut. Writing base64-encodes a copy
 * for XML and writes the raw bytes as a block for KvDF, and in both formats only for entries that
 * are not links. The table looks for equal bytes or the same linked file before it adds an entry,
 * and ImportEntry reuses that path through AddToTable.
 */
#include "render/document/resources/oxa_image_data.h"

#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/number.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// KvDF keys for the properties. GetPropertyNumber, ReadProperty and WriteProperties all use them,
// so a file reads back correctly only with the numbers it was written with. kPropBits has no
// layout XML attribute.
enum : int32_t {
    kPropId = 2,
    kPropType = 3,
    kPropSource = 4,
    kPropSize = 5,
    kPropResource = 6,
    kPropBits = 7,
    kPropInline = 8,
    kPropUsage = 9,
};

} // namespace

// For example, id 3 gives "inline3.img".
OxaWString OxaImageData::InlineName(int32_t id)
{
    return OxaWString::FromNarrow(("inline" + ptext::FormatInt(id) + ".img").c_str());
}

// The base is given the cap on the base64 text read from layout XML.
OxaImageData::OxaImageData()
    : OxaContentResource(kMaxContentText)
{
}

// Every field is copied except m_loadFailed, which stays false, so a copy tries to load its image
// again.
OxaImageData::OxaImageData(const OxaImageData& other)
    : OxaContentResource(other)
    , m_mode(other.m_mode)
    , m_source(other.m_source)
    , m_resource(other.m_resource)
    , m_inline(other.m_inline)
    , m_usage(other.m_usage)
    , m_tmp(other.m_tmp)
{
}

// The mode becomes embedded even for an empty span, which leaves no bytes. Rewind puts the stream
// back at its first byte after the write.
void OxaImageData::SetContent(std::span<const uint8_t> bytes)
{
    m_mode = kEmbedded;
    m_content.Clear();
    if (!bytes.empty()) {
        m_content.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        m_content.Rewind();
    }
}

// Takes over the vector's storage instead of copying it.
void OxaImageData::AdoptContent(std::vector<uint8_t> buffer)
{
    m_mode = kEmbedded;
    m_content.Adopt(std::move(buffer));
}

// Bytes go through AddEmbedded, which returns an existing entry's id for equal bytes and 0 for
// empty bytes. A link goes through FindOrAddLink. Id 0 means nothing was found or added, which
// gives nullptr; any other id is looked up in the target table.
OxaImageData* OxaImageData::AddToTable(OxaImageDataTable& target) const
{
    int32_t id = 0;
    if (m_mode == kEmbedded) {
        id = target.AddEmbedded(GetBytes(), m_source);
    } else if (OxaResource* entry = target.FindOrAddLink(m_source, m_tmp)) {
        id = entry->GetId();
    }
    return id != 0 ? target.FindById(id) : nullptr;
}

// ---------------------------------------------------------------------------
// Layout XML

bool OxaImageData::GetAttribute(const char* name, OxaString& value) const
{
    // An unknown name leaves the value untouched and still returns true. "size" reports the length
    // of the decoded bytes, not of the base64 text.
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
    } else if (OxaIsName(name, "type")) {
        // Any mode other than kLink reads as "embedded".
        value = m_mode == kLink ? "link" : "embedded";
    } else if (OxaIsName(name, "inline")) {
        value = OxaFormatBool(m_inline);
    } else if (OxaIsName(name, "usage")) {
        value = OxaFormatInt(m_usage);
    } else if (OxaIsName(name, "source")) {
        value = OxaUtf8Of(m_source).c_str();
    } else if (OxaIsName(name, "resource")) {
        value = OxaUtf8Of(m_resource).c_str();
    } else if (OxaIsName(name, "tmp")) {
        value = OxaFormatBool(m_tmp);
    } else if (OxaIsName(name, "size")) {
        value = OxaString(std::string_view(ptext::FormatInt(m_content.GetLength())));
    }
    return true;
}

bool OxaImageData::SetAttribute(const char* name, const char* value)
{
    // A name the content base handles stops here.
    if (SetContentAttribute(name, value)) {
        return true;
    }
    if (OxaIsName(name, "type")) {
        // Only "embedded" selects embedded bytes. The tests show "EMBEDDED" is accepted too. Any
        // other text, including a misspelling, makes a link.
        m_mode = OxaIsName(value, "embedded") ? kEmbedded : kLink;
    } else if (OxaIsName(name, "id")) {
        SetIdText(value);
    } else if (OxaIsName(name, "source")) {
        m_source = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "resource")) {
        m_resource = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "inline")) {
        m_inline = OxaParseBool(value);
    } else if (OxaIsName(name, "tmp")) {
        m_tmp = OxaParseBool(value);
    } else if (OxaIsName(name, "usage")) {
        OxaParseInt(value, m_usage);
    }
    return true;
}

// The order matters: the text is capped before decoding, then decoded, then the decoded bytes are
// checked against kMaxImageSize. The tests expect empty content after text that is not base64.
// Only embedded names are cut to a file name; links keep their paths.
void OxaImageData::OnReadEnd()
{
    DropOverflow("The embedded image is larger than allowed, left out: ", m_source);
    if (m_content.GetLength() > 0 && !m_content.DecodeBase64()) {
        OxaLogMessage("The embedded image is not base64 text, left out: ", m_source, kOxaSeverityWarning);
    }
    // Decoded bytes can exceed the image limit even when the text passed its own cap.
    // kMaxContentText is 268435456/3*4 + 268435456/38 + 1024 = 357913940 + 7064091 + 1024 =
    // 364979055 characters, which can decode to more than 268435456 bytes.
    if (m_content.GetLength() > kMaxImageSize) {
        OxaLogMessage("The embedded image is larger than allowed, left out: ", m_source);
        m_content.Clear();
    }
    if (m_mode == kEmbedded) {
        OxaReduceToFileName(m_source);
    }
}

// Each attribute is left out only when its condition holds and the writer leaves defaults out;
// with defaults, as the tests show, all eight are written.
bool OxaImageData::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("imagedata");
    WriteAttributeUnless(writer, "id", GetId() == 0);
    WriteAttributeUnless(writer, "type", m_mode == kLink);
    WriteAttributeUnless(writer, "inline", !m_inline);
    WriteAttributeUnless(writer, "usage", m_usage == 0);
    WriteAttributeUnless(writer, "source", m_source.IsEmpty());
    WriteAttributeUnless(writer, "resource", m_resource.IsEmpty());
    WriteAttributeUnless(writer, "tmp", !m_tmp);
    WriteAttributeUnless(writer, "size", m_content.GetLength() == 0);
    // A link, or an embedded entry with no bytes, becomes an empty element. The tests show this is
    // written as "/>".
    if (m_mode == kLink || m_content.GetLength() == 0) {
        writer.CloseStartTag();
        writer.EndElement("imagedata");
        return true;
    }
    // The encoding works on a copy, so m_content keeps the raw bytes. If encoding fails, the
    // element is written with empty content.
    OxaMemoryStream encoded;
    encoded.SetMaxSize(kMaxContentText);
    encoded.Assign(m_content);
    if (!encoded.EncodeBase64()) {
        encoded.Clear();
    }
    WriteContent(writer, "imagedata", encoded);
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaImageData::GetPropertyNumber(const char* name, bool enumeration)
{
    // No property is an enumeration, so enumeration queries get 0.
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId},
        {"type", kPropType},
        {"source", kPropSource},
        {"size", kPropSize},
        {"resource", kPropResource},
        {"bits", kPropBits},
        {"inline", kPropInline},
        {"usage", kPropUsage},
    };
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

// An unknown key returns false and is left to the caller. The size is read and discarded, because
// the length comes from the bits themselves. The bits are read under the kMaxImageSize cap with
// the given message.
bool OxaImageData::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropId:
        ReadIdProperty(sdf, type, converter);
        return true;
    case kPropType:
        sdf.ReadInt(m_mode, type, converter);
        return true;
    case kPropSource:
        sdf.ReadWideString(m_source, type, converter);
        return true;
    case kPropResource:
        sdf.ReadWideString(m_resource, type, converter);
        return true;
    case kPropInline:
        sdf.ReadBool(m_inline, type, converter);
        return true;
    case kPropUsage:
        sdf.ReadInt(m_usage, type, converter);
        return true;
    case kPropSize: {
        int32_t ignored = 0;
        sdf.ReadInt(ignored, type, converter);
        return true;
    }
    case kPropBits:
        ReadBits(
            sdf, type, converter, kMaxImageSize, "The embedded image is larger than allowed, left out: ", m_source);
        return true;
    default:
        return false;
    }
}

// The last argument of each write is the property's default. The length is clamped because the
// size property is 32-bit; for example, 3 bytes give 3. Bits are written only for entries that are
// not links.
bool OxaImageData::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t)
{
    sdf.WriteInt(table, "id", kPropId, GetId(), 0);
    sdf.WriteInt(table, "type", kPropType, m_mode, kLink);
    sdf.WriteWideString(table, "source", kPropSource, m_source.Get(), u"");
    sdf.WriteInt(table, "inline", kPropInline, m_inline ? 1 : 0, 0);
    sdf.WriteInt(table, "usage", kPropUsage, m_usage, 0);
    const int64_t length = std::min<int64_t>(m_content.GetLength(), INT32_MAX);
    sdf.WriteInt(table, "size", kPropSize, static_cast<int32_t>(length), 0);
    sdf.WriteWideString(table, "resource", kPropResource, m_resource.Get(), nullptr);
    if (m_mode != kLink) {
        WriteBits(table, sdf, kPropBits, "imagebits", kOxaClassImageBits, m_content.GetBytes());
    }
    return true;
}

// Does the same name cut as OnReadEnd, for documents read from KvDF.
void OxaImageData::OnPropertiesRead()
{
    if (m_mode == kEmbedded) {
        OxaReduceToFileName(m_source);
    }
}

// ---------------------------------------------------------------------------
// OxaImageDataTable

std::unique_ptr<OxaResource> OxaImageDataTable::NewEntry() const
{
    // The reader's factory for children of the table.
    return std::make_unique<OxaImageData>();
}

OxaImageData* OxaImageDataTable::FindById(int32_t id) const
{
    return FindKind(&OxaResource::AsImageData, &id);
}

// The empty check matters because link entries hold no bytes, so an empty span would match the
// first link. The scan is linear and compares every byte, so a prefix does not match.
OxaImageData* OxaImageDataTable::FindByContent(std::span<const uint8_t> bytes) const
{
    if (bytes.empty()) {
        return nullptr;
    }
    // Elements that are not image data are skipped.
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        OxaImageData* entry = resource ? resource->AsImageData() : nullptr;
        if (entry && std::ranges::equal(entry->GetBytes(), bytes)) {
            return entry;
        }
    }
    return nullptr;
}

// Empty bytes add nothing and return 0. Equal bytes return the existing id and ignore the new
// name. A new entry takes the next id and, when no name is given, its inline name. It returns 0 if
// Add fails.
int32_t OxaImageDataTable::AddEmbedded(std::span<const uint8_t> bytes, const OxaWString& name)
{
    if (bytes.empty()) {
        return 0;
    }
    if (OxaImageData* entry = FindByContent(bytes)) {
        return entry->GetId();
    }
    auto entry = std::make_unique<OxaImageData>();
    const int32_t id = NextId();
    entry->SetId(id);
    entry->SetContent(bytes);
    entry->SetSource(name.IsEmpty() ? OxaImageData::InlineName(id) : name);
    return Add(std::move(entry)) ? id : 0;
}

// Works like AddEmbedded but moves the buffer in, always uses the inline name and returns the
// entry instead of its id.
OxaImageData* OxaImageDataTable::AddEmbeddedBuffer(std::vector<uint8_t> buffer)
{
    if (buffer.empty()) {
        return nullptr;
    }
    if (OxaImageData* entry = FindByContent(buffer)) {
        return entry;
    }
    auto entry = std::make_unique<OxaImageData>();
    const int32_t id = NextId();
    entry->SetId(id);
    entry->AdoptContent(std::move(buffer));
    entry->SetSource(OxaImageData::InlineName(id));
    OxaResource* added = Add(std::move(entry));
    return added ? added->AsImageData() : nullptr;
}

// Rewrites the path in place to the file found from the link base.
bool OxaImageDataTable::ResolveLink(OxaWString& path) const
{
    return OxaFindDocumentFile(path, GetLinkBase());
}

// An empty source gives nullptr. An entry matches when its written source equals this one ignoring
// case, or when both resolve to the same file. The tmp flag is set only on a new entry; an
// existing entry keeps its own.
OxaResource* OxaImageDataTable::FindOrAddLink(const OxaWString& source, bool tmp)
{
    if (source.IsEmpty()) {
        return nullptr;
    }
    // The link is kept as written: it is resolved where it is loaded, which
    // confines it to the document's folder and the configured ones (an
    // absolute path stored here would be refused there). One file still
    // gets one entry: a link written otherwise that finds the same file is
    // the same link.
    OxaWString found(source);
    // Resolved once. If the source does not resolve, only the name comparison can match.
    const bool resolved = ResolveLink(found);
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        OxaImageData* entry = resource ? resource->AsImageData() : nullptr;
        if (!entry || entry->GetMode() != OxaImageData::kLink) {
            continue;
        }
        if (entry->GetSource().EqualsNoCase(source)) {
            return entry;
        }
        OxaWString other(entry->GetSource());
        if (resolved && ResolveLink(other) && other.Equals(found)) {
            return entry;
        }
    }
    auto entry = std::make_unique<OxaImageData>();
    entry->SetId(NextId());
    entry->SetSource(source);
    entry->SetTmp(tmp);
    return Add(std::move(entry));
}

OxaResource* OxaImageDataTable::ImportEntry(const OxaResource& resource, bool& copied)
{
    // AsImageData is not const, hence the const_cast. A resource that is not image data goes to
    // the base table. copied is true only when the table grew; a reused entry leaves the count
    // unchanged.
    const OxaImageData* image = const_cast<OxaResource&>(resource).AsImageData();
    if (!image) {
        return OxaResourceTable::ImportEntry(resource, copied);
    }
    const int32_t before = GetCount();
    OxaImageData* entry = image->AddToTable(*this);
    copied = GetCount() > before;
    return entry;
}
