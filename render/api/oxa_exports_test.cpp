// The OXA_ exports as a caller sees them: every export with dead handles,
// every argument check, pages and fragments, KvDF page counts, unloading,
// failures thrown inside, and the factors from points to device pixels
// seen in a recording device context.
#include "platform/stream/c_stream.h"
#include "quarvel/oxa.h"

#include "render/api/oxa_backend.h"
#include "render/api/oxa_raster_formats.h"
#include "render/base/oxa_application.h"
#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/elements/oxa_raster_import.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/resources/oxa_grid.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/document/resources/oxa_resource.h"

#include "render/base/oxa_stream.h"
#include "render/graphics/png_format.h"
#include "render/graphics/raster.h"

#include "platform/gdi/hdc.h"
#include "platform/gdi/recording_dc.h"
#include "platform/stream/memory_stream.h"
#include "testing/png_chunks.h"
#include "testing/progressive_jpeg.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const char* const kFragmentPagePage = "<s-oxa><fragment size=\"10,10\"/>"
                                      "<page id=\"a\" size=\"100,200\"/><page id=\"b\" size=\"300,400\"/></s-oxa>";

std::unique_ptr<pstream::IStream> StreamOf(const std::string& bytes)
{
    return pstream::CreateStreamOnMemory(bytes.data(), bytes.size());
}

// Loads the text into the document through its stream export.
int LoadText(OXA_DOCUMENT doc, const std::string& text)
{
    auto stream = StreamOf(text);
    return OXA_LoadFromStream(doc, pstream::ToCStream(stream.get()));
}

