// What the element model asks of the parts of the library above it: the
// text formatter that lays out a label and the image loader that tells an
// image's natural size. (A barcode element builds the barcode library's
// object itself: that library lies below the model.)
//
// Each is an interface here and comes from a factory that the library
// installs when it loads (render/api's back-end factories); tests install
// their own. Without a factory the model carries on as when the part has
// nothing to give: a label is not laid out (as when its font is missing),
// an image has no natural size.
#pragma once

#include "render/base/oxa_string.h"

#include <cstdint>
#include <functional>
#include <memory>

class OxaDriver;
class OxaLabel;
class OxaImageData;

// The layout of one label for one preparation pass.
class OxaLabelFormatter {
public:
    virtual ~OxaLabelFormatter() = default;
    // Starts a pass with the label's font; false when the label's font
    // reference has no font (the label is then not laid out).
    virtual bool Reset() = 0;
    // Lays the label's children out into lines: every run gets new metrics.
    virtual bool FormatLines() = 0;
    // Whether the layout met a widths element.
    virtual bool MetTextWidths() const = 0;
    // Applies each widths element to the characters before it; true when
    // any was applied.
    virtual bool ApplyWidths() = 0;
};
using OxaLabelFormatterFactory = std::function<std::unique_ptr<OxaLabelFormatter>(OxaDriver&, OxaLabel&)>;

// What an image asks for when it wants its natural size.
struct OxaImageSizeRequest {
    double resolution = 300.0; // dots per inch
    int32_t flags = 0x1000;
    int32_t page = 0; // page or frame of a multi-page file
    // The folder against which a linked file is resolved (the document's
    // own folder).
    OxaWString linkBase;
};

// A loaded picture, as far as its size goes.
class OxaLoadedImage {
public:
    virtual ~OxaLoadedImage() = default;
    // Width and height in points.
    virtual void GetSize(double& width, double& height) const = 0;
};

// Loads the picture of an image-data entry.
class OxaImageSizeLoader {
public:
    virtual ~OxaImageSizeLoader() = default;
    // The size in points without loading the pixels; false when it cannot
    // be had that way.
    virtual bool QueryInfo(OxaImageData& entry, const OxaImageSizeRequest& request, double& width, double& height) = 0;
    // The loaded picture, owned by the caller; null on failure.
    virtual std::unique_ptr<OxaLoadedImage> Load(OxaImageData& entry, const OxaImageSizeRequest& request) = 0;
};
using OxaImageSizeLoaderFactory = std::function<std::unique_ptr<OxaImageSizeLoader>()>;

// Installing a factory (null: none) answers the one installed before.
OxaLabelFormatterFactory OxaSetLabelFormatterFactory(OxaLabelFormatterFactory factory);
OxaImageSizeLoaderFactory OxaSetImageSizeLoaderFactory(OxaImageSizeLoaderFactory factory);

// A new object from the installed factory, or null without one.
std::unique_ptr<OxaLabelFormatter> OxaCreateLabelFormatter(OxaDriver& driver, OxaLabel& label);
std::unique_ptr<OxaImageSizeLoader> OxaCreateImageSizeLoader();
