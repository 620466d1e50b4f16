// KvImage: the rendering library's abstract image, one object per loaded
// image whatever its kind (a pixel raster, a Windows metafile, an EPS file
// or raw data prepared for a printer), and KvImageRequest, what a driver
// asks of an image load. KvRasterImage, the kind that holds pixels, is
// here too; the metafile and the byte kinds have files of their own.
//
// Sizes in points are doubles; pixel sizes are 32-bit and used as unsigned.
// An operation a kind does not support answers false or null and changes
// nothing.
#pragma once

#include "platform/gdi/device_context.h"
#include "render/backend/oxa_dib.h"
#include "render/base/oxa_string.h"
#include "render/graphics/raster.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class OxaInStream;
class KvRasterImage;
class KvEmfImage;
class KvEpsImage;
class KvImageBuf;
class KvPsImage;
class KvPclImage;

// The target kinds a request names.
enum KvTargetKind : int32_t {
    kKvTargetGdi = 1, // screen and printer drawing; metafiles stay metafiles
    kKvTargetPcl = 2,
    kKvTargetPs1 = 3,
    kKvTargetPs2 = 4,
    kKvTargetPs3 = 5,
    kKvTargetPclCompressed = 6,
    kKvTargetRaster = 9,
    kKvTargetGdiToo = 10,
};

struct KvImageRequest {
    // Flag bits.
    enum : uint32_t {
        kMirrorColumns = 0x1,
        kMirrorRows = 0x2,
        kInvert = 0x4,
        kTransparent = 0x10, // the colour is a transparent colour
        kCrop = 0x100,
        kGrey = 0x200,
        kKeepAspect = 0x1000,
    };

    int32_t kind = kKvTargetRaster;
    double resolution = 0.0; // dots per inch
    int32_t imageX = 0;
    int32_t imageY = 0;
    int32_t targetWidth = 0; // pixels
    int32_t targetHeight = 0;
    int32_t clipX = 0;
    int32_t clipY = 0;
    int32_t clipWidth = 0;
    int32_t clipHeight = 0;
    double width = 0.0; // points
    double height = 0.0;
    int32_t page = 0;
    int32_t rotation = 0; // degrees
    uint32_t flags = 0;
    int32_t brightness = 0;
    std::array<uint8_t, 3> color {255, 255, 255}; // R, G, B
    // Halftone settings, read when an image is reduced to black and white.
    double halftoneFactor = 1.0;
    int32_t halftoneMatrixSize = 4;
    int32_t halftoneMethod = 0;
    std::vector<int32_t> halftoneValues;
    const std::array<int32_t, 256>* transferTable = nullptr; // borrowed

    // The device pixels the picture is drawn on, before any turn (0: not
    // known): a raster picture may be decoded reduced to that. An image
    // prepared with a fit serves later requests of no larger fit only.
    int32_t fitWidth = 0;
    int32_t fitHeight = 0;

    // Whether an image prepared for this request shows what `other` asks
    // for (kind, page, flags, rotation, brightness and colour agree, and it
    // was decoded large enough for it).
    bool PreparesAlike(const KvImageRequest& other) const;
};

class KvImage {
public:
    KvImage() = default;
    KvImage(const KvImage&) = delete;
    KvImage& operator=(const KvImage&) = delete;
    virtual ~KvImage() = default;

    virtual KvPsImage* AsPsImage() { return nullptr; }
    virtual KvPclImage* AsPclImage() { return nullptr; }
    virtual KvRasterImage* AsRasterImage() { return nullptr; }
    virtual KvEpsImage* AsEpsImage() { return nullptr; }
    virtual KvEmfImage* AsEmfImage() { return nullptr; }
    virtual KvImageBuf* AsImageBuf() { return nullptr; }
    // Renders the image into the raster image (metafiles, EPS).
    virtual bool RasterizeInto(KvRasterImage* target);
    virtual bool ConvertToPcl(KvPclImage* target);
    virtual bool ConvertToPs(KvPsImage* target);

