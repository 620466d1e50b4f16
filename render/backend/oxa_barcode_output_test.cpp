// Barcode output: the calls the GDI driver makes on a recording device
// context (bars, text, error box), and the decoders zbar and ZXing-C++
// reading barcode elements drawn at 300 dpi by gdi-qt's painter into a
// memory context's bitmap.
#include "render/backend/oxa_barcode_output.h"

#include "render/backend/oxa_dib.h"

#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"
#include "render/backend/oxa_gdi_driver.h"
#include "render/barcode/barcode_oracle_support.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_barcode.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_element_test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace KelvBarcode::testing;

// Device pixels per point at 300 dpi: 36 points come to 36 × 300 / 72 = 150 pixels, the origin
// seen in the expected rectangles below.
constexpr double kFactor = 300.0 / 72.0;

// Maps a setting's value type to the type attribute of its property element; any type not listed
// is written as "text".
std::string PropertyType(int32_t type)
{
    switch (type) {
    case KelvBarcode::kValueBool:
        return "bool";
    case KelvBarcode::kValueChar:
        return "char";
    case KelvBarcode::kValueInt:
        return "int";
    case KelvBarcode::kValueReal:
        return "float";
    default:
        return "text";
    }
}

// A page with one barcode element at (36, 36) points, 34 points high.
std::string Page(const std::string& type, const std::string& text, const std::vector<Setting>& settings)
{
    // The element's size of 400 by 34 points puts its frame at (36, 36) to (436, 70), which is
    // 150,150 to 1817,292 pixels once rounded.
    std::string xml = "<s-oxa><colortable><color id=\"0\" type=\"transparent\"/><color id=\"1\" type=\"gray\" "
                      "values=\"1\"/><color id=\"2\" type=\"gray\" values=\"0\"/></colortable><page size=\"500,120\">"
                      "<barcode position=\"36,36\" size=\"400,34\" type=\""
        + type + "\">";
    // Each setting becomes one property element; its name and text are narrowed to 8-bit strings
    // before they are written.
    for (const Setting& setting : settings) {
        xml += "<property name=\"" + Narrow(setting.name) + "\" type=\"" + PropertyType(setting.type) + "\">"
            + Narrow(setting.text) + "</property>";
    }
    // The barcode's text is the element's content, closed after all the properties.
    return xml + text + "</barcode></page></s-oxa>";
}

// ASSERT_TRUE in a void helper only returns from it, so a page that fails to load renders nothing
// and the caller's checks then fail. Both factors are 300/72, and only page 0 is rendered.
void Render(const std::string& xml, pgdi::DeviceContext& dc)
{
    OxaDocument document;
    OxaMemoryStream in(xml.data(), static_cast<int64_t>(xml.size()));
    ASSERT_TRUE(document.LoadFromStream(in));
    OxaGDIWindowDriver driver(&dc);
    driver.SetFactors(kFactor, kFactor);
    document.Render(driver, 0);
}

// A recording context that also keeps the font height and text of every
// glyph run.
class GlyphRecordingDC : public pgdi::RecordingDC {
public:
    using RecordingDC::RecordingDC;
    // One entry per glyph run the context is asked to draw, kept in drawing order, with the font
    // height the run carried.
    struct Run {
        std::u16string text;
        double height;
    };
    std::vector<Run> runs;

protected:
    void DoGlyphRun(const pgdi::GlyphRun& run) override { runs.push_back({run.text, run.font.height}); }
};

std::vector<std::string> Lines(const std::string& log, const std::string& prefix);

// Rectangles without a brush: the error box (the white background is a
// filled rectangle).
size_t ErrorBoxes(const std::string& log);

