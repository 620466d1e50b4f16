// Helpers of the barcode tests: barcodes made by type name and attributes,
// and a Matrix read back as bars and spaces in modules.
#pragma once

#include "render/barcode/barcode.h"
#include "render/barcode/implementation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KelvBarcode::testing {

struct Setting {
    const char16_t* name;
    int32_t type;
    const char16_t* text;
};

inline std::unique_ptr<Barcode> MakeBarcode(const char16_t* typeName, const std::vector<Setting>& settings = {})
{
    auto barcode = std::make_unique<Barcode>();
    barcode->TypeName().Assign(typeName);
    for (const Setting& setting : settings) {
        barcode->AddAttribute(std::make_unique<Attribute>(setting.name, setting.type, setting.text));
    }
    return barcode;
}

inline Setting Module(const char16_t* millimetres)
{
    return {attr::kModuleSize, kValueReal, millimetres};
}

inline Setting Flag(const char16_t* name, bool on)
{
    return {name, kValueBool, on ? u"true" : u"false"};
}

// The bars of a Matrix from left to right as alternating bar and space
// widths, each in modules (rounded), starting with a bar.
inline std::vector<int> Elements(const Matrix& matrix, double module)
{
    std::vector<Matrix::Bar> bars;
    for (const Matrix::Bar& bar : matrix.Bars()) {
        if (bar.flag == 1) {
            bars.push_back(bar);
        }
    }
    std::sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    std::vector<int> elements;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (i > 0) {
            const double right = bars[i - 1].x + bars[i - 1].width;
            elements.push_back(static_cast<int>(std::lround((bars[i].x - right) / module)));
        }
        elements.push_back(static_cast<int>(std::lround(bars[i].width / module)));
    }
    return elements;
}

// Elements as "n" (narrowest) and "w" (wider) letters.
inline std::string NarrowWide(const std::vector<int>& elements)
{
    const int narrow = elements.empty() ? 0 : *std::min_element(elements.begin(), elements.end());
    std::string text;
    for (int element : elements) {
        text.push_back(element > narrow ? 'w' : 'n');
    }
    return text;
}

inline std::string Narrow(const WideString& text)
{
    return std::string(text.View().begin(), text.View().end());
}

} // namespace KelvBarcode::testing
