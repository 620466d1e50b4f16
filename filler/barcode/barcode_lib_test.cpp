/*
 * Tests the barcode library: how type names map to codes, builds that fail without leaving a
 * symbol, the bar geometry BarRects gives (the PostNet table, module width at a resolution, text
 * kept below the bars), and drawing through an image device context. The oracle tests draw each
 * symbol into a PNG in a temporary folder and run an external decoder (zbarimg, ZXingReader or
 * dmtxread) on it. A case whose decoder is not installed is skipped rather than failed. Every
 * build goes through Build, which sets up the object and then calls Check, CalcCD and Create in
 * that order.
 */
#include "filler/barcode/barcode_lib.h"

#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a barcode of a type name the way the barcode control does.
int Build(CBarcodeLib& lib, std::u16string_view name, std::u16string_view data, int rotation = 0,
    std::string_view moduleMicrons = {})
{
    lib.SetText(data);
    pgdi::LOGFONT font;
    font.lfHeight = 8;
    font.lfFaceName = u"Arial";
    lib.SetLogFont(font);
    lib.SetPrintText(true, false);
    lib.SetBCType(GetBarcodeTypeCode(name));
    // An empty text is not passed on, so the object keeps its earlier module width. On a new
    // object that is zero, and the symbol fills the rectangle.
    if (!moduleMicrons.empty())
        lib.SetModWidth(moduleMicrons);
    lib.SetRotation(rotation);
    // Each step runs only while the previous one returned 0, so the result is the code of the
    // first step that failed.
    int r = lib.Check();
    if (r == 0)
        r = lib.CalcCD();
    if (r == 0)
        r = lib.Create();
    return r;
}

// The symbol drawn at `dpi` into a rectangle of width x height pixels on a
// white page with a quiet margin, as PNG in the test's folder.
QString DrawToPng(CBarcodeLib& lib, const QDir& dir, const QString& stem, int width, int height, int dpi)
{
    // Sixty white pixels on each side give the decoders a quiet zone; the symbol is drawn into the
    // rectangle offset by this margin.
    constexpr int margin = 60;
    QImage image(width + 2 * margin, height + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        auto dc = pgdi::CreateImageDC(image, dpi);
        // The library gets the same resolution as the device, so module widths and text height are
        // converted at the dpi the image is drawn at.
        lib.SetDPI(dpi, dpi);
        EXPECT_EQ(lib.Draw(*dc, {margin, margin, margin + width, margin + height}), 0);
    }
    const QString path = dir.filePath(stem + ".png");
    EXPECT_TRUE(image.save(path));
    return path;
}

// Standard output of a decoder, or nothing when the program is missing.
std::optional<QString> RunDecoder(const QString& program, const QStringList& args)
{
    // A missing program gives nullopt, which the caller counts as a skip. A run that hangs past 30
    // s is killed and gives an empty text, so that case still counts as run and fails on its
    // expected text.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The texts ZXingReader reports after "Text:" (one per symbol found) and
// the rotation of the last one.
struct ZxingResult {
    QStringList texts;
    QString orientation;
};

// "Text:" is five characters and "Rotation:" nine; quotes are stripped from texts. Each Rotation
// line overwrites the last, so the last one wins.
ZxingResult ParseZxing(const QString& out)
{
    ZxingResult r;
    for (const QString& line : out.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(u"Text:"))
            r.texts.append(t.mid(5).trimmed().remove(u'"'));
        else if (t.startsWith(u"Rotation:"))
            r.orientation = t.mid(9).trimmed();
    }
    return r;
}

// The test's own check digit of EAN and UPC numbers (weights 3 and 1 from
// the right).
char GtinCheckDigit(std::string_view digits)
{
    // Example "9638507": from the right, 7,0,5,8,3,6,9 take weights 3,1,3,1,3,1,3, giving
    // 21+0+15+8+9+6+27 = 86, so the check digit is (10−6)%10 = 4 and WithCheck gives "96385074".
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        // Alternates the weight between 3 and 1.
        weight = 4 - weight;
    }
    // The outer % 10 turns a sum that is already a multiple of ten into digit 0 instead of 10.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Gives each oracle test a temporary folder for its PNG files, removed together with the fixture.
