/*
 * Owns the pixel buffers behind every raster kind and the process-wide limits they are checked
 * against. AllocatePixelBytes and FreePixelBytes keep a running count of pixel bytes in use and
 * its peak, and CountedPixelBytes adds other held memory to the same count. RasterStride and
 * RasterFitsLimits size a buffer from g_limits, and DecodedRasterFits adds the memory budget
 * before a decoder allocates. Raster keeps its pages in a singly linked chain and its pixels in
 * one buffer of height rows of stride bytes, which the byte, mono and indexed8 kinds read and fill
 * by kind.
 */
#include "render/graphics/raster.h"

#include "render/base/oxa_budget.h"
#include "render/graphics/raster_kind.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace KelvGraphics {

namespace {

// Read by every size check below and replaced whole by SetRasterLimits, with no locking.
RasterLimits g_limits;
// Raised by AllocatePixelBytes and CountedPixelBytes and lowered by FreePixelBytes; the peak is
// only raised, or set back by ResetRasterMemoryPeak.
std::atomic<int64_t> g_bytesInUse {0};
std::atomic<int64_t> g_bytesPeak {0};

// Each counted buffer starts with its size, in a header that keeps the
// pixels at the alignment malloc gives.
constexpr size_t kPixelHeader = alignof(std::max_align_t);

// The most entries a palette may be given; a palette of 16-bit indices.
constexpr int64_t kMaxPaletteEntries = 65536;

char LowerAscii(char c)
{
    // ASCII only, so IsKind compares kind names without regard to case or locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

uint32_t LoadPixel(const uint8_t* p, int bytes)
{
    // Little-endian: byte 0 is the lowest, so bytes {0x11, 0x22, 0x33} load as 0x332211.
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    }
    return value;
}

void StorePixel(uint8_t* p, int bytes, uint32_t value)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Clips a run of a row to [x, end) inside the width; false when nothing
// of it lies inside.
bool ClipRun(int32_t width, int32_t height, int32_t& x, int32_t y, int32_t count, int32_t& end)
{
    // A run at or right of the width, or on a row outside the raster, is empty. The sum is taken
    // in int64 so a large count cannot overflow; x = -3, count 5 in a width of 10 gives [0, 2).
    if (x >= width || y < 0 || y >= height || count <= 0) {
        return false;
    }
    int64_t start = x;
    int64_t length = count;
    if (start < 0) {
        length += start;
        if (length <= 0) {
            return false;
        }
        start = 0;
    }
    x = static_cast<int32_t>(start);
    end = static_cast<int32_t>(std::min<int64_t>(width, start + length));
    return true;
}

// Adds to the bytes in use (and to the peak they reached).
void CountPixelBytes(int64_t delta)
{
    // fetch_add returns the old value, so the delta is added again to get the new total.
    const int64_t now = g_bytesInUse.fetch_add(delta) + delta;
    int64_t peak = g_bytesPeak.load();
    // On failure compare_exchange_weak reloads peak, so the loop ends once the peak is at least
    // now, whichever thread raised it.
    while (now > peak && !g_bytesPeak.compare_exchange_weak(peak, now)) { }
}

} // namespace

const RasterLimits& GetRasterLimits()
{
    return g_limits;
}

void SetRasterLimits(const RasterLimits& limits)
{
    g_limits = limits;
}

RasterMemory GetRasterMemory()
{
    return {g_bytesInUse.load(), g_bytesPeak.load()};
}

void ResetRasterMemoryPeak()
{
    g_bytesPeak.store(g_bytesInUse.load());
}

uint8_t* AllocatePixelBytes(int64_t size, bool zeroFilled)
{
    // Refuses a negative size or one that would overflow with the header added.
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() - kPixelHeader) {
        return nullptr;
    }
    const size_t total = static_cast<size_t>(size) + kPixelHeader;
    // calloc when zeroFilled, so a fresh raster starts with every byte zero.
    auto* block = static_cast<uint8_t*>(zeroFilled ? std::calloc(total, 1) : std::malloc(total));
    if (!block) {
        return nullptr;
    }
    // The size goes in the header so FreePixelBytes can take off the same amount without being
    // told it.
    std::memcpy(block, &size, sizeof size);
    CountPixelBytes(size);
    // Callers get the address past the header, and only that address may be given to
    // FreePixelBytes.
    return block + kPixelHeader;
}

