// OxaBarcode: a barcode shown in the element's rectangle.
//
// It holds the data to encode (its value, the element's text in layout
// XML), the symbology name (its type), a font for the human-readable text,
// two colours, and the barcode settings as child properties. It encodes
// nothing itself: CreateBarcode builds the barcode library's object from
// the type and the settings (the element's height overriding a "height"
// setting), and the drivers ask that object for its symbology and hand it
// the value. The object is the barcode library's own facade.
#pragma once

#include "render/barcode/barcode.h"
#include "render/base/oxa_string.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_inline.h"

#include <cstdint>
#include <memory>

class OxaBarcode : public OxaGraphic {
public:
    static constexpr int32_t kDefaultStrokeColorId = 2;
    static constexpr int32_t kDefaultFillColorId = 1;

    OxaBarcode() = default;
    // A copy of the children and references; a copy of the barcode object
    // when the source has one.
    OxaBarcode(const OxaBarcode& other);
    ~OxaBarcode() override;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaBarcode>(*this); }
    OxaBarcode* AsBarcode() override { return this; }

    const OxaWString& GetValue() const { return m_value; }
    void SetValue(const OxaWString& value) { m_value = value; }
    const OxaWString& GetType() const { return m_type; }
    void SetType(const OxaWString& type) { m_type = type; }
    OxaFontref& GetFontref() { return m_font; }
    OxaColorref& GetStrokeColor() { return m_strokeColor; }
    OxaColorref& GetFillColor() { return m_fillColor; }

    // Builds the barcode object anew from the type, the settings (each with
    // its type and its text as written) and the height, in millimetres
    // over a "height" setting.
    bool CreateBarcode();
    // The object built by CreateBarcode, or null.
    KelvBarcode::Barcode* GetBarcode() const { return m_object.get(); }

    // The font, the stroke and the fill colour reference.
    void Prepare(OxaDriver& driver) override;
    void* FindFontUse(int32_t id) override;
    void* FindColorUse(int32_t id) override;

    OxaList* GetChildren() override { return &m_children; }
    // "property": a new setting; the element's text ("#text") reads into
    // the barcode itself as "content".
    OxaElement* CreateChild(const char* name) override;
    // The font (a barcode without font gets the inline font Arial, size
    // -10) and the colours.
    void BindReferences(const OxaXmlAgent& reader) override;
    bool GetAttribute(const char* name, OxaString& value) const override;
    // "content" appends a text line, its line ends removed, to the value.
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "barcode"; }
    int32_t GetClassNumber() const override { return kOxaClassBarcode; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    OxaWString m_value;
    OxaWString m_type;
    OxaFontref m_font {0};
    OxaColorref m_strokeColor {kDefaultStrokeColorId};
    OxaColorref m_fillColor {kDefaultFillColorId};
    OxaChildList m_children;
    std::unique_ptr<KelvBarcode::Barcode> m_object;
};