class BarcodeOracle : public testing::Test {
protected:
    QTemporaryDir m_dir;
};

// One symbol to build, the decoder to read it with, and the text that decoder must report.
struct OracleCase {
    const char16_t* name;
    const char16_t* data;
    const char* decoder; // "zbar", "zxing" or "dmtx"
    std::string expected; // UTF-8; one of the symbols read
    std::string alsoRead = {}; // zbarimg: an add-on it reports as a symbol of its own
};

std::string WithCheck(std::string digits)
{
    return digits + GtinCheckDigit(digits);
}

} // namespace

// Codes are positions in the 76-name list; names are trimmed and compared case-insensitively. An
// empty or unknown name falls back to 55.
TEST(BarcodeLib, NamesGiveTheirPositionAndUnknownNamesPdf417)
{
    EXPECT_EQ(GetBarcodeTypeCode(u"None"), 0);
    EXPECT_EQ(GetBarcodeTypeCode(u"  code128 "), 20);
    EXPECT_EQ(GetBarcodeTypeCode(u"PDF417"), 55);
    EXPECT_EQ(GetBarcodeTypeCode(u"NVE-18"), 75);
    EXPECT_EQ(GetBarcodeTypeCode(u""), 55);
    EXPECT_EQ(GetBarcodeTypeCode(u"Barcode128"), 55);
    EXPECT_EQ(BarcodeTypeNames().size(), 76u);
    EXPECT_EQ(CBarcodeLib::GetRatioHint(GetBarcodeTypeCode(u"Code 39")), "1B:2B:1S:2S");
    EXPECT_EQ(CBarcodeLib::GetRatioHint(GetBarcodeTypeCode(u"Code128")), "");
}

TEST(BarcodeLib, NamesWithoutSymbolFailAndDrawNothing)
{
    for (const char16_t* name :
        {u"None", u"CodaBar 18 Widths", u"UPC25", u"UPCD1", u"UPCSCC", u"General Parcel", u"CODABLOCK-E"}) {
        CBarcodeLib lib;
        // The failure message shows the first three characters of the name to tell the cases
        // apart.
        EXPECT_EQ(Build(lib, name, u"12345"), BC_ERROR_NO_SYMBOL) << std::string(name, name + 3);
        pgdi::RecordingDC dc;
        // Clearing the log means only what Draw records is checked, and Draw must record nothing.
        dc.ClearLog();
        EXPECT_NE(lib.Draw(dc, {0, 0, 200, 100}), 0);
        EXPECT_TRUE(dc.Log().empty());
    }
}

// One object is reused, so each failed build must clear the symbol left by the earlier successful
// one. The text stays as it was given.
TEST(BarcodeLib, FailuresLeaveNothingBuilt)
{
    CBarcodeLib lib;
    ASSERT_EQ(Build(lib, u"Code128", u"ABC"), 0);
    EXPECT_TRUE(lib.IsBuilt());
    // A character code page 1252 lacks fails instead of becoming "?".
    EXPECT_EQ(Build(lib, u"Code128", u"A\u0141B"), BC_ERROR_CHARACTER);
    EXPECT_FALSE(lib.IsBuilt());
    EXPECT_EQ(lib.GetText(), u"A\u0141B");
    EXPECT_EQ(Build(lib, u"Code128", u""), BC_ERROR_EMPTY);
    EXPECT_EQ(Build(lib, u"EAN13", u"ABC"), BC_ERROR_DATA);
    EXPECT_FALSE(lib.GetErrorText().empty());
    EXPECT_EQ(Build(lib, u"EAN13P5", u"123"), BC_ERROR_DATA);
    // The euro sign is in code page 1252.
    EXPECT_EQ(Build(lib, u"QR-Code", u"5 \u20AC"), 0);
}