CountedPixelBytes::CountedPixelBytes(int64_t bytes)
{
    Set(bytes);
}

CountedPixelBytes::~CountedPixelBytes()
{
    // Gives back whatever was still counted.
    Set(0);
}

void CountedPixelBytes::Set(int64_t bytes)
{
    // Negative sizes count as zero; only the difference from the held amount is counted, so
    // calling Set again with a new size moves the count rather than adding to it.
    bytes = std::max<int64_t>(0, bytes);
    CountPixelBytes(bytes - m_bytes);
    m_bytes = bytes;
}

void FreePixelBytes(uint8_t* bytes)
{
    // A null pointer is passed over, so an empty PixelBuffer can be released.
    if (!bytes) {
        return;
    }
    uint8_t* block = bytes - kPixelHeader;
    int64_t size = 0;
    std::memcpy(&size, block, sizeof size);
    // Only the bytes in use fall; the peak keeps the highest value reached.
    g_bytesInUse.fetch_sub(size);
    std::free(block);
}

int64_t RasterStride(int64_t width, int32_t bitsPerPixel, int32_t alignment)
{
    // -1 marks any failure. The row is rounded up to whole bytes, then to the alignment: 13 pixels
    // at 24 bits are 39 bytes, 40 with an alignment of 4; at 1 bit they are 2 bytes, 4 aligned.
    if (width <= 0 || width > g_limits.maxSide || bitsPerPixel <= 0) {
        return -1;
    }
    const int64_t align = std::max<int32_t>(alignment, 1);
    int64_t stride = (width * bitsPerPixel + 7) / 8;
    if (align > 1 && stride % align != 0) {
        stride += align - stride % align;
    }
    // The stride has to fit an int32 because Raster stores it as one.
    if (stride > g_limits.maxBytes || stride > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return stride;
}

bool RasterFitsLimits(int64_t width, int64_t height, int32_t bitsPerPixel, int32_t alignment)
{
    // Side, pixel count and byte size are each checked; the products are taken in int64 so they
    // cannot overflow for sides within maxSide.
    if (width <= 0 || height <= 0 || width > g_limits.maxSide || height > g_limits.maxSide) {
        return false;
    }
    if (width * height > g_limits.maxPixels) {
        return false;
    }
    const int64_t stride = RasterStride(width, bitsPerPixel, alignment);
    return stride > 0 && stride * height <= g_limits.maxBytes;
}

bool DecodedRasterPassesMemoryBudget(int64_t width, int64_t height, int32_t bitsPerPixel)
{
    // True means over budget. An invalid size returns false here, but DecodedRasterFits has
    // already refused it through RasterFitsLimits.
    const int64_t stride = RasterStride(width, bitsPerPixel, 1);
    if (stride <= 0 || height <= 0) {
        return false;
    }
    // Room is kept for a device bitmap of all the pixels beside them, which
    // a picture drawn at its full size or turned needs (one drawn smaller
    // is drawn from a copy of its place's size).
    return g_bytesInUse.load() + 2 * stride * height > g_limits.maxHeldBytes;
}

bool DecodedRasterFits(int64_t width, int64_t height, int32_t bitsPerPixel)
{
    // OxaTakeDecodedPixels is the last operand, so it is called only when every limit and the
    // budget have passed.
    return RasterFitsLimits(width, height, bitsPerPixel) && width * height <= g_limits.maxDecodedPixels
        && !DecodedRasterPassesMemoryBudget(width, height, bitsPerPixel) && OxaTakeDecodedPixels(width * height);
}

bool DecodedRasterFits(int64_t width, int64_t height, int32_t bitsPerPixel, int32_t factor)
{
    if (factor <= 1) {
        return DecodedRasterFits(width, height, bitsPerPixel);
    }
    // The full size must still fit the raster and decoded-pixel limits, while the budget and
    // OxaTakeDecodedPixels see only the reduced size: 13 x 9 by a factor of 3 is checked as 5 x 3.
    return RasterFitsLimits(width, height, bitsPerPixel) && width * height <= g_limits.maxDecodedPixels
        && DecodedRasterFits((width + factor - 1) / factor, (height + factor - 1) / factor, bitsPerPixel);
}

// --- Raster -----------------------------------------------------------------

Raster::~Raster()
{
    // Pages are destroyed one after another, not by recursion, so a long
    // chain cannot exhaust the stack.
    std::unique_ptr<Raster> page = std::move(m_state.next);
    while (page) {
        std::unique_ptr<Raster> after = std::move(page->m_state.next);
        page.reset();
        page = std::move(after);
    }
}

void Raster::SetNext(std::unique_ptr<Raster> next)
{
    // The old chain is held until the function returns, so it is destroyed, page by page through
    // the destructor, only after the new chain is in place.
    std::unique_ptr<Raster> old = std::move(m_state.next);
    m_state.next = std::move(next);
}

void Raster::AppendPage(std::unique_ptr<Raster> page)
{
    // Walks the whole chain, so appending costs one step per page already held.
    Raster* last = this;
    while (last->m_state.next) {
        last = last->m_state.next.get();
    }
    last->m_state.next = std::move(page);
}

int64_t Raster::CountPages() const
{
    // Counts this raster too, so the result is at least 1.
    int64_t count = 0;
    for (const Raster* page = this; page; page = page->GetNext()) {
        ++count;
    }
    return count;
}

bool Raster::Allocate(int32_t width, int32_t height, int32_t alignment)
{
    // The old buffer is released before the new one is allocated, so both are never counted at
    // once. On failure the raster is left without pixels and with zero size.
    if (width <= 0 || height <= 0) {
        return false;
    }
    alignment = std::max(alignment, 1);
    if (!RasterFitsLimits(width, height, GetBitsPerPixel(), alignment)) {
        return false;
    }
    const int64_t stride = RasterStride(width, GetBitsPerPixel(), alignment);
    const int64_t size = stride * height;
    m_state.pixels.reset();
    // Zero-filled, so a created raster starts with every byte zero.
    m_state.pixels.reset(AllocatePixelBytes(size, true));
    if (!m_state.pixels) {
        m_state.size = 0;
        m_state.stride = 0;
        m_state.width = 0;
        m_state.height = 0;
        return false;
    }
    m_state.width = width;
    m_state.height = height;
    m_state.alignment = alignment;
    m_state.stride = static_cast<int32_t>(stride);
    m_state.size = size;
    return true;
}

bool Raster::Create(int32_t width, int32_t height, int32_t alignment)
{
    // The base kinds always make a new buffer; RasterMono overrides this to reuse one of the same
    // shape.
    return Allocate(width, height, alignment);
}

std::unique_ptr<Raster> Raster::Clone() const
{
    // NewEmpty gives a raster of this kind, so CopyFrom's kind check passes; any failure gives
    // nullptr.
    std::unique_ptr<Raster> copy = NewEmpty();
    if (!copy || !copy->CopyFrom(*this)) {
        return nullptr;
    }
    return copy;
}

bool Raster::CopyFrom(const Raster& source)
{
    // Kinds are matched by name without regard to case. The new buffer is made before the old is
    // dropped, so a failed allocation leaves this raster emptied rather than half copied.
    if (&source == this) {
        return true;
    }
    if (!IsKind(source.GetKindName())) {
        return false;
    }
    PixelBuffer pixels;
    if (source.m_state.size > 0 && source.m_state.pixels) {
        pixels.reset(AllocatePixelBytes(source.m_state.size, false));
        if (!pixels) {
            m_state.pixels.reset();
            m_state.size = 0;
            m_state.stride = 0;
            m_state.width = 0;
            m_state.height = 0;
            return false;
        }
        std::memcpy(pixels.get(), source.m_state.pixels.get(), static_cast<size_t>(source.m_state.size));
    }
    m_state.pixels = std::move(pixels);
    // A source without pixels gives size 0 here, but its width and height are still copied below.
    m_state.size = m_state.pixels ? source.m_state.size : 0;
    m_state.width = source.m_state.width;
    m_state.height = source.m_state.height;
    m_state.alignment = source.m_state.alignment;
    m_state.stride = source.m_state.stride;
    m_state.xResolution = source.m_state.xResolution;
    m_state.yResolution = source.m_state.yResolution;
    m_state.transparent = source.m_state.transparent;
    m_state.profile.reset();
    // The profile is copied only into kinds that hold one; otherwise this raster ends with none.
    if (source.m_state.profile && HoldsColorProfile()) {
        m_state.profile = std::make_unique<ColorProfile>(*source.m_state.profile);
    }
    CopyKindState(source);
    return true;
}

bool Raster::SetRowAlignment(int32_t /*alignment*/)
{
    // Kinds that do not override this cannot change their row alignment.
    return false;
}

void Raster::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value)
{
    const int32_t rasterWidth = GetWidth();
    const int32_t rasterHeight = GetHeight();
    if (x >= rasterWidth || y >= rasterHeight || width <= 0 || height <= 0) {
        return;
    }
    // The rectangle is clipped in int64 so negative or huge values cannot overflow: x = -2, width
    // 5 gives left 0, w 3.
    int64_t left = x;
    int64_t top = y;
    int64_t w = width;
    int64_t h = height;
    if (left < 0) {
        w += left;
        if (w < 1) {
            return;
        }
        left = 0;
    }
    if (top < 0) {
        h += top;
        if (h < 1) {
            return;
        }
        top = 0;
    }
    const int64_t bottom = std::min<int64_t>(rasterHeight, top + h);
    // Clipped to the width here; FillRow clips the run again on its own.
    const auto count = static_cast<int32_t>(std::min<int64_t>(w, rasterWidth - left));
    for (int64_t row = top; row < bottom; ++row) {
        FillRow(static_cast<int32_t>(left), static_cast<int32_t>(row), count, value);
    }
}

