/*
 * Holds a resource's content as bytes in a memory stream whose size limit is set by the subclass,
 * and moves that content in and out of layout XML and KvDF. In XML, ReadXml points the reader at
 * the stream so the element's text lands there, and WriteContent puts the bytes back out raw. In
 * KvDF, the content travels as a blob object whose number is stored under "bits".
 */
#include "render/document/resources/oxa_content_resource.h"

#include "render/base/oxa_log.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <climits>
#include <cstring>
#include <vector>

OxaContentResource::OxaContentResource(int64_t maxText)
{
    m_content.SetMaxSize(maxText);
}

OxaContentResource::OxaContentResource(const OxaContentResource& other)
    : OxaResource(other)
{
    // The limit is set before the bytes are assigned, so the copy keeps the source's limit.
    m_content.SetMaxSize(other.m_content.GetMaxSize());
    m_content.Assign(other.m_content);
}

void OxaContentResource::ReadXml(OxaXmlAgent& reader)
{
    // The text child is read into this same object (see CreateChild), so on that pass the name is
    // the text name and the content already collected is not cleared.
    if (!OxaXmlAgent::IsTextName(reader.GetCurrentName())) {
        m_content.Clear();
        reader.SetPendingContent(&m_content);
    }
    OxaElement::ReadXml(reader);
}

OxaElement* OxaContentResource::CreateChild(const char* name)
{
    return OxaXmlAgent::IsTextName(name) ? this : nullptr;
}

bool OxaContentResource::SetContentAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "content")) {
        if (value) {
            m_content.Write(value, static_cast<int64_t>(std::strlen(value)));
        }
        return true;
    }
    if (OxaIsName(name, "size")) {
        // A hint of 0 reserves nothing; larger hints are capped by kOxaMaxContentHint.
        if (const int64_t room = OxaContentSizeHint(value, kOxaMaxContentHint)) {
            m_content.Reserve(room);
        }
        return true;
    }
    return false;
}

void OxaContentResource::DropOverflow(const char* what, const OxaWString& name)
{
    if (!m_content.IsGood()) {
        OxaLogMessage(what, name);
        m_content.Clear();
    }
}

void OxaContentResource::WriteContent(OxaXmlAgent& writer, const char* tag, const OxaMemoryStream& text)
{
    writer.BeginContent();
    if (OxaOutStream* out = writer.GetOutputStream()) {
        out->Write(text.GetData(), text.GetLength());
    }
    writer.SetElementEmpty(false);
    writer.EndElement(tag);
}

void OxaContentResource::ReadBits(KelvSdf::KvSdf& sdf, int type, KelvSdf::KvSdfProperty* converter, int64_t maxBytes,
    const char* what, const OxaWString& name)
{
    int32_t object = 0;
    sdf.ReadInt(object, type, converter);
    std::vector<uint8_t> bytes;
    int32_t length = 0;
    // An object number of 0 or below, a failed read or an empty blob leaves the content as it was.
    if (object <= 0 || !sdf.ReadBlobObject(object, bytes, length) || length <= 0) {
        return;
    }
    if (static_cast<int64_t>(bytes.size()) > maxBytes) {
        OxaLogMessage(what, name);
        return;
    }
    m_content.Adopt(std::move(bytes));
}

void OxaContentResource::WriteBits(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t key,
    const char* className, int32_t classKey, std::span<const uint8_t> bytes)
{
    // Sizes above INT32_MAX cannot be given as the int32 length that WriteBlobObject takes.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return;
    }
    const int32_t object
        = sdf.WriteBlobObject(className, classKey, bytes.data(), static_cast<int32_t>(bytes.size()), true);
    sdf.WriteInt(table, "bits", key, object, 0);
}
