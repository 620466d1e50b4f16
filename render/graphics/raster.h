// The raster library's pages of pixels.
//
// A raster is one page of pixels of one of six kinds, each named by its kind
// text: "mono" (1 bit a pixel, the leftmost pixel in the most significant
// bit, 1 black), "gray" (8 bits, 0 black), "indexed8" (8-bit palette
// indices), "rgb" (red, green, blue), "rgba" (red, green, blue, alpha) and
// "cmyk" (cyan, magenta, yellow, black). Rows run top to bottom, each padded
// to a multiple of the row alignment.
//
// The pages of a multi-page image form a chain: each raster owns the next
// one, so destroying the first page destroys the whole image.
//
// Pixel values cross the interface as 32-bit words whose low byte is the
// first byte the pixel occupies in memory; colours cross it as
// OxaColorValue. Access outside the raster reads 0 and writes nothing.
//
// Every buffer is allocated by Create, within the named limits of
// RasterLimits (checked in 64-bit arithmetic before anything is allocated),
// and starts zero-filled, so every reader, method and canvas inherits the
// check and never shows old heap bytes.
//
// Kinds are told apart by their kind text (IsKind), never by type
// information.
#pragma once

#include "render/base/oxa_color_value.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace KelvGraphics {

// The largest raster Create makes: a side, a pixel count and a buffer size;
// the pixel budget of a decoded picture, the same for every format; and the
// memory budget of the pixels the process holds at once when a picture is
// decoded (every picture and page held, counted by RasterMemory). A reader
// refuses a page beyond either budget (DecodedRasterFits) before allocating
// anything.
struct RasterLimits {
    static constexpr int64_t kDefaultMaxDecodedPixels = 100'000'000;
    static constexpr int64_t kDefaultMaxHeldBytes = int64_t(512) << 20;

    int64_t maxSide = int64_t(1) << 20;
    int64_t maxPixels = int64_t(1) << 30;
    int64_t maxBytes = int64_t(1) << 30;
    int64_t maxDecodedPixels = kDefaultMaxDecodedPixels;
    int64_t maxHeldBytes = kDefaultMaxHeldBytes;
};

const RasterLimits& GetRasterLimits();
// Tests lower the limits; ScopedRasterLimits puts the old ones back.
void SetRasterLimits(const RasterLimits& limits);

class ScopedRasterLimits {
public:
    explicit ScopedRasterLimits(const RasterLimits& limits)
        : m_saved(GetRasterLimits())
    {
        SetRasterLimits(limits);
    }
    ScopedRasterLimits(const ScopedRasterLimits&) = delete;
    ScopedRasterLimits& operator=(const ScopedRasterLimits&) = delete;
    ~ScopedRasterLimits() { SetRasterLimits(m_saved); }

private:
    RasterLimits m_saved;
};

// The bytes that pixel buffers (rasters, the readers' row stores and the
// device bitmaps counted by CountedPixelBytes) hold now, and the most they
// held at once since the last ResetRasterMemoryPeak.
struct RasterMemory {
    int64_t inUse = 0;
    int64_t peak = 0;
};
RasterMemory GetRasterMemory();
void ResetRasterMemoryPeak();
// A pixel buffer of `size` bytes (zero-filled when asked), counted in
// RasterMemory until FreePixelBytes; null when the allocation fails.
uint8_t* AllocatePixelBytes(int64_t size, bool zeroFilled);
void FreePixelBytes(uint8_t* bytes);

// Pixel bytes held outside a raster (the device bitmap a picture is drawn
// from), counted in RasterMemory while the count lives.
class CountedPixelBytes {
public:
    CountedPixelBytes() = default;
    explicit CountedPixelBytes(int64_t bytes);
    ~CountedPixelBytes();
    CountedPixelBytes(const CountedPixelBytes&) = delete;
    CountedPixelBytes& operator=(const CountedPixelBytes&) = delete;
    // Counts `bytes` in place of what was counted.
    void Set(int64_t bytes);

private:
    int64_t m_bytes = 0;
};

// Row stride in bytes of `width` pixels of `bitsPerPixel` padded to
// `alignment`, or -1 when the width is not positive or the row alone passes
// the limits.
int64_t RasterStride(int64_t width, int32_t bitsPerPixel, int32_t alignment);
// True when a raster of this geometry stays within the limits.
bool RasterFitsLimits(int64_t width, int64_t height, int32_t bitsPerPixel, int32_t alignment = 1);
// True when a page a reader decodes stays within the limits, the pixel
// budget of decoded pictures and, with the pixels held already, the memory
// budget; then its pixels are also taken from the budget of the document
// being read or drawn (oxa_budget.h), and a page past what that has left is
// refused too.
bool DecodedRasterFits(int64_t width, int64_t height, int32_t bitsPerPixel);
// The same for a page of width x height that a reader reduces by `factor`
// while it decodes: the page itself stays within the limits and the pixel
// budget of decoded pictures (its every pixel is still decoded), the
// reduced one (what is held) within the rest.
bool DecodedRasterFits(int64_t width, int64_t height, int32_t bitsPerPixel, int32_t factor);
// Whether a page of this geometry would pass the memory budget with what is
// held now, counted twice (its pixels and the device bitmap it is drawn
// from); what DecodedRasterFits refuses it for, beside the pixel budget.
bool DecodedRasterPassesMemoryBudget(int64_t width, int64_t height, int32_t bitsPerPixel);