uint8_t* Raster::GetRow(int32_t y)
{
    // Null for a row outside the raster or one with no pixels; the offset is taken in int64 so y
    // times stride cannot overflow.
    if (y < 0 || y >= m_state.height || !m_state.pixels) {
        return nullptr;
    }
    return m_state.pixels.get() + static_cast<int64_t>(y) * m_state.stride;
}

const uint8_t* Raster::GetRow(int32_t y) const
{
    return const_cast<Raster*>(this)->GetRow(y);
}

bool Raster::IsKind(const char* name) const
{
    const char* kind = GetKindName();
    if (!name || !kind) {
        return false;
    }
    // Stops at the end of the shorter name; the final comparison then needs both to have ended, so
    // "rgb" does not match "rgba".
    for (; *name && *kind; ++name, ++kind) {
        if (LowerAscii(*name) != LowerAscii(*kind)) {
            return false;
        }
    }
    return *name == *kind;
}

void Raster::GetResolution(double& x, double& y) const
{
    // A resolution of 0 or below means none was set and is reported as 72.
    x = m_state.xResolution > 0 ? m_state.xResolution : 72.0;
    y = m_state.yResolution > 0 ? m_state.yResolution : 72.0;
}

void Raster::SetResolution(double x, double y)
{
    m_state.xResolution = x;
    m_state.yResolution = y;
}