std::u16string Wide(const fs::path& path)
{
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

// A document handle released at the end.
class Handle {
public:
    Handle()
        : m_doc(OXA_Create())
    {
    }
    ~Handle() { OXA_Release(m_doc); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator OXA_DOCUMENT() const { return m_doc; }

private:
    OXA_DOCUMENT m_doc;
};

// Installs a window-driver factory for a test and restores the one before.
class DriverFactory {
public:
    explicit DriverFactory(OxaWindowDriverFactory factory)
        : m_previous(OxaSetWindowDriverFactory(std::move(factory)))
    {
    }
    ~DriverFactory() { OxaSetWindowDriverFactory(std::move(m_previous)); }

private:
    OxaWindowDriverFactory m_previous;
};

// A window driver that records the walk and draws each page's outline into
// the device context, device coordinates rounded as the drawing drivers do.
class OutlineDriver : public OxaRecordingDriver {
public:
    OutlineDriver(pgdi::DeviceContext& dc, double factorX, double factorY, int offsetX, int offsetY)
        : m_dc(dc)
        , m_factorX(factorX)
        , m_factorY(factorY)
        , m_offsetX(offsetX)
        , m_offsetY(offsetY)
    {
        SetRecordSetup(false);
    }
    void BeginPage() override
    {
        OxaRecordingDriver::BeginPage();
        m_dc.Rectangle(DeviceX(GetOriginX()), DeviceY(GetOriginY()), DeviceX(GetOriginX() + GetPageWidth().value),
            DeviceY(GetOriginY() + GetPageHeight().value));
    }
    ~OutlineDriver() override { s_last = {Text(), m_factorX, m_factorY}; }

    static inline struct {
        std::string trace;
        double factorX;
        double factorY;
    } s_last {};

private:
    int DeviceX(double points) const { return static_cast<int>(std::trunc(points * m_factorX + 0.5)) + m_offsetX; }
    int DeviceY(double points) const { return static_cast<int>(std::trunc(points * m_factorY + 0.5)) + m_offsetY; }

    pgdi::DeviceContext& m_dc;
    double m_factorX;
    double m_factorY;
    int m_offsetX;
    int m_offsetY;
};

OxaWindowDriverFactory OutlineFactory()
{
    return [](pgdi::DeviceContext& dc, double fx, double fy, int x, int y) -> std::unique_ptr<OxaDriver> {
        return std::make_unique<OutlineDriver>(dc, fx, fy, x, y);
    };
}

// --- dead handles ------------------------------------------------------------------

struct Outputs {
    int count = -7;
    int page = -7;
    double width = -7;
    double height = -7;
    double scale = -7;
    bool Untouched() const { return count == -7 && page == -7 && width == -7 && height == -7 && scale == -7; }
};

struct Export {
    const char* name;
    std::function<int(OXA_DOCUMENT)> call;
};

std::vector<Export> EveryExportWithAHandle(Outputs& out, pgdi::RecordingDC& dc, pstream::IStream& in,
    pstream::IStream& sink, const std::u16string& file, const std::u16string& target)
{
    IStream* input = pstream::ToCStream(&in);
    IStream* output = pstream::ToCStream(&sink);
    HDC hdc = pgdi::ToHdc(&dc);
    return {
        {"OXA_Release", [](OXA_DOCUMENT d) { return OXA_Release(d); }},
        {"OXA_LoadFromStream", [=](OXA_DOCUMENT d) { return OXA_LoadFromStream(d, input); }},
        {"OXA_SaveToStream", [=](OXA_DOCUMENT d) { return OXA_SaveToStream(d, output); }},
        {"OXA_LoadFromFile", [&](OXA_DOCUMENT d) { return OXA_LoadFromFile(d, file.c_str()); }},
        {"OXA_SaveToFile", [&](OXA_DOCUMENT d) { return OXA_SaveToFile(d, target.c_str()); }},
        {"OXA_Unload", [](OXA_DOCUMENT d) { return OXA_Unload(d); }},
        {"OXA_IsLoaded", [](OXA_DOCUMENT d) { return OXA_IsLoaded(d); }},
        {"OXA_GetPageCount", [&](OXA_DOCUMENT d) { return OXA_GetPageCount(d, &out.count); }},
        {"OXA_SetCurrentPage", [](OXA_DOCUMENT d) { return OXA_SetCurrentPage(d, 0); }},
        {"OXA_GetCurrentPage", [&](OXA_DOCUMENT d) { return OXA_GetCurrentPage(d, &out.page); }},
        {"OXA_SetDimensions", [](OXA_DOCUMENT d) { return OXA_SetDimensions(d, 10, 20); }},
        {"OXA_GetDimensions", [&](OXA_DOCUMENT d) { return OXA_GetDimensions(d, &out.width, &out.height); }},
        {"OXA_SetScale", [](OXA_DOCUMENT d) { return OXA_SetScale(d, 2.0); }},
        {"OXA_GetScale", [&](OXA_DOCUMENT d) { return OXA_GetScale(d, &out.scale); }},
        {"OXA_Draw", [=](OXA_DOCUMENT d) { return OXA_Draw(d, hdc, 0, 0); }},
        {"OXA_Print", [=](OXA_DOCUMENT d) { return OXA_Print(d, hdc, 0, 0, 1.0, 1.0); }},
    };
}

TEST(OxaExports, DeadHandlesAnswerZeroAndAreNeverUsed)
{
    TempDir dir;
    std::ofstream(dir / "a.oxa") << kFragmentPagePage;
    Outputs out;
    pgdi::RecordingDC dc;
    auto in = StreamOf(kFragmentPagePage);
    pstream::MemoryStream sink;
    const std::u16string file = Wide(dir / "a.oxa");
    const std::u16string target = Wide(dir / "out.oxa");
    const std::vector<Export> exports = EveryExportWithAHandle(out, dc, *in, sink, file, target);
    ASSERT_EQ(exports.size(), 16u);

    OXA_DOCUMENT released = OXA_Create();
    ASSERT_NE(released, nullptr);
    ASSERT_EQ(OXA_Release(released), 1);
    Handle live; // made after the release: the dead handle does not name it
    int local = 0;
    double other[4] = {};
    const struct {
        const char* what;
        OXA_DOCUMENT handle;
    } handles[] = {
        {"null", nullptr},
        {"released", released},
        {"foreign object", reinterpret_cast<OXA_DOCUMENT>(&local)},
        {"foreign array", reinterpret_cast<OXA_DOCUMENT>(other)},
        {"odd number", reinterpret_cast<OXA_DOCUMENT>(uintptr_t(0x5131))},
    };
    for (const auto& h : handles) {
        for (const Export& e : exports) {
            EXPECT_EQ(e.call(h.handle), 0) << e.name << " with a " << h.what << " handle";
            EXPECT_TRUE(out.Untouched()) << e.name << " with a " << h.what << " handle";
        }
    }
    EXPECT_TRUE(dc.Log().empty());
    EXPECT_TRUE(sink.Data().empty());
    EXPECT_FALSE(fs::exists(dir / "out.oxa"));
    int pages = -1;
    EXPECT_EQ(OXA_GetPageCount(live, &pages), 1); // the live handle still works
    EXPECT_EQ(pages, 0);
}

// --- argument checks ----------------------------------------------------------------

TEST(OxaExports, EveryArgumentIsChecked)
{
    Handle doc;
    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    ASSERT_EQ(OXA_SetCurrentPage(doc, 1), 1);
    pgdi::RecordingDC dc;
    HDC hdc = pgdi::ToHdc(&dc);
    auto empty = StreamOf("");
    std::u16string unterminated(40000, u'a');
    const char16_t highAlone[] = {u'a', 0xD800, u'b', 0};
    const char16_t lowAlone[] = {0xDC00, u'.', u'o', 0};
    const char16_t highAtEnd[] = {u'a', 0xDBFF, 0};
    double out = -7;
    const struct {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"page count to null", [&] { return OXA_GetPageCount(doc, nullptr); }},
        {"current page to null", [&] { return OXA_GetCurrentPage(doc, nullptr); }},
        {"width to null", [&] { return OXA_GetDimensions(doc, nullptr, &out); }},
        {"height to null", [&] { return OXA_GetDimensions(doc, &out, nullptr); }},
        {"scale to null", [&] { return OXA_GetScale(doc, nullptr); }},
        {"scale 0", [&] { return OXA_SetScale(doc, 0.0); }},
        {"scale -1", [&] { return OXA_SetScale(doc, -1.0); }},
        {"scale NaN", [&] { return OXA_SetScale(doc, kNaN); }},
        {"scale infinite", [&] { return OXA_SetScale(doc, kInf); }},
        {"width -1", [&] { return OXA_SetDimensions(doc, -1.0, 5.0); }},
        {"height NaN", [&] { return OXA_SetDimensions(doc, 5.0, kNaN); }},
        {"width infinite", [&] { return OXA_SetDimensions(doc, kInf, 5.0); }},
        {"draw into null", [&] { return OXA_Draw(doc, nullptr, 0, 0); }},
        {"print into null", [&] { return OXA_Print(doc, nullptr, 0, 0, 1.0, 1.0); }},
        {"print factor 0", [&] { return OXA_Print(doc, hdc, 0, 0, 0.0, 1.0); }},
        {"print factor -2", [&] { return OXA_Print(doc, hdc, 0, 0, 1.0, -2.0); }},
        {"print factor NaN", [&] { return OXA_Print(doc, hdc, 0, 0, kNaN, 1.0); }},
        {"print factor infinite", [&] { return OXA_Print(doc, hdc, 0, 0, 1.0, kInf); }},
        {"load a null stream", [&] { return OXA_LoadFromStream(doc, nullptr); }},
        {"load an empty stream", [&] { return OXA_LoadFromStream(doc, pstream::ToCStream(empty.get())); }},
        {"save to a null stream", [&] { return OXA_SaveToStream(doc, nullptr); }},
        {"load a null path", [&] { return OXA_LoadFromFile(doc, nullptr); }},
        {"load an empty path", [&] { return OXA_LoadFromFile(doc, u""); }},
        {"load a lone high surrogate", [&] { return OXA_LoadFromFile(doc, highAlone); }},
        {"load a lone low surrogate", [&] { return OXA_LoadFromFile(doc, lowAlone); }},
        {"save a surrogate at the end", [&] { return OXA_SaveToFile(doc, highAtEnd); }},
        {"save a null path", [&] { return OXA_SaveToFile(doc, nullptr); }},
        {"save an endless path", [&] { return OXA_SaveToFile(doc, unterminated.data()); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
    }
    EXPECT_EQ(out, -7);
    // Nothing was changed by the refused calls.
    double scale = 0, width = 0, height = 0;
    ASSERT_EQ(OXA_GetScale(doc, &scale), 1);
    EXPECT_EQ(scale, 1.0);
    ASSERT_EQ(OXA_GetDimensions(doc, &width, &height), 1);
    EXPECT_EQ(width, 100.0);
    EXPECT_EQ(height, 200.0);
    EXPECT_EQ(OXA_IsLoaded(doc), 1);
    EXPECT_TRUE(dc.Log().empty());
}

TEST(OxaExports, NewDocumentAndItsValues)
{
    Handle doc;
    ASSERT_NE(static_cast<OXA_DOCUMENT>(doc), nullptr);
    double scale = 0;
    ASSERT_EQ(OXA_GetScale(doc, &scale), 1);
    EXPECT_EQ(scale, 1.0);
    int page = -1;
    ASSERT_EQ(OXA_GetCurrentPage(doc, &page), 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(OXA_IsLoaded(doc), 0);
    EXPECT_EQ(OXA_SetCurrentPage(doc, 0), 0); // no pages
    double width = -7;
    EXPECT_EQ(OXA_GetDimensions(doc, &width, &width), 0);
    EXPECT_EQ(OXA_SetScale(doc, 0.25), 1);
    ASSERT_EQ(OXA_GetScale(doc, &scale), 1);
    EXPECT_EQ(scale, 0.25);
}

// --- pages ----------------------------------------------------------------------------

TEST(OxaExports, PagesAreCountedAndChosenAsGetPageFindsThem)
{
    Handle doc;
    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    int count = 0;
    ASSERT_EQ(OXA_GetPageCount(doc, &count), 1);
    EXPECT_EQ(count, 3); // the leading fragment no longer hides the last page
    ASSERT_EQ(OXA_SetCurrentPage(doc, 2), 1);
    double width = 0, height = 0;
    ASSERT_EQ(OXA_GetDimensions(doc, &width, &height), 1);
    EXPECT_EQ(width, 300.0);
    EXPECT_EQ(height, 400.0);
    EXPECT_EQ(OXA_SetCurrentPage(doc, 3), 0);
    int page = 0;
    ASSERT_EQ(OXA_GetCurrentPage(doc, &page), 1);
    EXPECT_EQ(page, 2);

    ASSERT_EQ(OXA_SetDimensions(doc, 12.5, 7.25), 1);
    ASSERT_EQ(OXA_GetDimensions(doc, &width, &height), 1);
    EXPECT_EQ(width, 12.5);
    EXPECT_EQ(height, 7.25);

    ASSERT_EQ(OXA_SetCurrentPage(doc, -1), 1); // every page; no current page
    EXPECT_EQ(OXA_GetDimensions(doc, &width, &height), 0);
    EXPECT_EQ(OXA_SetDimensions(doc, 1.0, 1.0), 0);
}

TEST(OxaExports, KvdfPagesCountBeforeAnyIsRead)
{
    OxaDocument source;
    const std::string text = "<s-oxa><page size=\"100,200\"/><page size=\"300,400\"/><page size=\"500,600\"/></s-oxa>";
    OxaMemoryStream xml(text.data(), static_cast<int64_t>(text.size()));
    ASSERT_TRUE(source.LoadFromStream(xml));
    OxaMemoryStream kvdf;
    ASSERT_TRUE(source.SaveKvdf(kvdf));

    Handle doc;
    auto stream = pstream::CreateStreamOnMemory(kvdf.GetData(), static_cast<size_t>(kvdf.GetLength()));
    ASSERT_EQ(OXA_LoadFromStream(doc, pstream::ToCStream(stream.get())), 1);
    EXPECT_EQ(OXA_IsLoaded(doc), 1);
    int count = 0;
    ASSERT_EQ(OXA_GetPageCount(doc, &count), 1);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(OXA_SetCurrentPage(doc, 2), 1);
    double width = 0, height = 0;
    ASSERT_EQ(OXA_GetDimensions(doc, &width, &height), 1);
    EXPECT_EQ(width, 500.0);
    EXPECT_EQ(height, 600.0);
}

TEST(OxaExports, UnloadAndAReloadThatFindsNothingLeaveTheDocumentNotLoaded)
{
    Handle doc;
    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    EXPECT_EQ(OXA_IsLoaded(doc), 1);
    ASSERT_EQ(OXA_Unload(doc), 1);
    EXPECT_EQ(OXA_IsLoaded(doc), 0);
    int count = -1;
    ASSERT_EQ(OXA_GetPageCount(doc, &count), 1);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    EXPECT_EQ(OXA_IsLoaded(doc), 1);
    EXPECT_EQ(LoadText(doc, "garbage without a root"), 1); // the load ran...
    EXPECT_EQ(OXA_IsLoaded(doc), 0); // ...and found nothing
}

// --- failures inside ------------------------------------------------------------------

// A host stream whose reads and writes throw.
class ThrowingStream : public pstream::IStream {
public:
    pstream::Result Read(void*, uint32_t, uint32_t*) override { throw std::runtime_error("the disk went away"); }
    pstream::Result Write(const void*, uint32_t, uint32_t*) override { throw 42; }
    pstream::Result Seek(int64_t, pstream::SeekOrigin, uint64_t* position) override
    {
        if (position) {
            *position = 0;
        }
        return pstream::kOk;
    }
    pstream::Result Stat(pstream::StreamStat* stat) override
    {
        stat->size = 100;
        return pstream::kOk;
    }
    pstream::Result SetSize(uint64_t) override { return pstream::kOk; }
    pstream::Result Commit() override { return pstream::kOk; }
};

// Raster formats whose detection runs out of memory.
class ThrowingFormats : public OxaRasterFormats {
public:
    bool Detect(OxaInStream&) override { throw std::bad_alloc(); }
    std::unique_ptr<OxaRasterReader> CreateReader(std::span<const uint8_t>) override { return nullptr; }
};

TEST(OxaExports, FailuresThrownInsideAnswerZeroAndAreLogged)
{
    CapturedLog log;
    TempDir dir;
    std::ofstream(dir / "a.oxa") << kFragmentPagePage;
    Handle doc;
    ThrowingStream stream;
    EXPECT_EQ(OXA_LoadFromStream(doc, pstream::ToCStream(&stream)), 0);
    EXPECT_NE(log.Text().find("OXA_LoadFromStream: the disk went away"), std::string::npos) << log.Text();
    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    EXPECT_EQ(OXA_SaveToStream(doc, pstream::ToCStream(&stream)), 0);
    EXPECT_NE(log.Text().find("OXA_SaveToStream: unknown failure"), std::string::npos) << log.Text();

    ThrowingFormats formats;
    OxaRasterFormats* previous = OxaSetRasterFormats(&formats);
    const std::u16string path = Wide(dir / "a.oxa");
    EXPECT_EQ(OXA_LoadFromFile(doc, path.c_str()), 0); // the file exports catch too
    OxaSetRasterFormats(previous);
    EXPECT_NE(log.Text().find("OXA_LoadFromFile: std::bad_alloc"), std::string::npos) << log.Text();

    EXPECT_EQ(OXA_LoadFromFile(doc, path.c_str()), 1); // the handle goes on working
    EXPECT_EQ(OXA_IsLoaded(doc), 1);
}

// --- files ------------------------------------------------------------------------------

TEST(OxaExports, FilesSaveAndLoadAndAFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    Handle doc;
    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    const std::u16string out = Wide(dir / "out.oxa");
    ASSERT_EQ(OXA_SaveToFile(doc, out.c_str()), 1);
    Handle copy;
    ASSERT_EQ(OXA_LoadFromFile(copy, out.c_str()), 1);
    int count = 0;
    OXA_GetPageCount(copy, &count);
    EXPECT_EQ(count, 3);

    const std::u16string missing = Wide(dir / "no" / "such.oxa");
    EXPECT_EQ(OXA_SaveToFile(doc, missing.c_str()), 0);
    EXPECT_EQ(OXA_LoadFromFile(doc, missing.c_str()), 0);

    pstream::MemoryStream sink;
    ASSERT_EQ(OXA_SaveToStream(doc, pstream::ToCStream(&sink)), 1);
    const std::string text(reinterpret_cast<const char*>(sink.Data().data()), sink.Data().size());
    EXPECT_NE(text.find("<page id=\"b\" size=\"300.0,400.0\">"), std::string::npos) << text;
}

// --- drawing --------------------------------------------------------------------------

TEST(OxaExports, DrawUsesTheDeviceResolutionTimesTheScale)
{
    DriverFactory factory(OutlineFactory());
    Handle doc;
    ASSERT_EQ(LoadText(doc, "<s-oxa><page/></s-oxa>"), 1);

    pgdi::RecordingDC screen(1000, 1000, 96);
    ASSERT_EQ(OXA_Draw(doc, pgdi::ToHdc(&screen), 5, 7), 1);
    EXPECT_EQ(OutlineDriver::s_last.factorX, 96 / 72.0);
    EXPECT_EQ(OutlineDriver::s_last.factorX, 1.3333333333333333);
    EXPECT_EQ(OutlineDriver::s_last.factorY, 1.3333333333333333);
    // A4 is 595.2756 x 841.8898 points: 794 x 1123 pixels at 96 dpi, moved by
    // the offsets.
    ASSERT_EQ(screen.Log().size(), 1u);
    EXPECT_EQ(screen.Log()[0].substr(0, 25), "Rectangle 5,7 799,1130 pe");

    pgdi::DeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = 300;
    caps.horzRes = caps.physicalWidth = 2480;
    caps.vertRes = caps.physicalHeight = 3508;
    caps.printer = true;
    auto printer = pgdi::RecordingDC::Printer(caps);
    ASSERT_EQ(OXA_SetScale(doc, 2.0), 1);
    ASSERT_EQ(OXA_Draw(doc, pgdi::ToHdc(printer.get()), 0, 0), 1);
    EXPECT_EQ(OutlineDriver::s_last.factorX, 300 / 72.0 * 2);
    EXPECT_EQ(OutlineDriver::s_last.factorX, 8.333333333333334);
    ASSERT_EQ(printer->Log().size(), 1u);
    EXPECT_EQ(printer->Log()[0].substr(0, 25), "Rectangle 0,0 4961,7016 p");

    // OXA_Print takes the caller's factors.
    printer->ClearLog();
    ASSERT_EQ(OXA_Print(doc, pgdi::ToHdc(printer.get()), 2, 3, 0.5, 0.25), 1);
    EXPECT_EQ(OutlineDriver::s_last.factorX, 0.5);
    EXPECT_EQ(OutlineDriver::s_last.factorY, 0.25);
    EXPECT_EQ(printer->Log()[0].substr(0, 22), "Rectangle 2,3 300,213 ");
}

TEST(OxaExports, PageMinusOneDrawsEveryPageInItsOwnBrackets)
{
    DriverFactory factory(OutlineFactory());
    Handle doc;
    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    ASSERT_EQ(OXA_SetCurrentPage(doc, -1), 1);
    pgdi::RecordingDC dc;
    ASSERT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 1);
    const std::string& trace = OutlineDriver::s_last.trace;
    EXPECT_EQ(trace.find("BeginDocument"), trace.rfind("BeginDocument"));
    size_t pages = 0;
    for (size_t at = trace.find("BeginPage"); at != std::string::npos; at = trace.find("BeginPage", at + 1)) {
        ++pages;
    }
    EXPECT_EQ(pages, 2u); // the fragment is drawn without page brackets
    EXPECT_EQ(dc.Log().size(), 2u);
}

TEST(OxaExports, WithoutADrawingBackEndTheWalkStillRuns)
{
    DriverFactory none(nullptr);
    Handle doc;
    ASSERT_EQ(LoadText(doc, kFragmentPagePage), 1);
    pgdi::RecordingDC dc;
    EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 1);
    EXPECT_TRUE(dc.Log().empty());
}

// --- linked files ----------------------------------------------------------------------

// A window driver that keeps the link base it was handed.
class LinkBaseDriver : public OxaDriver {
public:
    ~LinkBaseDriver() override { s_linkBase = std::string(GetLinkBase().Str().begin(), GetLinkBase().Str().end()); }
    static inline std::string s_linkBase;
};

std::string LinkBaseOf(OXA_DOCUMENT doc)
{
    LinkBaseDriver::s_linkBase = "(not drawn)";
    pgdi::RecordingDC dc;
    OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0);
    return LinkBaseDriver::s_linkBase;
}

TEST(OxaExports, EachHandleKeepsItsOwnFolderForLinkedFilesInEitherOrder)
{
    DriverFactory factory([](pgdi::DeviceContext&, double, double, int, int) -> std::unique_ptr<OxaDriver> {
        return std::make_unique<LinkBaseDriver>();
    });
    TempDir dir;
    for (const char* folder : {"one", "two"}) {
        fs::create_directory(dir / folder);
        std::ofstream(dir / folder / "doc.oxa") << "<s-oxa><page/></s-oxa>";
    }
    const std::u16string pathOne = Wide(dir / "one" / "doc.oxa");
    const std::u16string pathTwo = Wide(dir / "two" / "doc.oxa");
    for (bool oneFirst : {true, false}) {
        Handle one;
        Handle two;
        if (oneFirst) {
            ASSERT_EQ(OXA_LoadFromFile(one, pathOne.c_str()), 1);
            ASSERT_EQ(OXA_LoadFromFile(two, pathTwo.c_str()), 1);
        } else {
            ASSERT_EQ(OXA_LoadFromFile(two, pathTwo.c_str()), 1);
            ASSERT_EQ(OXA_LoadFromFile(one, pathOne.c_str()), 1);
        }
        EXPECT_EQ(LinkBaseOf(one), (dir / "one").string() + "/");
        EXPECT_EQ(LinkBaseOf(two), (dir / "two").string() + "/");
    }

    // A document from a stream takes the application's link base: the
    // host's value, not the folder of the file loaded last.
    Handle fromStream;
    OxaGetApplication().SetLinkBase(u"/host/forms/");
    ASSERT_EQ(LoadText(fromStream, "<s-oxa><page/></s-oxa>"), 1);
    OxaGetApplication().SetLinkBase(OxaWString());
    EXPECT_EQ(LinkBaseOf(fromStream), "/host/forms/");
}

// The working folder changed for a test and set back afterwards.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder)
        : m_before(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(m_before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path m_before;
};

TEST(OxaExports, AFileNamedRelativelyGetsAnAbsoluteFolderForItsLinks)
{
    DriverFactory factory([](pgdi::DeviceContext&, double, double, int, int) -> std::unique_ptr<OxaDriver> {
        return std::make_unique<LinkBaseDriver>();
    });
    TempDir dir;
    fs::create_directories(dir / "forms" / "sub");
    std::ofstream(dir / "forms" / "doc.oxa") << "<s-oxa><page/></s-oxa>";
    std::ofstream(dir / "forms" / "sub" / "doc.oxa") << "<s-oxa><page/></s-oxa>";
    const std::string forms = fs::canonical(dir / "forms").string() + "/";
    const struct {
        const char16_t* path;
        std::string folder;
    } cases[] = {
        {u"doc.oxa", forms},
        {u"./doc.oxa", forms},
        {u"sub/doc.oxa", forms + "sub/"},
        {u"sub/../doc.oxa", forms},
    };
    WorkingFolder inForms(fs::canonical(dir / "forms"));
    for (const auto& c : cases) {
        Handle doc;
        ASSERT_EQ(OXA_LoadFromFile(doc, c.path), 1);
        EXPECT_EQ(LinkBaseOf(doc), c.folder)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    }
}

TEST(OxaExports, LoadFromFileRefusesAnythingButARegularFileAtOnce)
{
    TempDir dir;
    fs::create_directory(dir / "folder.oxa");
    const fs::path fifo = dir / "pipe.oxa";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {dir / "folder.oxa", fifo, dir / "missing.oxa"}) {
        Handle doc;
        ASSERT_EQ(LoadText(doc, "<s-oxa><page/></s-oxa>"), 1);
        const std::u16string wide = Wide(path);
        // A load that waited on the FIFO would never come back: a writer
        // opened from here after a while releases it, and the test fails.
        auto load = std::async(std::launch::async, [&] { return OXA_LoadFromFile(doc, wide.c_str()); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            load.wait();
            if (writer >= 0) {
                ::close(writer);
            }
            ADD_FAILURE() << "the load waited on " << path;
            continue;
        }
        EXPECT_EQ(load.get(), 0) << path;
        // The document loaded before is left as it was.
        EXPECT_EQ(OXA_IsLoaded(doc), 1) << path;
    }
}

// The library's converter for a test: a shell script in a folder of its
// own, made the application's bin folder, that counts its runs in a file
// and then runs the body that `body` makes of the folder.
class ScriptedConverter {
public:
    explicit ScriptedConverter(const std::function<std::string(const fs::path&)>& body)
    {
        const fs::path program = m_bin / "quarvel-convert";
        std::ofstream(program) << "#!/bin/sh\necho run >> '" << (m_bin / "runs").string() << "'\n"
                               << body(m_bin.Path()) << "\n";
        fs::permissions(program, fs::perms::owner_all);
        const std::string folder = m_bin.Path().string() + "/";
        const std::u16string wide(folder.begin(), folder.end());
        OxaGetApplication().SetBinPath(wide.c_str());
    }
    ~ScriptedConverter() { OxaGetApplication().SetBinPath(u""); }
    ScriptedConverter(const ScriptedConverter&) = delete;
    ScriptedConverter& operator=(const ScriptedConverter&) = delete;

    const fs::path& Folder() const { return m_bin.Path(); }

    int Runs() const
    {
        std::ifstream in(m_bin / "runs");
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines;
    }

private:
    TempDir m_bin;
};

// A converter that fails every time (after the shell commands it is given,
// such as a sleep).
class FailingConverter : public ScriptedConverter {
public:
    explicit FailingConverter(const std::string& before = "")
        : ScriptedConverter([&](const fs::path&) { return before + "\nexit 1"; })
    {
    }
};

TEST(OxaExports, APictureTheConverterCannotReadIsTriedOncePerLoad)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    FailingConverter converter;
    TempDir dir;
    // An EPS without preview goes to the converter; one linked, one
    // embedded, and a third that takes its size from the picture.
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 moveto\n";
    std::ofstream(dir / "plain.eps") << eps;
    std::string base64;
    {
        OxaMemoryStream bytes(eps.data(), static_cast<int64_t>(eps.size()));
        ASSERT_TRUE(bytes.EncodeBase64());
        base64 = std::string(bytes.GetText());
    }
    std::ofstream(dir / "doc.oxa") << "<s-oxa><imagetable><imagedata id=\"1\" type=\"link\" source=\"plain.eps\"/>"
                                   << "<imagedata id=\"2\" type=\"embedded\">" << base64 << "</imagedata>"
                                   << "<imagedata id=\"3\" type=\"link\" source=\"plain.eps\"/></imagetable>"
                                   << "<page size=\"200,100\"><image position=\"10,10\" size=\"50,50\" id=\"1\"/>"
                                   << "<image position=\"70,10\" size=\"50,50\" id=\"2\"/>"
                                   << "<image position=\"130,10\" id=\"3\"/></page></s-oxa>";
    const std::u16string path = Wide(dir / "doc.oxa");
    Handle doc;
    ASSERT_EQ(OXA_LoadFromFile(doc, path.c_str()), 1);
    pgdi::RecordingDC dc;
    const auto print = [&] { return OXA_Print(doc, pgdi::ToHdc(&dc), 0, 0, 1.0, 1.0); };
    ASSERT_EQ(print(), 1);
    const int firstDrawing = converter.Runs();
    EXPECT_GE(firstDrawing, 2); // the linked and the embedded picture
    EXPECT_LE(firstDrawing, 3); // the two links to one file are one entry
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(print(), 1);
    }
    EXPECT_EQ(converter.Runs(), firstDrawing);
    // A new load tries again, once.
    ASSERT_EQ(OXA_LoadFromFile(doc, path.c_str()), 1);
    ASSERT_EQ(print(), 1);
    ASSERT_EQ(print(), 1);
    EXPECT_EQ(converter.Runs(), 2 * firstDrawing);
    OxaInstallModelFactories(OxaBackend());
}

