// libFuzzer target of the help-text markup of the tooltips: the bytes
// (UTF-8) are a help text with its style sheet rules, entities, tags and
// tables; the drawer measures it and draws it on a recording context, then
// draws it again with the first link hovered, as the tooltip does. Built by
// tools/fuzz/run-all.sh only.
#include "filler/widgets/html_drawer.h"

#include "platform/gdi/recording_dc.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::u16string markup(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    CPPHtmlDrawer drawer;
    drawer.SetBitmapLoader([](const std::u16string&, int) { return pgdi::Bitmap::Create(4, 4); });
    pgdi::RecordingDC dc {400, 300, 96};
    pgdi::SIZE extent {};
    drawer.Prepare(dc, markup, extent);
    const pgdi::RECT rect {0, 0, std::min<int>(extent.cx, 400), std::min<int>(extent.cy, 300)};
    drawer.Draw(dc, rect);
    drawer.TrackHover(pgdi::POINT {1, 1});
    drawer.Draw(dc, rect);
    return 0;
}