// rfind(prefix, 0) == 0 is a starts-with test, so only lines that begin with the prefix are kept,
// in log order.
std::vector<std::string> Lines(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A filled rectangle has a brush, so only frames drawn with the null brush are counted.
size_t ErrorBoxes(const std::string& log)
{
    size_t boxes = 0;
    for (const std::string& line : Lines(log, "Rectangle ")) {
        boxes += line.find("brush=null") != std::string::npos ? 1 : 0;
    }
    return boxes;
}

// The numbers of a "LineTo x0,y0 x1,y1 pen=solid,w,..." line: x0, y0, x1,
// y1 and w.
std::vector<int> LineNumbers(const std::string& line)
{
    // Parsing "LineTo 151,150 151,292 pen=solid,3,#000000,flat" gives 151, 150, 151, 292 and 3:
    // after each number one separator is skipped, and the fifth number is read from just after
    // "pen=solid,". A number that fails to parse ends the list early, so the caller checks for
    // five.
    std::vector<int> numbers;
    const char* p = line.c_str() + std::string("LineTo ").size();
    const char* end = line.c_str() + line.size();
    for (int i = 0; i < 5 && p < end; ++i) {
        if (i == 4) {
            const size_t pen = line.find("pen=solid,");
            if (pen == std::string::npos) {
                break;
            }
            p = line.c_str() + pen + std::string("pen=solid,").size();
        }
        int value = 0;
        const auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc()) {
            break;
        }
        numbers.push_back(value);
        p = result.ptr + 1;
    }
    return numbers;
}

// The bars the library encodes for the same barcode (the element height,
// 34 points, as the bar height).
KelvBarcode::Matrix Encoded(const char16_t* type, const std::string& text, const std::vector<Setting>& settings)
{
    // 11.994 mm is 34 × 25.4 / 72, the element's height, so the encoded bars have the same length
    // as the drawn ones.
    auto barcode = MakeBarcode(type, settings);
    barcode->AddAttribute(
        std::make_unique<KelvBarcode::Attribute>(KelvBarcode::attr::kHeight, KelvBarcode::kValueReal, u"11.994"));
    KelvBarcode::Error error;
    KelvBarcode::Matrix matrix;
    KelvBarcode::Implementation* implementation = barcode->GetImplementation(error);
    EXPECT_NE(implementation, nullptr);
    // On failure the EXPECTs record it and an empty matrix is returned, which then fails the count
    // comparison.
    EXPECT_TRUE(implementation && implementation->Encode(Wide(text), matrix, &error));
    return matrix;
}

TEST(BarcodeOutput, EachBarLineCoversExactlyItsRectangle)
{
    struct Case {
        const char16_t* type;
        std::string text;
    };
    const Case cases[] = {
        {u"Code 128", "Quarvel 128"}, {u"Code 39", "CODE39"}, {u"Interleaved 2 of 5", "123456"}, {u"Codabar", "40156"}};
    // Whole-pixel modules and wide elements: 3 and 9 pixels.
    const std::vector<Setting> settings
        = {Module(u"0.254"), {KelvBarcode::attr::kWideToNarrow, KelvBarcode::kValueReal, u"3"}};
    for (const Case& c : cases) {
        pgdi::RecordingDC dc(3000, 1000, 300);
        Render(Page(Narrow(c.type), c.text, settings), dc);
        const std::vector<std::string> lines = Lines(dc.Text(), "LineTo ");
        const KelvBarcode::Matrix matrix = Encoded(c.type, c.text, settings);
        // One LineTo is expected for each bar, in the matrix's order, which is why line i is
        // compared with bar i.
        ASSERT_EQ(lines.size(), matrix.Bars().size()) << Narrow(c.type);
        // Millimetres go to points, then the element's origin in points is added, then the sum is
        // scaled and rounded half up, as the driver's own mapping does.
        const auto device = [](double millimetres, double origin) {
            return static_cast<int>(std::trunc((millimetres * 72.0 / 25.4 + origin) * kFactor + 0.5));
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::vector<int> m = LineNumbers(lines[i]);
            ASSERT_EQ(m.size(), 5u) << lines[i];
            EXPECT_NE(lines[i].find("#000000,flat"), std::string::npos) << lines[i];
            // For a bar from 0 to 0.254 mm, the centre is at 36.36 points, which is 151.5 pixels;
            // the odd 3-pixel pen moves it half a pixel left, so x is 151. 151 − 1 = 150 is
            // device(0), and 150 + 3 = 153 is device(0.254).
            const int x = m[0];
            const int width = m[4];
            const KelvBarcode::Matrix::Bar& bar = matrix.Bars()[i];
            // A pen of width w at x covers x - w / 2 to x - w / 2 + w.
            EXPECT_EQ(x - width / 2, device(bar.x, 36.0)) << lines[i];
            EXPECT_EQ(x - width / 2 + width, device(bar.x + bar.width, 36.0)) << lines[i];
            EXPECT_EQ(m[2], x);
            // The bars are vertical, so y runs from the bar's top to its top plus its height, each
            // end rounded on its own.
            EXPECT_EQ(m[1], device(bar.y, 36.0));
            EXPECT_EQ(m[3], device(bar.y + bar.height, 36.0));
        }
    }
}

