// Typefaces and the catalogue of installed faces, as the layout model
// measures text with them.
//
// OxaTypeface is one installed face (a family in one style): its metrics and
// a table of character widths filled block by block on first use, all as
// fractions of the font's cell height, so that a width in points is the
// fraction times the font size. OxaTypeCatalog is the font manager's
// catalogue: families with their faces, and the lookup that picks the face
// for a font of a document (by family name, character set, weight and
// style, or by PANOSE likeness). The rendering back end derives its
// manager from the catalogue (enumerating the installed fonts) and its
// faces from OxaTypeface (measuring widths); tests fill a catalogue by
// hand.
//
// The catalogue owns its families and faces for its lifetime; a font keeps
// the face it was matched to without owning it.
#pragma once

#include "render/base/oxa_application.h"
#include "render/base/oxa_string.h"
#include "render/document/elements/oxa_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class OxaFont;
class OxaDoubleArray;
struct OxaFontFamily;

// What is known of a face: the plain record a catalogue fills.
struct OxaTypefaceInfo {
    uint32_t style = 0; // OxaTypeface::kBold, OxaTypeface::kItalic
    int32_t weight = 0; // 0 when none was given, else 100 to 900
    uint8_t panose[10] = {};
    uint8_t pitchAndFamily = 0;
    char16_t firstChar = 32;
    char16_t lastChar = 255;
    char16_t breakChar = 32;
    char16_t defaultChar = 32;
    // Fractions of the cell height H: (H - internal leading) / H, (H -
    // descent) / H, (ascent - internal leading) / H x 0.95, external
    // leading / H, average and maximum character width / H. An em ratio of
    // 0 means that the face has not been measured.
    double emRatio = 0.0;
    double baselineRatio = 0.0;
    double capRatio = 0.0;
    double externalLeadingRatio = 0.0;
    double averageWidthRatio = 0.0;
    double maximumWidthRatio = 0.0;
    // The family entry (not owned; null for a face outside a catalogue).
    const OxaFontFamily* family = nullptr;
};

class OxaTypeface {
public:
    enum Style : uint32_t { kBold = 0x1, kItalic = 0x2 };
    // The width a character without one answers.
    static constexpr double kDefaultCharWidth = 0.8;

    OxaTypeface() = default;
    explicit OxaTypeface(const OxaTypefaceInfo& info)
        : m_info(info)
    {
    }
    OxaTypeface(const OxaTypeface&) = delete;
    OxaTypeface& operator=(const OxaTypeface&) = delete;
    virtual ~OxaTypeface() = default;

    const OxaTypefaceInfo& GetInfo() const { return m_info; }
    OxaTypefaceInfo& GetInfo() { return m_info; }

    // The ratios a font reads: the character height to the cell height (the
    // em ratio), the line height and the ascent per point of cell size (the
    // baseline ratio).
    virtual double GetSizeRatio() const { return m_info.emRatio; }
    virtual double GetHeightRatio() const { return m_info.baselineRatio; }
    virtual double GetAscentRatio() const { return m_info.baselineRatio; }

    // --- operations ------------------------------------------------------------
    // Reads the metrics of GetInfo() (ratios, PANOSE, pitch and family) when
    // the catalogue listed the face without them; a face measured at once
    // (the base) has nothing to do. Read them only after this.
    virtual void Measure() const { }
    // Readies the face for drawing; true.
    virtual bool Prepare() { return true; }
    // Measures the 256-character blocks of the text's characters that have
    // no widths yet; the base measures nothing and answers false.
    virtual bool LoadWidths(const OxaWString& text);
    // The character's width as a fraction of the font size, measuring its
    // block on first use; kDefaultCharWidth when it has none.
    virtual double GetCharWidth(char16_t c);
    // GetCharWidths with the font's size.
    virtual bool GetCharWidthsForFont(const OxaFont& font, const OxaWString& text, OxaDoubleArray& widths);
    // Empties the array, then appends width x size for each character in
    // order; false as soon as a character has no width after measuring (the
    // array then holds the widths before it).
    virtual bool GetCharWidths(double size, const OxaWString& text, OxaDoubleArray& widths);
    // The PostScript name by family and style (Courier, Times, Palatino,
    // Symbol, else Helvetica).
    virtual OxaString GetPostScriptName() const;
    virtual OxaWString GetFamilyName() const;
    // The family name, then a blank and the style name when there is one.
    virtual OxaWString GetFullName() const;
    // By weight ("Thin" ... "Heavy", " Italic" added), or by the style
    // flags for weight 0 ("Normal", "Bold", "Italic", "Bold Italic").
    virtual OxaWString GetStyleName() const;
    // The face's font file; the base has none.
    virtual bool GetFileName(OxaWString& path) const;
    // For families of type 1 and 3: the font file with the extension "pfm",
    // when that is a file.
    virtual bool GetPfmFileName(OxaWString& path) const;
    virtual double GetUnderlinePosition() const;
    virtual double GetUnderlineThickness() const;
    virtual double GetStrikeoutPosition() const;
    virtual double GetStrikeoutThickness() const;

