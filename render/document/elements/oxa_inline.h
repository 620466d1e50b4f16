// The inline marks of a label's text: line breaks, optional hyphens, fixed
// spaces, baseline shifts, tables of character widths, and references to a
// font, a text colour or a background colour.
//
// OxaFontref and OxaColorref are also the references that graphics embed
// as members (stroke, fill and text colours, the font of a label or a
// barcode). A reference names its resource by id; with id 0 it may own an
// inline font or colour of its own, written into the element itself. The
// two roles are kept apart: the inline object is owned (and deleted) by the
// reference, a table's resource is only borrowed, and which one the
// reference stands for follows its id (the table's for an id other than 0,
// the inline one for 0). Preparing with a driver that holds the document's
// tables moves an inline object into its table and points the reference
// there.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/elements/oxa_text.h"
#include "render/document/resources/oxa_resource_ref.h"

#include <cstdint>
#include <memory>
#include <span>

class OxaFont;
class OxaColor;

namespace KelvSdf {
struct KvSdfColorRef;
} // namespace KelvSdf

class OxaLinebreak : public OxaText {
public:
    enum : int32_t { kSoft = 0, kHard = 1 };

    explicit OxaLinebreak(int32_t type = kSoft)
        : m_type(type)
    {
    }
    OxaLinebreak(const OxaLinebreak& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaLinebreak>(*this); }
    OxaLinebreak* AsLinebreak() override { return this; }
    int32_t GetType() const { return m_type; }
    bool Render(OxaDriver& driver) override;

    // "type": "soft" or "hard".
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;
    const char* GetClassName() const override { return "linebreak"; }
    int32_t GetClassNumber() const override { return kOxaClassLinebreak; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    int32_t m_type;
};

// An optional hyphenation point.
class OxaHyphen : public OxaText {
public:
    OxaHyphen() = default;
    OxaHyphen(const OxaHyphen& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaHyphen>(*this); }
    OxaHyphen* AsHyphen() override { return this; }
    bool Render(OxaDriver& driver) override;
    bool WriteXml(OxaXmlAgent& writer) override;
    const char* GetClassName() const override { return "hyphen"; }
    int32_t GetClassNumber() const override { return kOxaClassHyphen; }
};

// A space of the current font's size divided by its width (none for 0).
class OxaFixedSpace : public OxaText {
public:
    explicit OxaFixedSpace(int32_t width = 1)
        : m_width(width)
    {
    }
    OxaFixedSpace(const OxaFixedSpace& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaFixedSpace>(*this); }
    OxaFixedSpace* AsFixedSpace() override { return this; }
    int32_t GetWidth() const { return m_width; }
    bool Render(OxaDriver& driver) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;
    const char* GetClassName() const override { return "fixedspace"; }
    int32_t GetClassNumber() const override { return kOxaClassFixedSpace; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    int32_t m_width;
};

// A baseline shift for the runs that follow.
class OxaBaseline : public OxaText {
public:
    enum : int32_t { kBaseline = 1, kTopline = 2 };

    OxaBaseline() = default;
    OxaBaseline(const OxaBaseline& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaBaseline>(*this); }
    OxaBaseline* AsBaseline() override { return this; }
    const OxaUnit& GetShift() const { return m_shift; }
    int32_t GetAlignment() const { return m_alignment; }
    bool Render(OxaDriver& driver) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;
    const char* GetClassName() const override { return "baseline"; }
    int32_t GetClassNumber() const override { return kOxaClassBaseline; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    OxaUnit m_shift;
    int32_t m_alignment = kBaseline;
};

// Advance widths (points) for the characters of the next run.
class OxaTextWidths : public OxaText {
public:
    // A "values" text with more numbers than this keeps the first ones.
    static constexpr int32_t kMaxWidths = int32_t(1) << 16;

    OxaTextWidths() = default;
    OxaTextWidths(const OxaTextWidths& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaTextWidths>(*this); }
    OxaTextWidths* AsTextWidths() override { return this; }
    const OxaDoubleArray& GetWidths() const { return m_widths; }
    OxaDoubleArray& GetWidths() { return m_widths; }
    bool Render(OxaDriver& driver) override;

    // "values": the widths joined by ","; reading appends.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;
    const char* GetClassName() const override { return "widths"; }
    int32_t GetClassNumber() const override { return kOxaClassTextWidths; }
    // The widths are kept in KvDF as the number list "values", so that a
    // widths element read back still applies to its run.
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    OxaDoubleArray m_widths;
};

// Reads a reference's id from KvDF.
void OxaReadReferenceId(KelvSdf::KvSdf& sdf, OxaResourceRef& reference, int type, KelvSdf::KvSdfProperty* converter);

// What font and colour references share as text items: the id, the inline
// resource made by the attributes of its kind while the id is 0, written
// as the resource's own element and kept in KvDF as a child.
class OxaResourceText : public OxaText, public OxaResourceRef {
public:
    // The resource the reference stands for: the table's for an id other
    // than 0, else the inline one; null when it has none.
    OxaResource* GetReferencedResource() const;

    // The child of the inline resource's class.
    int32_t GetChildClassNumber(const char* className) override;
    bool CreateChildByClassNumber(int32_t key, KelvSdf::KvPersistClass*& child) override;
    // The inline resource read from KvDF finishes its reading; it has no
    // id of its own.
    void Reserved(KelvSdf::KvPersistClass* child) override;

protected:
    explicit OxaResourceText(int32_t id)
        : OxaResourceRef(id)
    {
    }
    // Takes the id and, for id 0, a copy of the inline resource; it points
    // to no table's resource.
    OxaResourceText(const OxaResourceText& other);

