// OxaOval: the ellipse inscribed in the element's rectangle, drawn with a
// border of a given width in a stroke colour, filled with a fill colour,
// optionally dashed.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_filled.h"

#include <cstdint>
#include <memory>

class OxaOval : public OxaFilledGraphic {
public:
    OxaOval() = default;
    OxaOval(const OxaOval& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaOval>(*this); }
    OxaOval* AsOval() override { return this; }

    // The stroke width.
    const OxaUnit& GetBorder() const { return m_border; }
    void SetBorder(const OxaUnit& border) { m_border = border; }

    // Both colours.
    void BindReferences(const OxaXmlAgent& reader) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "oval"; }
    int32_t GetClassNumber() const override { return kOxaClassOval; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    OxaUnit m_border {kDefaultLineWidth};
};
