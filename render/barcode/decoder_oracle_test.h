// Outside decoders of the two-dimensional tests: ZXing-C++ and libdmtx read
// a module grid drawn at whole pixels with a quiet zone.
#pragma once

#include "render/barcode/barcode_text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KelvBarcodeTest {

// A grey image, 0 black and 255 white.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Draws rows x columns modules (dark(r, c)) at scale pixels each, with a
// white margin of quiet modules on every side.
GreyImage DrawModules(int rows, int columns, const std::function<bool(int, int)>& dark, int scale, int quiet);

// Decoded bytes, or nothing when the decoder found no symbol.
enum class ZXingFormat { DataMatrix, PDF417, MaxiCode };
std::optional<std::string> DecodeWithZXing(const GreyImage& image, ZXingFormat format);
std::optional<std::string> DecodeWithDmtx(const GreyImage& image);

// A text of bytes, each the unit of its value.
KelvBarcode::WideString Wide(std::string_view bytes);
// The unit repeated up to length characters.
std::string Repeat(std::string_view unit, size_t length);

} // namespace KelvBarcodeTest