    virtual std::unique_ptr<KvImage> Clone() const = 0;
    virtual int64_t GetDataSize() const = 0;
    // The size of the file at the path, 0 when it cannot be read.
    virtual int64_t GetFileSize() const;
    // Stores the page when not negative and the path, then Load.
    virtual bool LoadFile(const OxaWString& path, int32_t page);
    // Loads from bytes in memory.
    virtual bool LoadStream(std::span<const uint8_t> bytes, int32_t page) = 0;
    virtual bool IsLoaded() const = 0;
    // Frees the data and keeps the sizes.
    virtual bool Unload() = 0;
    bool HasPath() const { return !m_path.IsEmpty(); }
    // Loads from the path.
    virtual bool Load() = 0;
    virtual bool GetPixelSize(uint32_t& width, uint32_t& height) const;
    // Each side: the explicit size when not 0, else pixels x 72 / resolution.
    virtual bool GetSize(double& width, double& height) const;
    virtual bool SetPixelSize(uint32_t width, uint32_t height);
    virtual bool SetSize(double width, double height);
    virtual bool HasPixelSize() const;
    // 0 unless loaded; else ceil(bits per pixel x pixel width / 8).
    virtual int64_t GetRowBytes() const;
    virtual int32_t GetBitsPerPixel() const { return 0; }
    virtual int32_t GetDataFormat() const { return 100; }
    virtual double GetResolution() const { return 72.0; }
    virtual void SetResolution(double) { }
    virtual bool HasPixels() const { return true; }
    // R, G, B of the request's colour when its flag 0x10 is set.
    virtual bool GetTransparentColor(std::array<uint8_t, 3>& rgb) const;

    const OxaWString& GetPath() const { return m_path; }
    void SetPath(const OxaWString& path)
    {
        m_path = path;
        m_sourcePath = path;
    }
    int32_t GetPage() const { return m_page; }
    void SetPage(int32_t page) { m_page = page; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    int64_t GetFileTime() const { return m_fileTime; }
    const KvImageRequest& GetRequest() const { return m_request; }
    void SetRequest(const KvImageRequest& request) { m_request = request; }

protected:
    // Copies path, page, sizes and the modified flag into a clone.
    void CopyBaseInto(KvImage& target) const;
    // Records the modification time of the file at the path.
    void RecordFileTime();

    OxaWString m_path;
    int32_t m_page = 0;
    uint32_t m_pixelWidth = 0;
    uint32_t m_pixelHeight = 0;
    double m_width = 0.0;
    double m_height = 0.0;
    OxaWString m_sourcePath;
    int64_t m_fileTime = 0;
    bool m_modified = false;
    KvImageRequest m_request;
};

class KvRasterImage : public KvImage {
public:
    // Reading options.
    enum : uint32_t { kKeepCMYK = 0x1, kKeepAlpha = 0x2 };

    KvRasterImage() = default;
    ~KvRasterImage() override;

    KvRasterImage* AsRasterImage() override { return this; }
    std::unique_ptr<KvImage> Clone() const override;
    int64_t GetDataSize() const override;
    bool LoadStream(std::span<const uint8_t> bytes, int32_t page) override;
    bool IsLoaded() const override { return m_raster != nullptr; }
    bool Unload() override;
    bool Load() override;
    bool GetPixelSize(uint32_t& width, uint32_t& height) const override;
    bool GetSize(double& width, double& height) const override;
    bool HasPixelSize() const override;
    int32_t GetBitsPerPixel() const override;
    double GetResolution() const override;
    bool GetTransparentColor(std::array<uint8_t, 3>& rgb) const override;

    // Printer data (kv_printer_data.cpp).
    bool ConvertToPcl(KvPclImage* target) override;
    bool ConvertToPs(KvPsImage* target) override;
    // Appends the raw pixel rows (top row first for row order 0), 1-bit rows
    // inverted so that 1 is black; the buffer takes the pixel size, bits per
    // pixel, path and resolution.
    bool WriteRowsInto(KvImageBuf& buffer, int32_t rowOrder = 0);

    bool CanReload() const { return HasPath() && !IsModified(); }
    // Deletes the raster (keeping the sizes) but not the DIB.
    bool ReleasePixels();
    bool FlattenOnWhite();

