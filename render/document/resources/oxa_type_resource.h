// OxaTypeResource: a font program that a layout document carries for one
// face name and style.
//
// In the widths mode it is a table of character widths, so that text is
// measured exactly as the producer measured it: a font resolved to the type
// resource of its face and style takes these widths in place of its
// typeface's. In the embedded mode it is the font file itself, base64 text
// in layout XML and a byte block in KvDF.
//
// Widths are written as blocks of text:
//     [widths][units][first:last] w w w ...
// where a width in points is size x w / units; trailing equal widths are
// written once and read back by repetition. Characters stay in 0..0xFFFF.
//
// The font file of an embedded resource is kept, decoded, for as long as
// the resource lives; when it has none, writing loads the file its source
// names from the fonts folder, and only a font file (TrueType, OpenType or
// Type 1) is taken.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/resources/oxa_content_resource.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <span>

class OxaFont;
class OxaDoubleArray;

// A character's width in a type resource; INT32_MAX is no width.
struct CharWidth {
    int32_t value = INT32_MAX;
};

// True for the start of a font file: TrueType (also a collection and the
// Macintosh tag), OpenType with CFF outlines, or Type 1 (binary or text).
bool OxaIsFontProgram(std::span<const uint8_t> bytes);

class OxaTypeResource : public OxaContentResource {
public:
    enum Mode : int32_t { kWidths = 0, kEmbedded = 1 };
    enum Style : int32_t { kBold = 0x1, kItalic = 0x2 };
    static constexpr int32_t kNoWidth = INT32_MAX;
    // A font file larger than this is neither loaded nor kept.
    static constexpr int64_t kMaxFontSize = int64_t(64) << 20;
    // The text of a type resource (widths or base64) is held to this.
    static constexpr int64_t kMaxContentText = int64_t(96) << 20;

    OxaTypeResource();
    OxaTypeResource(const OxaTypeResource& other);

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaTypeResource>(*this); }
    OxaTypeResource* AsTypeResource() override { return this; }

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    const OxaWString& GetSource() const { return m_source; }
    void SetSource(const OxaWString& source) { m_source = source; }
    const OxaWString& GetName() const { return m_name; }
    void SetName(const OxaWString& name) { m_name = name; }
    int32_t GetStyle() const { return m_style; }
    void SetStyle(int32_t style) { m_style = style; }
    int32_t GetUnits() const { return m_units; }
    void SetUnits(int32_t units) { m_units = units; }
    const OxaRangeArray<CharWidth>& GetWidthTable() const { return m_widths; }
    // Stores a character's width (kNoWidth removes it in effect); false for
    // a character outside 0..0xFFFF.
    bool SetWidth(int32_t c, int32_t width) { return m_widths.Set(c, CharWidth {width}); }
    // The character's width, or kNoWidth.
    int32_t GetWidth(int32_t c) const;

    // Replaces, for every character of the text that has a width, the entry
    // of the same index in `widths` by size x width / units (only entries
    // already in the array). False when units is 0; otherwise true when an
    // entry was replaced.
    bool GetWidths(const OxaWString& text, OxaDoubleArray& widths, double size) const;
    // Turns the content read into what it stands for: the widths mode parses
    // it; the embedded mode decodes its base64 text (emptied when it is not
    // base64). False in other modes.
    bool ProcessContent();
    // Reads the content as widths text (the widths read before a fault stay)
    // and empties it; false when not in the widths mode.
    bool ParseWidths();
    // Replaces the content by the widths text; false when not in the widths
    // mode.
    bool DumpWidths();
    // Embedded mode: the font file as base64 text into `text`, loading it
    // first, when the resource holds none, from the file its source names in
    // the fonts folder (the source then becomes that file's name). False
    // when there is no font file.
    bool PrepareEmbedded(OxaMemoryStream& text);

    // --- element protocol ------------------------------------------------------
    // GetContent holds the widths text while it is read or written, and the
    // font file of an embedded resource (decoded). Every name is accepted.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    void OnReadEnd() override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "typeface"; }
    int32_t GetClassNumber() const override { return kOxaClassTypeResource; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;
    void OnPropertiesRead() override;

private:
    // What the readers do at the end: the content processed (kept only for
    // an embedded resource), the source a bare file name.
    void FinishReading();
    // The text that writing puts out: the widths, or the base64 font file.
    bool ProduceText(OxaMemoryStream& text);

    int32_t m_mode = kWidths;
    OxaWString m_source {u""};
    OxaWString m_name {u""};
    int32_t m_style = 0;
    OxaRangeArray<CharWidth> m_widths;
    int32_t m_units = 0;
};
