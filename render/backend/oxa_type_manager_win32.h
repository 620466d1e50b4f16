// The font manager over the installed fonts: fontconfig lists them and
// FreeType reads their metrics and advances.
//
// Listing reads fontconfig's own cache only (names, style, weight, file);
// no font file is opened until a face is used: its metrics are read on the
// first question that needs them, its widths block by block. A font whose
// name an installed family carries lists that family alone; the whole
// catalogue is listed only for a question no named family answers. Start-up
// and the first drawing therefore cost the same with forty fonts installed
// or a thousand.
//
// The catalogue holds the scalable outline fonts that fontconfig knows, one
// family per name (fontconfig's default sans-serif family first, the others
// by name), each with its faces. Family type 0 is an sfnt font (TrueType or
// OpenType), 3 any other outline font; character set 2 a symbol-encoded
// font, else 0. A face's ratios come from its file as GDI derives them: the
// cell height H is usWinAscent + usWinDescent, the internal leading H less
// the units per em; the rest from the hhea, OS/2 and post tables. Widths are
// unhinted advances in font units divided by H, measured one 256-code block
// at a time.
//
// A face name that no family carries goes through fontconfig's
// substitution: the first installed family listed before the generic
// fallback ("sans-serif", "serif", "monospace") serves it, so that "Arial",
// "Times New Roman" and "Courier New" find the metric-compatible Liberation
// families.
#pragma once

#include "render/document/resources/oxa_typeface.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OxaTypefaceWin32 : public OxaTypeface {
public:
    OxaTypefaceWin32(const OxaTypefaceInfo& info, std::string file, int32_t faceIndex)
        : OxaTypeface(info)
        , m_file(std::move(file))
        , m_faceIndex(faceIndex)
    {
    }

    // Opens the file once and reads the ratios, PANOSE, pitch and family and
    // the line positions; a file that cannot be read leaves them 0 (the font
    // then falls back to its default ratios).
    void Measure() const override;
    double GetSizeRatio() const override;
    double GetHeightRatio() const override;
    double GetAscentRatio() const override;

    // The ratios a font reads: em ratio, baseline ratio (line height and
    // ascent per point of cell size).
    bool Prepare() override;
    bool LoadWidths(const OxaWString& text) override;
    OxaString GetPostScriptName() const override;
    bool GetFileName(OxaWString& path) const override;
    double GetUnderlinePosition() const override;
    double GetUnderlineThickness() const override;
    double GetStrikeoutPosition() const override;
    double GetStrikeoutThickness() const override;

    OxaWString m_fullName;
    OxaWString m_styleName;
    OxaString m_postScriptName;
    double m_underlinePosition = 0.0;
    double m_underlineThickness = 0.0;
    double m_strikeoutPosition = 0.0;
    double m_strikeoutThickness = 0.0;

    const std::string& GetFile() const { return m_file; }
    int32_t GetFaceIndex() const { return m_faceIndex; }

private:
    std::string m_file;
    int32_t m_faceIndex = 0;
    // Width loading runs on the caller's thread; faces of the shared
    // manager may be measured by several at once.
    std::mutex m_widthMutex;
    mutable std::once_flag m_measured;
};

class OxaTypeManagerWin32 : public OxaTypeCatalog {
public:
    OxaTypeManagerWin32() = default;

    // Nothing to do up front: a named family is listed when a font first
    // asks for it, the whole catalogue only when a question needs it.
    bool EnumerateFonts() override;
    // Fills the catalogue with every installed face, once, under a
    // process-wide lock; a later call answers at once. False when no face
    // could be listed.
    bool FillCatalogue();
    // The face for a font. A name that an installed family carries,
    // directly or through fontconfig's substitution, is answered from that
    // family alone, listed by its name; anything else (no name, no such
    // family, a character set the family does not serve) from the filled
    // catalogue. Either way the face is the one FindInCatalogue answers.
    OxaTypeface* FindTypeface(const OxaFont& font) override;
    // The catalogue's lookup (filling it first), with fontconfig's
    // substitution for a face name that no family carries.
    OxaTypeface* FindInCatalogue(const OxaFont& font);

    // How many catalogues were filled in this process (for tests).
    static int EnumerationCount();

private:
    // The installed family of that name (as the catalogue would file it),
    // listed on its first question and kept; null when none carries it.
    const OxaFontFamily* NamedFamily(const std::u16string& name);
    // The installed family that fontconfig substitutes for the name, or
    // empty.
    OxaWString Substitute(const OxaWString& name);

    // A family listed by its name before the catalogue was filled, with its
    // faces; the catalogue takes it over when it is filled, so that a face
    // is one object however it was found.
    struct Listed {
        std::unique_ptr<OxaFontFamily> family;
        std::vector<std::unique_ptr<OxaTypeface>> faces;
    };

    std::mutex m_substituteMutex;
    std::map<std::u16string, OxaWString> m_substitutes;
    // Guards what follows; the catalogue changes only while it is filled,
    // under this lock.
    std::mutex m_namedMutex;
    bool m_enumerated = false;
    // Each name asked for: its family, or null when none carries it.
    std::map<std::u16string, const OxaFontFamily*> m_named;
    // The families listed by name that the catalogue has not taken over.
    std::map<std::u16string, Listed> m_listed;
};