    // Stores a measured width (a fraction of the size).
    bool SetWidth(char16_t c, double width) { return m_widths.Set(c, width); }
    bool HasWidths(char16_t c) const { return m_widths.Find(c) != nullptr; }

private:
    // The stored width, or null when the character's block is missing.
    const double* FindWidth(char16_t c);

    OxaTypefaceInfo m_info;
    OxaRangeArray<double> m_widths;
};

// A family of the catalogue: name, character set, type (0 TrueType; 3 any
// other outline or device face; 1 and 3 have .pfm files) and its faces
// (owned by the catalogue).
struct OxaFontFamily {
    OxaWString name;
    uint8_t charset = 0;
    int32_t type = 0;
    std::vector<OxaTypeface*> faces;
};

class OxaTypeCatalog : public OxaTypeManager {
public:
    static constexpr uint8_t kDefaultCharset = 1;
    static constexpr uint8_t kSymbolCharset = 2;

    OxaTypeCatalog() = default;
    ~OxaTypeCatalog() override;

    // Deletes every family and face; true.
    virtual bool Clear();
    // The index-th face of the family, or null.
    virtual OxaTypeface* GetFamilyTypeface(const OxaFontFamily* family, int32_t index) const;
    // The index-th face of the catalogue, or null.
    virtual OxaTypeface* GetTypeface(int32_t index) const;
    // The index-th family, or null.
    virtual OxaFontFamily* GetFamily(int32_t index) const;
    int32_t GetFamilyCount() const { return static_cast<int32_t>(m_families.size()); }
    int32_t GetTypefaceCount() const { return static_cast<int32_t>(m_faces.size()); }
    // The first family whose character set matches the requested one (a
    // request for the default set matches all; symbol sets serve symbol
    // requests only and the other way round) and, for a name, has that
    // name (exact).
    virtual OxaFontFamily* FindFamily(const char16_t* name, uint8_t charset) const;
    // The face closest to the PANOSE record among the families that match
    // (without the default set's rule); without one the first face of the
    // first family of exactly that set, else the first face, else null.
    virtual OxaTypeface* FindByPanose(const char16_t* name, uint8_t charset, const uint8_t panose[10]) const;
    // The face for a font: its family by name and set (by PANOSE, by set,
    // by name with the default set, else the first face), then in the family
    // the face of the same style flags and weight, else of the same style
    // flags, else the family's first.
    OxaTypeface* FindTypeface(const OxaFont& font) override;
    // The face of a family for a font's style flags and weight (0: 400, or
    // 700 with the bold flag): the same flags and weight, else the same
    // flags, else the family's first; null for a family without faces.
    static OxaTypeface* PickFace(const OxaFontFamily& family, const OxaFont& font);
    // Whether a family of this character set serves a request for that one
    // (by name: the default set matches every family).
    static bool CharsetMatches(uint8_t requested, uint8_t family, bool defaultMatchesAll);

    // Fill the catalogue: a family, and a face in a family (owned from then
    // on). AddTypeface answers the face.
    OxaFontFamily* AddFamily(const OxaWString& name, uint8_t charset, int32_t type);
    OxaTypeface* AddTypeface(OxaFontFamily* family, std::unique_ptr<OxaTypeface> face);
    // Takes a family made elsewhere, with the faces it lists (owned from
    // then on); answers the family.
    OxaFontFamily* AdoptFamily(std::unique_ptr<OxaFontFamily> family, std::vector<std::unique_ptr<OxaTypeface>> faces);

private:
    std::vector<std::unique_ptr<OxaFontFamily>> m_families;
    std::vector<std::unique_ptr<OxaTypeface>> m_faces;
};