// --- the document's budget -----------------------------------------------------------

// Sets an environment override of the library's settings for a scope.
class SettingOverride {
public:
    SettingOverride(const char* value, const std::string& text)
        : m_name(std::string("QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_") + value)
    {
        ::setenv(m_name.c_str(), text.c_str(), 1);
    }
    ~SettingOverride() { ::unsetenv(m_name.c_str()); }
    SettingOverride(const SettingOverride&) = delete;
    SettingOverride& operator=(const SettingOverride&) = delete;

private:
    std::string m_name;
};

// The lines of the recorded log that begin with the prefix.
int CountLines(const pgdi::RecordingDC& dc, const std::string& prefix)
{
    return static_cast<int>(std::count_if(
        dc.Log().begin(), dc.Log().end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

std::string Base64Of(const std::string& bytes)
{
    OxaMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    return stream.EncodeBase64() ? std::string(stream.GetText()) : std::string();
}

// A grey PNG of the size whose pixels all have the value.
std::string GreyPng(uint32_t width, uint32_t height, uint8_t value)
{
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        auto put32 = [&out](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                out.push_back(static_cast<char>(v >> shift));
            }
        };
        put32(static_cast<uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        put32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string header;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<char>(v >> shift));
        }
    }
    header += std::string("\x08\x00\x00\x00\x00", 5);
    std::string rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back('\0');
        rows.append(width, static_cast<char>(value));
    }
    std::string packed(compressBound(uLong(rows.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
        uLong(rows.size()));
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// A layout of one page showing each picture, embedded, at 20 points.
std::string PicturesLayout(const std::vector<std::string>& pictures, int side = 20)
{
    std::string text = "<s-oxa><imagetable>";
    for (size_t i = 0; i < pictures.size(); ++i) {
        text += "<imagedata id=\"" + std::to_string(i + 1) + "\" type=\"embedded\">" + Base64Of(pictures[i])
            + "</imagedata>";
    }
    text += "</imagetable><page size=\"400,100\">";
    for (size_t i = 0; i < pictures.size(); ++i) {
        text += "<image position=\"" + std::to_string(10 + (side + 10) * i) + ",10\" size=\"" + std::to_string(side)
            + "," + std::to_string(side) + "\" id=\"" + std::to_string(i + 1) + "\"/>";
    }
    return text + "</page></s-oxa>";
}

// Layout elements and path points: a document read within the settings'
// limits draws whole and answers 1; one past them draws what fits and
// answers 2, every time it is drawn, until it is loaded again.
TEST(OxaExports, DrawAnswersTwoWhenTheDocumentsBudgetLeftSomethingOut)
{
    DriverFactory factory([](pgdi::DeviceContext&, double, double, int, int) -> std::unique_ptr<OxaDriver> {
        return std::make_unique<OxaDriver>();
    });
    const std::string grid = "<s-oxa><page><group repetition=\"50,1,1,0\"><box repetition=\"100,10,1,1\"/>"
                             "</group></page></s-oxa>";
    const std::string polygon = "<s-oxa><page><polygon points=\"0,0,10,0,10,10\" repetition=\"10,10,1,1\"/>"
                                "</page></s-oxa>";
    struct Case {
        const char* setting;
        const char* value;
        const std::string& text;
        int answer;
    };
    const Case cases[] = {
        {"MAXLAYOUTELEMENTS", "50050", grid, 1},
        {"MAXLAYOUTELEMENTS", "50049", grid, 2},
        {"MAXPATHPOINTS", "300", polygon, 1},
        {"MAXPATHPOINTS", "299", polygon, 2},
    };
    pgdi::RecordingDC dc;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        SettingOverride setting(c.setting, c.value);
        Handle doc;
        ASSERT_EQ(LoadText(doc, c.text), 1);
        EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), c.answer);
        EXPECT_EQ(OXA_Print(doc, pgdi::ToHdc(&dc), 0, 0, 1.0, 1.0), c.answer);
        ASSERT_EQ(LoadText(doc, "<s-oxa><page><box/></page></s-oxa>"), 1);
        EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 1);
    }
}