// Worked example for "12345": the digit sum is 15, so the check digit is (10−5)%10 = 5. Expected
// is "1", the codes of 1 to 5, the code of 5, then "1".
TEST(BarcodeLib, PostNetBarsFollowTheTable)
{
    // Full (1) and half (0) bars of each digit, the check digit making the
    // sum a multiple of ten, between two full frame bars.
    static const char* const kDigits[]
        = {"11000", "00011", "00101", "00110", "01001", "01010", "01100", "10001", "10010", "10100"};
    const std::string data = "12345";
    int sum = 0;
    std::string expected = "1";
    for (char c : data) {
        sum += c - '0';
        expected += kDigits[c - '0'];
    }
    expected += kDigits[(10 - sum % 10) % 10];
    expected += "1";

    CBarcodeLib lib;
    ASSERT_EQ(Build(lib, u"PostNet5", u"12345"), 0);
    auto bars = lib.BarRects({0, 0, 1280, 200});
    // Bars are sorted by their left edge, since the test does not rely on the order BarRects
    // returns them in.
    std::sort(bars.begin(), bars.end(), [](const pgdi::RECT& a, const pgdi::RECT& b) { return a.left < b.left; });
    int tallest = 0;
    // Full bars are the tallest; any shorter bar counts as a half bar.
    for (const pgdi::RECT& r : bars)
        tallest = std::max(tallest, r.bottom - r.top);
    std::string got;
    for (const pgdi::RECT& r : bars)
        got += (r.bottom - r.top == tallest) ? '1' : '0';
    EXPECT_EQ(got, expected);
    // Bars follow each other from left to right at one spacing.
    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_GT(bars[i].left, bars[i - 1].left);
}

TEST(BarcodeLib, TheTextUnderTheBarsKeepsOutOfThemInALowBox)
{
    // A 10 pt text under a Code 128 symbol in boxes from low to roomy, on
    // the screen and on a printer: every row of the bars shows the same
    // bars (no glyph reaches up into them) and the text stands below them.
    struct Case {
        int height; // pixels
        int dpi;
    };
    for (const Case c : {Case {58, 96}, Case {43, 96}, Case {86, 96}, Case {180, 300}}) {
        SCOPED_TRACE(testing::Message() << c.height << " px at " << c.dpi << " dpi");
        CBarcodeLib lib;
        lib.SetText(u"M-001");
        pgdi::LOGFONT font;
        font.lfHeight = 10;
        font.lfFaceName = u"Arial";
        lib.SetLogFont(font);
        lib.SetPrintText(true, false);
        lib.SetBCType(GetBarcodeTypeCode(u"Code128"));
        ASSERT_EQ(lib.Create(), 0) << lib.GetErrorText();
        lib.SetDPI(c.dpi, c.dpi);
        // The box is three inches wide at its dpi (dpi × 3 pixels) and as high as the case gives.
        const pgdi::RECT box {10, 10, 10 + c.dpi * 3, 10 + c.height};
        const auto bars = lib.BarRects(box);
        ASSERT_FALSE(bars.empty());
        // top and bottom start at the opposite edges of the box, so the min and max loop finds the
        // vertical extent of the bars.
        int top = box.bottom;
        int bottom = box.top;
        for (const pgdi::RECT& r : bars) {
            top = std::min(top, static_cast<int>(r.top));
            bottom = std::max(bottom, static_cast<int>(r.bottom));
        }
        QImage image(box.right + 10, box.bottom + 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            auto dc = pgdi::CreateImageDC(image, c.dpi);
            ASSERT_EQ(lib.Draw(*dc, box), 0);
        }
        const auto inkOf = [&image](int y) {
            std::vector<bool> ink(size_t(image.width()));
            for (int x = 0; x < image.width(); ++x)
                ink[size_t(x)] = image.pixel(x, y) != qRgb(255, 255, 255);
            return ink;
        };
        // The rows away from the bars' ends, where the drawing may round.
        const std::vector<bool> first = inkOf(top + 1);
        for (int y = top + 1; y < bottom - 1; ++y)
            ASSERT_EQ(inkOf(y), first) << "row " << y << " of the bars " << top << ".." << bottom;
        bool text = false;
        // Any ink in a row between the bars and the box's bottom counts as the text.
        for (int y = bottom + 1; y < box.bottom && !text; ++y) {
            const std::vector<bool> row = inkOf(y);
            text = std::find(row.begin(), row.end(), true) != row.end();
        }
        EXPECT_TRUE(text) << "no text under the bars";
        // The bars must take more than a third of the box. For the 43 px case, that means more
        // than 14 px.
        EXPECT_GT(bottom - top, c.height / 3) << "bars too low to read";
    }
}

