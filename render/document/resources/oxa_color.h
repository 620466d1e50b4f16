// OxaColor: one colour of a layout document, in one of six models, turned
// into a gray level or a COLORREF for drawing.
//
// Graphics and text name their colours by id in the document's colour
// table. A colour may carry an alias, a free text such as "rgb 255,0,0" or
// "cmyk [0:100] 0,100,100,0", which ParseValues turns into model and values
// before the document is drawn.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/resources/oxa_resource.h"

#include <cstdint>
#include <memory>

class OxaColor : public OxaResource {
public:
    enum Model : int32_t {
        kTransparent = 0,
        kGray = 1, // the first value: 0 black, 1 white
        kRgb = 2, // red, green, blue, each 0 to 1
        kCmyk = 3, // cyan, magenta, yellow, black, each 0 to 1
        kPantone = 4, // a named colour with its process equivalent in cmyk
        kHatch = 5, // hatch lines in red, green, blue; the name is the pattern
    };
    enum HatchStyle : int32_t {
        kHatchHorizontal = 1,
        kHatchVertical = 2,
        kHatchRightDiagonal = 3,
        kHatchLeftDiagonal = 4,
        kHatchCross = 5,
        kHatchDiagonalCross = 6,
    };

    // Gray 0 (black), id 0.
    OxaColor();
    explicit OxaColor(int32_t id);
    // The model and the four values, without unit.
    OxaColor(int32_t model, double v0, double v1, double v2, double v3);
    OxaColor(const OxaColor& other);
    // Copies every field; the parent stays.
    OxaColor& operator=(const OxaColor& other);

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaColor>(*this); }
    OxaColor* AsColor() override { return this; }
    bool IsSameResource(const OxaResource& other) const override;
    // Parses the alias.
    void Resolve(OxaDriver& driver) override;

    int32_t GetModel() const { return m_model; }
    void SetModel(int32_t model) { m_model = model; }
    const OxaUnit& GetValue(int index) const { return m_values[index]; }
    void SetValue(int index, const OxaUnit& value) { m_values[index] = value; }
    const OxaString& GetName() const { return m_name; }
    void SetName(const OxaString& name) { m_name = name; }
    const OxaUnit& GetTint() const { return m_tint; }
    void SetTint(const OxaUnit& tint) { m_tint = tint; }
    const OxaString& GetAlias() const { return m_alias; }
    void SetAlias(const OxaString& alias) { m_alias = alias; }

    // The gray level, 1.0 white: gray's value; rgb 0.3 R + 0.59 G + 0.11 B
    // (at most 1); cmyk and pantone from the inverted components with K
    // added; 1.0 for transparent and hatch.
    void GetGray(double& gray) const;
    // Red in the low byte, green, blue; every component limited to 0..1
    // before it becomes a byte. Transparent and hatch give 0xFFFFFF.
    uint32_t GetColorRef() const;
    // Transparent, the values 0.
    void Reset();
    void SetGray(double gray);
    void SetRGB(double red, double green, double blue);
    // The kind of a hatch colour's pattern name (1 when the colour is no
    // hatch or the name is unknown).
    int32_t GetHatchStyle() const;
    // Kinds 1 to 6 make the colour a hatch of that pattern; others change
    // nothing.
    void SetHatchStyle(int32_t kind);
    // The aliases (both null or the same bytes), the model and the four
    // values (units ignored); a hatch's pattern names; a pantone's names
    // and tints.
    bool Equals(const OxaColor& other) const;
    // The alias as model and values (nothing for a null or empty alias or
    // one that starts with "$"): an optional model name, an optional range
    // "[lo:hi]" (0 to 255 unless given), up to four numbers, each mapped
    // from the range to 0..1. Without a name the count of numbers picks
    // gray (1), rgb (3) or cmyk (4).
    void ParseValues();

    // --- element protocol ------------------------------------------------------
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "color"; }
    int32_t GetClassNumber() const override { return kOxaClassColor; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    void CopyFields(const OxaColor& other);
    // The "values" text of the model.
    OxaString ValuesText() const;

    int32_t m_model = kGray;
    OxaUnit m_values[4];
    OxaString m_name {""};
    OxaUnit m_tint;
    OxaString m_alias;
};
