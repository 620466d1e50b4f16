/*
 * Identifies an image format from the signature in the first ten bytes of a buffer or stream, or
 * from a file name's extension, and maps a format number to a new Format reader. ReadImagePages
 * reads one page or every page, and CountImagePages counts them; GIF, TIFF and DCX each take their
 * own path there. DetectFormat and CountImagePages move the stream back afterwards, DetectFormat
 * by the number of bytes it read and CountImagePages to the position Tell gave.
 */
#include "render/graphics/detect.h"

#include "render/graphics/bmp_format.h"
#include "render/graphics/format_io.h"
#include "render/graphics/gif_format.h"
#include "render/graphics/jpeg_format.h"
#include "render/graphics/pcx_format.h"
#include "render/graphics/png_format.h"
#include "render/graphics/tiff_format.h"

#include <array>
#include <cstring>
#include <string>

namespace KelvGraphics {

namespace {

constexpr size_t kProbeSize = 10;

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix)
{
    return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

int32_t DetectFormatOfBytes(std::span<const uint8_t> bytes)
{
    // The probe is zero-filled and at most ten bytes are copied into it. Shorter input is
    // therefore compared against zeros, and every check below reads inside the probe.
    std::array<uint8_t, kProbeSize> probe {};
    std::memcpy(probe.data(), bytes.data(), std::min(bytes.size(), probe.size()));
    const std::span<const uint8_t> b(probe);
    // The checks run in this order and the first match wins.
    if (StartsWith(b, {0xFF, 0xD8, 0xFF})) {
        return kFormatJPEG;
    }
    if (StartsWith(b, {'M', 'M', 0x00, 0x2A}) || StartsWith(b, {'I', 'I', 0x2A, 0x00})) {
        return kFormatTIFF;
    }
    if (StartsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return kFormatPNG;
    }
    // Any of these two-character types means BMP; only the first two bytes are compared.
    static constexpr std::array<const char*, 6> kBmpTypes = {"BM", "BA", "IC", "PI", "CI", "CP"};
    for (const char* type : kBmpTypes) {
        if (b[0] == static_cast<uint8_t>(type[0]) && b[1] == static_cast<uint8_t>(type[1])) {
            return kFormatBMP;
        }
    }
    if (StartsWith(b, {'G', 'I', 'F', '8'})) {
        return kFormatGIF;
    }
    // Either of two starts means DCX: the four-byte signature, or a first byte 0x0A together with
    // a third byte 0x01.
    if (StartsWith(b, {0xB1, 0x68, 0xDE, 0x3A}) || (b[0] == 0x0A && b[2] == 0x01)) {
        return kFormatDCX;
    }
    return kFormatNone;
}

int32_t DetectFormat(OxaInStream& stream)
{
    std::array<uint8_t, kProbeSize> probe {};
    // Reads up to ten bytes; when the stream is shorter, the rest of the probe stays zero.
    const int64_t got = formatio::ReadFully(stream, probe.data(), kProbeSize);
    if (got > 0) {
        // Back by what was read, so that a short stream returns to its
        // start.
        stream.Seek(-got, kOxaSeekCurrent);
    }
    return DetectFormatOfBytes(probe);
}

std::unique_ptr<Format> CreateFormatForStream(OxaInStream& stream)
{
    // Detection puts the stream back where it began, so the new reader can start there; an unknown
    // format gives null.
    return CreateFormat(DetectFormat(stream));
}

std::unique_ptr<Format> CreateFormat(int32_t number)
{
    switch (number) {
    case kFormatPNG:
        return std::make_unique<FormatPNG>();
    case kFormatJPEG:
        return std::make_unique<FormatJPEG>();
    case kFormatTIFF:
        return std::make_unique<FormatTIFF>();
    case kFormatBMP:
        return std::make_unique<FormatBMP>();
    case kFormatGIF:
        return std::make_unique<FormatGIF>();
    case kFormatDCX:
        return std::make_unique<FormatDCX>();
    default:
        // kFormatNone and any other unlisted number give null.
        return nullptr;
    }
}

int32_t FormatNumberOfFileName(std::string_view name)
{
    // The extension is what follows the last dot, lower-cased for ASCII letters only, so
    // "a.tar.PNG" gives png. A name without a dot, or one ending in a dot, gives kFormatNone.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return kFormatNone;
    }
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // Both pcx and dcx map to the DCX reader.
    static constexpr std::pair<const char*, int32_t> kExtensions[] = {
        {"png", kFormatPNG},
        {"jpg", kFormatJPEG},
        {"jpeg", kFormatJPEG},
        {"tif", kFormatTIFF},
        {"tiff", kFormatTIFF},
        {"bmp", kFormatBMP},
        {"gif", kFormatGIF},
        {"dcx", kFormatDCX},
        {"pcx", kFormatDCX},
    };
    for (const auto& [text, number] : kExtensions) {
        if (extension == text) {
            return number;
        }
    }
    return kFormatNone;
}

std::unique_ptr<Raster> ReadImagePages(Format& format, OxaInStream& stream, int32_t page, FormatError& error)
{
    error = FormatError::None;
    const int64_t start = stream.Tell();
    // Records only the first error reported.
    auto note = [&](FormatError e) {
        if (error == FormatError::None) {
            error = e;
        }
    };
    if (format.GetFormatNumber() == kFormatGIF) {
        // GIF answers every image at once.
        std::unique_ptr<Raster> chain = format.Read(stream, 0);
        note(format.GetLastError());
        // Steps page images along the chain: page 2 of a five-image chain takes the third image,
        // whose link to the rest is then cut. A negative page skips both steps and returns the
        // whole chain. A page past the end gives null, with NotThisFormat unless the read already
        // failed.
        for (int32_t i = 0; chain && i < page; ++i) {
            chain = chain->TakeNext();
        }
        if (chain && page >= 0) {
            chain->SetNext(nullptr);
        }
        if (!chain && error == FormatError::None) {
            error = FormatError::NotThisFormat;
        }
        return chain;
    }
    if (page < 0 && format.GetFormatNumber() == kFormatTIFF) {
        // One pass through the directories.
        std::unique_ptr<Raster> pages = static_cast<FormatTIFF&>(format).ReadAllPages(stream);
        note(format.GetLastError());
        return pages;
    }
    if (page >= 0 || !format.IsMultiPage()) {
        // A negative page on a format that is not multi-page reads page 0.
        std::unique_ptr<Raster> raster = format.Read(stream, std::max(page, 0));
        note(format.GetLastError());
        return raster;
    }
    std::unique_ptr<Raster> head;
    // Reads every page of any other multi-page format, up to kMaxTiffPages pages. Before each page
    // after the first, the stream is moved back to the position it had at entry, when Tell gave a
    // valid one.
    for (int32_t index = 0; index < kMaxTiffPages; ++index) {
        if (index > 0 && start >= 0) {
            stream.Seek(start, kOxaSeekSet);
        }
        std::unique_ptr<Raster> raster = format.Read(stream, index);
        if (!raster) {
            // NotThisFormat after the first page is not recorded, so the pages already read are
            // returned without an error.
            if (index == 0 || format.GetLastError() != FormatError::NotThisFormat) {
                note(format.GetLastError());
            }
            break;
        }
        note(format.GetLastError());
        if (head) {
            head->AppendPage(std::move(raster));
        } else {
            head = std::move(raster);
        }
    }
    return head;
}

int32_t CountImagePages(Format& format, OxaInStream& stream)
{
    // The stream returns to this position after counting when Tell gave a valid one. GIF pages are
    // counted by reading every image.
    const int64_t start = stream.Tell();
    int32_t pages = 0;
    switch (format.GetFormatNumber()) {
    case kFormatTIFF:
        pages = static_cast<FormatTIFF&>(format).CountPages(stream);
        break;
    case kFormatDCX:
        pages = format.ReadInfo(stream, 0) ? static_cast<FormatDCX&>(format).GetDCXOptions().pageCount : 0;
        break;
    case kFormatGIF:
        if (std::unique_ptr<Raster> chain = format.Read(stream, 0)) {
            pages = static_cast<int32_t>(chain->CountPages());
        }
        break;
    default:
        pages = format.ReadInfo(stream, 0) ? 1 : 0;
        break;
    }
    if (start >= 0) {
        stream.Seek(start, kOxaSeekSet);
    }
    return pages;
}

} // namespace KelvGraphics