TEST(BarcodeLib, ModuleWidthHoldsAtTheResolutionAndIsClipped)
{
    CBarcodeLib lib;
    // 254 µm at 300 dpi is 254 / 25400 × 300 = 3 pixels.
    ASSERT_EQ(Build(lib, u"Code128", u"A", 0, "254"), 0); // 0.254 mm: 3 pixels at 300 dpi
    lib.SetDPI(300, 300);
    const auto bars = lib.BarRects({10, 20, 2000, 120});
    ASSERT_FALSE(bars.empty());
    // The first bar starts exactly at the rectangle's left edge.
    EXPECT_EQ(bars.front().left, 10);
    int narrowest = 1000;
    for (const pgdi::RECT& r : bars)
        narrowest = std::min(narrowest, static_cast<int>(r.right - r.left));
    EXPECT_EQ(narrowest, 3);
    // Drawn into a smaller rectangle, nothing lands outside it.
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        auto dc = pgdi::CreateImageDC(image, 300);
        ASSERT_EQ(lib.Draw(*dc, {10, 20, 60, 120}), 0);
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x < 10 || x >= 60 || y < 20 || y >= 120) {
                ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
}

TEST_F(BarcodeOracle, DecodersReadWhatWasDrawn)
{
    ASSERT_TRUE(m_dir.isValid());
    // Expected texts are what each decoder prints. Check digits are added by WithCheck, GS1 data
    // is read without the brackets or parentheses of its application identifiers, SSCC-18 and
    // EAN14 gain their "00" or "01" prefix, and the QR text is UTF-8. "Unknown name" builds as
    // PDF417.
    const std::vector<OracleCase> cases = {
        {u"Code128", u"Form 42-x", "zbar", "Form 42-x"},
        {u"Code128B", u"abc", "zbar", "abc"},
        {u"Code128C", u"123456", "zbar", "123456"},
        {u"Code 39", u"CODE 39", "zbar", "CODE 39"},
        // Read without the extended mode: the lower-case letter is "+B".
        {u"Code 39 Full ASCII", u"Ab1", "zxing", "A+B1"},
        {u"Code 93", u"CODE93", "zbar", "CODE93"},
        {u"Code 2OF5 Interleaved", u"12345670", "zbar", "12345670"},
        {u"EAN8", u"9638507", "zbar", WithCheck("9638507")},
        {u"EAN13", u"590123412345", "zbar", WithCheck("590123412345")},
        {u"EAN13P5", u"59012341234512345", "zbar", WithCheck("590123412345"), "12345"},
        {u"EAN13P2", u"59012341234512", "zxing", WithCheck("590123412345") + " 12"},
        {u"UPCA", u"03600029145", "zxing", WithCheck("03600029145")},
        {u"UPC12", u"03600029145", "zxing", WithCheck("03600029145")},
        {u"UPCE", u"0123456", "zxing", "01234565"},
        {u"CodaBar 2 Widths", u"A12345B", "zbar", "A12345B"},
        {u"EAN128", u"[01]12345678901231", "zbar", "0112345678901231"},
        {u"UCC128", u"(01)12345678901231", "zbar", "0112345678901231"},
        {u"SSCC-18", u"12345678901234567", "zbar", "00" + WithCheck("12345678901234567")},
        {u"EAN14", u"1234567890123", "zbar", "01" + WithCheck("1234567890123")},
        {u"QR-Code", u"Gr\u00FC\u00DFe 2024", "zbar",
            "Gr\xC3\xBC\xC3\x9F"
            "e 2024"},
        {u"PDF417", u"Tessilo PDF417", "zxing", "Tessilo PDF417"},
        {u"PDF417 Truncated", u"short", "zxing", "short"},
        {u"Data Matrix", u"DM 0815", "dmtx", "DM 0815"},
        {u"Data Matrix", u"DM 0815", "zxing", "DM 0815"},
        {u"MaxiCode", u"MAXI 123", "zxing", "MAXI 123"},
        {u"RSS-14", u"2001234567890", "zxing", WithCheck("2001234567890")},
        {u"RSS Expanded", u"[01]98898765432106", "zbar", "0198898765432106"},
        {u"Unknown name", u"falls back", "zxing", "falls back"},
    };
    int skipped = 0;
    int index = 0;
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        CBarcodeLib lib;
        ASSERT_EQ(Build(lib, c.name, c.data), 0) << lib.GetErrorText();
        // Data Matrix, QR and MaxiCode get a 600 × 600 box; the others get 600 × 240 pixels at 300
        // dpi.
        const bool square = std::string_view(c.decoder) == "dmtx" || std::u16string_view(c.name) == u"QR-Code"
            || std::u16string_view(c.name) == u"MaxiCode";
        const QString png = DrawToPng(lib, QDir(m_dir.path()), QString::number(index++), 600, square ? 600 : 240, 300);
        std::optional<QString> out;
        QStringList read;
        if (std::string_view(c.decoder) == "zbar") {
            // "-Sean5.enable" turns on EAN-5 add-on reading, so zbarimg reports the EAN13P5 add-on
            // as a line of its own, which alsoRead checks.
            out = RunDecoder("zbarimg", {"--raw", "-q", "-Sean5.enable", png});
            if (out)
                read = out->split(u'\n', Qt::SkipEmptyParts);
        } else if (std::string_view(c.decoder) == "zxing") {
            out = RunDecoder("ZXingReader", {png});
            if (out)
                read = ParseZxing(*out).texts;
        } else {
            out = RunDecoder("dmtxread", {png});
            if (out)
                read = out->split(u'\n', Qt::SkipEmptyParts);
        }
        // Skipped cases are counted, and the test is marked skipped only after every case with an
        // installed decoder has been checked.
        if (!out) {
            ++skipped;
            continue;
        }
        EXPECT_TRUE(read.contains(QString::fromStdString(c.expected))) << out->toStdString();
        if (!c.alsoRead.empty()) {
            EXPECT_TRUE(read.contains(QString::fromStdString(c.alsoRead))) << out->toStdString();
        }
    }
    if (skipped > 0)
        GTEST_SKIP() << skipped << " cases without their decoder installed";
}

