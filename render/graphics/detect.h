// Choosing an image format by the first bytes of a stream, and making a
// format object by its number or a file name's extension.
//
// Detection reads up to 10 bytes at the stream's position and moves back by
// as many as it read; the tests run in this order, the first match wins:
// JPEG (FF D8 FF), TIFF ("MM" 00 2A or "II" 2A 00), PNG (its 8-byte
// signature), BMP ("BM", "BA", "IC", "PI", "CI", "CP"), GIF ("GIF8"), DCX
// (B1 68 DE 3A) or PCX (byte 0 = 0A, byte 2 = 01).
#pragma once

#include "render/graphics/format.h"

#include <memory>
#include <span>
#include <string_view>

namespace KelvGraphics {

// The format number the first bytes show (missing bytes count as 0), or
// kFormatNone.
int32_t DetectFormatOfBytes(std::span<const uint8_t> bytes);
// The format number of the stream's content, kFormatNone when none matches.
int32_t DetectFormat(OxaInStream& stream);
// A new format object with default options for the stream's content, or
// null.
std::unique_ptr<Format> CreateFormatForStream(OxaInStream& stream);
// A new format object of the number, or null.
std::unique_ptr<Format> CreateFormat(int32_t number);
// The format number of a file name's extension (case-insensitive: "png",
// "jpg", "jpeg", "tif", "tiff", "bmp", "gif", "dcx", "pcx"), or kFormatNone.
int32_t FormatNumberOfFileName(std::string_view name);

// Reads one page (page >= 0) or every page (page < 0, at most kMaxTiffPages)
// of an image as a chain, the stream rewound to its position before each
// page as the formats expect. `error` receives the first error a read left
// (also beside an image that came back damaged); a page past the last is no
// error once a page was read. Null when nothing was read.
std::unique_ptr<Raster> ReadImagePages(Format& format, OxaInStream& stream, int32_t page, FormatError& error);

// The pages of an image: TIFF and DCX count their directories or offsets,
// GIF its images, the single-page formats 1. 0 when the first page does not
// read. The stream is read from its position and moved back there.
int32_t CountImagePages(Format& format, OxaInStream& stream);

} // namespace KelvGraphics
