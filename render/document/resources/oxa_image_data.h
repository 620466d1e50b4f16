// OxaImageData: the bytes of an image file, embedded in the document, or a
// link to an image file.
//
// Image elements name an entry of the document's image table by id. An
// embedded entry keeps the file's bytes (base64 text in layout XML, a byte
// block in KvDF) under a file name; a linked entry keeps the path of the
// file, which the drivers read when they draw. The table stores equal bytes
// once and one linked file once (names compared ignoring case, as the
// documents come from a system whose file names ignore it).
#pragma once

#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"
#include "render/document/resources/oxa_content_resource.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class OxaImageData : public OxaContentResource {
public:
    enum Mode : int32_t { kLink = 0, kEmbedded = 1 };
    // An image larger than this is not kept.
    static constexpr int64_t kMaxImageSize = int64_t(256) << 20;
    // Its base64 text in layout XML is held to this.
    static constexpr int64_t kMaxContentText = kMaxImageSize / 3 * 4 + kMaxImageSize / 38 + 1024;

    OxaImageData();
    OxaImageData(const OxaImageData& other);

    // The file name of embedded bytes that came without one.
    static OxaWString InlineName(int32_t id);

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaImageData>(*this); }
    OxaImageData* AsImageData() override { return this; }

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    const OxaWString& GetSource() const { return m_source; }
    void SetSource(const OxaWString& source) { m_source = source; }
    const OxaWString& GetResource() const { return m_resource; }
    void SetResource(const OxaWString& resource) { m_resource = resource; }
    bool IsInline() const { return m_inline; }
    void SetInline(bool isInline) { m_inline = isInline; }
    int32_t GetUsage() const { return m_usage; }
    void SetUsage(int32_t usage) { m_usage = usage; }
    bool IsTmp() const { return m_tmp; }
    void SetTmp(bool tmp) { m_tmp = tmp; }
    // Set once the image could not be loaded for drawing, so that it is not
    // tried again (a converter that times out would make every drawing
    // wait for it): the picture shows its placeholder at once. Not saved
    // and not copied; a new load of the document tries again.
    bool HasLoadFailed() const { return m_loadFailed; }
    void SetLoadFailed(bool failed) { m_loadFailed = failed; }
    // The image file's bytes (empty for a link); GetContent holds them.
    std::span<const uint8_t> GetBytes() const { return m_content.GetBytes(); }

    // Embeds a copy of the bytes.
    void SetContent(std::span<const uint8_t> bytes);
    // Embeds the buffer without copying it.
    void AdoptContent(std::vector<uint8_t> buffer);
    // The entry of the target table for this one: its bytes or its link,
    // found or added there.
    OxaImageData* AddToTable(OxaImageDataTable& target) const;

    // --- element protocol ------------------------------------------------------
    // Every name is accepted.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    void OnReadEnd() override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "imagedata"; }
    int32_t GetClassNumber() const override { return kOxaClassImageData; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;
    void OnPropertiesRead() override;

private:
    int32_t m_mode = kLink;
    OxaWString m_source {u""};
    OxaWString m_resource;
    bool m_inline = false;
    int32_t m_usage = 0;
    bool m_tmp = false;
    bool m_loadFailed = false;
};