    // A new inline resource of the reference's kind (null: none).
    virtual std::unique_ptr<OxaResource> NewInline() const = 0;
    virtual int32_t GetInlineClassNumber() const = 0;

    // "id", and the attributes of the inline resource's element (one of
    // `names`): while the id is 0 they go to the inline resource, made on
    // the first; otherwise they are accepted and ignored. False for other
    // names.
    bool GetRefAttribute(const char* name, OxaString& value, std::span<const char* const> names) const;
    bool SetRefAttribute(const char* name, const char* value, std::span<const char* const> names);
    // For id 0 with an inline resource, the resource's element; false
    // otherwise (the reference writes its own element).
    bool WriteInline(OxaXmlAgent& writer) const;
    // Property `key`: the id; `inlineKey`: the inline resource as a child.
    bool ReadRefProperty(
        KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter, int32_t inlineKey);
    void WriteId(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, int32_t key) const;
    void WriteInlineChild(
        KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t flag) const;
};

class OxaFontref : public OxaResourceText {
public:
    explicit OxaFontref(int32_t id = 0)
        : OxaResourceText(id)
    {
    }
    OxaFontref(const OxaFontref& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaFontref>(*this); }
    OxaFontref* AsFontref() override { return this; }

    OxaFont* GetFont() const;
    // Binds the id to a font table: the font with the id, else the table's
    // first font, whose id it takes; nothing for id 0 or a null table.
    void BindToTable(const OxaResourceTable* fonts);

    bool Render(OxaDriver& driver) override;
    // Hands itself to the driver's font resolution.
    void Prepare(OxaDriver& driver) override;
    void* FindFontUse(int32_t id) override;

    // "id", and the attributes of a font.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    // The inline font element for id 0 with a font, else "font" with "id".
    bool WriteXml(OxaXmlAgent& writer) override;
    // Binds to the document's font table.
    void BindReferences(const OxaXmlAgent& reader) override;

    const char* GetClassName() const override { return "fontref"; }
    int32_t GetClassNumber() const override { return kOxaClassFontref; }
    // "id", and the inline font as the child "font".
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    std::unique_ptr<OxaResource> NewInline() const override;
    int32_t GetInlineClassNumber() const override { return kOxaClassFont; }
};

class OxaColorref : public OxaResourceText {
public:
    explicit OxaColorref(int32_t id = 0)
        : OxaResourceText(id)
    {
    }
    OxaColorref(const OxaColorref& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaColorref>(*this); }
    OxaColorref* AsColorref() override { return this; }

    bool GetOverprint() const { return m_overprint; }
    void SetOverprint(bool overprint) { m_overprint = overprint; }
    bool GetAllSeparations() const { return m_allSeparations; }
    void SetAllSeparations(bool all) { m_allSeparations = all; }

    OxaColor* GetColor() const;
    // Points an id other than 0 to the table's colour of that id (null when
    // the table has none); nothing for id 0 or a null table.
    void BindToTable(const OxaResourceTable* colors);
    // Copies id, flags and the binding of another reference (an inline
    // colour is cloned).
    void CopyFrom(const OxaColorref& other);

    // The reference as a KvDF colour-reference value, and back.
    KelvSdf::KvSdfColorRef ToKvdf() const;
    void FromKvdf(const KelvSdf::KvSdfColorRef& value);
    // Writes the reference as a colour-reference property with the default
    // id (and overprint on, all separations off).
    void WriteValue(
        KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t defaultId) const;
    void ReadValue(KelvSdf::KvSdf& sdf, int type, KelvSdf::KvSdfProperty* converter);

    bool Render(OxaDriver& driver) override;
    // Hands itself to the driver's colour resolution.
    void Prepare(OxaDriver& driver) override;
    void* FindColorUse(int32_t id) override;

    // "id", "overprint", "allseparations", and the attributes of a colour,
    // which make an inline colour while the id is 0.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;
    // Binds to the document's colour table.
    void BindReferences(const OxaXmlAgent& reader) override;

    const char* GetClassName() const override { return "colorref"; }
    int32_t GetClassNumber() const override { return kOxaClassColorref; }
    // "id", "overprint", "allseparations", and the inline colour as the
    // child "color".
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    std::unique_ptr<OxaResource> NewInline() const override;
    int32_t GetInlineClassNumber() const override { return kOxaClassColor; }
    // The three attributes every colour reference has.
    bool GetReferenceAttribute(const char* name, OxaString& value) const;
    bool SetReferenceAttribute(const char* name, const char* value);
    void WriteReferenceElement(OxaXmlAgent& writer, const char* tag) const;

private:
    bool m_overprint = true;
    bool m_allSeparations = false;
};

// A background colour for the runs that follow; never inline.
class OxaBackColorref : public OxaColorref {
public:
    explicit OxaBackColorref(int32_t id = 0)
        : OxaColorref(id)
    {
    }
    OxaBackColorref(const OxaBackColorref& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaBackColorref>(*this); }
    OxaColorref* AsColorref() override { return nullptr; }
    OxaBackColorref* AsBackColorref() override { return this; }

    bool Render(OxaDriver& driver) override;
    // Only "id", "overprint" and "allseparations".
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "backcolorref"; }
    int32_t GetClassNumber() const override { return kOxaClassBackColorref; }

protected:
    std::unique_ptr<OxaResource> NewInline() const override { return nullptr; }
    int32_t GetInlineClassNumber() const override { return 0; }
};
