// A device context that paints nothing and writes down every drawing call
// with its device coordinates and the objects it uses: drawing code is
// tested by the calls it makes.
//
// Text is measured with a fixed model so that layouts are predictable: the
// em height is the font height (a positive cell height is 1.25 em, 0 is
// 16 pixels), the ascent 0.8 em, the descent 0.2 em and every character
// advances by half an em.
#pragma once

#include "platform/gdi/device_context.h"

#include <memory>
#include <string>
#include <vector>

namespace pgdi {

class RecordingDC : public DeviceContext {
public:
    // A screen-like surface of the given size and resolution.
    explicit RecordingDC(int width = 1000, int height = 1000, int dpi = 96);
    // A printer: printable area, sheet and offsets in device pixels.
    static std::unique_ptr<RecordingDC> Printer(const DeviceCaps& caps);

    const std::vector<std::string>& Log() const { return *m_log; }
    void ClearLog() { m_log->clear(); }
    // The log as one text, a line per call.
    std::string Text() const;

    // Printing calls are logged too.
    bool StartDoc(const std::u16string& title) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;
    bool AbortDoc() override;
    // Printers take the setup (their capabilities stay as given).
    bool ResetPage(const PageSetup& setup) override;

protected:
    void DoFillPath(const DevicePath&, int, const Brush&) override { }
    void DoStrokePath(const DevicePath&, const DevicePen&) override { }
    void DoFillRect(const RECT&, COLORREF) override { }
    void DoGlyphRun(const GlyphRun&) override { }
    bool DoFontMetrics(const FontRequest& font, FontMetricsD& out) const override;
    void DoAdvances(const FontRequest& font, std::u16string_view text, std::vector<double>& out) const override;
    bool DoBitmap(const Bitmap&, const RECT&, double, double, double, double, const XFORM&, const BlitOptions&) override
    {
        return true;
    }
    void DoPatBlt(const Region&, std::uint32_t) override { }
    std::unique_ptr<DeviceContext> DoCreateCompatibleDC() override;
    void Trace(std::string&& line) override;

private:
    RecordingDC(const DeviceCaps& caps, bool memory, std::shared_ptr<std::vector<std::string>> log, std::string prefix);
    std::shared_ptr<std::vector<std::string>> m_log;
    std::string m_prefix;
    int m_memoryCount = 0;
};

} // namespace pgdi