bool Raster::Swap(Raster& other)
{
    // Only rasters of the same kind swap; the whole state, page chain included, changes places,
    // then the kind state such as the palette.
    if (!other.IsKind(GetKindName())) {
        return false;
    }
    if (&other != this) {
        std::swap(m_state, other.m_state);
        SwapKindState(other);
    }
    return true;
}

bool Raster::SetColorProfile(std::unique_ptr<ColorProfile> profile)
{
    // A kind without a profile returns false, and the profile passed in is destroyed with its
    // argument.
    if (!HoldsColorProfile()) {
        return false;
    }
    m_state.profile = std::move(profile);
    return true;
}

// --- Byte-per-sample kinds --------------------------------------------------

template <int kBytes> uint32_t ByteRaster<kBytes>::GetPixel(int32_t x, int32_t y) const
{
    // Pixels outside the raster read as 0; bytes are packed little-endian, as in LoadPixel.
    if (x < 0 || x >= GetWidth()) {
        return 0;
    }
    const uint8_t* row = GetRow(y);
    return row ? LoadPixel(row + static_cast<int64_t>(x) * kBytes, kBytes) : 0;
}

template <int kBytes> void ByteRaster<kBytes>::SetPixel(int32_t x, int32_t y, uint32_t value)
{
    if (x < 0 || x >= GetWidth()) {
        return;
    }
    if (uint8_t* row = GetRow(y)) {
        StorePixel(row + static_cast<int64_t>(x) * kBytes, kBytes, value);
    }
}

