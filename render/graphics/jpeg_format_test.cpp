// The JPEG format against files libjpeg itself writes (gray, YCbCr, Adobe
// CMYK, progressive, an ICC profile over two APP2 markers) and against
// Pillow and gdk-pixbuf as outside decoders.
#include "render/graphics/jpeg_format.h"

#include "render/base/oxa_budget.h"
#include "render/graphics/format_test_support.h"
#include "testing/progressive_jpeg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

using namespace KelvGraphics;
using namespace formattest;

namespace {

struct JpegSpec {
    int width = 24;
    int height = 16;
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_UNKNOWN; // jpeg_set_colorspace when set
    int quality = 95;
    int densityUnit = 0;
    int density = 1;
    bool progressive = false;
    std::vector<std::vector<uint8_t>> app2; // marker payloads
    std::vector<jpeg_scan_info> scans; // a scan script of its own
};

// Smooth pixels (a JPEG keeps them closely) with the described image's components.
std::vector<uint8_t> SmoothPixels(const JpegSpec& spec)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            for (int c = 0; c < spec.components; ++c) {
                pixels.push_back(static_cast<uint8_t>(20 + x * 3 + y * 4 + c * 30));
            }
        }
    }
    return pixels;
}

// A JPEG file written by libjpeg itself.
std::vector<uint8_t> MakeJpeg(const JpegSpec& spec, const std::vector<uint8_t>& pixels)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr error {};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(spec.width);
    cinfo.image_height = static_cast<JDIMENSION>(spec.height);
    cinfo.input_components = spec.components;
    cinfo.in_color_space = spec.input;
    jpeg_set_defaults(&cinfo);
    if (spec.stored != JCS_UNKNOWN) {
        jpeg_set_colorspace(&cinfo, spec.stored);
    }
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    if (spec.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    if (!spec.scans.empty()) {
        cinfo.scan_info = spec.scans.data();
        cinfo.num_scans = static_cast<int>(spec.scans.size());
    }
    cinfo.density_unit = static_cast<UINT8>(spec.densityUnit);
    cinfo.X_density = static_cast<UINT16>(spec.density);
    cinfo.Y_density = static_cast<UINT16>(spec.density);
    jpeg_start_compress(&cinfo, TRUE);
    for (const std::vector<uint8_t>& payload : spec.app2) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 2, payload.data(), static_cast<unsigned>(payload.size()));
    }
    const size_t stride = static_cast<size_t>(spec.width * spec.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// An APP2 payload carrying part `sequence` of `count` of an ICC profile.
std::vector<uint8_t> IccPart(size_t length, int sequence, int count)
{
    std::vector<uint8_t> payload = Text("ICC_PROFILE");
    payload.push_back(0);
    payload.push_back(static_cast<uint8_t>(sequence));
    payload.push_back(static_cast<uint8_t>(count));
    for (size_t i = 0; i < length; ++i) {
        payload.push_back(static_cast<uint8_t>(i * 7 + sequence));
    }
    return payload;
}

std::unique_ptr<Raster> ReadJpeg(const std::vector<uint8_t>& bytes, FormatJPEG& format)
{
    OxaViewInStream stream(bytes);
    return format.Read(stream, 0);
}

struct Fixture {
    std::string name;
    JpegSpec spec;
    std::vector<uint8_t> pixels; // as given to libjpeg
    const char* kind; // our raster, default options
    bool gdk; // gdk-pixbuf reads it as we do
};

std::vector<Fixture> MakeFixtures()
{
    std::vector<Fixture> fixtures;
    auto add = [&](const std::string& name, JpegSpec spec, const char* kind, bool gdk) {
        std::vector<uint8_t> pixels = SmoothPixels(spec);
        fixtures.push_back({name, spec, pixels, kind, gdk});
    };
    JpegSpec gray;
    gray.components = 1;
    gray.input = JCS_GRAYSCALE;
    add("gray.jpg", gray, "gray", true);
    add("ycbcr.jpg", JpegSpec(), "rgb", true);
    JpegSpec progressive;
    progressive.progressive = true;
    add("progressive.jpg", progressive, "rgb", true);
    // Adobe CMYK: the marker says the values are stored inverted.
    JpegSpec cmyk;
    cmyk.components = 4;
    cmyk.input = JCS_CMYK;
    add("adobe_cmyk.jpg", cmyk, "rgb", false);
    JpegSpec ycck = cmyk;
    ycck.stored = JCS_YCCK;
    add("adobe_ycck.jpg", ycck, "rgb", false);
    JpegSpec icc;
    icc.app2 = {IccPart(1000, 1, 2), Text("OTHER MARKER DATA THAT IS NOT A PROFILE"), IccPart(500, 2, 2)};
    // (gdk-pixbuf 2.42 dies on this file.)
    add("icc.jpg", icc, "rgb", false);
    return fixtures;
}

// Ours and Pillow (and gdk-pixbuf where it reads the kind) see the same
// pixels, within 2 levels.
TEST(FormatJPEG, LibjpegFilesReadAsPillowReadsThem)
{
    const std::vector<Fixture> fixtures = MakeFixtures();
    TempDir dir;
    std::vector<std::string> paths;
    for (const Fixture& f : fixtures) {
        const std::vector<uint8_t> bytes = MakeJpeg(f.spec, f.pixels);
        WriteFileBytes(dir.File(f.name), bytes);
        paths.push_back((f.gdk ? "" : "pillow:") + dir.File(f.name));
    }
    const OracleResults oracles = RunOracles(paths);
    ASSERT_EQ(oracles.failure, "");
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        FormatJPEG format;
        std::unique_ptr<Raster> raster = ReadJpeg(ReadFileBytes(dir.File(f.name)), format);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(format.GetLastError(), FormatError::None);
        EXPECT_STREQ(raster->GetKindName(), f.kind);
        EXPECT_EQ(format.GetJPEGOptions().progressive, f.spec.progressive ? 1 : 0);
        const Rgba ours = ToRgba(*raster);
        if (f.spec.input == JCS_CMYK) {
            // CMYK against Pillow's CMYK values (its conversion to RGB is
            // another than the library's).
            const Rgba* pillow = oracles.Find(f.name, "pillow-cmyk", 0);
            ASSERT_NE(pillow, nullptr);
            FormatJPEG keeping;
            keeping.GetOptions().keepCMYK = true;
            std::unique_ptr<Raster> cmyk = ReadJpeg(ReadFileBytes(dir.File(f.name)), keeping);
            ASSERT_NE(cmyk, nullptr);
            EXPECT_TRUE(SameBytes(pillow->pixels, *cmyk, 2));
        } else {
            const Rgba* pillow = oracles.Find(f.name, "pillow", 0);
            ASSERT_NE(pillow, nullptr);
            EXPECT_TRUE(SameRgba(pillow->pixels, ours, 2));
        }
        if (f.gdk) {
            const Rgba* gdk = oracles.Find(f.name, "gdk", 0);
            ASSERT_NE(gdk, nullptr);
            EXPECT_TRUE(SameRgba(gdk->pixels, ours, 2));
        }
        // And close to what was written.
        if (f.spec.input == JCS_RGB) {
            RasterRGB source;
            source.Create(f.spec.width, f.spec.height);
            std::memcpy(source.GetPixels(), f.pixels.data(), f.pixels.size());
            EXPECT_TRUE(SameRgba(ToRgba(source).pixels, ours, 12));
        }
    }
}

