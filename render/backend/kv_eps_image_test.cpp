// EPS data, the encoders and the loader's routing by kind and content, and
// the drivers' image output: an EPS with a DOS header and a TIFF preview
// made with libtiff; ASCII85 checked by Python's decoder; metafile sizes
// that agree on every route; a metafile turned about its corner; the grey
// placeholder for what cannot be drawn; images outside the clip never
// loaded.
#include "render/backend/kv_emf_image.h"
#include "render/backend/kv_eps_image.h"
#include "render/backend/kv_image_loader.h"
#include "render/backend/oxa_gdi_driver.h"
#include "render/backend/oxa_magick_delegate.h"

#include "platform/gdi-qt/qt_dc.h"
#include "render/base/oxa_application.h"
#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_list.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/graphics/raster_color.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tiffio.h>

namespace {

// The converter's folder set on the application while it lives.
struct ConverterFolder {
    // Points the application at the converter's folder so that rasterising and loading can start
    // it, and clears the folder again when the object goes.
    ConverterFolder() { OxaGetApplication().SetBinPath(u"" QUARVEL_BIN_FOLDER); }
    ~ConverterFolder() { OxaGetApplication().SetBinPath(u""); }
};

// Little-endian, low byte first: 0x01020304 is written as 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A w x h RGB TIFF, every pixel the colour, written by libtiff.
std::vector<uint8_t> MakeTiff(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    TempDir dir;
    const std::string path = (dir / "preview.tif").string();
    // libtiff writes to a path, so the TIFF goes to a temporary file and is read back as bytes.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[size_t(x) * 3] = r;
        row[size_t(x) * 3 + 1] = g;
        row[size_t(x) * 3 + 2] = b;
    }
    for (int y = 0; y < h; ++y) {
        // All rows are the same, so one row buffer serves every scanline of the single strip.
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kPostScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                                "0 0 0 setrgbcolor 10 10 20 20 rectfill showpage\n";

// The EPS behind the DOS header with a 20 x 10 green TIFF preview.
std::vector<uint8_t> MakeDosEps()
{
    const std::vector<uint8_t> tiff = MakeTiff(20, 10, 0, 200, 0);
    std::vector<uint8_t> b;
    Put32(b, KvEpsHeader::kMagic);
    // Seven 32-bit fields take 28 bytes and the two 0xFF bytes bring the header to 30, where the
    // PostScript begins; the TIFF follows the PostScript.
    Put32(b, 30);
    Put32(b, static_cast<uint32_t>(kPostScript.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(30 + kPostScript.size()));
    Put32(b, static_cast<uint32_t>(tiff.size()));
    b.push_back(0xFF);
    b.push_back(0xFF);
    b.insert(b.end(), kPostScript.begin(), kPostScript.end());
    b.insert(b.end(), tiff.begin(), tiff.end());
    return b;
}

// An EMF of the frame 0, 0 .. 2540, 1270 (72 x 36 points) filled red by one
// rectangle over the whole reference box of 100 x 50 pixels.
std::vector<uint8_t> MakeEmf()
{
    std::vector<uint8_t> body;
    // Each record is its type, its total size in bytes (8 plus 4 per value) and then the values.
    auto record = [&body](uint32_t type, std::initializer_list<uint32_t> values) {
        Put32(body, type);
        Put32(body, static_cast<uint32_t>(8 + 4 * values.size()));
        for (uint32_t v : values) {
            Put32(body, v);
        }
    };
    record(39, {1, 0, 0x0000FF, 0}); // brush 1: red
    record(37, {1});
    record(37, {0x80000008}); // null pen
    record(43, {0, 0, 100, 50});
    record(14, {0, 16, 20});
    std::vector<uint8_t> b;
    Put32(b, 1);
    // The header is 88 bytes long and the body's records start right after it; the tests that
    // damage byte 88 + 4 depend on this.
    Put32(b, 88);
    for (uint32_t v : {0u, 0u, 100u, 50u, 0u, 0u, 2540u, 1270u}) {
        Put32(b, v);
    }
    Put32(b, 0x464D4520);
    Put32(b, 0x10000);
    // The total size is the header plus every record of the body.
    Put32(b, static_cast<uint32_t>(88 + body.size()));
    Put32(b, 6);
    Put32(b, 2); // handles, reserved
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    for (uint32_t v : {100u, 50u, 25u, 12u}) { // 100 x 50 pixels on 25.4 x 12.7 mm, rounded down
        Put32(b, v);
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(KvEpsImage, ReadsTheDosHeaderAndRefusesSectionsPastTheEnd)
{
    const std::vector<uint8_t> eps = MakeDosEps();
    KvEpsHeader header;
    ASSERT_TRUE(KvReadEpsHeader(eps, header));
    EXPECT_EQ(header.psLength, kPostScript.size());
    KvEpsImage image;
    ASSERT_TRUE(image.LoadStream(eps, 0));
    // The text is exactly the PostScript section, with neither the binary header nor the preview.
    EXPECT_EQ(image.GetText(), kPostScript);
    EXPECT_TRUE(image.HasTiffPreview());
    double w = 0, h = 0;
    ASSERT_TRUE(image.GetSize(w, h));
    EXPECT_DOUBLE_EQ(w, 100.0);
    EXPECT_DOUBLE_EQ(h, 50.0);

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each case overwrites one field (PostScript length at 8, PostScript offset at 4, preview
    // offset at 20, preview length at 24) so that a section reaches past the end.
    for (const Case c :
        {Case {"PostScript length 0xFFFFFFFF", 8, 0xFFFFFFFFu}, Case {"offset past the end", 4, 0xFFFFFFF0u},
            Case {"preview length 0xFFFFFFFF", 24, 0xFFFFFFFFu}, Case {"preview offset wraps", 20, 0xFFFFFFFFu}}) {
        std::vector<uint8_t> damaged = eps;
        std::memcpy(damaged.data() + c.at, &c.value, 4);
        KvEpsImage refused;
        EXPECT_FALSE(refused.LoadStream(damaged, 0)) << c.what;
        KvImageLoader loader;
        KvImageRequest request;
        request.kind = kKvTargetGdi;
        CapturedLog log;
        // Only the absence of a fault is checked here; the loader's answer is ignored.
        loader.LoadContent(damaged, request); // no fault, whatever it answers
    }
}

TEST(KvEpsImage, BoundingBoxAtEndAndInAnyOrder)
{
    KvBoundingBox box;
    // The "(atend)" comment is skipped, and the second is read and put in order.
    ASSERT_TRUE(KvParseBoundingBox("%%BoundingBox: (atend)\nx\n%%Trailer\n%%BoundingBox: 100 200 50 20\n", box));
    EXPECT_EQ(box.llx, 50);
    EXPECT_EQ(box.lly, 20);
    EXPECT_EQ(box.urx, 100);
    EXPECT_EQ(box.ury, 200);
    ASSERT_TRUE(KvParseBoundingBox("%%BoundingBox: 0.5 1 10.25 20\n", box));
    EXPECT_DOUBLE_EQ(box.urx, 10.25); // no C locale, also under de_DE
    // Three numbers, a zero urx, and an "(atend)" with nothing after it are each refused.
    EXPECT_FALSE(KvParseBoundingBox("%%BoundingBox: 1 2 3\n", box));
    EXPECT_FALSE(KvParseBoundingBox("%%BoundingBox: 1 2 0 4\n", box));
    EXPECT_FALSE(KvParseBoundingBox("%%BoundingBox: (atend)\n", box));
}

TEST(KvEncoders, EdgeCasesOfTheFormats)
{
    KvImageBuf hex;
    ASSERT_TRUE(KvEncodeAsciiHex(std::vector<uint8_t> {0x00, 0xFF}, hex));
    EXPECT_EQ(std::string(hex.GetData().begin(), hex.GetData().end()), "00FF");
    KvImageBuf hex40;
    ASSERT_TRUE(KvEncodeAsciiHex(std::vector<uint8_t>(40, 0xAB), hex40));
    // 40 bytes make 80 digits, with the newline after the 78th: 81 characters, the newline at
    // index 78.
    EXPECT_EQ(hex40.GetData().size(), 81u);
    EXPECT_EQ(hex40.GetData()[78], '\n');

    KvImageBuf zero;
    ASSERT_TRUE(KvEncodeAscii85(std::vector<uint8_t>(4, 0), zero));
    // Four zero bytes become the single 'z'. One zero byte is padded to a group of zeros and
    // written as two '!' digits.
    EXPECT_EQ(std::string(zero.GetData().begin(), zero.GetData().end()), "z~>");
    KvImageBuf one;
    ASSERT_TRUE(KvEncodeAscii85(std::vector<uint8_t>(1, 0), one));
    EXPECT_EQ(std::string(one.GetData().begin(), one.GetData().end()), "!!~>");

    KvImageBuf packed;
    ASSERT_TRUE(KvEncodePackBits(std::vector<uint8_t>(200, 7), packed));
    // 200 equal bytes split into runs of 128 and 72, with headers 0x81 and 0xB9.
    EXPECT_EQ(packed.GetData(), (std::vector<uint8_t> {0x81, 7, 0xB9, 7})); // 128 and 72 repeats
    KvImageBuf none;
    EXPECT_FALSE(KvEncodeAscii85({}, none));
}

TEST(KvEncoders, Ascii85AsPythonDecodesIt)
{
    const std::string python = tesstest::FindProgram("python3");
    if (python.empty()) {
        GTEST_SKIP() << "python3 missing";
    }
    std::mt19937 random(85);
    // The sizes cover each short last group (1 to 3 bytes), an exact group, and inputs long enough
    // to wrap lines.
    for (size_t size : {1, 2, 3, 4, 5, 77, 300, 1001}) {
        std::vector<uint8_t> input(size);
        for (size_t i = 0; i < size; ++i) {
            // Bytes 0 to 7, 24 to 31 and so on are zero, so whole zero groups take the 'z' path.
            input[i] = (i / 8) % 3 == 0 ? 0 : static_cast<uint8_t>(random()); // zero groups too
        }
        KvImageBuf encoded;
        ASSERT_TRUE(KvEncodeAscii85(input, encoded));
        tesstest::RunOptions options;
        options.input = std::string(encoded.GetData().begin(), encoded.GetData().end());
        // Python's Adobe mode requires the "~>" end marker. The newlines the encoder adds are
        // ignored through ignorechars.
        const auto result = tesstest::RunProgram({python, "-c",
                                                     "import sys, base64; sys.stdout.buffer.write(base64.a85decode("
                                                     "sys.stdin.buffer.read(), adobe=True, ignorechars=b'\\n'))"},
            options);
        ASSERT_TRUE(result.Ok()) << result.err;
        EXPECT_EQ(result.out, std::string(input.begin(), input.end())) << size;
    }
}

TEST(KvPrinterData, PclOfAOneBitRaster)
{
    KvRasterImage image;
    auto raster = KelvGraphics::NewRasterOfKind("mono");
    ASSERT_TRUE(raster->Create(8, 2));
    image.SetRaster(std::move(raster));
    KvPclImage pcl(false);
    ASSERT_TRUE(image.ConvertToPcl(&pcl));
    const std::string data(pcl.GetData().begin(), pcl.GetData().end());
    const std::string esc(1, '\x1B');
    // The prefix is compared byte for byte with the sequences the converter is expected to write
    // before the rows.
    const std::string head
        = esc + "*v1N" + esc + "*v1O" + esc + "*v0T" + esc + "*r0F" + esc + "*t300R" + esc + "*r2t8s1A" + esc + "*b2M";
    EXPECT_EQ(data.substr(0, head.size()), head);
    size_t rows = 0;
    // Each "*b" after the prefix starts a row, so the two-row raster must give two.
    for (size_t at = data.find(esc + "*b", head.size()); at != std::string::npos; at = data.find(esc + "*b", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 2u);
    EXPECT_NE(data.find(esc + "*rC" + esc + "*r65535t65535S" + esc + "*v0N" + esc + "*v0O" + esc + "*v0T"),
        std::string::npos);
    EXPECT_EQ(data.find(esc + "*p"), std::string::npos); // no cursor push and pop

    KvPsImage ps(1);
    KvRasterImage rgb;
    auto pixels = KelvGraphics::NewRasterOfKind("rgb");
    ASSERT_TRUE(pixels->Create(2, 1));
    rgb.SetRaster(std::move(pixels));
    ASSERT_TRUE(rgb.ConvertToPs(&ps));
    // Two pixels of a new RGB raster give six zero bytes, twelve hex digits, with three
    // components.
    EXPECT_EQ(std::string(ps.GetData().begin(), ps.GetData().end()), "000000000000");
    EXPECT_EQ(ps.GetComponents(), 3);
}

// The kind of image a load gives for a content and a target kind.
std::string KindOf(const KvImage* image)
{
    if (!image) {
        return "none";
    }
    // The As accessors are non-const overrides, hence the cast on a pointer used only for the
    // checks.
    KvImage* i = const_cast<KvImage*>(image);
    return i->AsRasterImage() ? "raster"
        : i->AsEmfImage()     ? "emf"
        : i->AsEpsImage()     ? "eps"
        : i->AsPsImage()      ? "ps"
        : i->AsPclImage()     ? "pcl"
                              : "other";
}

TEST(KvImageLoader, RoutesByKindAndContent)
{
    const std::vector<uint8_t> tiff = MakeTiff(4, 2, 10, 20, 30);
    const std::vector<uint8_t> emf = MakeEmf();
    const std::vector<uint8_t> eps = MakeDosEps();
    struct Case {
        const char* content;
        const std::vector<uint8_t>* bytes;
        int32_t kind;
        const char* expected;
    };
    // GDI and raster targets take a TIFF as pixels, and the printer kinds turn it into printer
    // data. A metafile stays a metafile for GDI and is converted for raster. An EPS with a preview
    // gives its preview's pixels unless the target takes PostScript.
    const Case cases[] = {
        {"tiff", &tiff, kKvTargetGdi, "raster"},
        {"tiff", &tiff, kKvTargetRaster, "raster"},
        {"tiff", &tiff, kKvTargetPs2, "ps"},
        {"tiff", &tiff, kKvTargetPcl, "pcl"},
        {"emf", &emf, kKvTargetGdi, "emf"},
        {"emf", &emf, kKvTargetGdiToo, "emf"},
        {"emf", &emf, kKvTargetRaster, "raster"}, // through the converter
        {"eps with preview", &eps, kKvTargetGdi, "raster"},
        {"eps with preview", &eps, kKvTargetRaster, "raster"},
        {"eps with preview", &eps, kKvTargetPs2, "eps"},
    };
    const ConverterFolder converter;
    for (const Case& c : cases) {
        KvImageLoader loader;
        KvImageRequest request;
        request.kind = c.kind;
        std::unique_ptr<KvImage> image = loader.LoadContent(*c.bytes, request);
        EXPECT_EQ(KindOf(image.get()), c.expected) << c.content << " kind " << c.kind;
        // When an EPS is loaded as a raster its size is the preview's 20 pixels, not the bounding
        // box's 100 points.
        if (image && std::string(c.content) == "eps with preview" && image->AsRasterImage()) {
            uint32_t w = 0, h = 0;
            image->GetPixelSize(w, h);
            EXPECT_EQ(w, 20u); // the preview's pixels
        }
    }
}

TEST(KvEmfImage, NaturalSizesAgreeOnEveryRoute)
{
    const std::vector<uint8_t> emf = MakeEmf();
    KvEmfImage image;
    ASSERT_TRUE(image.LoadStream(emf, 0));
    double w = 0, h = 0;
    ASSERT_TRUE(image.GetSize(w, h));
    // 2540 hundredths of a millimetre is one inch, 72 points; 1270 is 36.
    EXPECT_NEAR(w, 72.0, 1e-9);
    EXPECT_NEAR(h, 36.0, 1e-9);

    OxaImageData entry;
    entry.SetMode(OxaImageData::kEmbedded);
    entry.SetContent(emf);
    KvImageLoader loader;
    KvImageRequest request;
    // The loader's query must report the same size in points as the image itself.
    ASSERT_TRUE(loader.QueryInfo(entry, request));
    EXPECT_NEAR(request.width, 72.0, 1e-9);
    EXPECT_NEAR(request.height, 36.0, 1e-9);

    OxaMagickDelegate delegate;
    delegate.SetProgram(0, QUARVEL_CONVERT_PROGRAM);
    OxaViewInStream in(emf);
    // The converter's own reading of the bytes must agree too, at 72 dots per inch.
    ASSERT_TRUE(delegate.QueryStream(in));
    EXPECT_EQ(delegate.GetAnswer().GetWidth(), 72u);
    EXPECT_EQ(delegate.GetAnswer().GetHeight(), 36u);
    EXPECT_EQ(delegate.GetAnswer().GetResolution(), 72u);

    // 100 x 50 points at the default 150 dots per inch: 208 x 104, the
    // raster exactly that size.
    std::vector<uint8_t> larger = emf;
    // These replace the frame's right and bottom, bytes 32 to 39 of the header. 3528 hundredths of
    // a millimetre is 100.006 points, and 100.006 x 150 / 72 = 208.35, so 208; 1764 gives 104.
    const uint32_t frame[2] = {3528, 1764}; // 100 x 50 points in hundredths of a millimetre
    std::memcpy(larger.data() + 32, frame, 8);
    KvEmfImage big;
    ASSERT_TRUE(big.LoadStream(larger, 0));
    const ConverterFolder converter;
    KvRasterImage raster;
    uint32_t tw = 0, th = 0;
    // Zero sides and a zero resolution select the natural size at 150 dots per inch.
    ASSERT_TRUE(big.Rasterize(tw, th, raster, false, 0.0));
    EXPECT_EQ(tw, 208u);
    EXPECT_EQ(th, 104u);
    uint32_t rw = 0, rh = 0;
    ASSERT_TRUE(raster.GetPixelSize(rw, rh));
    EXPECT_EQ(rw, 208u);
    EXPECT_EQ(rh, 104u);
}

struct Surface {
    std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateMemoryDC(72);
    // A memory DC at 72 dots per inch with a w x h bitmap selected, so pixels can be read back
    // after drawing.
    Surface(int w, int h) { dc->SelectBitmap(dc->CreateCompatibleBitmap(w, h)); }
    pgdi::COLORREF At(int x, int y) const { return dc->GetPixel(x, y); }
};

TEST(KvEmfImage, TurnsAboutItsCornerAndReportsAFailedPlayback)
{
    KvEmfImage image;
    ASSERT_TRUE(image.LoadStream(MakeEmf(), 0));
    Surface straight(60, 60);
    ASSERT_TRUE(image.PlayInto(*straight.dc, 20, 20, 20, 10, 0.0));
    // Unturned, the rectangle covers x 20 to 40 and y 20 to 30, so (25, 25) is inside.
    EXPECT_EQ(straight.At(25, 25), pgdi::RGB(255, 0, 0));
    Surface turned(60, 60);
    // 450 degrees acts as 90. A point (x, y) of the 20 x 10 rectangle lands at (20 - y, 20 + x),
    // covering x 10 to 20 and y 20 to 40.
    ASSERT_TRUE(image.PlayInto(*turned.dc, 20, 20, 20, 10, 450.0));
    // Turned by 90 degrees about (20, 20): it lies left of the corner,
    // running down from it.
    EXPECT_EQ(turned.At(15, 30), pgdi::RGB(255, 0, 0));
    EXPECT_EQ(turned.At(25, 25), pgdi::RGB(255, 255, 255));
    EXPECT_EQ(turned.At(5, 5), pgdi::RGB(255, 255, 255));
    // A depth of 0 shows that the DC state saved by PlayInto was restored.
    EXPECT_EQ(turned.dc->SaveDepth(), 0);

    std::vector<uint8_t> damaged = MakeEmf();
    // Byte 92 is the low byte of the first record's size. Loading still succeeds, as it checks
    // only size and signature; playback then fails and PlayInto reports it.
    damaged[88 + 4] = 0xF0; // the first record's size beyond the file
    KvEmfImage broken;
    ASSERT_TRUE(broken.LoadStream(damaged, 0));
    Surface s(10, 10);
    EXPECT_FALSE(broken.PlayInto(*s.dc, 0, 0, 10, 10, 0.0));
}

// Standard Base64 with '=' padding, as the embedded image data in the document text needs it.
std::string Base64(const std::vector<uint8_t>& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= uint32_t(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            v |= bytes[i + 2];
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// A document of one page with the image element and an embedded entry.
std::unique_ptr<OxaDocument> ImageDocument(const std::string& image, const std::vector<uint8_t>& content)
{
    // The size attribute is the raw byte count of the content, while the element's text is its
    // Base64.
    const std::string text = "<?xml version=\"1.0\"?>\n<s-oxa version=\"1.06.002\">\n<imagetable>\n"
                             "<imagedata id=\"1\" type=\"embedded\" size=\""
        + std::to_string(content.size()) + "\">\n" + Base64(content) + "\n</imagedata>\n</imagetable>\n"
        + "<page id=\"p\" size=\"100,100\">\n" + image + "\n</page>\n</s-oxa>\n";
    auto document = std::make_unique<OxaDocument>();
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    EXPECT_TRUE(document->LoadFromStream(in));
    return document;
}

OxaImage* FirstImage(OxaDocument& document)
{
    // A missing page or child list gives nullptr, as does a page without an image element.
    OxaFragment* page = document.GetPage(0);
    OxaList* children = page ? page->GetChildren() : nullptr;
    if (children) {
        for (OxaElement* element : *children) {
            if (element && element->AsGraphic() && element->AsGraphic()->AsImage()) {
                return element->AsGraphic()->AsImage();
            }
        }
    }
    return nullptr;
}

TEST(ImageOutput, WhatCannotBeDrawnIsGreyInTheWindowAndNothingElsewhere)
{
    std::vector<uint8_t> damaged = MakeEmf();
    damaged[88 + 4] = 0xF0;
    struct Case {
        const char* what;
        std::string element;
        std::vector<uint8_t> content;
    };
    // The element's id 7 has no entry, the entry's playback fails, or its bytes match no image
    // format.
    const Case cases[] = {
        {"missing entry", "<image position=\"10,10\" size=\"20,10\" id=\"7\"/>", MakeEmf()},
        {"failed playback", "<image position=\"10,10\" size=\"20,10\" id=\"1\"/>", damaged},
        {"undecodable bytes", "<image position=\"10,10\" size=\"20,10\" id=\"1\"/>", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        auto document = ImageDocument(c.element, c.content);
        Surface window(60, 60);
        {
            OxaGDIWindowDriver driver(window.dc.get());
            document->Render(driver, 0);
        }
        // The window driver fills the image's place with grey and nothing beside it. The plain
        // driver below draws nothing there.
        EXPECT_EQ(window.At(15, 15), pgdi::RGB(192, 192, 192)) << c.what;
        EXPECT_EQ(window.At(35, 15), pgdi::RGB(255, 255, 255)) << c.what;
        Surface plain(60, 60);
        {
            OxaGDIDriver driver(plain.dc.get());
            document->Render(driver, 0);
        }
        EXPECT_EQ(plain.At(15, 15), pgdi::RGB(255, 255, 255)) << c.what;
    }
}

TEST(ImageOutput, ZeroWidthDrawsAtTheImagesOwnSize)
{
    auto document = ImageDocument("<image position=\"10,10\" size=\"0,0\" id=\"1\"/>", MakeEmf());
    OxaImageData* entry = document->GetImageDataTable()->FindById(1);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->GetBytes().size(), MakeEmf().size());
    Surface window(120, 80);
    {
        OxaGDIWindowDriver driver(window.dc.get());
        document->Render(driver, 0);
    }
    // 72 x 36 points at one pixel per point; the red rectangle fills the
    // reference box's 100 x 50 of its 101.6 x 52.9 pixels.
    EXPECT_EQ(window.At(12, 12), pgdi::RGB(255, 0, 0));
    EXPECT_EQ(window.At(78, 42), pgdi::RGB(255, 0, 0));
    EXPECT_EQ(window.At(84, 48), pgdi::RGB(255, 255, 255));
    OxaImage* image = FirstImage(*document);
    ASSERT_TRUE(image);
    // Drawing at the image's natural size does not write that size back; the element's width stays
    // 0.
    EXPECT_EQ(image->GetWidth().value, 0.0);
}

TEST(ImageOutput, AnImageOutsideTheClipIsNeitherLoadedNorDrawn)
{
    auto document = ImageDocument("<image position=\"10,10\" size=\"20,10\" id=\"1\"/>", MakeEmf());
    Surface window(60, 60);
    // The clip keeps only the area from 40 to 60, which the image at 10 to 30 does not reach.
    window.dc->IntersectClipRect(40, 40, 60, 60);
    {
        OxaGDIWindowDriver driver(window.dc.get());
        document->Render(driver, 0);
    }
    OxaImage* image = FirstImage(*document);
    ASSERT_TRUE(image);
    // The image was never loaded, because its place lies wholly outside the clip.
    EXPECT_EQ(image->GetLoadedImage(), nullptr);
    EXPECT_EQ(window.At(15, 15), pgdi::RGB(255, 255, 255));
}

// Fixed-seed mutations of EPS and BMP bytes through the loader.
TEST(KvImageLoader, MutatedEpsAndBmpNeverFault)
{
    const std::vector<uint8_t> eps = MakeDosEps();
    std::vector<uint8_t> bmp;
    {
        KvRasterImage image;
        image.SetRaster(KelvGraphics::NewRasterOfKind("rgb"));
        // A 3 x 2 BMP written by the device bitmap.
        auto raster = KelvGraphics::NewRasterOfKind("rgb");
        raster->Create(3, 2);
        image.SetRaster(std::move(raster));
        const OxaDIB* dib = image.ToDib();
        ASSERT_TRUE(dib);
        OxaMemoryStream out;
        dib->WriteBmp(out);
        bmp.assign(out.GetBytes().begin(), out.GetBytes().end());
    }
    CapturedLog log;
    OxaMagickDelegate none;
    std::mt19937 random(7);
    const std::vector<const std::vector<uint8_t>*> seeds {&eps, &bmp};
    // 600 rounds alternate between the EPS and the BMP, changing 1 to 6 bytes each. Half of the
    // changed bytes become 0xFF, which pushes offsets and lengths toward their largest values.
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> bytes = *seeds[round % 2];
        for (int i = 0; i < 1 + static_cast<int>(random() % 6); ++i) {
            const size_t at = random() % bytes.size();
            bytes[at] = (random() % 2) ? static_cast<uint8_t>(random()) : 0xFF;
        }
        OxaDIB dib;
        OxaViewInStream in(bytes);
        // Both readers see every mutated seed and their results are ignored: only the absence of a
        // fault is tested.
        dib.ReadBmp(in);
        KvEpsImage image;
        image.LoadStream(bytes, 0);
        double w = 0, h = 0;
        image.GetSize(w, h);
        KvRasterImage preview;
        image.RasterizeInto(&preview);
    }
}

} // namespace
