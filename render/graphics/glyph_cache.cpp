/*
 * Opens FreeType faces for a Canvas and turns characters into 1-bit glyph bitmaps cached per size
 * key, and also measures advances, text extents and underline metrics. FindFace opens each face
 * once per path and index and starts the library on first use. A caller then picks a charmap with
 * SelectCharmap and calls SelectSize, which makes a SizeCache current and sets the face's size and
 * rotation. Only after that can GetGlyph work: on a miss it renders through RenderGlyph and adds
 * the new bitmap's bytes to the counter that the cache shares with every entry. Faces are closed
 * before the library is released.
 */
#include "render/graphics/glyph_cache.h"

#include "platform/text/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace KelvGraphics {

namespace {

// Converts SelectSize's angle from degrees to radians.
constexpr double kPi = 3.141592653589793;
// Two SizeKey components closer than this compare equal in SizeKeyLess.
constexpr double kSizeTolerance = 1e-12;
// What a cached glyph costs beyond its bits.
constexpr int64_t kGlyphOverhead = 24;

// A double truncated toward zero as a 26.6 or 16.16 value, within ± limit;
// 0 for what is not a number.
FT_Long ToFixed(double value, double limit)
{
    // NaN compares false against both bounds, so std::clamp would pass it on to the integer
    // conversion; it becomes 0 here first.
    if (std::isnan(value)) {
        return 0;
    }
    // The cast truncates toward zero, and infinities end up at ±limit.
    return static_cast<FT_Long>(std::clamp(value, -limit, limit));
}

FT_UInt ToResolution(double textScale)
{
    // The text scale acts as the horizontal dpi against a fixed vertical 72: scale 1 gives 72
    // (square pixels) and scale 2 gives 144, which doubles the glyph width.
    const double dpi = textScale * 72.0;
    // Zero, negative and NaN scales fail the test and give 0. Large ones are capped at 4096 × 72 =
    // 294912 dpi.
    return dpi > 0.0 ? static_cast<FT_UInt>(std::min(dpi, kMaxGlyphPixels * 72.0)) : 0;
}

void SetCharSize(FaceEntry& entry, double size, double textScale, double xScale)
{
    // Height in 26.6: size 12 with xScale 1.5 gives 18 px, stored as 1152. It is capped at
    // kMaxGlyphPixels × 64.
    const FT_F26Dot6 height = ToFixed(size * xScale * 64.0, kMaxGlyphPixels * 64.0);
    const FT_UInt resolution = ToResolution(textScale);
    // When the same height and resolution are applied again, the FreeType call is skipped.
    if (height == entry.appliedHeight && resolution == entry.appliedResolution) {
        return;
    }
    entry.appliedHeight = height;
    entry.appliedResolution = resolution;
    // A char width of 0 makes FreeType use the height for both axes. The vertical resolution stays
    // at 72.
    FT_Set_Char_Size(entry.face, 0, height, resolution, 72);
}

bool UsableFace(const FaceEntry* entry)
{
    // Callers divide by units_per_EM, so a face reporting 0 is treated as unusable.
    return entry && entry->face && entry->face->units_per_EM != 0;
}

// The box of the set bits.
void FindInk(GlyphBitmap& glyph)
{
    // Rows are scanned top to bottom. inkTop is therefore set once, at the first inked row, and
    // inkBottom is overwritten at each later one. The glyph must start with no ink (inkLeft 0 >
    // inkRight -1).
    for (int32_t r = 0; r < glyph.rows; ++r) {
        const uint8_t* row = glyph.bits.data() + static_cast<size_t>(r) * glyph.pitch;
        for (int32_t c = 0; c < glyph.width; ++c) {
            // Column 10 tests byte 1 with mask 0x80 >> 2 = 0x20.
            if (row[c >> 3] & (0x80 >> (c & 7))) {
                if (!glyph.HasInk()) {
                    glyph.inkLeft = glyph.inkRight = c;
                    glyph.inkTop = r;
                }
                glyph.inkLeft = std::min(glyph.inkLeft, c);
                glyph.inkRight = std::max(glyph.inkRight, c);
                glyph.inkBottom = r;
            }
        }
    }
}

} // namespace

// Components are compared in the order listed, and each is skipped while it is within the
// tolerance. Size 12 against 12 + 1e-13 therefore falls through to textScale.
bool SizeKeyLess::operator()(const SizeKey& a, const SizeKey& b) const
{
    const double left[] = {a.size, a.textScale, a.xScale, a.yScale, a.angle};
    const double right[] = {b.size, b.textScale, b.xScale, b.yScale, b.angle};
    for (int i = 0; i < 5; ++i) {
        if (std::fabs(left[i] - right[i]) > kSizeTolerance) {
            return left[i] < right[i];
        }
    }
    return false;
}

FaceEntry::~FaceEntry()
{
    // The glyph caches are freed before FT_Done_Face releases the face.
    sizes.clear();
    if (face) {
        FT_Done_Face(face);
    }
}

GlyphCache::~GlyphCache()
{
    // Every face is closed before FT_Done_FreeType, because a face belongs to the library.
    m_faces.clear();
    if (m_library) {
        FT_Done_FreeType(m_library);
    }
}

