/*
 * Exercises the Maxicode encoder end to end. Texts are rendered through the Barcode factory at
 * each right-angle rotation, turned back upright and decoded with ZXing, which must return the
 * same text, while the symbology must report the expected mode. Further tests check that the
 * Reed-Solomon syndromes vanish on the primary message and on both interleaved halves of the
 * secondary. They also cover single codeword rules, postal code limits, raster sizes and refused
 * inputs. MaxicodeOf and Upright are shared by every test that renders.
 */
#include "render/barcode/maxicode.h"

#include "render/barcode/decoder_oracle_test.h"
#include "render/barcode/factory.h"
#include "render/barcode/pdf417.h"
#include "render/barcode/syndrome_test.h"
#include "render/graphics/raster.h"

#include <gtest/gtest.h>

using namespace KelvBarcode;
using namespace KelvBarcodeTest;

namespace {

// Sets the type name before asking for the implementation. The Error is discarded, so a failure
// shows only as a null pointer, which every caller asserts against.
Implementation* MaxicodeOf(Barcode& barcode)
{
    barcode.TypeName().Assign(u"Maxicode");
    Error error;
    return barcode.GetImplementation(error);
}

// The raster turned back upright, inside a white margin.
GreyImage Upright(const KelvGraphics::Raster& raster, int angle)
{
    const int w = raster.GetWidth();
    const int h = raster.GetHeight();
    // At 90 and 270 degrees the raster's width and height swap, so the upright image is h wide and
    // w tall.
    const bool turned = angle == 90 || angle == 270;
    const int uw = turned ? h : w;
    const int uh = turned ? w : h;
    // The lambda gets an upright position (y, x) and reads the raster pixel that the rotation
    // moved there.
    return DrawModules(
        uh, uw,
        [&](int y, int x) {
            int px = x;
            int py = y;
            switch (angle) {
            // Example at 90 degrees: upright column 0 reads raster row uw - 1, which is the
            // raster's last row, since uw equals h.
            case 90:
                px = y;
                py = uw - 1 - x;
                break;
            case 180:
                px = uw - 1 - x;
                py = uh - 1 - y;
                break;
            case 270:
                px = uh - 1 - y;
                py = x;
                break;
            default:
                break;
            }
            // A pixel value of 1 counts as a dark module.
            return raster.GetPixel(px, py) == 1;
        },
        1, 12);
}

// The structured carrier header followed by "96". The cases below append the postal code, country,
// class and the rest of the message to it.
const std::string kHeader = "[)>\x1e"
                            "01\x1d"
                            "96";

TEST(Maxicode, ZXingReadsEveryMode)
{
    struct Case {
        std::string text;
        int mode;
    };
    // The 96 bytes 0xA0 to 0xFF, split across two cases of 40 and 56 characters.
    std::string latin;
    for (int c = 0xA0; c <= 0xFF; ++c) {
        latin.push_back(static_cast<char>(c));
    }
    // The cases without a GS must give mode 4. A numeric postal code gives mode 2 and an
    // alphanumeric one gives mode 3. The last case has no header, yet it is still a structured
    // message and gives mode 2.
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ 012345689", 4},
        {"Maxicode: mixed Case, punctuation {|}~ and 123456789 digits.", 4},
        {latin.substr(0, 40), 4},
        {latin.substr(40), 4},
        {std::string("\x01\x02\x03 controls \x1f\x7f and \x80\x81\x95\x9f"), 4},
        {"ends in set C \xC0\xC1", 4},
        {kHeader
                + "152382802\x1d"
                  "840\x1d"
                  "001\x1d"
                  "1Z00004951\x1dUPSN\x1d"
                  "06X610\x1d"
                  "159\x1d"
                  "1234567\x1d"
                  "1/1\x1d\x1dY\x1d"
                  "634 ALPHA DR\x1dPITTSBURGH\x1dPA\x1e\x04",
            2},
        {kHeader
                + "W1A1AA\x1d"
                  "826\x1d"
                  "001\x1d"
                  "Secondary message\x1e\x04",
            3},
        {"12345\x1d"
         "840\x1d"
         "001\x1d"
         "No header",
            2},
    };
    for (const Case& c : cases) {
        for (int angle : {0, 90, 180, 270}) {
            Barcode barcode;
            Implementation* implementation = MaxicodeOf(barcode);
            ASSERT_NE(implementation, nullptr);
            // Maxicode is never drawn as bars, whatever the text.
            EXPECT_FALSE(implementation->CanDrawBars(Wide(c.text)));
            KelvGraphics::RasterMono raster;
            Error error;
            double width = 0;
            double height = 0;
            ASSERT_TRUE(implementation->RenderToRaster(Wide(c.text), raster, &error, width, height, 300.0, angle))
                << c.text << " " << error.code;
            // The cast relies on the factory returning a Maxicode for the type name "Maxicode".
            EXPECT_EQ(static_cast<Maxicode*>(implementation)->GetMode(), c.mode);
            // Upright undoes the rotation, so ZXing always sees an unrotated symbol.
            EXPECT_EQ(DecodeWithZXing(Upright(raster, angle), ZXingFormat::MaxiCode), c.text)
                << c.text.substr(0, 20) << " at " << angle;
        }
    }
}

