// Fragments and pages: the positioned containers of drawable elements.
//
// An OxaFragment has a name, a position in its parent's coordinates, a size
// and a description, and draws its children after moving the driver's
// origin to its position. An OxaPage is the fragment that stands for one
// page of a document: it adds the page id, the paper name, the printer
// margins and scale and a grid table and a property table of its own, and
// brackets its drawing with the driver's page operations. A new fragment is
// 0 x 0 points, a new page A4.
//
// The document holds pages (and, rarely, plain fragments) as its children;
// overlays hold their content as fragments. A page may hold fragments; a
// plain fragment holds no fragments.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_element.h"

#include <memory>

class OxaPage;
class OxaGridTable;
class OxaPropertyTable;

// A4 in points: 210 mm by 297 mm.
inline constexpr double kOxaA4Width = 595.2755905511812;
inline constexpr double kOxaA4Height = 841.8897637795276;

class OxaFragment : public OxaElement {
public:
    OxaFragment() = default;
    OxaFragment(const OxaFragment& other);
    ~OxaFragment() override;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaFragment>(*this); }
    OxaFragment* AsFragment() override { return this; }
    virtual OxaPage* AsPage() { return nullptr; }

    const OxaWString& GetName() const { return m_name; }
    void SetName(const OxaWString& name) { m_name = name; }
    const OxaPoint& GetPosition() const { return m_position; }
    void SetPosition(const OxaPoint& position) { m_position = position; }
    const OxaUnit& GetWidth() const { return m_width; }
    const OxaUnit& GetHeight() const { return m_height; }
    void SetSize(const OxaUnit& width, const OxaUnit& height);
    const OxaString& GetDescription() const { return m_description; }
    bool IsContentLoaded() const { return m_contentLoaded; }

    // Prepares every child in list order: nested fragments, graphics,
    // bookmarks and languages (only the fragments when the driver prepares
    // fragments only).
    void Prepare(OxaDriver& driver) override;
    // Translate to the position, BeginFragment, the children, EndFragment,
    // Translate back.
    virtual void Render(OxaDriver& driver);
    // The size becomes the right and bottom edge of the farthest graphic
    // child (rotated graphics by their turned corners), at least 0.
    void FitToContent();
    // Deletes the content (a page's tables too) and marks it not loaded.
    virtual bool Unload();

    // --- element protocol ------------------------------------------------------
    OxaList* GetChildren() override { return &m_children; }
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    OxaElement* CreateChild(const char* name) override;
    void OnReadEnd() override { m_contentLoaded = true; }
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "fragment"; }
    int32_t GetClassNumber() const override { return kOxaClassFragment; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    // The fragment's part of a container's start tag ("name", "position",
    // "size", "description"), each left out at its default when the writer
    // skips defaults.
    void WriteFragmentAttributes(OxaXmlAgent& writer) const;
    // The children in list order, then the end tag.
    void WriteContentAndEnd(OxaXmlAgent& writer, const char* tag);
    // Renders the fragment itself, without page brackets.
    void RenderAsFragment(OxaDriver& driver);

private:
    OxaWString m_name;
    OxaPoint m_position;
    OxaUnit m_width;
    OxaUnit m_height;
    OxaString m_description;
    OxaChildList m_children;
    bool m_contentLoaded = true;
};

class OxaPage : public OxaFragment {
public:
    OxaPage();
    OxaPage(const OxaPage& other);
    ~OxaPage() override;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaPage>(*this); }
    OxaPage* AsPage() override { return this; }

    const OxaString& GetId() const { return m_id; }
    void SetId(const OxaString& id) { m_id = id; }
    const OxaWString& GetPaper() const { return m_paper; }
    const OxaPoint& GetPrinterMargins() const { return m_printerMargins; }
    int32_t GetPrinterScale() const { return m_printerScale; }
    OxaGridTable* GetGridTable() const { return m_gridTable.get(); }
    OxaPropertyTable* GetPropertyTable() const { return m_propertyTable.get(); }

    // The grid table becomes the driver's current one, SetPageSize and
    // BeginPage (none of this when the driver wants no page brackets), the
    // page as a fragment, EndPage, no current grid table.
    void Render(OxaDriver& driver) override;
    bool Unload() override;

    // --- element protocol ------------------------------------------------------
    // The tables first, then the children.
    void DeleteChildren() override;
    bool SetParentDeep(OxaElement* parent) override;
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    OxaElement* CreateChild(const char* name) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "page"; }
    int32_t GetClassNumber() const override { return kOxaClassPage; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    OxaString m_id;
    OxaWString m_paper {u"A4"};
    OxaPoint m_printerMargins;
    int32_t m_printerScale = 100;
    std::unique_ptr<OxaGridTable> m_gridTable;
    std::unique_ptr<OxaPropertyTable> m_propertyTable;
};