TEST(FormatJPEG, CmykKeptOrConverted)
{
    JpegSpec spec;
    spec.components = 4;
    spec.input = JCS_CMYK;
    const std::vector<uint8_t> pixels = SmoothPixels(spec);
    // libjpeg stores Adobe CMYK inverted: the file holds 255 - value.
    std::vector<uint8_t> stored = pixels;
    for (uint8_t& b : stored) {
        b = static_cast<uint8_t>(255 - b);
    }
    const std::vector<uint8_t> file = MakeJpeg(spec, stored);
    FormatJPEG format;
    format.GetOptions().keepCMYK = true;
    std::unique_ptr<Raster> cmyk = ReadJpeg(file, format);
    ASSERT_NE(cmyk, nullptr);
    EXPECT_STREQ(cmyk->GetKindName(), "cmyk");
    EXPECT_EQ(format.GetJPEGOptions().colorSpace, JCS_CMYK);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        worst = std::max(worst, std::abs(int(cmyk->GetPixels()[i]) - int(pixels[i])));
    }
    EXPECT_LE(worst, 12);
    format.GetOptions().keepCMYK = false;
    std::unique_ptr<Raster> rgb = ReadJpeg(file, format);
    ASSERT_NE(rgb, nullptr);
    EXPECT_STREQ(rgb->GetKindName(), "rgb");
    RasterRGB wanted;
    ASSERT_TRUE(CopyPixels(wanted, *cmyk));
    EXPECT_TRUE(SameRgba(ToRgba(wanted).pixels, ToRgba(*rgb)));
}