TEST(Maxicode, SyndromesVanish)
{
    for (const std::string& text : {std::string("Syndromes"),
             kHeader
                 + "W1A1AA\x1d"
                   "826\x1d"
                   "001\x1d"
                   "x"}) {
        MaxicodeStream stream;
        ASSERT_TRUE(GenerateMaxicodeCodewords(text, stream));
        const std::array<uint8_t, 144> all = AddMaxicodeErrorCorrection(stream);
        // Positions 0 to 19 hold the primary message: 10 data codewords followed by their 10 error
        // codewords.
        const std::vector<int> primary(all.begin(), all.begin() + 20);
        EXPECT_TRUE(BinarySyndromesZero(primary, 10, 64, 67));
        // The secondary message is split by parity. Half 0 takes the even positions of 20..103 (42
        // data codewords) and of 104..143 (20 error codewords), and half 1 takes the odd ones.
        // Each half is therefore a 62-codeword word carrying 20 check codewords.
        for (int half = 0; half < 2; ++half) {
            std::vector<int> word;
            for (int i = 20 + half; i < 104; i += 2) {
                word.push_back(all[i]);
            }
            for (int i = 104 + half; i < 144; i += 2) {
                word.push_back(all[i]);
            }
            EXPECT_TRUE(BinarySyndromesZero(word, 20, 64, 67)) << half;
        }
    }
}

TEST(Maxicode, CodewordRules)
{
    MaxicodeStream stream;
    int mode = 0;
    // Nine digits cost the numeric shift and five codewords; eight cost eight.
    ASSERT_TRUE(GenerateMaxicodeCodewords("123456789", stream, &mode));
    EXPECT_EQ(mode, 4);
    // Index 0 holds the mode and index 1 the numeric shift, so indexes 1 to 6 are the six
    // codewords of the nine digits.
    EXPECT_EQ(stream.Primary()[0], 4);
    EXPECT_EQ(stream.Primary()[1], 31);
    EXPECT_EQ(stream.Primary()[7], 33) << "padding follows the six codewords";
    // The same stream is reused, so each call must start from an empty stream for these indexes to
    // hold.
    ASSERT_TRUE(GenerateMaxicodeCodewords("12345678", stream, &mode));
    // Index 0 holds the mode and indexes 1 to 8 the eight digit characters, so the first pad lands
    // at index 9.
    EXPECT_EQ(stream.Primary()[8], 56) << "the eighth digit is a character";
    EXPECT_EQ(stream.Primary()[9], 33);
    // Ending in code set C: a latch to A before the pads.
    ASSERT_TRUE(GenerateMaxicodeCodewords("\xC0\xC1\xC2\xC3", stream, &mode));
    EXPECT_EQ(stream.Primary()[1], 60);
    EXPECT_EQ(stream.Primary()[2], 60) << "four characters of set C lock it in";
    // Index 7 holds the latch back to set A, which comes before the pad codeword 33 at index 8.
    EXPECT_EQ(stream.Primary()[7], 58) << "latch to A";
    EXPECT_EQ(stream.Primary()[8], 33);

    // A GS without the header is a structured message; the header's first
    // three characters alone are not.
    EXPECT_TRUE(IsStructuredCarrierMessage("123\x1d"
                                           "840\x1d"
                                           "001\x1d"));
    EXPECT_FALSE(IsStructuredCarrierMessage("[)>x\x1d"));
    EXPECT_TRUE(GenerateMaxicodeCodewords("ABC\x1d"
                                          "840\x1d"
                                          "001\x1d",
        stream, &mode));
    EXPECT_EQ(mode, 3);
    EXPECT_TRUE(GenerateMaxicodeCodewords("123\x1d"
                                          "840\x1d"
                                          "001\x1d",
        stream, &mode));
    EXPECT_EQ(mode, 2);
    // The postal code's bits: 3 digits of value 123 in mode 2.
    EXPECT_EQ(stream.Primary()[0], (123 & 3) << 4 | 2);
}