// A barcode costs the walk the bars it draws (and the characters it
// encodes), a label the characters it lays out, and a document's texts the
// characters they hold: a page of these past the budget draws what fits and
// answers 2, however few elements it has.
TEST(OxaExports, BarcodesAndTextsCostTheWalkWhatTheyDraw)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    // 100 characters: 26 steps to encode.
    std::string value;
    for (int i = 0; i < 25; ++i) {
        value += std::to_string(1000 + i);
    }
    const auto symbols = [&](int count) {
        return "<s-oxa><page size=\"1000,1000\"><barcode position=\"10,10\" size=\"60,30\" type=\"PDF417\" "
               "repetition=\""
            + std::to_string(count) + ",1,80,0\">" + value + "</barcode></page></s-oxa>";
    };
    pgdi::RecordingDC one;
    {
        Handle doc;
        ASSERT_EQ(LoadText(doc, symbols(1)), 1);
        ASSERT_EQ(OXA_Draw(doc, pgdi::ToHdc(&one), 0, 0), 1);
    }
    const int bars = CountLines(one, "LineTo");
    ASSERT_GT(bars, 100);
    // Ten cells of one step each, and room for three symbols and a half.
    const int64_t symbolSteps = 26 + bars;
    {
        SettingOverride setting("MAXLAYOUTELEMENTS", std::to_string(10 + 3 * symbolSteps + symbolSteps / 2));
        Handle doc;
        ASSERT_EQ(LoadText(doc, symbols(10)), 1);
        pgdi::RecordingDC dc;
        EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 2);
        EXPECT_EQ(CountLines(dc, "LineTo"), 3 * bars);
    }

    const std::string words(4000, 'a');
    const std::string label = "<s-oxa><page size=\"400,100\"><label position=\"10,10\" size=\"300,50\">" + words
        + "</label></page></s-oxa>";
    const struct {
        const char* setting;
        const char* value;
        int answer;
        bool drawn;
    } cases[] = {
        {"MAXTEXTCHARACTERS", "4000", 1, true},
        {"MAXTEXTCHARACTERS", "3999", 2, false},
        {"MAXLAYOUTELEMENTS", "1100", 1, true},
        {"MAXLAYOUTELEMENTS", "900", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        SettingOverride setting(c.setting, c.value);
        Handle doc;
        ASSERT_EQ(LoadText(doc, label), 1);
        pgdi::RecordingDC dc;
        EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), c.answer);
        EXPECT_EQ(std::any_of(dc.Log().begin(), dc.Log().end(),
                      [](const std::string& line) { return line.find("aaaa") != std::string::npos; }),
            c.drawn);
    }
    OxaInstallModelFactories(OxaBackend());
}