template <int kBytes> void ByteRaster<kBytes>::FillRow(int32_t x, int32_t y, int32_t count, uint32_t value)
{
    int32_t end = 0;
    if (!ClipRun(GetWidth(), GetHeight(), x, y, count, end)) {
        return;
    }
    uint8_t* p = GetRow(y) + static_cast<int64_t>(x) * kBytes;
    uint8_t bytes[kBytes];
    StorePixel(bytes, kBytes, value);
    // When every byte of the value is the same, as 0x808080 at 3 bytes, the run is one memset;
    // otherwise each pixel is copied in turn.
    bool uniform = true;
    for (int i = 1; i < kBytes; ++i) {
        uniform = uniform && bytes[i] == bytes[0];
    }
    if (uniform) {
        std::memset(p, bytes[0], static_cast<size_t>(end - x) * kBytes);
        return;
    }
    for (int32_t i = x; i < end; ++i, p += kBytes) {
        std::memcpy(p, bytes, kBytes);
    }
}

// Only 1, 3 and 4 bytes per pixel are instantiated.
template class ByteRaster<1>;
template class ByteRaster<3>;
template class ByteRaster<4>;

// --- mono -------------------------------------------------------------------

bool RasterMono::Create(int32_t width, int32_t height, int32_t alignment)
{
    // A buffer of the same size and alignment is kept as it is, with its old pixels not cleared.
    if (width > 0 && height > 0 && width == GetWidth() && height == GetHeight() && alignment == GetRowAlignment()
        && GetPixels()) {
        return true;
    }
    return Allocate(width, height, alignment);
}

bool RasterMono::SetRowAlignment(int32_t alignment)
{
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    // Before anything else, the bits past the width in each row's last byte and the padding bytes
    // after it are cleared: a width of 10 uses 2 bytes and keeps only the top 2 bits of the second
    // (mask 0xC0).
    const int64_t pixelBytes = (static_cast<int64_t>(width) + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = GetRow(y);
        if (!row) {
            break;
        }
        if (width % 8 != 0) {
            row[pixelBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
        }
        std::memset(row + pixelBytes, 0, static_cast<size_t>(m_state.stride - pixelBytes));
    }
    alignment = std::max(alignment, 1);
    if (alignment == GetRowAlignment()) {
        return true;
    }
    // A raster with no pixels only records the alignment.
    if (width == 0 && height == 0) {
        m_state.alignment = alignment;
        return true;
    }
    if (!RasterFitsLimits(width, height, 1, alignment)) {
        return false;
    }
    const int64_t stride = RasterStride(width, 1, alignment);
    PixelBuffer pixels(AllocatePixelBytes(stride * height, true));
    if (!pixels) {
        return false;
    }
    // The shorter stride is copied; the padding is already zero, so no stray bits enter the wider
    // rows.
    const auto copy = static_cast<size_t>(std::min<int64_t>(stride, m_state.stride));
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(pixels.get() + stride * y, GetRow(y), copy);
    }
    m_state.pixels = std::move(pixels);
    m_state.stride = static_cast<int32_t>(stride);
    m_state.size = stride * height;
    m_state.alignment = alignment;
    return true;
}