FaceEntry* GlyphCache::FindFace(int32_t faceIndex, const std::u16string& fileName)
{
    // An embedded NUL would cut the UTF-8 path short once it is passed as a C string, so such
    // paths are rejected.
    if (fileName.empty() || faceIndex < 0 || fileName.find(u'\0') != std::u16string::npos) {
        return nullptr;
    }
    // Path "a.ttc" with index 2 gives the key "a.ttc2". Index 0 uses the bare path.
    std::u16string key = fileName;
    if (faceIndex > 0) {
        key += ptext::AsciiToUtf16(std::to_string(faceIndex));
    }
    if (auto found = m_faces.find(key); found != m_faces.end()) {
        return found->second.get();
    }
    // The library is started on the first open. A failure leaves it null so that the next call
    // tries again.
    if (!m_library && FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(m_library, ptext::Utf16ToUtf8(fileName).c_str(), faceIndex, &face) != 0) {
        return nullptr;
    }
    auto entry = std::make_unique<FaceEntry>();
    entry->face = face;
    // Each entry points at this cache's counter, so an entry must not outlive its GlyphCache.
    entry->byteCounter = &m_bytes;
    FaceEntry* result = entry.get();
    m_faces.emplace(std::move(key), std::move(entry));
    // The unique_ptr keeps the entry at a fixed address, so the returned pointer stays valid while
    // the map grows.
    return result;
}

GlyphCache::TextExtent GlyphCache::MeasureDesignExtent(
    FaceEntry* entry, const char16_t* text, int32_t count, double pixelSize)
{
    TextExtent extent;
    // !(pixelSize > 0.0) also rejects NaN.
    if (!entry || !entry->face || !text || count <= 0 || !(pixelSize > 0.0) || !std::isfinite(pixelSize)) {
        return extent;
    }
    FT_Face face = entry->face;
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 0.0;
    if (units <= 0.0) {
        return extent;
    }
    // The charmap is chosen as for drawing, so the same codes resolve to the same glyphs.
    SelectCharmap(count, text, entry);
    for (int32_t i = 0; i < count; ++i) {
        // FT_LOAD_NO_SCALE leaves the metrics in font units. With advance 1024, 2048 units and
        // pixelSize 20, the character adds 10 px.
        if (FT_Load_Char(face, text[i], FT_LOAD_NO_SCALE) != 0) {
            continue;
        }
        extent.width += static_cast<double>(face->glyph->advance.x) / units * pixelSize;
        extent.height = std::max(extent.height, static_cast<double>(face->glyph->metrics.height) / units * pixelSize);
    }
    return extent;
}

bool GlyphCache::SelectCharmap(int32_t count, const char16_t* text, FaceEntry* entry)
{
    if (!entry || !entry->face) {
        return false;
    }
    FT_Face face = entry->face;
    bool privateArea = false;
    // Any code whose top four bits are all set (U+F000 to U+FFFF) marks the text as private-area.
    for (int32_t i = 0; text && i < count; ++i) {
        privateArea = privateArea || (text[i] & 0xF000) == 0xF000;
    }
    // With a symbol map, private-area text keeps it. Other text switches to Apple Roman when the
    // face has that map and stays on symbol otherwise.
    if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
        return privateArea || FT_Select_Charmap(face, FT_ENCODING_APPLE_ROMAN) == 0;
    }
    return FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 || FT_Select_Charmap(face, FT_ENCODING_APPLE_ROMAN) == 0;
}

void GlyphCache::SetCharSizeUnrotated(double size, double textScale, double xScale, FaceEntry* entry)
{
    if (!entry || !entry->face) {
        return;
    }
    SetCharSize(*entry, size, textScale, xScale);
    FT_Matrix identity {0x10000, 0, 0, 0x10000};
    FT_Set_Transform(entry->face, &identity, nullptr);
}

bool GlyphCache::ComputeAdvances(double* positions, FaceEntry* entry, const char16_t* text, int32_t count)
{
    if (!positions) {
        return false;
    }
    // positions[0] is written even when count is 0. The array needs count + 1 slots.
    positions[0] = 0.0;
    bool complete = UsableFace(entry) && text;
    // Example: scale 1, size 10 and 2048 units give 10 / 2048, so an advance of 1229 units adds
    // about 6.0.
    const double scale = complete ? entry->currentScale * entry->currentSize / entry->face->units_per_EM : 0.0;
    for (int32_t i = 0; i < count; ++i) {
        double advance = 0.0;
        if (complete) {
            if (FT_Load_Char(entry->face, text[i], FT_LOAD_NO_SCALE) == 0) {
                advance = static_cast<double>(entry->face->glyph->advance.x) * scale;
            } else {
                // After the first failure, complete stays false. Every later advance is 0, so the
                // positions repeat.
                complete = false;
            }
        }
        positions[i + 1] = positions[i] + advance;
    }
    return complete;
}