TEST_F(BarcodeOracle, RotationIsAnticlockwiseAsTheReaderReportsIt)
{
    ASSERT_TRUE(m_dir.isValid());
    if (QStandardPaths::findExecutable("ZXingReader").isEmpty())
        GTEST_SKIP() << "ZXingReader is not installed";
    // For k quarter turns anticlockwise, ZXingReader must report 0, −90, 180 and 90 degrees in
    // turn.
    const char* const expected[] = {"0 deg", "-90 deg", "180 deg", "90 deg"};
    for (int k = 0; k < 4; ++k) {
        CBarcodeLib lib;
        ASSERT_EQ(Build(lib, u"Code128", u"TURN", k), 0);
        // An odd k swaps width and height, so the turned symbol gets a tall box.
        const bool turned = k % 2 != 0;
        const QString png
            = DrawToPng(lib, QDir(m_dir.path()), "r" + QString::number(k), turned ? 200 : 500, turned ? 500 : 200, 300);
        // A reader that produces no output parses to no texts, which fails the check on "TURN".
        const ZxingResult r = ParseZxing(RunDecoder("ZXingReader", {png}).value_or(QString()));
        EXPECT_EQ(r.texts, QStringList {"TURN"}) << k;
        EXPECT_EQ(r.orientation.toStdString(), expected[k]) << k;
    }
}
