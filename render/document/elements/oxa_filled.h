// OxaFilledGraphic: what the stroked and filled kinds share (box, oval,
// polygon, path): a stroke colour, a fill colour, a dash pattern and a
// line cap of their own.
#pragma once

#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_path_geometry.h"

#include <cstdint>

class OxaFilledGraphic : public OxaGraphic {
public:
    // The colour ids of a new element: black stroke, white fill.
    static constexpr int32_t kDefaultStrokeColorId = 2;
    static constexpr int32_t kDefaultFillColorId = 1;

    OxaColorref& GetStrokeColor() { return m_strokeColor; }
    const OxaColorref& GetStrokeColor() const { return m_strokeColor; }
    OxaColorref& GetFillColor() { return m_fillColor; }
    const OxaColorref& GetFillColor() const { return m_fillColor; }
    const OxaDashList& GetDashList() const { return m_dash; }

    bool SetDash(const char* text) override;
    OxaString GetDash() const override;
    // The code is kept as it is given.
    bool SetCap(int32_t cap) override;
    int32_t GetCap() const override { return m_cap; }

    // The stroke, then the fill colour reference.
    void Prepare(OxaDriver& driver) override;
    // The stroke colour reference when it has the id, else the fill colour
    // reference when it has it.
    void* FindColorUse(int32_t id) override;

    // "strokecolorid", "fillcolorid", "dash", "cap", then the graphic's.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;

protected:
    OxaFilledGraphic() = default;
    OxaFilledGraphic(const OxaFilledGraphic& other) = default;

    // The generic reader, then the stroke colour (and the fill colour when
    // asked) bound to the document's colour table.
    void ReadXmlAndBindColors(OxaXmlAgent& reader, bool fill);
    // "strokecolorid" and "fillcolorid", each left out at its default while
    // the writer skips defaults.
    void WriteColorIds(OxaXmlAgent& writer) const;
    // "cap", written whenever it is not 0.
    void WriteCapWhenSet(OxaXmlAgent& writer) const;

private:
    OxaColorref m_strokeColor {kDefaultStrokeColorId};
    OxaColorref m_fillColor {kDefaultFillColorId};
    OxaDashList m_dash;
    int32_t m_cap = 0;
};