// A caller's clock times the library's loads and draws: each budget step
// weighs what it costs (a symbol its bars), and a draw whose clock has run
// out ends there, drawing what it had and answering 2.
TEST(OxaExports, TheCallersClockTimesLoadsAndDraws)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    static int64_t weighed = 0;
    static int64_t limit = 0;
    ASSERT_EQ(OXA_SetWorkClock([](unsigned int weight) {
        weighed += weight;
        return weighed <= limit ? 1 : 0;
    }),
        1);
    const std::string page = "<s-oxa><page size=\"1000,1000\"><barcode position=\"10,10\" size=\"60,30\" "
                             "type=\"PDF417\" repetition=\"10,1,80,0\">"
        + std::string(400, '7') + "</barcode><box position=\"0,0\" size=\"5,5\" repetition=\"100,10,6,6\"/>"
        + "</page></s-oxa>";
    Handle doc;
    limit = std::numeric_limits<int64_t>::max();
    ASSERT_EQ(LoadText(doc, page), 1);
    weighed = 0;
    pgdi::RecordingDC whole;
    ASSERT_EQ(OXA_Draw(doc, pgdi::ToHdc(&whole), 0, 0), 1);
    const int bars = CountLines(whole, "LineTo");
    EXPECT_GE(weighed, bars);
    // Half the work: half the symbols, and none of the boxes after them.
    limit = weighed / 2;
    weighed = 0;
    pgdi::RecordingDC half;
    EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&half), 0, 0), 2);
    EXPECT_GT(CountLines(half, "LineTo"), 0);
    EXPECT_LT(CountLines(half, "LineTo"), bars);
    EXPECT_EQ(CountLines(half, "Rectangle"), 0);
    // The load is timed too: a clock already run out makes nothing.
    limit = 0;
    weighed = 1;
    Handle refused;
    ASSERT_EQ(LoadText(refused, page), 1);
    EXPECT_EQ(OXA_IsLoaded(refused), 0);
    ASSERT_EQ(OXA_SetWorkClock(nullptr), 1);
    OxaInstallModelFactories(OxaBackend());
}

// The pictures decoded for a document share its pixel budget: those that
// fit are decoded once and drawn at every drawing, the others show their
// placeholders; a document made later has a budget of its own. A picture
// drawn smaller than its pixels is decoded at the size it is drawn at, and
// costs what it shows.
TEST(OxaExports, PicturesPastTheDocumentsPixelBudgetShowTheirPlaceholders)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    // Three pictures of 10,000 pixels each, told apart by their grey, drawn
    // at their size (100 points, at least 100 pixels).
    const std::vector<std::string> pictures {GreyPng(100, 100, 10), GreyPng(100, 100, 20), GreyPng(100, 100, 30)};
    const std::string text = PicturesLayout(pictures, 100);
    auto bitmaps = [](const pgdi::RecordingDC& dc) {
        int count = 0;
        for (const std::string& line : dc.Log()) {
            count += line.rfind("StretchDIBits", 0) == 0 || line.rfind("SetDIBitsToDevice", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    {
        SettingOverride setting("MAXDOCUMENTPIXELS", "25000");
        Handle doc;
        ASSERT_EQ(LoadText(doc, text), 1);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            pgdi::RecordingDC dc;
            EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 2);
            EXPECT_EQ(bitmaps(dc), 2);
        }
    }
    Handle doc;
    ASSERT_EQ(LoadText(doc, text), 1);
    pgdi::RecordingDC dc;
    EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 1);
    EXPECT_EQ(bitmaps(dc), 3);
    // Drawn at a fifth of their size, all three fit that budget.
    SettingOverride setting("MAXDOCUMENTPIXELS", "25000");
    Handle small;
    ASSERT_EQ(LoadText(small, PicturesLayout(pictures, 20)), 1);
    for (int i = 0; i < 2; ++i) {
        pgdi::RecordingDC smallDc;
        EXPECT_EQ(OXA_Draw(small, pgdi::ToHdc(&smallDc), 0, 0), 1);
        EXPECT_EQ(bitmaps(smallDc), 3);
    }
    OxaInstallModelFactories(OxaBackend());
}

