// Format options: every image format owns one options record of its own
// kind. A caller sets writing choices in it before writing; reading a page
// leaves that page's properties in it, and they stay until the next read
// overwrites the fields its format reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace KelvGraphics {

// The formats' numbers.
enum FormatNumber : int32_t {
    kFormatNone = 0,
    kFormatPNG = 1,
    kFormatJPEG = 2,
    kFormatTIFF = 3,
    kFormatBMP = 4,
    kFormatGIF = 5,
    kFormatDCX = 6, // also single-page PCX
};

// The file extension of a format number ("png", "jpg", "tif", "bmp", "gif",
// "dcx"), empty for none.
const char* ExtensionOfFormat(int32_t number);

class Options {
public:
    virtual ~Options() = default;
    // A new record of the same kind with every field copied.
    virtual std::unique_ptr<Options> Clone() const = 0;
    virtual int32_t GetFormatNumber() const = 0;

    int32_t width = 0; // of the page last read (GIF: the logical screen)
    int32_t height = 0;
    double xResolution = 72.0; // dots per inch; written into files that carry one
    double yResolution = 72.0;
    int32_t bitsPerSample = 0; // of the page last read, or asked for when writing
    int32_t bitsPerPixel = 0;
    bool convert = true; // writers convert a raster to the depth asked for
    bool alpha = false; // readers keep alpha (rgba rasters)
    bool keepCMYK = false; // readers keep CMYK; writers accept it
    // The pixels the picture will be drawn on (0: unknown). A reader that
    // can reduces the picture while it decodes, by a whole factor that keeps
    // it at least this large, and divides its resolution alike, so that a
    // picture costs what it shows. width and height stay the file's.
    int32_t fitWidth = 0;
    int32_t fitHeight = 0;

    // The largest whole factor by which a picture of this size may be
    // reduced and still cover fitWidth x fitHeight; 1 when no fit is set.
    int32_t ReductionFor(int64_t pictureWidth, int64_t pictureHeight) const
    {
        if (fitWidth <= 0 || fitHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
            return 1;
        }
        const int64_t factor = std::min(pictureWidth / fitWidth, pictureHeight / fitHeight);
        return static_cast<int32_t>(std::clamp<int64_t>(factor, 1, 1 << 16));
    }

protected:
    Options() = default;
    Options(const Options&) = default;
    Options& operator=(const Options&) = default;
};

// The Clone and format number every options kind shares.
template <class Derived, int32_t kNumber> class OptionsOf : public Options {
public:
    std::unique_ptr<Options> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    int32_t GetFormatNumber() const override { return kNumber; }
};

class OptionsBMP final : public OptionsOf<OptionsBMP, kFormatBMP> {
public:
    int32_t compression = 0; // read: the file's code 0-3; write: 1 asks for RLE8
    int32_t bitCount = 0; // read from the file
    int32_t reserved = 0;
};

class OptionsPNG final : public OptionsOf<OptionsPNG, kFormatPNG> {
public:
    int32_t interlaced = 0; // read: 1 unless not interlaced; write: Adam7 when not 0
};

class OptionsJPEG final : public OptionsOf<OptionsJPEG, kFormatJPEG> {
public:
    int32_t quality = 80;
    bool forceBaseline = true;
    int32_t colorSpace = 0; // read: the file's colour space 0-5
    int32_t progressive = 0; // read from the file
};

class OptionsTIFF final : public OptionsOf<OptionsTIFF, kFormatTIFF> {
public:
    int32_t compression = 0; // read: the file's tag; write: a choice 0-7
    int32_t photometric = 0; // read from the file
    bool fillOrder = false; // mono pages written with fill order 2
    bool lzw = true; // LZW allowed
    bool textTags = false; // read the text tags
    bool rowsPerStrip = false; // write RowsPerStrip
    // The text tags; empty means absent.
    std::string documentName;
    std::string imageDescription;
    std::string pageName;
    std::string software;
    std::string dateTime;
    std::string artist;
    std::string hostComputer;
    std::string targetPrinter;
};

class OptionsGIF final : public OptionsOf<OptionsGIF, kFormatGIF> {
public:
    bool interlaced = false; // read: of the last image; write: interlaced rows
    int32_t gif89a = 0; // write "GIF89a" instead of "GIF87a"
    int32_t compression = 1; // 1: LZW string matching; else a code per pixel
};

class OptionsDCX final : public OptionsOf<OptionsDCX, kFormatDCX> {
public:
    int32_t pageCount = 0; // read: pages in the file; write: pages written so far
};

} // namespace KelvGraphics
