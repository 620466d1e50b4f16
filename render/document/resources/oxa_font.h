// OxaFont: one text font of a layout document.
//
// A font names a face, style flags, a Windows character set, its size and
// spacing and a PANOSE record, plus three aliases through which a producer
// passes a face, a style and a point size in its own notation. Before the
// document is drawn every font is resolved: the aliases are applied and the
// driver's font manager attaches the typeface whose metrics the font then
// measures with; the type-resource table may add the producer's own widths.
// Without a typeface the font falls back to fixed ratios for Courier, Arial
// and every other face.
//
// All metrics are in points. "size" is the cell height; a negative size is
// a point size (character height) still to be divided by the size ratio,
// which resolving does.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/resources/oxa_resource.h"

#include <cstdint>
#include <memory>

class OxaTypeface;
class OxaTypeResource;
class OxaDoubleArray;

// The distance of a candidate's PANOSE record from the wanted one: the
// square root, truncated, of the squared differences of the digits that are
// non-zero in both; 2550 when the wanted record is all zero.
int32_t OxaPanoseDistance(const uint8_t candidate[10], const uint8_t wanted[10]);

class OxaFont : public OxaResource {
public:
    enum Style : uint32_t {
        kBold = 0x1,
        kItalic = 0x2,
        kUnderline = 0x100,
        kStrikeout = 0x200,
        kOutline = 0x400,
        kSuperscript = 0x800,
        kSubscript = 0x1000,
        kSmallCaps = 0x2000,
    };
    enum Type : int32_t { kTrueType = 0, kPostScript = 1, kTrueDoc = 2, kDevice = 3 };

    // "Arial", 10 points, no style.
    OxaFont();
    OxaFont(const OxaFont& other);
    // Copies every field, the typeface and the type resource; the parent
    // stays.
    OxaFont& operator=(const OxaFont& other);

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaFont>(*this); }
    OxaFont* AsFont() override { return this; }
    bool IsSameResource(const OxaResource& other) const override;
    // ResolveTypeface with the driver.
    void Resolve(OxaDriver& driver) override;

    const OxaWString& GetName() const { return m_name; }
    void SetName(const OxaWString& name) { m_name = name; }
    uint32_t GetStyle() const { return m_style; }
    void SetStyle(uint32_t style) { m_style = style; }
    uint8_t GetCharset() const { return m_charset; }
    void SetCharset(uint8_t charset) { m_charset = charset; }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    const OxaUnit& GetSize() const { return m_size; }
    void SetSize(const OxaUnit& size) { m_size = size; }
    const OxaUnit& GetHorizontalScale() const { return m_horizontalScale; }
    void SetHorizontalScale(const OxaUnit& scale) { m_horizontalScale = scale; }
    const OxaUnit& GetLetterSpacing() const { return m_letterSpacing; }
    void SetLetterSpacing(const OxaUnit& spacing) { m_letterSpacing = spacing; }
    const OxaUnit& GetUniformWidth() const { return m_uniformWidth; }
    void SetUniformWidth(const OxaUnit& width) { m_uniformWidth = width; }
    const OxaUnit& GetSpaceWidth() const { return m_spaceWidth; }
    void SetSpaceWidth(const OxaUnit& width) { m_spaceWidth = width; }
    const OxaUnit& GetCell2Char() const { return m_cell2char; }
    void SetCell2Char(const OxaUnit& ratio) { m_cell2char = ratio; }
    int32_t GetWeight() const { return m_weight; }
    void SetWeight(int32_t weight) { m_weight = weight; }
    const uint8_t* GetPanose() const { return m_panose; }
    void SetPanose(const uint8_t panose[10]);
    const OxaString& GetNameAlias() const { return m_nameAlias; }
    void SetNameAlias(const OxaString& alias) { m_nameAlias = alias; }
    const OxaString& GetStyleAlias() const { return m_styleAlias; }
    void SetStyleAlias(const OxaString& alias) { m_styleAlias = alias; }
    const OxaString& GetPtSizeAlias() const { return m_ptSizeAlias; }
    void SetPtSizeAlias(const OxaString& alias) { m_ptSizeAlias = alias; }
    // The typeface and type resource resolving attached (not owned).
    OxaTypeface* GetTypeface() const { return m_typeface; }
    void SetTypeface(OxaTypeface* typeface) { m_typeface = typeface; }
    OxaTypeResource* GetTypeResource() const { return m_typeResource; }
    void SetTypeResource(OxaTypeResource* resource) { m_typeResource = resource; }

    // --- metrics (points) --------------------------------------------------------
    // The size, or for a negative size -size / GetSizeRatio.
    double GetPointSize() const;
    // cell2char when set; else the typeface's size ratio (0.8 when it has
    // none); without a typeface 0.88289 for Courier faces, 0.894854 for
    // Arial faces, else 0.8.
    double GetSizeRatio() const;
    // -size for a negative size, else size x GetSizeRatio.
    double GetPtSize() const;
    // The point size times the typeface's height ratio (without one 0.735
    // for Courier, 0.810589 for Arial, else 0.66).
    double GetHeightMetric() const;
    // The point size times the typeface's ascent ratio (without one 0.75).
    double GetAscent() const;
    // The advance of one character: the uniform width, else size x the
    // typeface's width, else point size x 0.6; letter spacing added; x 0.63
    // for superscript or subscript. True.
    bool GetCharWidth(char16_t c, double& width) const;
    // One width per character of the text (see the algorithm in the
    // source); `firstOffset`, when given, receives the offset of the first
    // glyph in its cell of a uniform-width font. True.
    bool GetCharWidths(OxaDoubleArray& widths, const OxaWString& text, double* firstOffset = nullptr) const;

    // Applies the aliases, attaches the driver's typeface and type resource
    // (with a null driver only the aliases) and leaves the size positive.
    void ResolveTypeface(OxaDriver* driver);
    // The name, style, charset, type, size, scale, widths, spacing,
    // cell2char, weight, PANOSE and the three aliases.
    bool Equals(const OxaFont& other) const;

    // Up to ten comma-separated decimal numbers into the PANOSE bytes.
    void ParsePanose(const char* text);
    // The ten PANOSE bytes as decimal numbers joined by ",".
    OxaString FormatPanose() const;

    // --- element protocol ------------------------------------------------------
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "font"; }
    int32_t GetClassNumber() const override { return kOxaClassFont; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    void CopyFields(const OxaFont& other);
    bool NameContains(const char* word) const;
    // The name alias: style suffixes "_Underline", "_Italic", "_Bold" cut off
    // and added to the style, "_" read as blanks. True when the face changed.
    bool ApplyNameAlias();
    void ApplyStyleAlias();
    void ApplyPtSizeAlias();
    bool HasAnyPanose() const;

    OxaWString m_name {u"Arial"};
    uint32_t m_style = 0;
    uint8_t m_charset = 0;
    int32_t m_type = kTrueType;
    OxaUnit m_size {10.0};
    OxaUnit m_horizontalScale {1.0};
    OxaUnit m_letterSpacing;
    OxaUnit m_uniformWidth;
    OxaUnit m_spaceWidth;
    OxaUnit m_cell2char;
    int32_t m_weight = 0;
    uint8_t m_panose[10] = {};
    OxaString m_nameAlias;
    OxaString m_styleAlias;
    OxaString m_ptSizeAlias;
    OxaTypeface* m_typeface = nullptr;
    OxaTypeResource* m_typeResource = nullptr;
};