// A picture whose header states more pixels than a picture may have (a PNG
// of 30,000 x 30,000 whose rows are missing) is refused from that
// header and shows its placeholder; the draw answers 2, as for any budget
// that left something out, and the picture beside it is drawn.
TEST(OxaExports, APicturePastThePixelLimitIsToldAsLeftOut)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    ASSERT_EQ(KelvGraphics::GetRasterLimits().maxDecodedPixels, KelvGraphics::RasterLimits::kDefaultMaxDecodedPixels);
    const std::string huge = "\x89PNG\r\n\x1a\n"
        + pngtest::Chunk("IHDR", pngtest::BigEndian(30000) + pngtest::BigEndian(30000) + std::string {8, 0, 0, 0, 0})
        + pngtest::Chunk("IDAT", pngtest::Deflated("")) + pngtest::Chunk("IEND", "");
    const auto bitmaps = [](const pgdi::RecordingDC& dc) {
        return std::count_if(dc.Log().begin(), dc.Log().end(), [](const std::string& line) {
            return line.rfind("StretchDIBits", 0) == 0 || line.rfind("SetDIBitsToDevice", 0) == 0;
        });
    };
    const struct {
        const char* name;
        std::vector<std::string> pictures;
        int answer;
    } cases[] = {
        {"within the limit", {GreyPng(20, 20, 10)}, 1},
        {"past the limit", {GreyPng(20, 20, 10), huge}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handle doc;
        ASSERT_EQ(LoadText(doc, PicturesLayout(c.pictures)), 1);
        for (int i = 0; i < 2; ++i) {
            pgdi::RecordingDC dc;
            EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), c.answer);
            EXPECT_EQ(bitmaps(dc), 1);
        }
    }
    OxaInstallModelFactories(OxaBackend());
}

// A converter that answers a 1 x 1 BMP (after the shell commands it is
// given), and works without end on any picture whose bytes say "endless".
class AnsweringConverter : public ScriptedConverter {
public:
    explicit AnsweringConverter(const std::string& before = "")
        : ScriptedConverter([&](const fs::path& folder) {
            // A 1 x 1 BMP of 24 bits.
            const unsigned char bmp[58]
                = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0,
                    0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x40, 0x60, 0};
            std::ofstream(folder / "answer.bmp", std::ios::binary)
                .write(reinterpret_cast<const char*>(bmp), sizeof bmp);
            return "case \"$(cat)\" in *endless*) while :; do :; done ;; esac\n" + before + "\ncat '"
                + (folder / "answer.bmp").string() + "'";
        })
    {
    }
};

// An EPS picture without a preview, told apart by its comment.
std::string EpsPicture(const std::string& comment)
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n% " + comment + "\n";
}

// Output waits for each conversion within a CPU time of its own: a run that
// waits rather than works is not stopped however long it takes, a run that
// works without end is stopped alone (the pictures after it convert, and it
// is not run again), and output allows a run far more than a window does.
TEST(OxaExports, EachConversionIsBoundedAloneByItsCpuTime)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    // About a second of work for a shell.
    const std::string work = "i=0; while [ $i -lt 400000 ]; do i=$((i+1)); done";
    const struct {
        const char* what;
        std::string converter;
        std::vector<std::string> pictures;
        const char* windowMs;
        const char* outputMs;
        int answer;
        int bitmaps;
        int runs;
    } cases[] = {
        {"a run that waits", "sleep 1", {EpsPicture("a")}, "300", "300", 1, 1, 1},
        {"two endless before a good one", "", {EpsPicture("endless 1"), EpsPicture("endless 2"), EpsPicture("b")},
            "300", "300", 2, 1, 3},
        {"a long run for output", work, {EpsPicture("c")}, "100", "60000", 1, 1, 1},
        {"a long run past output's time", work, {EpsPicture("c")}, "60000", "100", 2, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnsweringConverter converter(c.converter);
        SettingOverride window("MAXCONVERSIONMS", c.windowMs);
        SettingOverride output("MAXOUTPUTCONVERSIONMS", c.outputMs);
        CapturedLog log;
        Handle doc;
        ASSERT_EQ(LoadText(doc, PicturesLayout(c.pictures)), 1);
        for (int i = 0; i < 2; ++i) {
            pgdi::RecordingDC dc;
            EXPECT_EQ(OXA_Print(doc, pgdi::ToHdc(&dc), 0, 0, 1.0, 1.0), c.answer) << log.Text();
            EXPECT_EQ(CountLines(dc, "StretchDIBits"), c.bitmaps);
        }
        EXPECT_EQ(converter.Runs(), c.runs) << log.Text();
    }
    OxaInstallModelFactories(OxaBackend());
}

// Output waiting for a conversion tells the caller's clock about every 50 ms
// of the wait (steps of weight 0, where the caller gives its window a turn);
// the clock's 0 stops the program at once and ends the draw, and the picture
// is not remembered as failed: the next output converts it.
TEST(OxaExports, OutputWaitingForAConversionTellsTheCallersClock)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    static int waits = 0;
    static int stopAt = 0;
    ASSERT_EQ(OXA_SetWorkClock([](unsigned int weight) {
        if (weight != 0) {
            return 1;
        }
        ++waits;
        return stopAt == 0 || waits < stopAt ? 1 : 0;
    }),
        1);
    // Its first run waits for a minute, the next one answers at once.
    AnsweringConverter converter("[ \"$(wc -l < \"$(dirname \"$0\")/runs\")\" -gt 1 ] || sleep 60");
    Handle doc;
    ASSERT_EQ(LoadText(doc, PicturesLayout({EpsPicture("slow")})), 1);
    waits = 0;
    stopAt = 3;
    pgdi::RecordingDC stopped;
    EXPECT_EQ(OXA_Print(doc, pgdi::ToHdc(&stopped), 0, 0, 1.0, 1.0), 2);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(CountLines(stopped, "StretchDIBits"), 0);
    EXPECT_EQ(converter.Runs(), 1);
    waits = 0;
    stopAt = 0;
    pgdi::RecordingDC again;
    EXPECT_EQ(OXA_Print(doc, pgdi::ToHdc(&again), 0, 0, 1.0, 1.0), 2); // the budget still remembers the stop
    EXPECT_EQ(CountLines(again, "StretchDIBits"), 1);
    EXPECT_EQ(converter.Runs(), 2);
    ASSERT_EQ(OXA_SetWorkClock(nullptr), 1);
    OxaInstallModelFactories(OxaBackend());
}

// A window's draw does not wait for a large picture to be decoded either:
// it shows the placeholder and answers 3 until a draw takes the decoded
// picture; output decodes it at once.
TEST(OxaExports, AWindowsDrawDecodesALargePictureInTheBackground)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    // 4.4 million pixels.
    const std::string text = PicturesLayout({GreyPng(2100, 2100, 90)});
    auto bitmaps = [](const pgdi::RecordingDC& dc) {
        return CountLines(dc, "StretchDIBits") + CountLines(dc, "SetDIBitsToDevice");
    };
    Handle window;
    ASSERT_EQ(LoadText(window, text), 1);
    pgdi::RecordingDC dc;
    const int ended = OXA_ConversionsEnded();
    EXPECT_EQ(OXA_Draw(window, pgdi::ToHdc(&dc), 0, 0), 3);
    EXPECT_EQ(bitmaps(dc), 0);
    // The count of ended conversions moves once the decode has ended; the
    // first draw after that shows the picture.
    for (int i = 0; i < 400 && OXA_ConversionsEnded() == ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(OXA_ConversionsEnded(), ended + 1);
    dc.ClearLog();
    int answer = OXA_Draw(window, pgdi::ToHdc(&dc), 0, 0);
    EXPECT_EQ(answer, 1);
    for (int i = 0; i < 400 && answer == 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        dc.ClearLog();
        answer = OXA_Draw(window, pgdi::ToHdc(&dc), 0, 0);
    }
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(bitmaps(dc), 1);
    // Kept for the draws after.
    dc.ClearLog();
    EXPECT_EQ(OXA_Draw(window, pgdi::ToHdc(&dc), 0, 0), 1);
    EXPECT_EQ(bitmaps(dc), 1);

    Handle output;
    ASSERT_EQ(LoadText(output, text), 1);
    pgdi::RecordingDC paper;
    EXPECT_EQ(OXA_Print(output, pgdi::ToHdc(&paper), 0, 0, 1.0, 1.0), 1);
    EXPECT_EQ(bitmaps(paper), 1);
    OxaInstallModelFactories(OxaBackend());
}