TEST(Maxicode, PostalCodesBeyondTheirFieldAreRefusedOrCut)
{
    MaxicodeStream stream;
    int mode = 0;
    // Nine digits fit the 30 bits of mode 2; ten would wrap and are refused.
    EXPECT_TRUE(GenerateMaxicodeCodewords("999999999\x1d"
                                          "840\x1d"
                                          "001\x1d",
        stream, &mode));
    // The largest nine-digit value, 999999999, is below 2^30 = 1073741824, but 1234567890 is above
    // it.
    EXPECT_FALSE(GenerateMaxicodeCodewords("1234567890\x1d"
                                           "840\x1d"
                                           "001\x1d",
        stream, &mode));
    Barcode barcode;
    Implementation* implementation = MaxicodeOf(barcode);
    ASSERT_NE(implementation, nullptr);
    KelvGraphics::RasterMono raster;
    Error error;
    double width = 0;
    double height = 0;
    EXPECT_FALSE(implementation->RenderToRaster(Wide("1234567890\x1d"
                                                     "840\x1d"
                                                     "001\x1d"),
        raster, &error, width, height, 300.0, 0));
    // The refused postal code surfaces from RenderToRaster as a generation error.
    EXPECT_EQ(error.code, kErrorMaxicodeGeneration);

    // A longer mode 3 postal code keeps its first six characters.
    Error longError;
    // The eight-character postal code "ABCDEFGH" decodes as "ABCDEF".
    ASSERT_TRUE(implementation->RenderToRaster(Wide(kHeader
                                                   + "ABCDEFGH\x1d"
                                                     "826\x1d"
                                                     "001\x1d"
                                                     "x"),
        raster, &longError, width, height, 300.0, 0));
    EXPECT_EQ(DecodeWithZXing(Upright(raster, 0), ZXingFormat::MaxiCode),
        kHeader
            + "ABCDEF\x1d"
              "826\x1d"
              "001\x1d"
              "x");

    // Country and class must be three digits.
    EXPECT_FALSE(GenerateMaxicodeCodewords("123\x1d"
                                           "84\x1d"
                                           "001\x1d",
        stream, &mode));
    EXPECT_FALSE(GenerateMaxicodeCodewords("123\x1d"
                                           "840\x1d"
                                           "0A1\x1d",
        stream, &mode));
}

TEST(Maxicode, RasterSizesAndRefusals)
{
    Barcode barcode;
    Implementation* implementation = MaxicodeOf(barcode);
    ASSERT_NE(implementation, nullptr);
    KelvGraphics::RasterMono raster;
    Error error;
    double width = 0;
    double height = 0;
    // At 299 dpi the raster is 224 x 212, against 320 x 318 at 300 dpi below.
    ASSERT_TRUE(implementation->RenderToRaster(Wide("Size"), raster, &error, width, height, 299.0, 0));
    EXPECT_EQ(raster.GetWidth(), 224);
    EXPECT_EQ(raster.GetHeight(), 212);
    EXPECT_DOUBLE_EQ(width, 28.0);
    EXPECT_DOUBLE_EQ(height, 26.5);
    // At 90 degrees the 320 x 318 raster of 0 degrees comes out with its sides swapped.
    ASSERT_TRUE(implementation->RenderToRaster(Wide("Size"), raster, &error, width, height, 300.0, 90));
    EXPECT_EQ(raster.GetWidth(), 318);
    EXPECT_EQ(raster.GetHeight(), 320);
    ASSERT_TRUE(implementation->RenderToRaster(Wide("Size"), raster, &error, width, height, 300.0, 0));
    EXPECT_EQ(raster.GetWidth(), 320);
    EXPECT_EQ(raster.GetHeight(), 318);
    EXPECT_EQ(DecodeWithZXing(Upright(raster, 0), ZXingFormat::MaxiCode), "Size");

    // Never as bars.
    Matrix matrix;
    Error barsError;
    // Encoding to a Matrix is refused with kErrorNoBars and the symbology's name in the error
    // text.
    EXPECT_FALSE(implementation->Encode(Wide("Bars"), matrix, &barsError));
    EXPECT_EQ(barsError.code, kErrorNoBars);
    EXPECT_EQ(barsError.text, u" - Maxicode");

    WideString encoded;
    // 139 characters exceed kMaxicodeMaxText. For a run of 'a' the limit is lower still: 93
    // characters pass and 94 do not.
    EXPECT_FALSE(implementation->Prepare(Wide(std::string(139, 'a')), encoded, &error));
    EXPECT_FALSE(implementation->Prepare(Wide(std::string(94, 'a')), encoded, &error));
    EXPECT_TRUE(implementation->Prepare(Wide(std::string(93, 'a')), encoded, &error));
    // Too many codewords for the streams: 4795.
    Error fullError;
    // These bytes pass no length check that stops them here. Rendering fails in code generation
    // because their codewords overflow the primary and secondary streams.
    EXPECT_FALSE(
        implementation->RenderToRaster(Wide(std::string(100, '\xE9')), raster, &fullError, width, height, 300.0, 0));
    EXPECT_EQ(fullError.code, kErrorMaxicodeGeneration);
}

TEST(Maxicode, RotatedRenderingScalesToTheResolutions)
{
    Barcode barcode;
    Implementation* implementation = MaxicodeOf(barcode);
    ASSERT_NE(implementation, nullptr);
    KelvGraphics::RasterMono raster;
    Error error;
    ASSERT_TRUE(implementation->RenderRotatedToRaster(Wide("Rotated"), raster, &error, 300.0, 300.0, 0, 0));
    EXPECT_EQ(raster.GetWidth(), 320);
    EXPECT_EQ(raster.GetHeight(), 318);
    // Halving only the vertical resolution halves the height from 318 to 159 and leaves the width
    // at 320.
    ASSERT_TRUE(implementation->RenderRotatedToRaster(Wide("Rotated"), raster, &error, 300.0, 150.0, 0, 0));
    EXPECT_EQ(raster.GetWidth(), 320);
    EXPECT_EQ(raster.GetHeight(), 159);
}

} // namespace
