// OxaSurfaceDriver: the driver that reduces the layout document's visits to
// a few drawing primitives and keeps the drawing state they need.
//
// It holds the device factors, a transform of origin plus rotation with a
// save and restore stack, a current point, the line attributes, four
// colours and a font (copies, never references into the document). It
// draws itself what reduces to primitives: lines with dashes and arrow
// heads, label backgrounds and text runs. The primitives are empty here; the
// GDI driver is the concrete surface. Lengths are points, angles degrees.
#pragma once

#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_path_geometry.h"
#include "render/document/resources/oxa_color.h"
#include "render/document/resources/oxa_font.h"

#include <cstdint>
#include <memory>
#include <vector>

class OxaSurfaceDriver : public OxaDriver {
public:
    // Dashes per line beyond which a dashed line is drawn solid.
    static constexpr double kMaxDashesPerLine = 100000.0;

    OxaSurfaceDriver();
    ~OxaSurfaceDriver() override;

    OxaSurfaceDriver* AsSurfaceDriver() override { return this; }

    // Device pixels a cell covers that cost it one more walk step: filling
    // and blending take time by the area, so that a page of a few large
    // elements repeated costs what it draws. Groups and overlays take one.
    static constexpr double kDevicePixelsPerStep = 16384.0;
    int64_t GetCellSteps(OxaGraphic& graphic) override;

    void BeginPage() override { OnBeginPage(); }
    bool BeginLabel(OxaLabel* label) override;
    bool EndLabel(OxaLabel* label) override;
    bool BeginGroup(OxaGroup*) override { return false; }
    bool EndGroup(OxaGroup*) override { return false; }
    bool OnBackColorref(OxaBackColorref* reference) override;
    bool OnColorref(OxaColorref* reference) override;
    bool OnFontref(OxaFontref* reference) override;
    bool OnCharacters(OxaCharacters* characters) override;
    bool DrawLine(OxaLine* line) override;
    // The vector output of a barcode element (render/backend/oxa_barcode_output).
    virtual bool DrawBarcodeBars(OxaBarcode* barcode);

    // --- primitives -----------------------------------------------------------------
    // Text at the current point, one advance (points) per character.
    virtual void DrawTextRun(const char16_t* text, const double* widths, int32_t count);
    virtual void DrawString(const OxaWString& text);
    // A stroke from the current point to the point, which becomes current.
    virtual void LineTo(const OxaPoint& point);
    // Dashes along the local x axis from the current point: type 1 starts
    // with a dash, 2 with a gap, 3 centres the pattern; 0 draws nothing.
    virtual void DrawDashes(int32_t type, double gap, double dash, double length);
    virtual void SetLineWidth(double width) { m_lineWidth = width; }
    virtual void SetFillColor(const OxaColorref* reference);
    virtual void SetStrokeColor(const OxaColorref* reference);
    virtual void SetTextColor(const OxaColorref* reference);
    virtual void SetTextBackColor(const OxaColorref* reference);
    virtual void SetFont(const OxaFontref* reference);
    virtual void Rotate(double degrees) { SetRotation(m_rotation + degrees); }
    virtual void SetRotation(double degrees) { m_rotation = degrees; }
    virtual void SetOrigin(double x, double y) { MoveOriginTo(x, y); }
    virtual void MoveTo(double x, double y);
    virtual void MoveBy(double dx, double dy);
    virtual void SetLineJoin(int32_t join) { m_lineJoin = join; }
    virtual void SetLineCap(int32_t cap) { m_lineCap = cap; }
    // Stored only when 0 < value < 100.
    virtual void SetMiterLimit(double limit);
    virtual void SetDash(const OxaDashList& dash) { m_dash = dash; }
    // Saves and restores the transform only (origin and rotation).
    virtual void SaveState();
    virtual void RestoreState();
    virtual void OnBeginPage() { }

    // Paints a rectangle of the local coordinates with the colour.
    void FillRect(const OxaColorref* reference, const OxaRect& rect);

    // --- state ---------------------------------------------------------------------
    double GetRotation() const { return m_rotation; }
    double GetFactorX() const { return m_factorX; }
    double GetFactorY() const { return m_factorY; }
    void SetFactors(double x, double y)
    {
        m_factorX = x;
        m_factorY = y;
    }
    double GetCurrentX() const { return m_currentX; }
    double GetCurrentY() const { return m_currentY; }
    double GetLineWidth() const { return m_lineWidth; }
    const OxaColor& GetStrokeColorValue() const { return m_strokeColor; }
    const OxaColor& GetFillColorValue() const { return m_fillColor; }
    const OxaColor& GetTextColorValue() const { return m_textColor; }
    const OxaColor& GetTextBackColorValue() const { return m_textBackColor; }
    const OxaFont& GetFont() const { return *m_font; }
    int32_t GetLineJoin() const { return m_lineJoin; }
    int32_t GetLineCap() const { return m_lineCap; }
    double GetMiterLimit() const { return m_miterLimit; }
    const OxaDashList& GetDash() const { return m_dash; }

protected:
    // The colour a reference stands for: its own, else the colour table's of
    // its id; null when neither exists.
    const OxaColor* ColorOf(const OxaColorref* reference) const;
    void SetTransparentFill() { m_fillColor.SetModel(OxaColor::kTransparent); }
    void StoreMiterLimit(double limit) { m_miterLimit = limit; }

private:
    struct SavedState {
        double originX;
        double originY;
        double rotation;
    };

    double m_rotation = 0.0;
    double m_factorX = 1.0;
    double m_factorY = 1.0;
    std::vector<SavedState> m_stateStack;
    double m_currentX = 0.0;
    double m_currentY = 0.0;
    double m_lineWidth = 0.0;
    OxaColor m_strokeColor;
    OxaColor m_fillColor;
    OxaColor m_textColor;
    OxaColor m_textBackColor;
    std::unique_ptr<OxaFont> m_font;
    int32_t m_lineJoin = 0;
    int32_t m_lineCap = 0;
    double m_miterLimit = 10.0;
    OxaDashList m_dash;
};

// Rotates the point about the centre by the angle in degrees (nothing for
// 0).
void OxaRotateAbout(double angle, OxaPoint& point, const OxaPoint& centre);