// Each scan of a progressive JPEG passes all its pixels: one of a quarter
// of a large picture's pixels but 500 scans is decoded in the background
// too. There it is timed by the library's own clock with the time a
// window's conversion may take: one stopped there is left out (answer 2),
// and the draws after neither wait for it nor decode it again.
TEST(OxaExports, AWindowsDrawDecodesAPictureOfManyScansInTheBackgroundWithinItsTime)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    const std::string text = PicturesLayout({jpegtest::ProgressiveGreyJpeg(1024, 1024, 500)});
    auto bitmaps = [](const pgdi::RecordingDC& dc) {
        return CountLines(dc, "StretchDIBits") + CountLines(dc, "SetDIBitsToDevice");
    };
    const struct {
        const char* what;
        const char* windowMs;
        int answer;
        int bitmaps;
    } cases[] = {
        {"within its time", "60000", 1, 1},
        {"past its time", "20", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingOverride window("MAXCONVERSIONMS", c.windowMs);
        Handle doc;
        ASSERT_EQ(LoadText(doc, text), 1);
        pgdi::RecordingDC dc;
        EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 3);
        EXPECT_EQ(bitmaps(dc), 0);
        int answer = 3;
        for (int i = 0; i < 400 && answer == 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            dc.ClearLog();
            answer = OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(bitmaps(dc), c.bitmaps);
        dc.ClearLog();
        EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), c.answer);
        EXPECT_EQ(bitmaps(dc), c.bitmaps);
    }
    OxaInstallModelFactories(OxaBackend());
}

// A window's draw never waits for the converter: it starts the conversion
// (or the query of the size that a text placing the picture needs) in the
// background, shows the placeholder and answers 3 until a draw after the
// run takes its outcome. The run is held to the CPU time a window's
// conversion may take: a converter that does not end is stopped there,
// once. That time is the converter's own, which a busy machine stretches
// without bound (a window's converter runs nicer than everything else):
// the window draws again until a draw takes the outcome, however long the
// runs take.
TEST(OxaExports, AWindowsDrawLeavesConversionsToTheBackground)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    TempDir dir;
    // A 1 x 1 BMP of 24 bits, and the answer to a query: 40 x 20 at 72 dpi.
    const unsigned char bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
        1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x40, 0x60, 0};
    std::ofstream(dir / "answer.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    unsigned char record[52] = {};
    record[12] = 40;
    record[16] = 20;
    record[36] = 72;
    std::ofstream(dir / "answer.rec", std::ios::binary).write(reinterpret_cast<const char*>(record), sizeof record);
    const std::string answers = "[ \"$3\" = -query ] && { cat '" + (dir / "answer.rec").string() + "'; exit 0; }; cat '"
        + (dir / "answer.bmp").string() + "'; exit 0";
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ } loop\n";
    // PostScript not marked as EPS, placed by a text without a size of its
    // own: its size is asked first.
    const std::string inText = "<s-oxa><imagetable><imagedata id=\"1\" type=\"embedded\">"
        + Base64Of("%!PS\n{ } loop\n")
        + "</imagedata></imagetable><page size=\"400,100\"><label position=\"10,10\" size=\"300,50\">Picture "
          "<image id=\"1\"/></label></page></s-oxa>";
    const struct {
        const char* what;
        std::string layout;
        std::string converter;
        int finalAnswer;
        int bitmaps;
        int runs;
    } cases[] = {
        {"a converter that answers", PicturesLayout({eps}), answers, 1, 1, 1},
        {"a converter that never ends", PicturesLayout({eps}), "while :; do :; done", 2, 0, 1},
        {"a text's picture, its size asked first", inText, answers, 1, 1, 2},
        {"a text's picture, the query never ends", inText, "while :; do :; done", 2, 0, 1},
    };
    SettingOverride setting("MAXCONVERSIONMS", "300");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingConverter converter(c.converter);
        Handle doc;
        ASSERT_EQ(LoadText(doc, c.layout), 1);
        pgdi::RecordingDC dc;
        const auto draw = [&] { return OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0); };
        EXPECT_EQ(draw(), 3);
        if (c.finalAnswer == 2) {
            // A run that takes its whole time is told as running meanwhile.
            EXPECT_EQ(OXA_ConversionRunning(), 1);
        }
        // Drawn again, as the window does, until nothing waits.
        int answer = 3;
        while (answer == 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            dc.ClearLog();
            answer = draw();
        }
        EXPECT_EQ(answer, c.finalAnswer);
        EXPECT_EQ(OXA_ConversionRunning(), 0);
        EXPECT_EQ(std::count_if(dc.Log().begin(), dc.Log().end(),
                      [](const std::string& line) { return line.rfind("StretchDIBits", 0) == 0; }),
            c.bitmaps);
        EXPECT_EQ(draw(), c.finalAnswer);
        EXPECT_EQ(converter.Runs(), c.runs);
    }
    OxaInstallModelFactories(OxaBackend());
}

// A conversion nobody waits for (a window's) runs nicer than the program,
// so that on one processor the window's draw goes first; one that output
// waits for runs as the program does.
TEST(OxaExports, AWindowsConversionRunsNicerThanOutputs)
{
    DriverFactory factory(OxaBackendFactories().windowDriver);
    OxaInstallModelFactories(OxaBackendFactories());
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    AnsweringConverter converter("nice >> \"$(dirname \"$0\")/niceness\"");
    Handle printed;
    ASSERT_EQ(LoadText(printed, PicturesLayout({EpsPicture("printed")})), 1);
    pgdi::RecordingDC paper;
    EXPECT_EQ(OXA_Print(printed, pgdi::ToHdc(&paper), 0, 0, 1.0, 1.0), 1);
    Handle shown;
    ASSERT_EQ(LoadText(shown, PicturesLayout({EpsPicture("shown")})), 1);
    pgdi::RecordingDC window;
    int answer = OXA_Draw(shown, pgdi::ToHdc(&window), 0, 0);
    for (int i = 0; i < 400 && answer == 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        answer = OXA_Draw(shown, pgdi::ToHdc(&window), 0, 0);
    }
    EXPECT_EQ(answer, 1);
    std::ifstream in(converter.Folder() / "niceness");
    std::string forOutput, forWindow;
    std::getline(in, forOutput);
    std::getline(in, forWindow);
    EXPECT_EQ(forOutput, std::to_string(own));
    EXPECT_EQ(forWindow, std::to_string(std::min(own + 10, 19)));
    OxaInstallModelFactories(OxaBackend());
}

// --- page access -------------------------------------------------------------------

// Drawing the last page of a long layout takes about as long as drawing the
// first: pages are found through an index, not by walking the list.
TEST(OxaExports, TheLastOfManyPagesDrawsAsFastAsTheFirst)
{
    DriverFactory factory([](pgdi::DeviceContext&, double, double, int, int) -> std::unique_ptr<OxaDriver> {
        return std::make_unique<OxaDriver>();
    });
    constexpr int kPages = 100000;
    std::string text = "<s-oxa>";
    text.reserve(static_cast<size_t>(kPages) * 8 + 16);
    for (int i = 0; i < kPages; ++i) {
        text += "<page/>";
    }
    text += "</s-oxa>";
    Handle doc;
    ASSERT_EQ(LoadText(doc, text), 1);
    int count = 0;
    ASSERT_EQ(OXA_GetPageCount(doc, &count), 1);
    ASSERT_EQ(count, kPages);
    pgdi::RecordingDC dc;
    // Each page drawn many times, so that the times are well above the
    // clock's grain.
    auto timeOf = [&](int page) {
        EXPECT_EQ(OXA_SetCurrentPage(doc, page), 1);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(OXA_Draw(doc, pgdi::ToHdc(&dc), 0, 0), 1);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double first = timeOf(0);
    const double last = timeOf(kPages - 1);
    EXPECT_LT(last, 5 * first + 0.05) << "first page " << first << " s, last page " << last << " s";
}

// The back end's formatter and image loader factories reach the element
// model, and an empty back end leaves the model without them.
TEST(OxaBackendFactories, ModelFactoriesReachTheElements)
{
    OxaBackend backend;
    int formatters = 0;
    backend.labelFormatter = [&](OxaDriver&, OxaLabel&) {
        ++formatters;
        return std::unique_ptr<OxaLabelFormatter>();
    };
    backend.imageSizeLoader = [] { return std::unique_ptr<OxaImageSizeLoader>(); };
    OxaInstallModelFactories(backend);
    EXPECT_EQ(OxaCreateImageSizeLoader(), nullptr);
    OxaDriver driver;
    OxaLabel label;
    OxaCreateLabelFormatter(driver, label);
    EXPECT_EQ(formatters, 1);

    OxaInstallModelFactories(OxaBackend());
    OxaCreateLabelFormatter(driver, label);
    EXPECT_EQ(formatters, 1);
}

} // namespace