// An embedded colour profile, kept and copied with the pixels.
struct ColorProfile {
    std::vector<uint8_t> bytes;
    std::u16string name;
    int32_t flags = 0;
};

// A palette entry of an indexed8 raster.
struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    bool operator==(const PaletteEntry&) const = default;
};

class Raster {
public:
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;
    // Destroys the pages after this one as well.
    virtual ~Raster();

    // --- The page chain -----------------------------------------------------
    Raster* GetNext() { return m_state.next.get(); }
    const Raster* GetNext() const { return m_state.next.get(); }
    // Replaces the pages after this one (destroying them) by `next`.
    void SetNext(std::unique_ptr<Raster> next);
    // Hands the pages after this one over to the caller.
    std::unique_ptr<Raster> TakeNext() { return std::move(m_state.next); }
    // Appends a page (with its own chain) after the last page.
    void AppendPage(std::unique_ptr<Raster> page);
    // This page and the ones after it.
    int64_t CountPages() const;

    // --- Geometry -----------------------------------------------------------
    // (Re)allocates a zero-filled buffer of width × height with each row
    // padded to a multiple of alignment (below 1 counts as 1). False, with
    // nothing changed, for a side not greater than 0 or a raster beyond the
    // limits; false with an empty raster when the allocation fails.
    virtual bool Create(int32_t width, int32_t height, int32_t alignment = 1);
    // A new empty raster of the same kind.
    virtual std::unique_ptr<Raster> NewEmpty() const = 0;
    // A copy of this page (not of the pages after it), or null.
    std::unique_ptr<Raster> Clone() const;
    // Makes this raster a copy of `source`, a raster of the same kind: its
    // geometry, pixels, resolutions, transparent colour, profile and palette.
    // False (leaving this raster empty) when the buffer cannot be allocated
    // or the kinds differ.
    bool CopyFrom(const Raster& source);

    int32_t GetWidth() const { return m_state.width; }
    int32_t GetHeight() const { return m_state.height; }
    int32_t GetRowAlignment() const { return m_state.alignment; }
    // Re-lays the rows with another alignment; only mono rasters can.
    virtual bool SetRowAlignment(int32_t alignment);
    virtual int32_t GetBitsPerSample() const = 0;
    virtual int32_t GetBitsPerPixel() const = 0;
    int64_t GetBufferSize() const { return m_state.size; }
    int32_t GetRowStride() const { return m_state.stride; }

    // --- Pixels -------------------------------------------------------------
    virtual uint32_t GetPixel(int32_t x, int32_t y) const = 0;
    virtual void SetPixel(int32_t x, int32_t y, uint32_t value) = 0;
    // Fills the part of the rectangle inside the raster.
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);
    // Fills the part of a run of `count` pixels inside row y.
    virtual void FillRow(int32_t x, int32_t y, int32_t count, uint32_t value) = 0;
    virtual OxaColorValue PixelToColor(uint32_t value) const = 0;
    virtual uint32_t ColorToPixel(const OxaColorValue& color) const = 0;
    // Row y, or null outside the raster.
    uint8_t* GetRow(int32_t y);
    const uint8_t* GetRow(int32_t y) const;
    uint8_t* GetPixels() { return m_state.pixels.get(); }
    const uint8_t* GetPixels() const { return m_state.pixels.get(); }

    // --- Kind ---------------------------------------------------------------
    // ASCII case-insensitive comparison with the kind text; false for null.
    bool IsKind(const char* name) const;
    virtual const char* GetKindName() const = 0;

    // --- Attributes ---------------------------------------------------------
    // Dots per inch; 72.0 where the stored value is not greater than 0.
    void GetResolution(double& x, double& y) const;
    void SetResolution(double x, double y);
    // Model 0 means the raster has no transparent colour.
    void SetTransparentColor(const OxaColorValue& color) { m_state.transparent = color; }
    OxaColorValue GetTransparentColor() const { return m_state.transparent; }
    bool HasTransparentColor() const { return m_state.transparent.model != kOxaColorNone; }

    // Exchanges the whole state with a raster of the same kind (the page
    // link and the palette included); false for another kind.
    bool Swap(Raster& other);

    // The profile, still owned by the raster; mono and gray hold none.
    const ColorProfile* GetColorProfile() const { return m_state.profile.get(); }
    // Takes a profile (null removes it); mono and gray refuse it (false).
    bool SetColorProfile(std::unique_ptr<ColorProfile> profile);
    virtual bool HoldsColorProfile() const { return true; }