bool GlyphCache::SelectSize(const SizeKey& key, FaceEntry* entry)
{
    if (!entry || !entry->face) {
        return false;
    }
    auto found = entry->sizes.find(key);
    if (found == entry->sizes.end()) {
        // A new key gets an empty SizeCache, while a known key keeps its cached glyphs.
        found = entry->sizes.emplace(key, std::make_unique<SizeCache>()).first;
    }
    entry->current = found->second.get();
    SetCharSize(*entry, key.size, key.textScale, key.xScale);
    FT_Matrix matrix {0x10000, 0, 0, 0x10000};
    if (key.angle != 0.0) {
        // At 90° the matrix becomes xx 0, xy 65536, yx -65536, yy 0, because cos truncates to 0 in
        // 16.16.
        const double radians = key.angle * kPi / 180.0;
        const double c = std::cos(radians) * 65536.0;
        const double s = std::sin(radians) * 65536.0;
        matrix = {ToFixed(c, 65536.0), ToFixed(s, 65536.0), ToFixed(-s, 65536.0), ToFixed(c, 65536.0)};
    }
    FT_Set_Transform(entry->face, &matrix, nullptr);
    return true;
}

std::unique_ptr<GlyphBitmap> GlyphCache::RenderGlyph(FT_Face face, uint16_t code)
{
    // A gray bitmap may still come back despite FT_LOAD_MONOCHROME, so both pixel modes are
    // handled below.
    if (!face || FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_MONOCHROME) != 0) {
        return nullptr;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    auto glyph = std::make_unique<GlyphBitmap>();
    glyph->top = slot->bitmap_top;
    glyph->left = slot->bitmap_left;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    // FreeType's pitch is negative for rows stored bottom-up.
    const int64_t stride = std::abs(static_cast<int64_t>(bitmap.pitch));
    const int64_t rows = bitmap.rows;
    const int64_t width = bitmap.width;
    // The bytes one source row needs: a mono row 13 px wide needs 2.
    const int64_t needed = mono ? (width + 7) / 8 : width;
    // An unsupported mode or an empty bitmap still returns a glyph, but with no rows, and GetGlyph
    // caches it like any other.
    if ((!mono && !gray) || !bitmap.buffer || rows == 0 || width == 0 || stride < needed) {
        return glyph; // no ink
    }
    glyph->rows = static_cast<int32_t>(rows);
    glyph->width = static_cast<int32_t>(width);
    // The output rows are packed to (width + 7) / 8 bytes, whatever the source stride.
    glyph->pitch = static_cast<int32_t>((width + 7) / 8);
    glyph->bits.assign(static_cast<size_t>(rows * glyph->pitch), 0);
    for (int64_t r = 0; r < rows; ++r) {
        // With a negative pitch, output row r is read from source row rows - 1 - r, so the output
        // always runs top to bottom.
        const int64_t sourceRow = bitmap.pitch < 0 ? rows - 1 - r : r;
        const uint8_t* in = bitmap.buffer + sourceRow * stride;
        uint8_t* out = glyph->bits.data() + r * glyph->pitch;
        if (mono) {
            std::memcpy(out, in, static_cast<size_t>(glyph->pitch));
            if (width % 8 != 0) {
                // The padding bits past the width are cleared. At width 13 the mask is 0xFF << 3 =
                // 0xF8, which keeps the 5 real pixels of the last byte.
                out[glyph->pitch - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
            }
        } else {
            for (int64_t c = 0; c < width; ++c) {
                // A gray pixel counts as ink from 128 up.
                if (in[c] >= 128) {
                    out[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
                }
            }
        }
    }
    FindInk(*glyph);
    return glyph;
}

const GlyphBitmap* GlyphCache::GetGlyph(FaceEntry* entry, uint16_t code)
{
    // Without a current SizeCache, which SelectSize sets, nothing can be looked up.
    if (!entry || !entry->face || !entry->current) {
        return nullptr;
    }
    if (auto found = entry->current->find(code); found != entry->current->end()) {
        return found->second.get();
    }
    std::unique_ptr<GlyphBitmap> glyph = RenderGlyph(entry->face, code);
    if (!glyph) {
        return nullptr;
    }
    if (entry->byteCounter) {
        *entry->byteCounter += static_cast<int64_t>(glyph->pitch) * glyph->rows + kGlyphOverhead;
    }
    return entry->current->emplace(code, std::move(glyph)).first->second.get();
}

double GlyphCache::UnderlinePosition(const FaceEntry* entry)
{
    // A stored 0 counts as absent and gets the default.
    if (!UsableFace(entry) || entry->face->underline_position == 0) {
        return 0.1;
    }
    // FreeType gives the position as negative below the baseline. Negating it gives the distance
    // below: -204 / 2048 becomes about 0.0996.
    return -static_cast<double>(entry->face->underline_position) / entry->face->units_per_EM;
}

double GlyphCache::UnderlineThickness(const FaceEntry* entry)
{
    if (!UsableFace(entry) || entry->face->underline_thickness == 0) {
        return 0.075;
    }
    return static_cast<double>(entry->face->underline_thickness) / entry->face->units_per_EM;
}

double GlyphCache::StrikeoutThickness(const FaceEntry* entry)
{
    // Half of UnderlineThickness, defaults included.
    return UnderlineThickness(entry) / 2.0;
}

} // namespace KelvGraphics
