// OxaLabel: the text frame of a layout page.
//
// A graphic whose content is an ordered list of inline children: the text
// items (runs, variables, paragraphs and the inline marks), images, boxes,
// links, bookmarks and language marks, in the order of the text flow. It
// has a font and a text, a back and a fill colour of its own.
//
// Before a page is drawn each label is prepared: its references go to the
// driver, absolutely placed images move in the list by their z-order, the
// text formatter lays the children out (each run gets its metrics), and
// the label moves so that its first baseline stays where the document
// says. Drawing brackets the children with the driver's label operations.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_inline.h"

#include <cstdint>
#include <memory>

class OxaLabel : public OxaGraphic {
public:
    // The font id of a new label.
    static constexpr int32_t kDefaultFontId = 1;
    static constexpr int32_t kDefaultTextColorId = 2;
    static constexpr int32_t kDefaultBackColorId = 1;
    static constexpr int32_t kDefaultFillColorId = 1;

    OxaLabel() = default;
    OxaLabel(const OxaLabel& other);

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaLabel>(*this); }
    OxaLabel* AsLabel() override { return this; }

    OxaFontref& GetFontref() { return m_font; }
    OxaColorref& GetTextColor() { return m_textColor; }
    OxaColorref& GetBackColor() { return m_backColor; }
    OxaColorref& GetFillColor() { return m_fillColor; }
    // The requested position of the first baseline as stored (cleared by
    // the first layout).
    const OxaUnit& GetStoredBaseline() const { return m_baseline; }
    // The stored request, else the measured baseline of the first run (0
    // when a line break comes first, without runs or without metrics).
    OxaUnit GetBaseline() const;

    // Lays the label out with the driver (see the file comment).
    void Prepare(OxaDriver& driver) override;
    // The preparation without a driver: absolutely placed images move by
    // their z-order and the runs lose their metrics.
    void ReleaseLayout();
    // The walk steps laying the label out takes: one, and one more for
    // every kLaidOutCharactersPerStep characters of its runs.
    static constexpr int64_t kLaidOutCharactersPerStep = 4;
    int64_t GetLayoutSteps() const;
    void* FindFontUse(int32_t id) override;
    void* FindColorUse(int32_t id) override;

    OxaList* GetChildren() override { return &m_children; }
    OxaElement* CreateChild(const char* name) override;
    // The font and the colours.
    void BindReferences(const OxaXmlAgent& reader) override;
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "label"; }
    int32_t GetClassNumber() const override { return kOxaClassLabel; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool CreateChildByClassNumber(int32_t key, KelvSdf::KvPersistClass*& child) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    // BeginLabel, the children (unless the driver wants them only on
    // demand and declined), EndLabel.
    void RenderCell(OxaDriver& driver) override;

private:
    // The preparation with a driver, or without one (null).
    void PrepareLayout(OxaDriver* driver);
    // Moves absolutely placed images by their z-order and prepares the
    // children (without a driver the runs lose their metrics).
    void PrepareChildren(OxaDriver* driver);
    // Moves the label so that the stored baseline request meets the first
    // measured run, and clears the request once a run was measured.
    void CorrectBaseline();

    OxaFontref m_font {kDefaultFontId};
    OxaColorref m_textColor {kDefaultTextColorId};
    OxaColorref m_backColor {kDefaultBackColorId};
    OxaColorref m_fillColor {kDefaultFillColorId};
    OxaUnit m_baseline;
    OxaChildList m_children;
};