TEST(BarcodeOutput, PrintTextOnAndOff)
{
    struct Case {
        std::string type;
        std::string text;
        bool printText;
        std::vector<std::u16string> drawn;
    };
    // EAN-13 places its digits one character at a time, the check digit included, whereas Code 39
    // and Royal Mail print the element's whole value in one run.
    const Case cases[] = {
        {"EAN-13", "400638133393", true,
            {u"4", u"0", u"0", u"6", u"3", u"8", u"1", u"3", u"3", u"3", u"9", u"3", u"1"}},
        {"EAN-13", "400638133393", false, {}},
        {"Code 39", "CODE39", true, {u"CODE39"}},
        {"Code 39", "CODE39", false, {}},
        {"Royal Mail", "SN34RD1A", true, {u"SN34RD1A"}},
    };
    for (const Case& c : cases) {
        GlyphRecordingDC dc(3000, 1000, 300);
        Render(Page(c.type, c.text, {Module(u"0.33"), Flag(KelvBarcode::attr::kPrintText, c.printText)}), dc);
        std::vector<std::u16string> drawn;
        for (const auto& run : dc.runs) {
            drawn.push_back(run.text);
        }
        EXPECT_EQ(drawn, c.drawn) << c.type << " " << c.printText;
        // Bars are drawn whether or not text is printed, and no case may fall back to the error
        // box.
        EXPECT_FALSE(Lines(dc.Text(), "LineTo ").empty());
        EXPECT_EQ(ErrorBoxes(dc.Text()), 0u);
    }
}

TEST(BarcodeOutput, AnUnknownTypeShowsTheErrorBoxWithTenPointText)
{
    GlyphRecordingDC dc(3000, 1000, 300);
    // A type the library does not know gives no implementation, so the page draws only the error
    // box.
    Render(Page("Rainbow Code", "12345", {}), dc);
    const std::string log = dc.Text();
    EXPECT_TRUE(Lines(log, "LineTo ").empty());
    // The frame: (36, 36) to (436, 70) points, drawn to right + 1 and
    // bottom + 1, pen 0.2 mm.
    const int pen = static_cast<int>(std::trunc(0.2 * 72.0 / 25.4 * kFactor + 0.5));
    const std::vector<std::string> frames = Lines(log, "Rectangle ");
    ASSERT_EQ(frames.size(), 1u) << log;
    EXPECT_NE(frames[0].find("Rectangle 150,150 1818,293 "), std::string::npos) << frames[0];
    EXPECT_NE(frames[0].find("pen=solid," + std::to_string(pen) + ",#000000"), std::string::npos) << frames[0];
    EXPECT_NE(frames[0].find("brush=null"), std::string::npos) << frames[0];
    ASSERT_EQ(Lines(log, "DrawText ").size(), 1u);
    EXPECT_EQ(Lines(log, "DrawText ")[0].rfind("DrawText \"Rainbow Code\" rect 150,150 1818,293", 0), 0u);
    ASSERT_FALSE(dc.runs.empty());
    EXPECT_EQ(dc.runs[0].text, u"Rainbow Code");
    // The box's text is in 10-point type, about 42 pixels at this factor; the glyph run's height
    // may be negative, hence the fabs.
    EXPECT_NEAR(std::fabs(dc.runs[0].height), std::round(10.0 * kFactor), 0.5);
}

