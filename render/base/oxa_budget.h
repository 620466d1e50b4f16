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
//   text         the characters of the document's texts (labels and their
//                paragraphs), counted as they are read: what a label lays
//                out and holds on every draw
//   conversion   the CPU time one run of the converter program (EPS,
//                metafiles, formats no raster reader reads) may take, with
//                the programs it starts: a window's draw (the run is in the
//                background) allows maxConversionMs, output (OXA_Print)
//                the far longer maxOutputConversionMs, since nothing waits
//                on it but the output. Each run is bounded alone: a picture
//                whose run was stopped is not run again for the document,
//                and the pictures after it convert as usual
//   time         the clock of the piece of work on the thread (a window's
//                draw or load, timed by the caller's pclock::WorkScope):
//                each budget step is also a step of that clock, weighed by
//                what it costs, and once the work has passed its limit the
//                rest is left out
//
// Steps are charged what they cost: a barcode the bars it draws, a label
// the characters it lays out, a turned picture the pixels it turns, a cell
// of a repetition grid the device area it covers.
//
// The elements and the characters of text held count also against an
// account of the whole process, given back when the document is cleared or
// goes: a page of forty layouts, each within its own budget, holds no more
// than two documents' worth (its time is bounded by the caller's clock).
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

#include "platform/clock/work_clock.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>

struct OxaBudgetLimits {
    // A real form's layout has a few thousand elements and paths of some
    // hundred points; its pictures are a logo or a scanned page, its texts
    // a few pages of conditions at most. An ordinary EPS photo converts in
    // a tenth of a second.
    static constexpr int64_t kDefaultMaxElements = 250000;
    static constexpr int64_t kDefaultMaxPathPoints = 250000;
    static constexpr int64_t kDefaultMaxPixels = int64_t(64) << 20;
    static constexpr int64_t kDefaultMaxTextCharacters = int64_t(1) << 20;
    static constexpr int64_t kDefaultMaxConversionMs = 5000;
    static constexpr int64_t kDefaultMaxOutputConversionMs = 60000;

    int64_t maxElements = kDefaultMaxElements;
    int64_t maxPathPoints = kDefaultMaxPathPoints;
    int64_t maxPixels = kDefaultMaxPixels;
    int64_t maxTextCharacters = kDefaultMaxTextCharacters;
    int64_t maxConversionMs = kDefaultMaxConversionMs;
    int64_t maxOutputConversionMs = kDefaultMaxOutputConversionMs;
    // What all the documents of the process may hold together: an element
    // held takes about half a kilobyte, a character of text about a
    // hundred bytes once laid out.
    int64_t maxProcessElements = 2 * kDefaultMaxElements;
    int64_t maxProcessTextCharacters = 2 * kDefaultMaxTextCharacters;
};

// What a budget has counted; each kind is counted against its limit.
enum class OxaBudgetKind : int { Elements, PathPoints, Pixels, Conversion, Text, Time };

class OxaDocumentBudget {
public:
    OxaDocumentBudget() = default;
    ~OxaDocumentBudget();
    OxaDocumentBudget(const OxaDocumentBudget&) = delete;
    OxaDocumentBudget& operator=(const OxaDocumentBudget&) = delete;

    const OxaBudgetLimits& Limits() const { return m_limits; }
    void SetLimits(const OxaBudgetLimits& limits) { m_limits = limits; }

    // Elements made while the document is read: true (counted) while the
    // limit has room for one more.
    bool TakeLoadedElement();
    // Decoded pixels: true (counted) when they fit what is left.
    bool TakePixels(int64_t pixels);
    // Characters of text read: true (counted) when they fit what is left.
    bool TakeTextCharacters(int64_t characters);
    // The CPU time one conversion may take, for output or for a window.
    int64_t ConversionLimitMs(bool output) const;
    // Conversions that failed, each named by its key: they are not run
    // again for the document.
    bool ConversionFailed(const std::string& key) const;
    void NoteConversionFailed(const std::string& key);

    // A refusal of the kind: logs the first of each kind and marks the
    // budget as having left something out.
    void NoteLeftOut(OxaBudgetKind kind);
    bool HasLeftOut() const { return m_leftOut; }

    // Forgets everything counted (the document was cleared) and gives the
    // process's account back what it held; the limits stay.
    void Reset();

    // What all the documents of the process hold now.
    static int64_t ProcessElements();
    static int64_t ProcessTextCharacters();

private:
    OxaBudgetLimits m_limits;
    int64_t m_loadedElements = 0;
    int64_t m_pixels = 0;
    int64_t m_textCharacters = 0;
    std::unordered_set<std::string> m_failedConversions;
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
bool OxaTakeTextCharacters(int64_t characters);

// One step of the thread's piece of work of the weight given, about a
// microsecond each: false once the work has passed its limit, which the
// current budget hears as something left out. True where no work is timed.
// The clock is the caller's when one was handed over (OxaSetWorkClock),
// else the library's own pclock::WorkStep.
bool OxaWorkStep(int64_t weight);
// The thread's piece of work waits on a program (a conversion for output)
// and spends no CPU meanwhile; called about every few tens of milliseconds
// of the wait. The caller's clock hears it as a step of weight 0 (where it
// may give the thread's other duties their turn), the library's own as
// pclock::WorkWaits. False once the work is to end (the wait then ends, and
// the current budget hears of the time left out); true where no work is
// timed.
bool OxaWorkWaits();
// The caller's clock for the whole process (null: the library's own).
using OxaWorkStepFunction = int (*)(unsigned int weight);
void OxaSetWorkClock(OxaWorkStepFunction step);

// While one lives on a thread, the library's own clock times the work there
// with the limit given, whatever the caller's clock: a picture decoded on a
// worker thread, where no caller's work is timed.
class OxaOwnWorkClock {
public:
    explicit OxaOwnWorkClock(std::chrono::milliseconds limit);
    ~OxaOwnWorkClock();
    OxaOwnWorkClock(const OxaOwnWorkClock&) = delete;
    OxaOwnWorkClock& operator=(const OxaOwnWorkClock&) = delete;

    bool PastLimit() const { return m_scope.PastLimit(); }

private:
    pclock::WorkScope m_scope;
    bool m_was = false;
};

// While one lives on a thread, the conversions there are for output
// (OXA_Print): they wait within maxOutputConversionMs.
class OxaOutputConversionScope {
public:
    OxaOutputConversionScope();
    ~OxaOutputConversionScope();
    OxaOutputConversionScope(const OxaOutputConversionScope&) = delete;
    OxaOutputConversionScope& operator=(const OxaOutputConversionScope&) = delete;

private:
    bool m_was = false;
};
bool OxaConversionsForOutput();
