// The OXA_ exports: a plain C shell over the layout document.
//
// Every export converts its handle through one registry of live documents
// (a null, released or unknown handle answers 0 and is never used), checks
// its arguments, and runs its body in one try block that catches
// everything: a failure is logged and answers 0 (OXA_Create: null).
// Handles are tokens handed out once, never addresses, so a released
// handle never names a later document.
#include "platform/gdi/hdc.h"
#include "platform/stream/c_stream.h"
#include "quarvel/oxa.h"

#include "render/api/oxa_backend.h"
#include "render/api/oxa_istream.h"
#include "render/api/oxa_raster_formats.h"
#include "render/api/oxa_win32_application.h"
#include "render/backend/oxa_background_conversion.h"
#include "render/base/oxa_budget.h"
#include "render/base/oxa_log.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/graphics/raster.h"

#include "platform/gdi/device_context.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

// Paths longer than this (in UTF-16 units) are refused.
constexpr size_t kMaxPathLength = 32767;
// Tokens step like aligned addresses, from a start that is no small number.
constexpr uintptr_t kFirstHandle = 0x5130;
constexpr uintptr_t kHandleStep = 16;

// The library's process-wide state, made when the library loads: the
// application object (installed as the model's) and the live documents.
class Library {
public:
    Library()
    {
        const OxaBackend backend = OxaBackendFactories();
        m_application.SetTypeManagerFactory(backend.typeManager);
        OxaInstallModelFactories(backend);
        OxaSetRasterFormats(&OxaImageFormats());
        OxaInstallApplication(&m_application);
        KelvGraphics::RasterLimits limits = KelvGraphics::GetRasterLimits();
        limits.maxDecodedPixels = OxaReadImagePixelLimit(KelvGraphics::RasterLimits::kDefaultMaxDecodedPixels);
        limits.maxHeldBytes = OxaReadImageMemoryBudget(KelvGraphics::RasterLimits::kDefaultMaxHeldBytes);
        KelvGraphics::SetRasterLimits(limits);
    }
    ~Library()
    {
        std::lock_guard lock(m_mutex);
        m_documents.clear();
        OxaInstallApplication(nullptr);
        OxaSetRasterFormats(nullptr);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    OxaWin32Application& Application() { return m_application; }

    OXA_DOCUMENT Add(std::unique_ptr<OxaDocument> document)
    {
        std::lock_guard lock(m_mutex);
        const uintptr_t token = m_next;
        m_next += kHandleStep;
        m_documents.emplace(token, std::move(document));
        return reinterpret_cast<OXA_DOCUMENT>(token);
    }
    OxaDocument* Find(OXA_DOCUMENT handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_documents.find(reinterpret_cast<uintptr_t>(handle));
        return found == m_documents.end() ? nullptr : found->second.get();
    }
    std::unique_ptr<OxaDocument> Take(OXA_DOCUMENT handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_documents.find(reinterpret_cast<uintptr_t>(handle));
        if (found == m_documents.end()) {
            return nullptr;
        }
        std::unique_ptr<OxaDocument> document = std::move(found->second);
        m_documents.erase(found);
        return document;
    }

private:
    OxaWin32Application m_application;
    std::mutex m_mutex;
    uintptr_t m_next = kFirstHandle;
    std::unordered_map<uintptr_t, std::unique_ptr<OxaDocument>> m_documents;
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

// The library's state exists from the moment it is loaded.
[[maybe_unused]] const bool g_loaded = (TheLibrary(), true);

void LogFailure(const char* function, const char* what)
{
    OxaLogEntry entry;
    entry.Log().WriteText(function);
    entry.Log().WriteText(": ");
    entry.Log().WriteText(what);
}

// Runs the body; whatever it throws is logged and answers `failure`.
template <typename Result, typename Body> Result Guarded(const char* function, Result failure, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        LogFailure(function, e.what());
    } catch (...) {
        LogFailure(function, "unknown failure");
    }
    return failure;
}

// Runs the body for a live document: 0 for a dead handle, else the body's
// answer (true 1, false 0).
template <typename Body> int WithDocument(const char* function, OXA_DOCUMENT handle, Body&& body)
{
    return Guarded(function, 0, [&] {
        OxaDocument* document = TheLibrary().Find(handle);
        return document ? static_cast<int>(body(*document)) : 0;
    });
}

bool IsFinitePositive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

bool IsFiniteNotNegative(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

// A caller's path as wide text: zero-terminated within kMaxPathLength
// units, not empty, every surrogate paired. False otherwise.
bool TakePath(const char16_t* path, OxaWString& out)
{
    if (!path) {
        return false;
    }
    size_t length = 0;
    while (length <= kMaxPathLength && path[length] != 0) {
        ++length;
    }
    if (length == 0 || length > kMaxPathLength) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const char16_t unit = path[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= length || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    out = OxaWString(std::u16string_view(path, length));
    return true;
}

// Draws the current page: 1, or 2 when the budget left something out. A
// window's draw (`window`) leaves the converter's pictures to background
// runs and answers 3 while one of them waits: the caller draws again.
// Output waits for each conversion, within the far longer limit of output.
int DrawPage(OxaDocument& document, HDC dc, int x, int y, double factorX, double factorY, bool window)
{
    if (!IsFinitePositive(factorX) || !IsFinitePositive(factorY)) {
        return 0;
    }
    pgdi::DeviceContext* context = pgdi::FromHdc(dc);
    std::unique_ptr<OxaDriver> driver = OxaCreateWindowDriver(*context, factorX, factorY, x, y);
    std::optional<OxaBackgroundConversionScope> background;
    std::optional<OxaOutputConversionScope> output;
    if (window) {
        background.emplace();
    } else {
        output.emplace();
    }
    document.Render(*driver, document.GetCurrentPage());
    if (background && background->Pending()) {
        return 3;
    }
    return document.Budget().HasLeftOut() ? 2 : 1;
}

} // namespace

extern "C" {

OXA_EXPORT OXA_DOCUMENT OXA_Create(void)
{
    return Guarded("OXA_Create", OXA_DOCUMENT(nullptr), [] {
        auto document = std::make_unique<OxaDocument>();
        // The budget's settings are read for every document, so that a
        // caller that sets their environment overrides reaches the next one.
        document->Budget().SetLimits(OxaReadBudgetLimits());
        document->SetScale(1.0);
        document->SetCurrentPage(0);
        return TheLibrary().Add(std::move(document));
    });
}

OXA_EXPORT int OXA_Release(OXA_DOCUMENT doc)
{
    return Guarded("OXA_Release", 0, [&] { return TheLibrary().Take(doc) ? 1 : 0; });
}

OXA_EXPORT int OXA_LoadFromStream(OXA_DOCUMENT doc, IStream* stream)
{
    return WithDocument("OXA_LoadFromStream", doc, [&](OxaDocument& document) {
        if (!stream) {
            return false;
        }
        OxaIStreamInStream in(pstream::FromCStream(stream));
        if (in.GetSize() <= 0) {
            return false;
        }
        OxaWString base;
        OxaGetApplication().GetLinkBase(base);
        document.SetLinkBase(base);
        document.LoadFromStream(in);
        return true;
    });
}

OXA_EXPORT int OXA_SaveToStream(OXA_DOCUMENT doc, IStream* stream)
{
    return WithDocument("OXA_SaveToStream", doc, [&](OxaDocument& document) {
        if (!stream) {
            return false;
        }
        OxaIStreamOutStream out(pstream::FromCStream(stream));
        return document.SaveToStream(out);
    });
}

OXA_EXPORT int OXA_LoadFromFile(OXA_DOCUMENT doc, const char16_t* path)
{
    return WithDocument("OXA_LoadFromFile", doc, [&](OxaDocument& document) {
        OxaWString file;
        return TakePath(path, file) && document.LoadFromFile(file);
    });
}

OXA_EXPORT int OXA_SaveToFile(OXA_DOCUMENT doc, const char16_t* path)
{
    return WithDocument("OXA_SaveToFile", doc, [&](OxaDocument& document) {
        OxaWString file;
        return TakePath(path, file) && document.SaveToFile(file);
    });
}

OXA_EXPORT int OXA_Unload(OXA_DOCUMENT doc)
{
    return WithDocument("OXA_Unload", doc, [](OxaDocument& document) {
        document.Clear();
        return true;
    });
}

OXA_EXPORT int OXA_IsLoaded(OXA_DOCUMENT doc)
{
    return WithDocument("OXA_IsLoaded", doc, [](OxaDocument& document) { return document.IsLoaded(); });
}

OXA_EXPORT int OXA_GetPageCount(OXA_DOCUMENT doc, int* count)
{
    return WithDocument("OXA_GetPageCount", doc, [&](OxaDocument& document) {
        if (!count) {
            return false;
        }
        *count = document.GetFragmentCount();
        return true;
    });
}

OXA_EXPORT int OXA_SetCurrentPage(OXA_DOCUMENT doc, int page)
{
    return WithDocument("OXA_SetCurrentPage", doc, [&](OxaDocument& document) {
        if (page >= document.GetFragmentCount()) {
            return false;
        }
        document.SetCurrentPage(page);
        return true;
    });
}

OXA_EXPORT int OXA_GetCurrentPage(OXA_DOCUMENT doc, int* page)
{
    return WithDocument("OXA_GetCurrentPage", doc, [&](OxaDocument& document) {
        if (!page) {
            return false;
        }
        *page = document.GetCurrentPage();
        return true;
    });
}

OXA_EXPORT int OXA_SetDimensions(OXA_DOCUMENT doc, double width, double height)
{
    return WithDocument("OXA_SetDimensions", doc, [&](OxaDocument& document) {
        if (!IsFiniteNotNegative(width) || !IsFiniteNotNegative(height)) {
            return false;
        }
        OxaFragment* page = document.GetPage(document.GetCurrentPage());
        if (!page) {
            return false;
        }
        page->SetSize(OxaUnit(width), OxaUnit(height));
        return true;
    });
}

OXA_EXPORT int OXA_GetDimensions(OXA_DOCUMENT doc, double* width, double* height)
{
    return WithDocument("OXA_GetDimensions", doc, [&](OxaDocument& document) {
        if (!width || !height) {
            return false;
        }
        OxaFragment* page = document.GetPage(document.GetCurrentPage());
        if (!page) {
            return false;
        }
        *width = page->GetWidth().value;
        *height = page->GetHeight().value;
        return true;
    });
}

OXA_EXPORT int OXA_SetScale(OXA_DOCUMENT doc, double scale)
{
    return WithDocument("OXA_SetScale", doc, [&](OxaDocument& document) {
        if (!IsFinitePositive(scale)) {
            return false;
        }
        document.SetScale(scale);
        return true;
    });
}

OXA_EXPORT int OXA_GetScale(OXA_DOCUMENT doc, double* scale)
{
    return WithDocument("OXA_GetScale", doc, [&](OxaDocument& document) {
        if (!scale) {
            return false;
        }
        *scale = document.GetScale();
        return true;
    });
}

OXA_EXPORT int OXA_Draw(OXA_DOCUMENT doc, HDC dc, int x, int y)
{
    return WithDocument("OXA_Draw", doc, [&](OxaDocument& document) {
        if (!dc) {
            return 0;
        }
        const pgdi::DeviceContext* context = pgdi::FromHdc(dc);
        const double scale = document.GetScale();
        const double factorX = context->GetDeviceCaps(pgdi::LOGPIXELSX) / 72.0 * scale;
        const double factorY = context->GetDeviceCaps(pgdi::LOGPIXELSY) / 72.0 * scale;
        return DrawPage(document, dc, x, y, factorX, factorY, true);
    });
}

OXA_EXPORT int OXA_Print(OXA_DOCUMENT doc, HDC dc, int x, int y, double xFactor, double yFactor)
{
    return WithDocument("OXA_Print", doc,
        [&](OxaDocument& document) { return dc ? DrawPage(document, dc, x, y, xFactor, yFactor, false) : 0; });
}

OXA_EXPORT int OXA_ConversionsEnded(void)
{
    return Guarded("OXA_ConversionsEnded", 0,
        [] { return int(OxaBackgroundConversions::Ended() % (int64_t(std::numeric_limits<int>::max()) + 1)); });
}

OXA_EXPORT int OXA_ConversionRunning(void)
{
    return Guarded("OXA_ConversionRunning", 0, [] { return OxaBackgroundConversions::Running() ? 1 : 0; });
}

OXA_EXPORT int OXA_SetWorkClock(OXA_WORK_STEP step)
{
    return Guarded("OXA_SetWorkClock", 0, [&] {
        OxaSetWorkClock(step);
        return 1;
    });
}

} // extern "C"
