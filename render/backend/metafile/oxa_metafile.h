// Our own player of Windows metafiles: enhanced metafiles (EMF) and
// placeable Windows metafiles (WMF), played record by record onto a pgdi
// device context.
//
// The picture's box (an EMF's frame, a WMF's bounding box) is mapped onto a
// target rectangle in the caller's logical units; the metafile's own
// mapping modes, window and viewport, world transforms, objects, shapes and
// poly records (16 and 32 bit), paths, clipping, text with advances and
// device-independent bitmaps are played within one SaveDC/RestoreDC, so the
// caller's context is left as it was. Unknown records, EMF+ and other
// comments are skipped.
//
// Every record's size and every count in it is checked against the record
// and the file before it is used; object indices against the object table;
// the metafile's SaveDC depth is bounded, and so is the work its clip
// region makes (kMaxClipWork). A damaged record, or one past that work,
// ends playback (the answer is then false); what was drawn before stays.
#pragma once

#include "platform/gdi/device_context.h"

#include <cstdint>
#include <span>

namespace OxaMetafile {

inline constexpr uint32_t kEmfSignature = 0x464D4520u; // " EMF"
inline constexpr uint32_t kWmfKey = 0x9AC6CDD7u;
inline constexpr size_t kWmfPlaceableSize = 22;
// Limits of what a metafile may ask for.
inline constexpr uint32_t kMaxObjects = 65535;
inline constexpr int kMaxSaveDepth = 64;
inline constexpr uint32_t kMaxPoints = 1u << 20;
// The work the clip of one playback may make: every record that changes
// the clip region, saves or restores the state counts the rectangles of
// the clip it leaves (what copying and combining the region costs), so
// that a small metafile cannot grow its clip record by record, or copy a
// large one over and over, into quadratic work.
inline constexpr uint64_t kMaxClipWork = uint64_t(1) << 23;

struct EmfHeader {
    int32_t bounds[4] {}; // device units of the reference device
    int32_t frame[4] {}; // hundredths of a millimetre
    uint32_t bytes = 0;
    uint32_t records = 0;
    uint16_t handles = 0;
    int32_t devicePixels[2] {}; // reference device, pixels
    int32_t deviceMillimetres[2] {};
};

struct WmfHeader {
    int16_t box[4] {}; // left, top, right, bottom in metafile units
    uint16_t unitsPerInch = 0;
    uint16_t objects = 0;
};

bool ReadEmfHeader(std::span<const uint8_t> bytes, EmfHeader& header);
bool ReadWmfHeader(std::span<const uint8_t> bytes, WmfHeader& header);
inline bool IsEmf(std::span<const uint8_t> bytes)
{
    EmfHeader header;
    return ReadEmfHeader(bytes, header);
}
inline bool IsWmf(std::span<const uint8_t> bytes)
{
    WmfHeader header;
    return ReadWmfHeader(bytes, header);
}

// The natural size in points: an EMF's frame (hundredths of a millimetre)
// / 100 x 72 / 25.4, a WMF's box x 72 / units per inch. False for a box
// that is empty or inverted, or 0 units per inch.
bool GetSizeInPoints(std::span<const uint8_t> bytes, double& width, double& height);

// Plays the metafile (EMF or placeable WMF) into the rectangle. False when
// the bytes are neither or a record is damaged.
bool Play(std::span<const uint8_t> bytes, pgdi::DeviceContext& dc, const pgdi::RECT& rect);

} // namespace OxaMetafile
