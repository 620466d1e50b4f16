// Grids and properties: two small resource kinds.
//
// OxaGrid is a raster of main and sub lines with an offset and a step:
// one of five predefined grids chosen by its id (1 to 5), or a custom one
// with any other id and its own name. A new grid is grid 4. Pages keep
// their grids in a grid table, which adds the values "active" and "state".
//
// OxaProperty is a named value of the document, always kept as text, with a
// type that says how to read the text. The property table keeps properties
// by name.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/resources/oxa_resource.h"

#include <cstdint>
#include <memory>

class OxaGrid : public OxaResource {
public:
    static constexpr int32_t kDefaultPreset = 4;
    static constexpr int32_t kPresetCount = 5;

    // Grid 4 with its preset.
    OxaGrid();
    OxaGrid(const OxaGrid& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaGrid>(*this); }
    OxaGrid* AsGrid() override { return this; }
    bool IsSameResource(const OxaResource& other) const override;

    const OxaWString& GetName() const { return m_name; }
    void SetName(const OxaWString& name) { m_name = name; }
    const OxaPoint& GetOffset() const { return m_offset; }
    void SetOffset(const OxaPoint& offset) { m_offset = offset; }
    const OxaPoint& GetStep() const { return m_step; }
    void SetStep(const OxaPoint& step) { m_step = step; }
    bool IsRight() const { return m_right; }
    void SetRight(bool right) { m_right = right; }
    const int32_t* GetMain() const { return m_main; }
    void SetMain(int32_t x, int32_t y);
    const int32_t* GetSub() const { return m_sub; }
    void SetSub(int32_t x, int32_t y);

    // Id 0 sets only the id; ids 1 to 5 set the id and the preset's offset,
    // step, main and sub (right false, the name untouched); other ids change
    // nothing and answer false.
    bool ApplyPreset(int32_t id);
    // Names (when the other grid's id is above 5) or ids, then offset and
    // step within 1e-6, right, main and sub.
    bool Equals(const OxaGrid& other) const;
    // True when the grid equals a new grid with its own id's preset.
    bool IsPreset() const;

    // --- element protocol ------------------------------------------------------
    // Every name is accepted; the ones a grid does not know are ignored.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "grid"; }
    int32_t GetClassNumber() const override { return kOxaClassGrid; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    // The grid whose values the writers leave out: a new grid with this
    // grid's preset (preset 4 for an id without one).
    OxaGrid Reference() const;
    void SetIdWithPreset(int32_t id);

    OxaWString m_name {u""};
    OxaPoint m_offset;
    OxaPoint m_step;
    bool m_right = false;
    int32_t m_main[2] = {0, 0};
    int32_t m_sub[2] = {0, 0};
};

class OxaProperty : public OxaResource {
public:
    enum Type : int32_t {
        kUnknown = 0,
        kBool = 1,
        kChar = 2,
        kInt = 3,
        kFloat = 4,
        kText = 5,
        kBase64 = 6,
    };

    OxaProperty() = default;
    OxaProperty(const OxaWString& name, const OxaWString& value, int32_t type);
    OxaProperty(const OxaProperty& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaProperty>(*this); }
    OxaProperty* AsProperty() override { return this; }

    const OxaWString& GetName() const { return m_name; }
    void SetName(const OxaWString& name) { m_name = name; }
    const OxaWString& GetValue() const { return m_value; }
    void SetValue(const OxaWString& value) { m_value = value; }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }

    // --- element protocol ------------------------------------------------------
    // The value is the element's text; every CR of it is an empty
    // "linebreak" element and every LF is left out. A property without name
    // and value writes nothing.
    bool WriteXml(OxaXmlAgent& writer) override;
    // The text ("#text") and "linebreak" (which adds CR LF) read into the
    // property itself.
    OxaElement* CreateChild(const char* name) override;
    // Every name is accepted: "name", "type" and the text ("content").
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;

    const char* GetClassName() const override { return "property"; }
    int32_t GetClassNumber() const override { return kOxaClassProperty; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    OxaWString m_name;
    OxaWString m_value;
    int32_t m_type = kText;
};