    uint32_t GetReadingOptions() const { return m_readingOptions; }
    void SetReadingOptions(uint32_t options) { m_readingOptions = options; }
    // The device pixels the picture will be drawn on (0: unknown): a reader
    // that can decodes it reduced, to no less than that.
    void SetFitSize(int32_t width, int32_t height)
    {
        m_fitWidth = width;
        m_fitHeight = height;
    }
    // Whether the last read reduced the picture while it decoded.
    bool WasReduced() const { return m_reduced; }
    // The device pixels a rectangle (logical units) covers before it is
    // turned; false when the device's own transformation turns or shears.
    static bool DevicePlace(const pgdi::DeviceContext& dc, const pgdi::RECT& rect, int64_t& width, int64_t& height);
    const KelvGraphics::Raster* GetRaster() const { return m_raster.get(); }
    // Takes a raster (a page chain) as the image's pixels.
    void SetRaster(std::unique_ptr<KelvGraphics::Raster> raster);

    // Pixel operations: false and no change when not loaded; each one that
    // changes the pixels marks the image modified and drops the cached DIB.
    bool MirrorRows();
    bool MirrorColumns();
    bool Invert();
    bool Rotate(int32_t degrees);
    bool AdjustBrightness(int32_t offset);
    bool IsGreyOrMono() const;
    bool ToGrey();
    bool ToRGB();
    bool ToMono();
    bool Clip(int32_t& left, int32_t& top, int32_t& width, int32_t& height);
    bool ScaleTo(uint32_t width, uint32_t height);
    bool ResizeForResolution(uint32_t& width, uint32_t& height, bool keepAspect, double resolution);
    // With a null destination the row length; else copies min(count, row
    // length) bytes of the row and answers how many.
    int64_t CopyRowBytes(int64_t count, uint8_t* destination, int32_t row) const;

    // The cached device bitmap, made on first demand; null when it cannot
    // be made (logged).
    const OxaDIB* ToDib();
    // Draws the image into the rectangle (logical units) turned by the angle
    // about its top-left corner; a transparent colour from the request,
    // else the raster's own, is left out. A picture whose place on the
    // device has fewer pixels than it has is drawn from a copy scaled to
    // that place, made once per size (RGB pictures are averaged,
    // black-and-white ones averaged into grey, the others and those with a
    // transparent colour sampled); a turned picture is stretched by the
    // device as it is.
    bool DrawTo(pgdi::DeviceContext& dc, int32_t left, int32_t top, int32_t width, int32_t height, double angle);

private:
    // Replaces the raster by the result of a method into a fresh raster.
    bool Replace(std::unique_ptr<KelvGraphics::Raster> raster);
    void Changed();
    // Reads the page from the stream with the detected format, or through
    // the converter when no format reads it.
    bool ReadFrom(OxaInStream& stream, int32_t page, const OxaWString* file);
    // In a window's draw, a large picture a format reads is decoded in the
    // background: true when its decoded pixels were taken, false while it
    // waits (noted as a pending conversion) or when they did not fit the
    // document's budget; nothing when the picture is read as usual (small,
    // not drawn in a window, or not read in the background).
    std::optional<bool> DecodeInBackground(std::span<const uint8_t> bytes);

    // Drops the cached device bitmaps.
    void DropDib();
    // The device bitmap to draw into the rectangle (before it is turned) on
    // this device: the scaled copy when the place is smaller than the
    // pixels, else ToDib.
    const OxaDIB* DibFor(
        const pgdi::DeviceContext& dc, const pgdi::RECT& rect, const std::array<uint8_t, 3>* transparent);

    std::unique_ptr<KelvGraphics::Raster> m_raster;
    std::unique_ptr<OxaDIB> m_dib;
    // The cached bitmap's bits count among the pixels held, as the raster's
    // do.
    KelvGraphics::CountedPixelBytes m_dibBytes;
    // The copy scaled to the device pixels of the place last drawn, and its
    // size; counted as the other bitmap is.
    std::unique_ptr<OxaDIB> m_scaledDib;
    uint32_t m_scaledWidth = 0;
    uint32_t m_scaledHeight = 0;
    KelvGraphics::CountedPixelBytes m_scaledDibBytes;
    uint32_t m_readingOptions = 0;
    int32_t m_fitWidth = 0;
    int32_t m_fitHeight = 0;
    bool m_reduced = false;
};

// Reads a whole regular file (native path) of 1 to `maxBytes` bytes.
bool KvReadWholeFile(const std::string& nativePath, int64_t maxBytes, std::vector<uint8_t>& bytes);

// Fits the target to the image's pixel aspect ratio: the side that is
// relatively too long shrinks. False for a 0 side anywhere.
bool KvFitPixelSize(uint32_t& targetWidth, const KvImage& image, uint32_t& targetHeight);
