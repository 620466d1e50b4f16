// The budget of one layout document: what loading and drawing it may cost,
// counted as work and not as items, over everything the document holds and
// draws (its pages, the overlays it draws and the pictures they show).
//
//   elements     layout elements made while the document is read, and the
//                elements and text items a walk draws after repetition
//                (every cell of a repetition grid is one); also the
//                rectangles of the clips a device driver combines
//   path points  the points of the paths and polygons a walk draws, each
//                cell of a grid again
//   pixels       the pixels of the pictures decoded for the document, from
//                its load until it is cleared
//   conversion   the milliseconds the converter program (EPS, metafiles,
//                formats no raster reader reads) may run for the document,
//                all its conversions and queries together
//
// A document owns its budget; while it is read or drawn, OxaBudgetScope
// makes it the current budget of the thread, and the parts of the library
// that spend (the XML and KvDF readers, the graphics decoders, the converter,
// the driver's walk) ask for the current one. A scope made while another is
// current changes nothing, so that the overlays a document draws spend from
// the budget of the document that draws them. What does not fit is left out:
// an element is not made, a grid or path not drawn, a picture drawn as its
// placeholder; the first refusal of each kind writes one log line, and the
// budget remembers that something was left out (OXA_Draw answers 2).
#pragma once

#include <cstdint>

struct OxaBudgetLimits {
    // A real form's layout has a few thousand elements and paths of some
    // hundred points; its pictures are a logo or a scanned page.
    static constexpr int64_t kDefaultMaxElements = 250000;
    static constexpr int64_t kDefaultMaxPathPoints = 250000;
    static constexpr int64_t kDefaultMaxPixels = int64_t(64) << 20;
    static constexpr int64_t kDefaultMaxConversionMs = 2000;

    int64_t maxElements = kDefaultMaxElements;
    int64_t maxPathPoints = kDefaultMaxPathPoints;
    int64_t maxPixels = kDefaultMaxPixels;
    int64_t maxConversionMs = kDefaultMaxConversionMs;
};

// What a budget has counted; each kind is counted against its limit.
enum class OxaBudgetKind : int { Elements, PathPoints, Pixels, Conversion };

class OxaDocumentBudget {
public:
    OxaDocumentBudget() = default;

    const OxaBudgetLimits& Limits() const { return m_limits; }
    void SetLimits(const OxaBudgetLimits& limits) { m_limits = limits; }

    // Elements made while the document is read: true (counted) while the
    // limit has room for one more.
    bool TakeLoadedElement();
    // Decoded pixels: true (counted) when they fit what is left.
    bool TakePixels(int64_t pixels);
    // The milliseconds of converter time left (0: none).
    int64_t ConversionTimeLeftMs() const;
    void SpendConversionTime(int64_t milliseconds);

    // A refusal of the kind: logs the first of each kind and marks the
    // budget as having left something out.
    void NoteLeftOut(OxaBudgetKind kind);
    bool HasLeftOut() const { return m_leftOut; }

    // Forgets everything counted (the document was cleared); the limits
    // stay.
    void Reset();

private:
    OxaBudgetLimits m_limits;
    int64_t m_loadedElements = 0;
    int64_t m_pixels = 0;
    int64_t m_conversionMs = 0;
    bool m_leftOut = false;
    unsigned m_logged = 0;
};

// The budget of the document this thread reads or draws; null when none.
OxaDocumentBudget* OxaCurrentBudget();

// Makes the budget current for the scope unless one is current already.
class OxaBudgetScope {
public:
    explicit OxaBudgetScope(OxaDocumentBudget& budget);
    ~OxaBudgetScope();
    OxaBudgetScope(const OxaBudgetScope&) = delete;
    OxaBudgetScope& operator=(const OxaBudgetScope&) = delete;

private:
    bool m_installed = false;
};

// The current budget's answers, true or unlimited where no budget is current.
bool OxaTakeLoadedElement();
bool OxaTakeDecodedPixels(int64_t pixels);