// A CMYK raster we write (YCCK with its Adobe marker) is stored inverted,
// so that we and other readers get the same values back.
TEST(FormatJPEG, CmykWeWriteReadsBackUninverted)
{
    RasterCMYK source;
    source.Create(16, 8);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            source.SetPixel(
                x, y, static_cast<uint32_t>(x * 12) | (60u << 8) | (static_cast<uint32_t>(y * 20) << 16) | (30u << 24));
        }
    }
    FormatJPEG writer;
    writer.GetOptions().convert = false;
    writer.GetOptions().keepCMYK = true;
    writer.GetJPEGOptions().quality = 100;
    const std::vector<uint8_t> file = WriteWith(writer, source);
    ASSERT_FALSE(file.empty());
    FormatJPEG reader;
    reader.GetOptions().keepCMYK = true;
    std::unique_ptr<Raster> back = ReadJpeg(file, reader);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(reader.GetJPEGOptions().colorSpace, JCS_YCCK);
    int worst = 0;
    for (int64_t i = 0; i < source.GetBufferSize(); ++i) {
        worst = std::max(worst, std::abs(int(back->GetPixels()[i]) - int(source.GetPixels()[i])));
    }
    // (YCCK keeps the colour difference at half resolution.)
    EXPECT_LE(worst, 16);
    TempDir dir;
    WriteFileBytes(dir.File("cmyk.jpg"), file);
    const OracleResults pillow = RunOracles({"pillow:" + dir.File("cmyk.jpg")});
    const Rgba* theirs = pillow.Find("cmyk.jpg", "pillow-cmyk", 0);
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(SameBytes(theirs->pixels, *back, 2));
}

TEST(FormatJPEG, IccProfileJoinedFromApp2Markers)
{
    JpegSpec rgbSpec;
    rgbSpec.app2 = {IccPart(1000, 1, 2), IccPart(500, 2, 2), Text("ICC_PROFILE\0xy")};
    FormatJPEG format;
    std::unique_ptr<Raster> rgb = ReadJpeg(MakeJpeg(rgbSpec, SmoothPixels(rgbSpec)), format);
    ASSERT_NE(rgb, nullptr);
    ASSERT_NE(rgb->GetColorProfile(), nullptr);
    const std::vector<uint8_t>& bytes = rgb->GetColorProfile()->bytes;
    ASSERT_EQ(bytes.size(), 1500u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1000], 2);

    JpegSpec graySpec = rgbSpec;
    graySpec.components = 1;
    graySpec.input = JCS_GRAYSCALE;
    std::unique_ptr<Raster> gray = ReadJpeg(MakeJpeg(graySpec, SmoothPixels(graySpec)), format);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->GetColorProfile(), nullptr);

    JpegSpec none;
    none.app2 = {Text("NOT_A_PROFILE_AT_ALL_BUT_LONG_ENOUGH")};
    std::unique_ptr<Raster> plain = ReadJpeg(MakeJpeg(none, SmoothPixels(none)), format);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetColorProfile(), nullptr);
}

TEST(FormatJPEG, ResolutionByDensityUnit)
{
    const std::vector<std::tuple<int, int, double>> cases = {{2, 100, 254.0}, {0, 1, 72.0}, {1, 300, 300.0}};
    for (const auto& [unit, density, dpi] : cases) {
        JpegSpec spec;
        spec.densityUnit = unit;
        spec.density = density;
        FormatJPEG format;
        std::unique_ptr<Raster> raster = ReadJpeg(MakeJpeg(spec, SmoothPixels(spec)), format);
        ASSERT_NE(raster, nullptr);
        double x = 0;
        double y = 0;
        raster->GetResolution(x, y);
        EXPECT_DOUBLE_EQ(x, dpi) << unit;
        EXPECT_DOUBLE_EQ(format.GetOptions().yResolution, dpi);
    }
}

