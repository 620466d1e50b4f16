// The glyph cache of one Canvas: FreeType faces opened by font file path,
// one per file and face index, and their monochrome glyph bitmaps cached per
// size, horizontal scale, transform scales and angle.
//
// The cache belongs to its Canvas alone (one rendering call, one thread).
// Glyph bitmaps are cached while the cache holds at most kGlyphCacheBudget
// bytes (each glyph counting its rows × pitch + 24); past that they are
// rendered for each use and freed.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace KelvGraphics {

inline constexpr int64_t kGlyphCacheBudget = 20971520;
// The largest glyph size, in pixels of the em, that text is drawn at.
inline constexpr double kMaxGlyphPixels = 4096.0;

// One monochrome glyph: bit 7 of a byte is the leftmost pixel, a set bit is
// ink; rows run top to bottom, `pitch` bytes each.
struct GlyphBitmap {
    // Rows from the baseline up to the first row, and the first column's
    // offset from the pen position.
    int32_t top = 0;
    int32_t left = 0;
    int32_t rows = 0;
    int32_t width = 0;
    int32_t pitch = 0;
    std::vector<uint8_t> bits;
    // The box of the set bits in the bitmap's own rows and columns
    // (inkLeft > inkRight for a glyph without ink).
    int32_t inkLeft = 0;
    int32_t inkTop = 0;
    int32_t inkRight = -1;
    int32_t inkBottom = -1;

    bool HasInk() const { return inkLeft <= inkRight; }
};

// Font size (user units), horizontal text scale, x scale, y scale and angle
// in degrees. Keys whose components all differ by at most 1e-12 are equal;
// otherwise the first component that differs by more decides the order.
struct SizeKey {
    double size = 0.0;
    double textScale = 1.0;
    double xScale = 1.0;
    double yScale = 1.0;
    double angle = 0.0;
};

struct SizeKeyLess {
    bool operator()(const SizeKey& a, const SizeKey& b) const;
};

// The glyphs of one size key, by 16-bit character code.
using SizeCache = std::unordered_map<uint16_t, std::unique_ptr<GlyphBitmap>>;

// One opened face and its size caches.
struct FaceEntry {
    FaceEntry() = default;
    FaceEntry(const FaceEntry&) = delete;
    FaceEntry& operator=(const FaceEntry&) = delete;
    ~FaceEntry();

    std::map<SizeKey, std::unique_ptr<SizeCache>, SizeKeyLess> sizes;
    // Null until a size is selected.
    SizeCache* current = nullptr;
    FT_Face face = nullptr;
    // The owning cache's byte counter.
    int64_t* byteCounter = nullptr;
    // Set by DrawText before the advances are computed.
    double currentSize = 10.0;
    double currentScale = 1.0;
    // The character size last set on the face (26.6 height, horizontal
    // resolution): setting the same size again is skipped, since FreeType
    // would reset the face's hinting state for nothing.
    FT_F26Dot6 appliedHeight = -1;
    FT_UInt appliedResolution = 0;
};

class GlyphCache {
public:
    GlyphCache() = default;
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;
    // Closes every face, then the FreeType library.
    ~GlyphCache();

    // The face of the file at the index, opened on first use (the path goes
    // to FreeType as UTF-8). The key is the path followed by the index in
    // decimal when the index is above 0. Null for an empty path, a negative
    // index or a face that cannot be opened; a failure is not remembered,
    // so the next call tries again.
    FaceEntry* FindFace(int32_t faceIndex, const std::u16string& fileName);

    // Chooses the charmap for the text: the symbol map when the face has one
    // (then, unless some character lies in U+F000 .. U+FFFF, the Apple Roman
    // map in its place when the face has that too); otherwise Unicode, else
    // Apple Roman. A failed selection keeps the previous map.
    static bool SelectCharmap(int32_t count, const char16_t* text, FaceEntry* entry);
    // Sets the face to the size (size × x scale pixels, the horizontal
    // scale as horizontal resolution) without rotation.
    static void SetCharSizeUnrotated(double size, double textScale, double xScale, FaceEntry* entry);
    // positions[0] = 0 and positions[i + 1] = positions[i] plus character
    // i's advance, scaled to the entry's current size and horizontal scale
    // (count + 1 entries, user units along the baseline). False at the first
    // character that cannot be loaded; the positions after it repeat the
    // last one computed.
    static bool ComputeAdvances(double* positions, FaceEntry* entry, const char16_t* text, int32_t count);
    // Makes the key's size cache current (creating it) and sets the face to
    // the key's size and angle.
    static bool SelectSize(const SizeKey& key, FaceEntry* entry);
    // The glyph of the current size, rendered and cached on first use; null
    // when it cannot be loaded or no size is current.
    static const GlyphBitmap* GetGlyph(FaceEntry* entry, uint16_t code);
    // Renders a glyph at the face's current size without caching it.
    static std::unique_ptr<GlyphBitmap> RenderGlyph(FT_Face face, uint16_t code);

    // The text's extent from the face's design outlines (no hinting, no
    // size set on the face): the sum of the characters' advances and the
    // tallest glyph, both in pixels at `pixelSize` pixels of the em. The
    // charmap is chosen as for drawing. Characters the face lacks count
    // nothing; zeros for a face without design units.
    struct TextExtent {
        double width = 0.0;
        double height = 0.0;
    };
    static TextExtent MeasureDesignExtent(FaceEntry* entry, const char16_t* text, int32_t count, double pixelSize);

    // Fractions of the em from the face, with defaults for a face without
    // the values: the underline's distance below the baseline (0.1), its
    // thickness (0.075) and the strike-out's thickness (half the underline's,
    // 0.0375).
    static double UnderlinePosition(const FaceEntry* entry);
    static double UnderlineThickness(const FaceEntry* entry);
    static double StrikeoutThickness(const FaceEntry* entry);

    // Bytes of the cached glyph bitmaps of all faces.
    int64_t GetCachedBytes() const { return m_bytes; }
    size_t GetFaceCount() const { return m_faces.size(); }

private:
    FT_Library m_library = nullptr;
    std::map<std::u16string, std::unique_ptr<FaceEntry>> m_faces;
    int64_t m_bytes = 0;
};

} // namespace KelvGraphics