TEST(BarcodeOutput, WarningsStillDrawTheSymbolAndAreLogged)
{
    struct Case {
        std::string type;
        std::string text;
        std::vector<Setting> settings;
        // A count of 0 stands for the error box, so a case expects either bars or exactly one box,
        // never both.
        size_t bars; // 0: the error box
    };
    const Case cases[] = {
        // An EAN-13 below 0.33 mm, as at 80 % magnification: 5024.
        {"EAN-13", "400638133393", {Module(u"0.264")}, 30},
        // A Royal Mail text outside the postcode shapes: 4801.
        {"Royal Mail", "12AB", {}, 2 + 4 * 4 + 4},
        // Australia Post codes stay failures: FCC 99 (4350).
        {"Austpost", "9912345678", {}, 0}, {"EAN-13", "4006381333932", {}, 0}, // a wrong check digit
    };
    // The log goes to a memory stream during the loop, so the warning lines that LogWarning writes
    // can be searched afterwards; it is uninstalled before the text is read.
    OxaMemoryStream sink;
    OxaGlobal::OxaLogStream log(&sink);
    OxaInstallLog(&log);
    for (const Case& c : cases) {
        pgdi::RecordingDC dc(3000, 1000, 300);
        Render(Page(c.type, c.text, c.settings), dc);
        EXPECT_EQ(Lines(dc.Text(), "LineTo ").size(), c.bars) << c.type;
        EXPECT_EQ(ErrorBoxes(dc.Text()), c.bars ? 0u : 1u) << c.type;
    }
    OxaInstallLog(nullptr);
    const std::string logged(sink.GetText());
    // LogWarning writes the element's type and then the library's code.
    EXPECT_NE(logged.find("Barcode EAN-13 drawn with warning 5024"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Barcode Royal Mail drawn with warning 4801"), std::string::npos) << logged;
}

// A white bitmap drawn into by gdi-qt's painter at 300 dpi.
struct Canvas {
    // A memory context at 300 dpi; the bitmap is selected into it and filled white before anything
    // is drawn.
    std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateMemoryDC(300);
    std::shared_ptr<pgdi::Bitmap> bitmap;

    Canvas(int width, int height)
        : bitmap(dc->CreateCompatibleBitmap(width, height))
    {
        dc->SelectBitmap(bitmap);
        dc->FillSolidRect(pgdi::RECT {0, 0, width, height}, 0xFFFFFF);
    }
    GrayImage Gray() const
    {
        GrayImage gray(bitmap->Width(), bitmap->Height());
        for (int y = 0; y < bitmap->Height(); ++y) {
            for (int x = 0; x < bitmap->Width(); ++x) {
                const pgdi::COLORREF c = bitmap->GetPixel(x, y);
                // A COLORREF holds red in its low byte, then green, then blue; the grey level
                // weights them 30, 59 and 11 per hundred.
                const int level = ((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100;
                // Row-major: row y starts at y × width.
                gray.pixels[static_cast<size_t>(y) * gray.width + x] = static_cast<uint8_t>(level);
            }
        }
        return gray;
    }
};

TEST(BarcodeOutput, DecodersReadTheBarsDrawnOnAnImage)
{
    for (const DecodeCase& c : DecodeCases()) {
        Canvas canvas(2100, 500);
        std::vector<Setting> settings = c.settings;
        // Every decode case gets the 3-pixel module, so the bars are whole pixels on the 2100 by
        // 500 canvas.
        settings.push_back(Module(u"0.254"));
        Render(Page(Narrow(c.type), c.text, settings), *canvas.dc);
        ExpectDecoded(canvas.Gray(), c, "gdi");
    }
}

TEST(BarcodeOutput, TheRasterPathBlitsTheSymbolAtItsRenderedSize)
{
    auto barcode
        = MakeBarcode(u"Code 128", {Module(u"0.254"), {KelvBarcode::attr::kHeight, KelvBarcode::kValueReal, u"10"}});
    OxaDIB bitmap;
    double width = 0.0;
    double height = 0.0;
    ASSERT_TRUE(OxaRenderBarcodeRaster(*barcode, OxaWString(u"Quarvel 128"), 300.0, bitmap, width, height));
    // Start, 11 characters, check and stop: 14 x 11 + 2 modules of 3 pixels.
    EXPECT_EQ(bitmap.GetWidth(), 156 * 3);
    // The width in points is modules × module × 72 / 25.4, the millimetre width that
    // OxaRenderBarcodeRaster converts.
    EXPECT_NEAR(width, 156 * 0.254 * 72.0 / 25.4, 1e-9);
    EXPECT_NEAR(height, 10.0 * 72.0 / 25.4, 0.2);

    Canvas canvas(800, 300);
    const int w = bitmap.GetWidth();
    const int h = bitmap.GetHeight();
    // Draw answers how much it drew, so 0 means that nothing reached the canvas for the decoder.
    ASSERT_GT(bitmap.Draw(0.0, pgdi::RECT {100, 100, 100 + w, 100 + h}, *canvas.dc), 0);
    const std::vector<std::string> read = DecodeWithZBar(canvas.Gray());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], "Quarvel 128");

    // A text the symbology refuses: no raster, the error kept.
    KelvBarcode::Error error;
    // OxaRenderBarcodeRaster answers false when the implementation's RenderToRaster refuses the
    // text.
    EXPECT_FALSE(OxaRenderBarcodeRaster(*barcode, OxaWString(u"\u00E9"), 300.0, bitmap, width, height, &error));
}

} // namespace

namespace {

TEST(BarcodeOutput, AFailedRasterDrawsTheErrorBoxAndAnswersFalse)
{
    // "\xC3\xA9" is the UTF-8 for U+00E9, the text the raster test shows Code 128 refusing.
    for (const std::string& text : {std::string("Quarvel 128"), std::string("\xC3\xA9")}) {
        const std::string xml = Page("Code 128", text, {Module(u"0.254")});
        OxaDocument document;
        OxaMemoryStream in(xml.data(), static_cast<int64_t>(xml.size()));
        ASSERT_TRUE(document.LoadFromStream(in));
        pgdi::RecordingDC dc(3000, 1000, 300);
        OxaGDIWindowDriver driver(&dc);
        driver.SetFactors(kFactor, kFactor);
        OxaBarcode* element = oxatest::FirstOnPage<OxaBarcode>(document);
        ASSERT_NE(element, nullptr);
        // OxaDrawBarcodeRaster does not create the barcode itself and answers true when there is
        // none, so it is created here first.
        ASSERT_TRUE(element->CreateBarcode());
        const bool valid = text == "Quarvel 128";
        EXPECT_EQ(OxaDrawBarcodeRaster(driver, *element), valid);
        EXPECT_EQ(ErrorBoxes(dc.Text()), valid ? 0u : 1u) << dc.Text();
        // One to one at 300 dpi: the bits go to the device as they are.
        EXPECT_EQ(Lines(dc.Text(), "SetDIBitsToDevice 0,0 468x").size(), valid ? 1u : 0u) << dc.Text();
    }
}

} // namespace
