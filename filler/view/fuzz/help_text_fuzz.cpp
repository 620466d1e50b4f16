// libFuzzer target of the help-text markup of the tooltips, with the
// program's own picture loader and its budgets: the bytes (UTF-8) up to the
// first NUL are a help text with its style sheet rules, entities, tags,
// tables and pictures; the bytes after it are the package member "x.png".
// The text passes the help texts' account as a control's would; the
// drawer measures it and draws it on a recording context, then draws it
// again with the first link hovered, as the tooltip does. Its pictures come
// from CHelpPictures (decoded with the view's decoder, held within the
// pixel budget, made icons and scaled by the draw manager) over a few
// pictures of the sizes a help text may name: "p.png" (an icon with
// transparent parts), "strip.png" (four frames), "mid.png" (a million
// pixels) and "big.png" (more than the budget holds). Built by
// tools/fuzz/run-all.sh only.
#include "filler/view/help_pictures.h"
#include "filler/view/image_control.h"
#include "filler/widgets/html_drawer.h"

#include "platform/gdi/recording_dc.h"

#include <QBuffer>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>

namespace {

QByteArray Png(int width, int height, bool transparent)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(200, 40, 40, 255));
    if (transparent) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const std::map<QString, QByteArray>& Pictures()
{
    static const std::map<QString, QByteArray> pictures {
        {QStringLiteral("p.png"), Png(32, 32, true)},
        {QStringLiteral("strip.png"), Png(64, 16, false)},
        {QStringLiteral("mid.png"), Png(1024, 1024, false)},
        {QStringLiteral("big.png"), Png(3000, 3000, false)},
    };
    return pictures;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Pictures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const size_t textEnd = std::find(bytes, bytes + size, '\0') - bytes;
    const QString text = QString::fromUtf8(bytes, qsizetype(textEnd));
    const QByteArray own
        = textEnd < size ? QByteArray(bytes + textEnd + 1, qsizetype(size - textEnd - 1)) : QByteArray();

    const HelpTextBudget budget;
    CDocumentAccount documentAccount;
    CHelpTextAccount account(documentAccount);
    const QString admitted = account.Admit(&account, text);
    const std::u16string markup(reinterpret_cast<const char16_t*>(admitted.utf16()), size_t(admitted.size()));

    // Help pictures count against the document's pictures too, as in the
    // program.
    CPictureAccount documentPixels(documentAccount);
    CHelpPictures pictures(
        [&own](const QString& name) -> std::optional<QByteArray> {
            if (name == u"x.png") {
                return own;
            }
            const auto found = Pictures().find(name.trimmed());
            return found == Pictures().end() ? std::nullopt : std::optional<QByteArray>(found->second);
        },
        [&documentPixels](const QByteArray& bytes) { return DecodePicture(bytes, &documentPixels); },
        budget.picturePixels);
    CPPHtmlDrawer drawer;
    pictures.Install(drawer);
    pgdi::RecordingDC dc {400, 300, 96};
    pgdi::SIZE extent {};
    drawer.Prepare(dc, markup, extent);
    const pgdi::RECT rect {0, 0, std::min<int>(extent.cx, 400), std::min<int>(extent.cy, 300)};
    drawer.Draw(dc, rect);
    drawer.TrackHover(pgdi::POINT {1, 1});
    drawer.Draw(dc, rect);
    return 0;
}
