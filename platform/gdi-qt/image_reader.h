// The picture decoder (picture_decoder.h) and Qt's application set-up behind
// a Qt-free interface, for programs whose own code uses no Qt (the image
// converter): decoding the kinds of picture the decoder reads into a pgdi
// bitmap, within an allocation limit and the caps every picture is decoded
// within.
#pragma once

#include "platform/gdi/bitmap.h"

#include <cstdint>
#include <memory>
#include <span>

namespace pgdi {

// Makes the process's Qt application (offscreen unless a platform is set)
// when there is none yet, so that drawing can find fonts. Lives until the
// process ends.
void EnsureGuiApplication();

struct DecodedImage {
    std::shared_ptr<Bitmap> bitmap; // opaque, alpha flattened on white
    double dpiX = 0.0; // 0: not stored
    double dpiY = 0.0;
};

// The image's size and resolution without decoding its pixels where the
// format allows; false when the decoder reads no such kind.
bool ReadImageInfo(std::span<const uint8_t> bytes, int& width, int& height, double& dpiX, double& dpiY);
// Decodes the first image of the bytes; false when no reader takes them,
// the image is damaged or it needs more than `maxBytes` of memory.
bool DecodeImage(std::span<const uint8_t> bytes, int64_t maxBytes, DecodedImage& out);

} // namespace pgdi
