#include "platform/gdi/recording_dc.h"

#include <cmath>

namespace pgdi {

namespace {

DeviceCaps ScreenCaps(int width, int height, int dpi)
{
    DeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = dpi;
    caps.horzRes = caps.physicalWidth = width;
    caps.vertRes = caps.physicalHeight = height;
    return caps;
}

double EmOf(const FontRequest& font)
{
    if (font.height < 0) {
        return -font.height;
    }
    if (font.height > 0) {
        return font.height / 1.25;
    }
    return 16.0;
}

} // namespace

RecordingDC::RecordingDC(int width, int height, int dpi)
    : RecordingDC(ScreenCaps(width, height, dpi), false, std::make_shared<std::vector<std::string>>(), "")
{
}

RecordingDC::RecordingDC(
    const DeviceCaps& caps, bool memory, std::shared_ptr<std::vector<std::string>> log, std::string prefix)
    : DeviceContext(caps, memory)
    , m_log(std::move(log))
    , m_prefix(std::move(prefix))
{
    SetTracing(true);
}

std::unique_ptr<RecordingDC> RecordingDC::Printer(const DeviceCaps& caps)
{
    DeviceCaps c = caps;
    c.printer = true;
    return std::unique_ptr<RecordingDC>(new RecordingDC(c, false, std::make_shared<std::vector<std::string>>(), ""));
}

std::string RecordingDC::Text() const
{
    std::string s;
    for (const auto& l : *m_log) {
        s += l;
        s += '\n';
    }
    return s;
}

void RecordingDC::Trace(std::string&& line)
{
    m_log->push_back(m_prefix + line);
}

bool RecordingDC::StartDoc(const std::u16string&)
{
    Trace("StartDoc");
    return true;
}

bool RecordingDC::StartPage()
{
    Trace("StartPage");
    return true;
}

bool RecordingDC::EndPage()
{
    Trace("EndPage");
    return true;
}

bool RecordingDC::EndDoc()
{
    Trace("EndDoc");
    return true;
}

bool RecordingDC::AbortDoc()
{
    Trace("AbortDoc");
    return true;
}

bool RecordingDC::ResetPage(const PageSetup& setup)
{
    if (!IsPrinting()) {
        return false;
    }
    Trace(std::string("ResetPage ") + (setup.landscape ? "landscape" : "portrait") + " duplex "
        + std::to_string(setup.duplex));
    return true;
}

bool RecordingDC::DoFontMetrics(const FontRequest& font, FontMetricsD& out) const
{
    const double em = EmOf(font);
    out = FontMetricsD();
    out.ascent = std::round(em * 0.8);
    out.descent = std::round(em * 0.2);
    out.internalLeading = 0;
    out.aveCharWidth = font.width > 0 ? font.width : em / 2;
    out.maxCharWidth = out.aveCharWidth;
    out.underlinePosition = std::max(1.0, std::round(em * 0.1));
    out.underlineThickness = std::max(1.0, std::round(em / 16));
    out.strikeOutPosition = -std::round(em * 0.3);
    return true;
}

void RecordingDC::DoAdvances(const FontRequest& font, std::u16string_view text, std::vector<double>& out) const
{
    const double em = EmOf(font);
    const double advance = font.width > 0 ? font.width : em / 2;
    out.assign(text.size(), advance);
}

std::unique_ptr<DeviceContext> RecordingDC::DoCreateCompatibleDC()
{
    DeviceCaps caps = Caps();
    caps.printer = false;
    ++m_memoryCount;
    return std::unique_ptr<DeviceContext>(
        new RecordingDC(caps, true, m_log, m_prefix + "mem" + std::to_string(m_memoryCount) + ": "));
}

} // namespace pgdi