uint32_t RasterMono::GetPixel(int32_t x, int32_t y) const
{
    if (x < 0 || x >= GetWidth()) {
        return 0;
    }
    const uint8_t* row = GetRow(y);
    // The leftmost pixel is the top bit: x = 10 is bit 5 of byte 1.
    return row ? (row[x >> 3] >> (7 - (x & 7))) & 1u : 0;
}

void RasterMono::SetPixel(int32_t x, int32_t y, uint32_t value)
{
    if (x < 0 || x >= GetWidth()) {
        return;
    }
    if (uint8_t* row = GetRow(y)) {
        const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
        // Any nonzero low byte sets the bit, which FillRow calls black.
        if ((value & 0xFF) != 0) {
            row[x >> 3] |= bit;
        } else {
            row[x >> 3] &= static_cast<uint8_t>(~bit);
        }
    }
}

void RasterMono::FillRow(int32_t x, int32_t y, int32_t count, uint32_t value)
{
    int32_t end = 0;
    if (!ClipRun(GetWidth(), GetHeight(), x, y, count, end)) {
        return;
    }
    uint8_t* row = GetRow(y);
    const bool black = (value & 0xFF) != 0;
    // Partial bytes at each end are masked and the whole bytes between are set at once. For x = 3,
    // end = 13: byte 0 takes mask 0x1F, byte 1 takes 0xF8, and nothing lies between.
    const int32_t firstByte = x >> 3;
    const int32_t lastByte = (end - 1) >> 3;
    const auto firstMask = static_cast<uint8_t>(0xFF >> (x & 7));
    const auto lastMask = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
    auto apply = [&](uint8_t& byte, uint8_t mask) {
        byte = black ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    };
    if (firstByte == lastByte) {
        apply(row[firstByte], static_cast<uint8_t>(firstMask & lastMask));
        return;
    }
    apply(row[firstByte], firstMask);
    std::memset(row + firstByte + 1, black ? 0xFF : 0x00, static_cast<size_t>(lastByte - firstByte - 1));
    apply(row[lastByte], lastMask);
}

OxaColorValue RasterMono::PixelToColor(uint32_t value) const
{
    return pixel::MonoColor(value);
}

uint32_t RasterMono::ColorToPixel(const OxaColorValue& color) const
{
    return pixel::MonoValue(color);
}

// --- gray -------------------------------------------------------------------

OxaColorValue RasterGray::PixelToColor(uint32_t value) const
{
    return pixel::GrayColor(value);
}

uint32_t RasterGray::ColorToPixel(const OxaColorValue& color) const
{
    return pixel::GrayValue(color);
}

// --- indexed8 ---------------------------------------------------------------

OxaColorValue RasterIndexed8::PixelToColor(uint32_t value) const
{
    // Only the low byte is the index; one past the palette gives a default colour, and the entry's
    // alpha is not returned.
    const uint32_t index = value & 0xFF;
    if (index >= m_palette.size()) {
        return {};
    }
    const PaletteEntry& entry = m_palette[index];
    return OxaColorValue::RGB(entry.red, entry.green, entry.blue);
}

uint32_t RasterIndexed8::ColorToPixel(const OxaColorValue& color) const
{
    // An empty palette maps every colour to 0. An exact match, alpha included, wins first;
    // otherwise the nearest entry by squared RGBA distance.
    if (m_palette.empty()) {
        return 0;
    }
    PaletteEntry wanted {0, 0, 0, 0};
    color.ToRGBA(wanted.red, wanted.green, wanted.blue, wanted.alpha);
    // Indices are bytes: only the first 256 entries can be addressed.
    const size_t count = std::min<size_t>(m_palette.size(), 256);
    for (size_t i = 0; i < count; ++i) {
        if (m_palette[i] == wanted) {
            return static_cast<uint32_t>(i);
        }
    }
    // Starting at the largest possible sum with a strict comparison, ties go to the lowest index,
    // and index 0 stays when every entry is that far.
    int best = 4 * 255 * 255;
    uint32_t bestIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        const PaletteEntry& e = m_palette[i];
        const int dr = e.red - wanted.red;
        const int dg = e.green - wanted.green;
        const int db = e.blue - wanted.blue;
        const int da = e.alpha - wanted.alpha;
        const int distance = dr * dr + dg * dg + db * db + da * da;
        if (distance < best) {
            best = distance;
            bestIndex = static_cast<uint32_t>(i);
        }
    }
    return bestIndex;
}

