/*
 * Connects the two-dimensional tests to two outside decoders. DrawModules turns a module predicate
 * into a black-and-white grey image, and DecodeWithZXing or DecodeWithDmtx passes that image to
 * ZXing-C++ or libdmtx and returns the decoded bytes, or nothing. Wide and Repeat build the test
 * texts.
 */
#define ZX_USE_UTF8
#include "render/barcode/decoder_oracle_test.h"

#include <ZXing/ReadBarcode.h>
#include <dmtx.h>

namespace KelvBarcodeTest {

// Casting through uint8_t makes bytes above 127 the units 128 to 255 instead of negative values.
KelvBarcode::WideString Wide(std::string_view bytes)
{
    KelvBarcode::WideString text;
    for (char c : bytes) {
        text.AppendChar(static_cast<char16_t>(static_cast<uint8_t>(c)));
    }
    return text;
}

// Appends whole units until the text is at least length long, then cuts it: Repeat("Zz9!", 6)
// gives "Zz9!Zz".
std::string Repeat(std::string_view unit, size_t length)
{
    std::string text;
    while (text.size() < length) {
        text.append(unit);
    }
    text.resize(length);
    return text;
}

// The image starts all white, so only dark modules are written. Module (r, c) fills a scale x
// scale square whose corner is at ((c+quiet)*scale, (r+quiet)*scale). A 36x36 grid at scale 3 with
// quiet 2 is (36 + 4) * 3 = 120 pixels wide.
GreyImage DrawModules(int rows, int columns, const std::function<bool(int, int)>& dark, int scale, int quiet)
{
    GreyImage image;
    image.width = (columns + 2 * quiet) * scale;
    image.height = (rows + 2 * quiet) * scale;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 255);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!dark(r, c)) {
                continue;
            }
            for (int y = 0; y < scale; ++y) {
                for (int x = 0; x < scale; ++x) {
                    image.pixels[static_cast<size_t>((r + quiet) * scale + y) * image.width + (c + quiet) * scale + x]
                        = 0;
                }
            }
        }
    }
    return image;
}

std::optional<std::string> DecodeWithZXing(const GreyImage& image, ZXingFormat format)
{
    ZXing::DecodeHints hints;
    switch (format) {
    case ZXingFormat::DataMatrix:
        hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
        break;
    case ZXingFormat::PDF417:
        hints.setFormats(ZXing::BarcodeFormat::PDF417);
        break;
    case ZXingFormat::MaxiCode:
        hints.setFormats(ZXing::BarcodeFormat::MaxiCode);
        hints.setIsPure(true);
        break;
    }
    hints.setTryHarder(true);
    hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
    // The pixels are viewed in place as one-byte luminance, so the image must stay alive through
    // ReadBarcode.
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    // The raw bytes are returned rather than decoded text, so byte values above 127 compare with
    // the input one for one.
    const ZXing::ByteArray& bytes = result.bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> DecodeWithDmtx(const GreyImage& image)
{
    // The libdmtx image is created as 24-bit RGB here, so each grey value is copied into all three
    // channels.
    std::vector<uint8_t> rgb(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = image.pixels[i];
    }
    DmtxImage* img = dmtxImageCreate(rgb.data(), image.width, image.height, DmtxPack24bppRGB);
    if (!img) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    DmtxDecode* dec = dmtxDecodeCreate(img, 1);
    if (dec) {
        // The region search is bounded to 20000 milliseconds from now, and only the first region
        // found is decoded.
        DmtxTime timeout = dmtxTimeAdd(dmtxTimeNow(), 20000);
        DmtxRegion* reg = dmtxRegionFindNext(dec, &timeout);
        if (reg) {
            DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined);
            if (msg) {
                // outputIdx gives the length of the decoded output. The objects are then destroyed
                // in reverse order of creation: message, region, decoder, image.
                text = std::string(reinterpret_cast<const char*>(msg->output), msg->outputIdx);
                dmtxMessageDestroy(&msg);
            }
            dmtxRegionDestroy(&reg);
        }
        dmtxDecodeDestroy(&dec);
    }
    dmtxImageDestroy(&img);
    return text;
}

} // namespace KelvBarcodeTest
