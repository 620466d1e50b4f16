// OxaContentResource: a resource whose content is its element's text in
// layout XML and a block of bytes in KvDF (image data and type resources).
//
// The text is read straight into the content, held to the kind's limit,
// with the "size" attribute as a capped hint of its length; writing puts
// the kind's text out unescaped. In KvDF the "bits" property names a byte
// block object that holds the content.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"
#include "render/document/resources/oxa_resource.h"

#include <cstdint>
#include <span>

class OxaContentResource : public OxaResource {
public:
    OxaMemoryStream& GetContent() { return m_content; }
    const OxaMemoryStream& GetContent() const { return m_content; }

    // The element's text goes into the content as it is read.
    void ReadXml(OxaXmlAgent& reader) override;
    // The text ("#text") reads into the resource itself; no other child.
    OxaElement* CreateChild(const char* name) override;

protected:
    // The content holds at most `maxText` bytes of text.
    explicit OxaContentResource(int64_t maxText);
    OxaContentResource(const OxaContentResource& other);

    // "content" appends its text to the content; "size" reserves room for
    // the text of that many bytes. False for other names.
    bool SetContentAttribute(const char* name, const char* value);
    // Empties a content that did not fit its limit; logs `what` and the name.
    void DropOverflow(const char* what, const OxaWString& name);
    // The text, unescaped, as the element's content, and the end tag.
    static void WriteContent(OxaXmlAgent& writer, const char* tag, const OxaMemoryStream& text);
    // Reads "bits": the byte block object that the value names becomes the
    // content when it is no larger than `maxBytes` (else logged and left).
    void ReadBits(KelvSdf::KvSdf& sdf, int type, KelvSdf::KvSdfProperty* converter, int64_t maxBytes, const char* what,
        const OxaWString& name);
    // Writes the bytes as a block object of the class and its number as
    // "bits"; nothing for no bytes.
    static void WriteBits(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t key, const char* className,
        int32_t classKey, std::span<const uint8_t> bytes);

    OxaMemoryStream m_content;
};