// Asked for a smaller size, the decoder reduces by 2, 4 or 8 as it
// decodes (the largest that keeps the picture at least that large): the
// pixels are close to the means of the blocks of the whole picture, and
// the resolution is divided alike.
TEST(FormatJPEG, ReducedWhileDecodedToTheSizeAsked)
{
    JpegSpec spec;
    spec.width = 48;
    spec.height = 32;
    spec.densityUnit = 1;
    spec.density = 300;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                pixels.push_back(static_cast<uint8_t>(20 + x * 2 + y * 2 + c * 30));
            }
        }
    }
    const std::vector<uint8_t> file = MakeJpeg(spec, pixels);
    FormatJPEG whole;
    std::unique_ptr<Raster> full = ReadJpeg(file, whole);
    ASSERT_NE(full, nullptr);
    const Rgba fullRgba = ToRgba(*full);
    const struct {
        int32_t fitWidth;
        int32_t fitHeight;
        int32_t factor;
    } cases[] = {{0, 0, 1}, {48, 32, 1}, {30, 10, 1}, {24, 16, 2}, {10, 10, 3}, {6, 4, 8}, {1, 1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fitWidth) + "x" + std::to_string(c.fitHeight));
        const int32_t denominator = c.factor >= 8 ? 8 : c.factor >= 4 ? 4 : c.factor >= 2 ? 2 : 1;
        FormatJPEG format;
        format.GetOptions().fitWidth = c.fitWidth;
        format.GetOptions().fitHeight = c.fitHeight;
        std::unique_ptr<Raster> raster = ReadJpeg(file, format);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(format.GetOptions().width, 48);
        ASSERT_EQ(raster->GetWidth(), 48 / denominator);
        ASSERT_EQ(raster->GetHeight(), 32 / denominator);
        const Rgba reduced = ToRgba(*raster);
        for (int32_t y = 0; y < reduced.height; ++y) {
            for (int32_t x = 0; x < reduced.width; ++x) {
                for (int32_t channel = 0; channel < 3; ++channel) {
                    int sum = 0;
                    for (int32_t v = 0; v < denominator; ++v) {
                        for (int32_t u = 0; u < denominator; ++u) {
                            sum += fullRgba.pixels[static_cast<size_t>(
                                ((y * denominator + v) * fullRgba.width + x * denominator + u) * 4 + channel)];
                        }
                    }
                    const int mean = sum / (denominator * denominator);
                    EXPECT_NEAR(reduced.pixels[static_cast<size_t>((y * reduced.width + x) * 4 + channel)], mean, 4)
                        << x << "," << y;
                }
            }
        }
        double xResolution = 0;
        double yResolution = 0;
        raster->GetResolution(xResolution, yResolution);
        EXPECT_DOUBLE_EQ(xResolution, 300.0 / denominator);
        EXPECT_DOUBLE_EQ(yResolution, 300.0 / denominator);
    }
}

TEST(FormatJPEG, WritingConvertsToTheDepthAsked)
{
    RasterMono mono;
    mono.Create(9, 9);
    mono.FillRect(0, 0, 4, 9, 1);
    FormatJPEG format;
    const std::vector<uint8_t> file = WriteWith(format, mono);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(format.GetOptions().bitsPerPixel, 8);
    FormatJPEG reader;
    std::unique_ptr<Raster> back = ReadJpeg(file, reader);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetKindName(), "gray");
    EXPECT_EQ(reader.GetOptions().bitsPerPixel, 8);

    RasterRGBA rgba;
    rgba.Create(8, 8);
    FormatJPEG second;
    std::unique_ptr<Raster> rgb = ReadJpeg(WriteWith(second, rgba), reader);
    ASSERT_NE(rgb, nullptr);
    EXPECT_STREQ(rgb->GetKindName(), "rgb");
    EXPECT_EQ(reader.GetOptions().bitsPerPixel, 24);

    // Without the convert flag only gray, rgb and kept CMYK are written.
    FormatJPEG strict;
    strict.GetOptions().convert = false;
    OxaMemoryStream out;
    EXPECT_FALSE(strict.Write(out, &rgba, 0));
    EXPECT_EQ(strict.GetLastError(), FormatError::Unsupported);
}

