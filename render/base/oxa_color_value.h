// OxaColorValue: a colour passed by value between the drawing code, the
// layout elements and the raster library: four colour bytes and a colour
// model.
//
// | model | bytes                                         |
// |-------|-----------------------------------------------|
// | 0     | none (paints nothing; reads as white)         |
// | 1     | gray: byte 0 is the level, 0 black, 255 white |
// | 2     | RGB: bytes 0-2 red, green, blue               |
// | 3     | CMYK: bytes 0-3 cyan, magenta, yellow, black  |
// | 4     | RGB with alpha: byte 3 alpha, 255 opaque      |
//
// Values this code produces have 0 in the bytes their model does not use.
// The conversions below write nothing (the gray one answers 0) for a model
// code outside 0 to 4, so a caller's defaults survive a bad model.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

enum OxaColorModel : int32_t {
    kOxaColorNone = 0,
    kOxaColorGray = 1,
    kOxaColorRGB = 2,
    kOxaColorCMYK = 3,
    kOxaColorRGBA = 4,
};

struct OxaColorValue {
    std::array<uint8_t, 4> bytes {};
    int32_t model = kOxaColorNone;

    static constexpr OxaColorValue Gray(uint8_t level) { return {{level, 0, 0, 0}, kOxaColorGray}; }
    static constexpr OxaColorValue RGB(uint8_t red, uint8_t green, uint8_t blue)
    {
        return {{red, green, blue, 0}, kOxaColorRGB};
    }
    static constexpr OxaColorValue RGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    {
        return {{red, green, blue, alpha}, kOxaColorRGBA};
    }
    static constexpr OxaColorValue CMYK(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black)
    {
        return {{cyan, magenta, yellow, black}, kOxaColorCMYK};
    }

    bool operator==(const OxaColorValue&) const = default;

    // A colorant plus black, as the remaining light: 255 - (a + k), 0 once
    // the sum reaches 256.
    static constexpr uint8_t Subtract(uint8_t colorant, uint8_t black)
    {
        const int sum = colorant + black;
        return static_cast<uint8_t>(sum < 256 ? 255 - sum : 0);
    }

    // Gray level of red, green and blue: the weights 0.59, 0.30 and 0.11
    // summed in double precision in the order green, red, blue, rounded.
    static uint8_t GrayOfRGB(uint8_t red, uint8_t green, uint8_t blue)
    {
        return static_cast<uint8_t>(0.59 * green + 0.30 * red + 0.11 * blue + 0.5);
    }

    // None gives white; gray its level three times; RGB and RGB with alpha
    // their first three bytes; CMYK each colorant combined with black.
    void ToRGB(uint8_t& red, uint8_t& green, uint8_t& blue) const
    {
        switch (model) {
        case kOxaColorNone:
            red = green = blue = 255;
            break;
        case kOxaColorGray:
            red = green = blue = bytes[0];
            break;
        case kOxaColorRGB:
        case kOxaColorRGBA:
            red = bytes[0];
            green = bytes[1];
            blue = bytes[2];
            break;
        case kOxaColorCMYK:
            red = Subtract(bytes[0], bytes[3]);
            green = Subtract(bytes[1], bytes[3]);
            blue = Subtract(bytes[2], bytes[3]);
            break;
        default:
            break;
        }
    }

    // As ToRGB with an alpha byte, opaque but for none (all four bytes 0)
    // and RGB with alpha (its own alpha).
    void ToRGBA(uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const
    {
        switch (model) {
        case kOxaColorNone:
            red = green = blue = alpha = 0;
            break;
        case kOxaColorGray:
        case kOxaColorRGB:
        case kOxaColorCMYK:
            ToRGB(red, green, blue);
            alpha = 255;
            break;
        case kOxaColorRGBA:
            red = bytes[0];
            green = bytes[1];
            blue = bytes[2];
            alpha = bytes[3];
            break;
        default:
            break;
        }
    }

    // None gives white (255); CMYK weighs the remaining light of each
    // colorant and truncates without rounding; a bad model gives 0.
    uint8_t ToGray() const
    {
        switch (model) {
        case kOxaColorNone:
            return 255;
        case kOxaColorGray:
            return bytes[0];
        case kOxaColorRGB:
        case kOxaColorRGBA:
            return GrayOfRGB(bytes[0], bytes[1], bytes[2]);
        case kOxaColorCMYK: {
            const int black = bytes[3];
            const int red = 255 - std::min(255, bytes[0] + black);
            const int green = 255 - std::min(255, bytes[1] + black);
            const int blue = 255 - std::min(255, bytes[2] + black);
            return static_cast<uint8_t>(0.59 * green + 0.30 * red + 0.11 * blue);
        }
        default:
            return 0;
        }
    }

    // None gives no ink; gray its darkness as black; RGB the complements
    // with the common part moved into black (under-colour removal).
    void ToCMYK(uint8_t& cyan, uint8_t& magenta, uint8_t& yellow, uint8_t& black) const
    {
        switch (model) {
        case kOxaColorNone:
            cyan = magenta = yellow = black = 0;
            break;
        case kOxaColorGray:
            cyan = magenta = yellow = 0;
            black = static_cast<uint8_t>(255 - bytes[0]);
            break;
        case kOxaColorRGB:
        case kOxaColorRGBA: {
            const uint8_t brightest = std::max({bytes[0], bytes[1], bytes[2]});
            const uint8_t k = static_cast<uint8_t>(255 - brightest);
            // Every complement is at least k, so the removal never wraps.
            cyan = static_cast<uint8_t>(255 - bytes[0] - k);
            magenta = static_cast<uint8_t>(255 - bytes[1] - k);
            yellow = static_cast<uint8_t>(255 - bytes[2] - k);
            black = k;
            break;
        }
        case kOxaColorCMYK:
            cyan = bytes[0];
            magenta = bytes[1];
            yellow = bytes[2];
            black = bytes[3];
            break;
        default:
            break;
        }
    }
};