void RasterIndexed8::SwapKindState(Raster& other)
{
    // Swap and CopyFrom have checked the kinds match before this cast.
    m_palette.swap(static_cast<RasterIndexed8&>(other).m_palette);
}

void RasterIndexed8::CopyKindState(const Raster& source)
{
    m_palette = static_cast<const RasterIndexed8&>(source).m_palette;
}

RasterIndexed8* AsIndexed8(Raster& raster)
{
    return raster.IsKind("indexed8") ? static_cast<RasterIndexed8*>(&raster) : nullptr;
}

const RasterIndexed8* AsIndexed8(const Raster& raster)
{
    return raster.IsKind("indexed8") ? static_cast<const RasterIndexed8*>(&raster) : nullptr;
}

bool SetPalette(Raster& raster, std::span<const PaletteEntry> entries)
{
    RasterIndexed8* indexed = AsIndexed8(raster);
    if (!indexed) {
        return false;
    }
    std::vector<PaletteEntry>& palette = indexed->Palette();
    // An empty list frees the palette's storage by swapping with an empty vector, not just
    // clearing it.
    if (entries.empty()) {
        std::vector<PaletteEntry>().swap(palette);
        return true;
    }
    if (palette.size() == entries.size()) {
        std::copy(entries.begin(), entries.end(), palette.begin());
        return true;
    }
    // Too many entries leave the raster with no palette and return false.
    if (static_cast<int64_t>(entries.size()) > kMaxPaletteEntries) {
        std::vector<PaletteEntry>().swap(palette);
        return false;
    }
    palette.assign(entries.begin(), entries.end());
    return true;
}

bool SetStandardPalette(Raster& raster, int32_t code)
{
    RasterIndexed8* indexed = AsIndexed8(raster);
    // Code 0 and codes below -1 are refused.
    if (!indexed || code == 0 || code < -1) {
        return false;
    }
    std::vector<PaletteEntry> entries;
    switch (code) {
    case -1:
        // -1 is a gray ramp of 256 entries from black to white.
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            entries.push_back({v, v, v, 255});
        }
        break;
    case 2:
        // 2 is white at index 0 and black at index 1.
        entries = {{255, 255, 255, 255}, {0, 0, 0, 255}};
        break;
    case 256:
    case 125: {
        // A colour cube of 6 levels (216 entries, steps of 51) for 256, or 5 levels (125 entries)
        // for 125.
        const int steps = code == 256 ? 6 : 5;
        const uint8_t* levels = nullptr;
        static const uint8_t kSix[] = {0, 51, 102, 153, 204, 255};
        static const uint8_t kFive[] = {0, 64, 128, 192, 255};
        levels = steps == 6 ? kSix : kFive;
        for (int r = 0; r < steps; ++r) {
            for (int g = 0; g < steps; ++g) {
                for (int b = 0; b < steps; ++b) {
                    entries.push_back({levels[r], levels[g], levels[b], 255});
                }
            }
        }
        entries.resize(static_cast<size_t>(code)); // the cube of 6 ends in 40 black entries
        break;
    }
    default:
        // Any other positive code up to the palette maximum gives that many value-initialized
        // entries.
        if (code > kMaxPaletteEntries) {
            return false;
        }
        indexed->Palette().assign(static_cast<size_t>(code), PaletteEntry {});
        return true;
    }
    return SetPalette(raster, entries);
}

} // namespace KelvGraphics
