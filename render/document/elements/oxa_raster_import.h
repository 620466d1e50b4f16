// The raster library's part in loading layout documents: it recognises an
// image at the start of a stream and reads the image's frames, so that a
// plain raster image loads as a document of one page per frame.
//
// The raster library installs its formats once (OxaSetRasterFormats);
// without them no stream is taken for an image and the load goes on with
// KvDF and layout XML.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class OxaInStream;

// The names of TIFF's text tags, in the order the import keeps them as
// page properties.
inline constexpr std::array<const char16_t*, 8> kOxaRasterTextTags = {
    u"DocumentName",
    u"ImageDescription",
    u"PageName",
    u"Software",
    u"DateTime",
    u"Artist",
    u"HostComputer",
    u"TargetPrinter",
};

// What the import reads of one frame.
struct OxaRasterFrame {
    int32_t width = 0; // pixels
    int32_t height = 0;
    double xResolution = 0.0; // dots per inch; 0 when the frame states none
    double yResolution = 0.0;
    // The format's record of the frame, kept as the page's properties: its
    // sizes and resolutions (0 when absent) and, for TIFF, the text tags in
    // the order of kOxaRasterTextTags (code page 1252; empty when absent).
    int32_t imageWidth = 0;
    int32_t imageLength = 0;
    double infoXResolution = 0.0;
    double infoYResolution = 0.0;
    std::array<std::string, kOxaRasterTextTags.size()> texts;
};

class OxaRasterReader {
public:
    virtual ~OxaRasterReader() = default;
    // Reads frame `index` (from 0), decoding it and freeing its pixels
    // before it answers; false when there is no such frame or it cannot be
    // read.
    virtual bool ReadFrame(int32_t index, OxaRasterFrame& frame) = 0;
};

class OxaRasterFormats {
public:
    virtual ~OxaRasterFormats() = default;
    // True when the stream starts with an image of a known format; the
    // stream's position is unchanged.
    virtual bool Detect(OxaInStream& stream) = 0;
    // A reader over the bytes of a whole image file (which outlive the
    // reader), or null when they are of no known format.
    virtual std::unique_ptr<OxaRasterReader> CreateReader(std::span<const uint8_t> bytes) = 0;
};

// Installs the formats (not owned); null removes them. Answers the ones
// installed before.
OxaRasterFormats* OxaSetRasterFormats(OxaRasterFormats* formats);
OxaRasterFormats* OxaGetRasterFormats();

// A frame's extent in points at its natural size: pixels x 72 / the
// resolution, taking 72 dots per inch when the frame states none (or a
// resolution that is not finite and positive).
double OxaRasterExtent(int32_t pixels, double resolution);
