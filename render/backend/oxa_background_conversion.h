// Picture conversions that a window's drawing does not wait for.
//
// A conversion runs the converter program, which may take the CPU time
// the document's budget allows one conversion; so may the query of a picture's
// size that a text placing the picture asks for. While a window is drawn
// (OXA_Draw makes an OxaBackgroundConversionScope), a conversion or query
// is started on a worker thread instead and the picture shows its
// placeholder (a text places it without its size meanwhile); the draw
// answers that a conversion is pending, and the caller draws again a
// little later, when the finished conversion is taken and the picture
// drawn. Printing and the images written for output wait as before. A
// large picture a format reads is decoded the same way (kv_image.cpp), its
// pixels handed over instead of bytes.
//
// One conversion runs at a time for the whole process, as the converter
// ran one at a time on the drawing thread, at a lower priority than the
// program's (nicer, with the programs it starts). A finished conversion
// waits for the draw that asked for it; one nobody takes for a while (its
// document was closed) is dropped when the next one starts.
//
// The worker runs only the program: the budget is asked on the drawing
// thread before the start and told of a stopped run when the outcome is
// taken, and what
// the program wrote on standard error reaches the log from there too.
#pragma once

#include "render/backend/oxa_console_filter.h"
#include "render/graphics/raster.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What one background conversion came to.
struct OxaConversionOutcome {
    // The program ran and its answer passed the caller's check.
    bool converted = false;
    std::vector<uint8_t> bytes;
    // A picture decoded in the background instead (a large one drawn in a
    // window), and whether it was reduced while it was decoded.
    std::unique_ptr<KelvGraphics::Raster> raster;
    bool reduced = false;
    // A run was stopped at its time.
    bool timedOut = false;
    // What the program wrote on standard error, lines joined by line feeds.
    std::string errors;
};

namespace OxaBackgroundConversions {

// The outcome of the conversion `key`, once it has ended; it is handed out
// once.
std::optional<OxaConversionOutcome> Take(const std::string& key);
// True while the conversion `key` runs or waits to be taken.
bool IsUnderWay(const std::string& key);
// True when Start would start a conversion now.
bool CanStart();
// Starts `work` for `key` on a worker thread: false when another
// conversion is under way (the caller asks again at its next draw).
bool Start(const std::string& key, std::function<OxaConversionOutcome()> work);
// How many conversions have ended in the process so far (a caller waiting
// for pictures draws again only once this has moved).
int64_t Ended();
// True while a conversion's work runs (its end will move Ended()).
bool Running();

} // namespace OxaBackgroundConversions

// While one lives on a thread, conversions on that thread run in the
// background; Pending() tells whether a picture drawn in the scope waits
// for one.
class OxaBackgroundConversionScope {
public:
    OxaBackgroundConversionScope();
    ~OxaBackgroundConversionScope();
    OxaBackgroundConversionScope(const OxaBackgroundConversionScope&) = delete;
    OxaBackgroundConversionScope& operator=(const OxaBackgroundConversionScope&) = delete;

    bool Pending() const;

private:
    bool m_wasActive = false;
    int64_t m_pendingBefore = 0;
};

// True inside an OxaBackgroundConversionScope on this thread.
bool OxaConversionsRunInBackground();
// A picture waits for a background conversion: counted for the scope and
// for OxaPendingConversionNotes.
void OxaNoteConversionPending();
// How often this thread noted a pending conversion (a loader compares the
// count before and after a load to tell a pending picture from a failed
// one).
int64_t OxaPendingConversionNotes();