protected:
    explicit Raster(int32_t alignment) { m_state.alignment = alignment; }

    struct FreeBytes {
        void operator()(uint8_t* bytes) const { FreePixelBytes(bytes); }
    };
    using PixelBuffer = std::unique_ptr<uint8_t[], FreeBytes>;

    // Everything Swap exchanges but what a kind adds.
    struct State {
        std::unique_ptr<Raster> next;
        int32_t width = 0;
        int32_t height = 0;
        int32_t alignment = 0;
        PixelBuffer pixels;
        int64_t size = 0;
        int32_t stride = 0;
        double xResolution = 72.0;
        double yResolution = 72.0;
        OxaColorValue transparent;
        std::unique_ptr<ColorProfile> profile;
    };

    // The shared creation rule (no early return for an unchanged geometry).
    bool Allocate(int32_t width, int32_t height, int32_t alignment);
    // What a kind adds to the state: exchanged by Swap, copied by CopyFrom.
    virtual void SwapKindState(Raster& /*other*/) { }
    virtual void CopyKindState(const Raster& /*source*/) { }

    State m_state;
};

// --- Byte-per-sample kinds --------------------------------------------------

// The pixel access of the kinds whose pixels are whole bytes.
template <int kBytes> class ByteRaster : public Raster {
public:
    int32_t GetBitsPerSample() const override { return 8; }
    int32_t GetBitsPerPixel() const override { return 8 * kBytes; }
    uint32_t GetPixel(int32_t x, int32_t y) const override;
    void SetPixel(int32_t x, int32_t y, uint32_t value) override;
    void FillRow(int32_t x, int32_t y, int32_t count, uint32_t value) override;

protected:
    ByteRaster()
        : Raster(0)
    {
    }
};

class RasterMono final : public Raster {
public:
    RasterMono()
        : Raster(1)
    {
    }
    // Keeps the pixels when the geometry is unchanged.
    bool Create(int32_t width, int32_t height, int32_t alignment = 1) override;
    std::unique_ptr<Raster> NewEmpty() const override { return std::make_unique<RasterMono>(); }
    bool SetRowAlignment(int32_t alignment) override;
    int32_t GetBitsPerSample() const override { return 1; }
    int32_t GetBitsPerPixel() const override { return 1; }
    uint32_t GetPixel(int32_t x, int32_t y) const override;
    void SetPixel(int32_t x, int32_t y, uint32_t value) override;
    void FillRow(int32_t x, int32_t y, int32_t count, uint32_t value) override;
    OxaColorValue PixelToColor(uint32_t value) const override;
    uint32_t ColorToPixel(const OxaColorValue& color) const override;
    const char* GetKindName() const override { return "mono"; }
    bool HoldsColorProfile() const override { return false; }
};

class RasterGray final : public ByteRaster<1> {
public:
    std::unique_ptr<Raster> NewEmpty() const override { return std::make_unique<RasterGray>(); }
    OxaColorValue PixelToColor(uint32_t value) const override;
    uint32_t ColorToPixel(const OxaColorValue& color) const override;
    const char* GetKindName() const override { return "gray"; }
    bool HoldsColorProfile() const override { return false; }
};

class RasterIndexed8 final : public ByteRaster<1> {
public:
    std::unique_ptr<Raster> NewEmpty() const override { return std::make_unique<RasterIndexed8>(); }
    // Model 2 with the entry's colour; model 0 for an index without entry.
    OxaColorValue PixelToColor(uint32_t value) const override;
    // The first entry equal to the colour (alpha included), else the nearest
    // by the sum of squared byte differences (the lowest index on a tie); 0
    // without a palette.
    uint32_t ColorToPixel(const OxaColorValue& color) const override;
    const char* GetKindName() const override { return "indexed8"; }

    std::vector<PaletteEntry>& Palette() { return m_palette; }
    const std::vector<PaletteEntry>& Palette() const { return m_palette; }

protected:
    void SwapKindState(Raster& other) override;
    void CopyKindState(const Raster& source) override;

private:
    std::vector<PaletteEntry> m_palette;
};

// The palette of an indexed8 raster, or null for another kind.
RasterIndexed8* AsIndexed8(Raster& raster);
const RasterIndexed8* AsIndexed8(const Raster& raster);

// Installs a palette on an indexed8 raster; an empty list removes it. False
// for another kind.
bool SetPalette(Raster& raster, std::span<const PaletteEntry> entries);
// Installs a standard palette: -1 a 256-step gray ramp; 2 white and black;
// 256 the 6 × 6 × 6 colour cube (entry 36 r + 6 g + b) and 40 black
// entries; 125 the 5 × 5 × 5 cube; any other positive n, n black entries.
// False for 0, other negative codes and other kinds.
bool SetStandardPalette(Raster& raster, int32_t code);

} // namespace KelvGraphics
