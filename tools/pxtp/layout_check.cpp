/*
 * Reads a package's layout member from memory through the rendering library and reports whether it
 * loads as a layout document, with its page count or the reason it fails.
 */
#include "tools/pxtp/layout_check.h"

#include "platform/stream/c_stream.h"
#include "platform/stream/memory_stream.h"
#include "quarvel/oxa.h"

#include <span>

PackageMemberCheck CheckLayoutThroughRenderer(const QByteArray& bytes)
{
    pstream::MemoryStream stream(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.constData()), size_t(bytes.size())));
    OXA_DOCUMENT doc = OXA_Create();
    if (doc == nullptr) {
        return {false, QStringLiteral("the rendering library cannot make a document")};
    }
    // Each branch below fills check, so the single OXA_Release after them runs for every outcome
    // once the document exists.
    PackageMemberCheck check;
    int pages = 0;
    if (OXA_LoadFromStream(doc, pstream::ToCStream(&stream)) != 1) {
        check = {false, QStringLiteral("the rendering library cannot read it")};
    } else if (OXA_IsLoaded(doc) != 1) {
        check = {false, QStringLiteral("not a layout document: neither the binary container (KvDF) nor layout XML")};
    } else if (OXA_GetPageCount(doc, &pages) != 1 || pages < 1) {
        check = {false, QStringLiteral("a layout document without pages")};
    } else {
        // E.g. 1 page gives "crc; layout document, 1 page"; 3 gives "…, 3 pages".
        check = {true, QStringLiteral("crc; layout document, %1 %2").arg(pages).arg(pages == 1 ? "page" : "pages")};
    }
    OXA_Release(doc);
    return check;
}
