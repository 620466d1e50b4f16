// What the element model asks of the parts of the library above it: the
// text formatter that lays out a label, the image loader that tells an
// image's natural size, and the barcode library that builds a barcode
// element's barcode object.
//
// Each is an interface here and comes from a factory that the library
// installs when it loads (render/api's back-end factories); tests install
// their own. Without a factory the model carries on as when the part has
// nothing to give: a label is not laid out (as when its font is missing),
// an image has no natural size, a barcode element builds no barcode.
#pragma once

#include "render/document/base/oxa_string.h"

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

// The barcode library's barcode object as a barcode element fills it: a
// symbology name and a list of typed, named attributes (value types 1
// bool, 2 text the type must accept, 3 integer, 4 real, 5 text).
class OxaBarcodeObject {
public:
    virtual ~OxaBarcodeObject() = default;
    virtual void SetTypeName(const OxaWString& type) = 0;
    // Appends an attribute with its text unchanged; a name already there is
    // added again.
    virtual bool AddAttribute(const OxaWString& name, const OxaWString& text, int32_t valueType) = 0;
    // Gives the first attribute of the name the type and then the text
    // (parsed as the type reads it), adding the attribute when there is
    // none.
    virtual bool SetAttribute(const OxaWString& name, const OxaWString& text, int32_t valueType) = 0;
    // A copy of the type name and the attributes.
    virtual std::unique_ptr<OxaBarcodeObject> Copy() const = 0;
};
using OxaBarcodeObjectFactory = std::function<std::unique_ptr<OxaBarcodeObject>()>;

// Installing a factory (null: none) answers the one installed before.
OxaLabelFormatterFactory OxaSetLabelFormatterFactory(OxaLabelFormatterFactory factory);
OxaImageSizeLoaderFactory OxaSetImageSizeLoaderFactory(OxaImageSizeLoaderFactory factory);
OxaBarcodeObjectFactory OxaSetBarcodeObjectFactory(OxaBarcodeObjectFactory factory);

// A new object from the installed factory, or null without one.
std::unique_ptr<OxaLabelFormatter> OxaCreateLabelFormatter(OxaDriver& driver, OxaLabel& label);
std::unique_ptr<OxaImageSizeLoader> OxaCreateImageSizeLoader();
std::unique_ptr<OxaBarcodeObject> OxaCreateBarcodeObject();
