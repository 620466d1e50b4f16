/*
 * Shared helpers for image methods: ApplyInPlace runs a method into a fresh raster of the same
 * kind and swaps it in, while ApplyToChain walks linked page rasters and applies the method to
 * each page.
 */
#include "render/graphics/method.h"

namespace KelvGraphics {

bool Method::ApplyInPlace(Method& method, Raster& raster)
{
    std::unique_ptr<Raster> result = raster.NewEmpty();
    if (!result || !method.Apply(raster, *result)) {
        return false;
    }
    // The swap exchanges the page link as well: the pages after the raster
    // go back to it.
    raster.Swap(*result);
    raster.SetNext(result->TakeNext());
    return true;
}

bool Method::ApplyToChain(const Raster& source, Raster& destination)
{
    if (&source == &destination) {
        if (!CanApplyInPlace()) {
            return false;
        }
        bool ok = true;
        for (Raster* page = &destination; page; page = page->GetNext()) {
            // Apply comes before ok so that every page is still processed after one fails.
            ok = Apply(*page, *page) && ok;
        }
        return ok;
    }
    bool ok = true;
    const Raster* from = &source;
    Raster* to = &destination;
    for (;;) {
        ok = Apply(*from, *to) && ok;
        from = from->GetNext();
        if (!from) {
            break;
        }
        // A shorter destination chain grows by empty pages of the previous destination page's
        // kind; its surplus pages stay untouched.
        if (!to->GetNext()) {
            to->SetNext(to->NewEmpty());
        }
        to = to->GetNext();
    }
    return ok;
}

} // namespace KelvGraphics