// A progressive file with more scans than the cap is refused.
TEST(FormatJPEG, TooManyProgressiveScans)
{
    JpegSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.components = 1;
    spec.input = JCS_GRAYSCALE;
    // Each coefficient band refined bit by bit: 64 bands of 11 scans.
    for (int band = 0; band < 64; ++band) {
        for (int al = 10; al >= 0; --al) {
            jpeg_scan_info scan {};
            scan.comps_in_scan = 1;
            scan.Ss = band;
            scan.Se = band;
            scan.Ah = al == 10 ? 0 : al + 1;
            scan.Al = al;
            spec.scans.push_back(scan);
        }
    }
    const std::vector<uint8_t> file = MakeJpeg(spec, SmoothPixels(spec));
    FormatJPEG format;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadJpeg(file, format), nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
    EXPECT_EQ(message, "LibraryJPEG: too many progressive scans\n");
}

// A decode is stepped like any other work: each row of blocks, in every
// scan, is a step of the thread's piece of work, weighed by its blocks. A
// file of 500 scans over 65,000 blocks (each scan a few bytes of end-of-band
// runs) asks its clock through the whole decode; told a tenth of the way in
// that the work's time is up, it asks no more, stops and says why.
TEST(FormatJPEG, ADecodeIsSteppedAndStopsPastItsTime)
{
    const std::string bomb = jpegtest::ProgressiveGreyJpeg(2040, 2040, 500);
    const std::vector<uint8_t> file(bomb.begin(), bomb.end());
    const auto read = [&file](FormatJPEG& format) {
        format.GetOptions().fitWidth = 255;
        format.GetOptions().fitHeight = 255;
        return ReadJpeg(file, format);
    };
    // A clock that counts the weight it is asked for and refuses once a
    // weight is reached.
    static int64_t weighed = 0;
    static int64_t refusedFrom = 0;
    static int asksAfterRefusal = 0;
    OxaSetWorkClock([](unsigned int weight) {
        if (refusedFrom > 0 && weighed >= refusedFrom) {
            ++asksAfterRefusal;
            return 0;
        }
        weighed += weight;
        return 1;
    });

    FormatJPEG whole;
    std::unique_ptr<Raster> all = read(whole);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetWidth(), 255);
    const int64_t wholeWeight = weighed;
    // Each scan's 255 rows of 255 blocks.
    EXPECT_GE(wholeWeight, int64_t(500) * 255 * 255);

    weighed = 0;
    refusedFrom = wholeWeight / 10;
    FormatJPEG format;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(format), nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    OxaSetWorkClock(nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
    EXPECT_EQ(message, "LibraryJPEG: the work's time is up\n");
    EXPECT_EQ(asksAfterRefusal, 1);
    EXPECT_LT(weighed, wholeWeight / 5);
}

// A stream that ends early gives the picture with the rest blank and the
// damage noted; a fatal error prints on standard error, never standard
// output.
TEST(FormatJPEG, EarlyEndsAndMessages)
{
    JpegSpec spec;
    spec.width = 64;
    spec.height = 64;
    const std::vector<uint8_t> whole = MakeJpeg(spec, SmoothPixels(spec));
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * 2 / 3));
    FormatJPEG format;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::unique_ptr<Raster> partial = ReadJpeg(cut, format);
    EXPECT_NE(partial, nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::Truncated);
    const std::vector<uint8_t> header(whole.begin(), whole.begin() + 30);
    EXPECT_EQ(ReadJpeg(header, format), nullptr);
    EXPECT_EQ(format.GetLastError(), FormatError::Truncated);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("LibraryJPEG: ", 0), 0u) << err;

    const std::vector<uint8_t> notJpegBytes = Text("\xFF\xD8\xFF but nothing after it that is a marker");
    OxaViewInStream notJpeg(notJpegBytes);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(format.ReadInfo(notJpeg, 0));
    testing::internal::GetCapturedStderr();
}

TEST(FormatJPEG, FailedWritesFail)
{
    RasterRGB rgb;
    rgb.Create(200, 200);
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            rgb.SetPixel(x, y, static_cast<uint32_t>(x * y * 2654435761u));
        }
    }
    for (int64_t capacity : {0, 100, 10000, 20000}) {
        FormatJPEG format;
        FullStream full(capacity);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(format.Write(full, &rgb, 0)) << capacity;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(format.GetLastError(), FormatError::Io);
    }
}

} // namespace