namespace {

// A TIFF file of three frames written with libtiff: 144 x 72 pixels at
// 144 dpi with a document name and an artist, 90 x 30 at 300 x 150 dpi, and
// 50 x 20 without a resolution.
std::string ThreeFrameTiff(const fs::path& path)
{
    struct Frame {
        uint32_t width, height;
        float xdpi, ydpi;
    };
    const Frame frames[] = {{144, 72, 144, 144}, {90, 30, 300, 150}, {50, 20, 0, 0}};
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        return {};
    }
    for (const Frame& f : frames) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, f.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, f.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, f.height);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (&f == &frames[0]) {
            TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, "Antr\xE4ge"); // code page 1252
            TIFFSetField(tiff, TIFFTAG_ARTIST, "Clerk");
        }
        if (f.xdpi > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, f.xdpi);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, f.ydpi);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        std::vector<uint8_t> row(f.width, 0x80);
        for (uint32_t y = 0; y < f.height; ++y) {
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// A raster image loads through the stream export as a document of one page
// per frame, with the page defaults (A4); the installed formats are the
// raster library's.
TEST(OxaExports, AThreeFrameTiffLoadsAsThreePages)
{
    TempDir dir;
    const std::string tiff = ThreeFrameTiff(dir / "three.tif");
    ASSERT_FALSE(tiff.empty());
    Handle doc;
    ASSERT_EQ(LoadText(doc, tiff), 1);
    EXPECT_EQ(OXA_IsLoaded(doc), 1);
    int count = 0;
    ASSERT_EQ(OXA_GetPageCount(doc, &count), 1);
    ASSERT_EQ(count, 3);
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(OXA_SetCurrentPage(doc, page), 1);
        double width = 0, height = 0;
        ASSERT_EQ(OXA_GetDimensions(doc, &width, &height), 1);
        EXPECT_NEAR(width, 210.0 * 72 / 25.4, 1e-6) << "page " << page;
        EXPECT_NEAR(height, 297.0 * 72 / 25.4, 1e-6) << "page " << page;
    }
    // Not an image and no layout: nothing loads.
    Handle other;
    ASSERT_EQ(LoadText(other, std::string("II*\0garbage", 11)), 1);
    EXPECT_EQ(OXA_IsLoaded(other), 0);
}

// Each frame's page shows the frame at its natural size (pixels x 72 / its
// dpi, 72 when it states none) from the one embedded copy of the file, and
// keeps the frame's values as properties; the document is marked as made
// from an image. What the import made is written as it reads back.
TEST(OxaExports, ARasterImportShowsEachFrameFromOneEmbeddedCopy)
{
    TempDir dir;
    const std::string tiff = ThreeFrameTiff(dir / "three.tif");
    ASSERT_FALSE(tiff.empty());
    OxaRasterFormats* previous = OxaSetRasterFormats(&OxaImageFormats());
    OxaDocument document;
    OxaMemoryStream in(tiff.data(), static_cast<int64_t>(tiff.size()));
    ASSERT_TRUE(document.LoadFromStream(in));
    OxaSetRasterFormats(previous);
    EXPECT_EQ(in.Tell(), 0);

    OxaImageDataTable* images = document.GetImageDataTable();
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->GetCount(), 1);
    OxaImageData* entry = images->FindById(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetMode(), OxaImageData::kEmbedded);
    EXPECT_EQ(entry->GetUsage(), 1);
    EXPECT_EQ(entry->GetSource().Str(), u"inline1.img");
    EXPECT_EQ(std::string(entry->GetBytes().begin(), entry->GetBytes().end()), tiff);

    auto property = [](OxaPage* page, const char16_t* name) -> std::u16string {
        OxaPropertyTable* table = page ? page->GetPropertyTable() : nullptr;
        OxaProperty* found = table ? table->FindByName(name) : nullptr;
        return found && found->GetValue().Get() ? found->GetValue().Get() : u"(none)";
    };
    struct Expected {
        double width, height;
        std::u16string imageWidth, xResolution, documentName, artist;
    };
    const Expected expected[] = {
        {72, 36, u"144", u"144.0", u"Antr\u00E4ge", u"Clerk"},
        {21.6, 14.4, u"90", u"300.0", u"(none)", u"(none)"},
        {50, 20, u"50", u"(none)", u"(none)", u"(none)"},
    };
    ASSERT_EQ(document.GetFragmentCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        OxaFragment* fragment = document.GetPage(i);
        OxaPage* page = fragment ? fragment->AsPage() : nullptr;
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetId().Str(), std::to_string(i + 1));
        ASSERT_EQ(page->GetChildren()->GetCount(), 1);
        OxaElement* child = *page->GetChildren()->begin();
        OxaImage* image = child->AsGraphic() ? child->AsGraphic()->AsImage() : nullptr;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetId(), 1);
        EXPECT_EQ(image->GetSource().Str(), u"inline1.img");
        EXPECT_EQ(image->GetPage(), i);
        EXPECT_EQ(image->GetPosition().x.value, 0.0);
        EXPECT_EQ(image->GetPosition().y.value, 0.0);
        EXPECT_NEAR(image->GetWidth().value, expected[i].width, 1e-9);
        EXPECT_NEAR(image->GetHeight().value, expected[i].height, 1e-9);
        EXPECT_EQ(image->GetWidth().unit, kOxaUnitNone);
        EXPECT_EQ(image->GetHeight().unit, kOxaUnitNone);
        EXPECT_EQ(image->GetScale().x.value, 1.0);
        EXPECT_EQ(image->GetScale().y.value, 1.0);
        EXPECT_EQ(property(page, u"ImageWidth"), expected[i].imageWidth);
        EXPECT_EQ(property(page, u"XResolution"), expected[i].xResolution);
        EXPECT_EQ(property(page, u"DocumentName"), expected[i].documentName);
        EXPECT_EQ(property(page, u"Artist"), expected[i].artist);
    }
    OxaPropertyTable* properties = document.GetPropertyTable();
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(properties->FindByName(u"AutoConvertImage"), nullptr);
    EXPECT_EQ(properties->FindByName(u"AutoConvertImage")->GetValue().Str(), u"1");

    // A 1200 x 600 PNG at 300 dpi, written by the raster library: one page
    // with an image of 288 x 144 points, its sizes and resolutions as
    // properties and none of TIFF's text tags.
    KelvGraphics::RasterGray gray;
    ASSERT_TRUE(gray.Create(1200, 600));
    gray.SetResolution(300, 300); // stored as 11811 dots per metre
    KelvGraphics::FormatPNG png;
    OxaMemoryStream written;
    ASSERT_TRUE(png.Write(written, &gray, 0));
    OxaSetRasterFormats(&OxaImageFormats());
    OxaDocument fromPng;
    OxaMemoryStream pngIn(written.GetBytes().data(), static_cast<int64_t>(written.GetBytes().size()));
    ASSERT_TRUE(fromPng.LoadFromStream(pngIn));
    OxaSetRasterFormats(previous);
    ASSERT_EQ(fromPng.GetFragmentCount(), 1);
    OxaPage* pngPage = fromPng.GetPage(0)->AsPage();
    ASSERT_NE(pngPage, nullptr);
    OxaImage* pngImage = pngPage->GetFirstChild()->AsGraphic()->AsImage();
    ASSERT_NE(pngImage, nullptr);
    EXPECT_NEAR(pngImage->GetWidth().value, 288.0, 1e-3);
    EXPECT_NEAR(pngImage->GetHeight().value, 144.0, 1e-3);
    EXPECT_EQ(property(pngPage, u"ImageWidth"), u"1200");
    EXPECT_EQ(property(pngPage, u"ImageLength"), u"600");
    EXPECT_EQ(property(pngPage, u"YResolution").substr(0, 6), u"299.99");
    for (const char16_t* tag : kOxaRasterTextTags) {
        EXPECT_EQ(property(pngPage, tag), u"(none)");
    }

    // Written as layout XML, read back and written again: the same text.
    OxaMemoryStream first;
    ASSERT_TRUE(document.SaveToStream(first));
    OxaDocument reread;
    OxaMemoryStream back(first.GetData(), first.GetLength());
    ASSERT_TRUE(reread.LoadFromStream(back));
    OxaMemoryStream second;
    ASSERT_TRUE(reread.SaveToStream(second));
    EXPECT_EQ(first.GetText(), second.GetText());
    EXPECT_NE(first.GetText().find("AutoConvertImage"), std::string_view::npos);
}
