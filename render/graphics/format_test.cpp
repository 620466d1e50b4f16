/*
 * Tests the Format framework through two fakes: RecordingFormat logs each begin, page and end call
 * and fails at a chosen call, and PlainFormat accepts every single-page write. The write tests
 * check the order the framework calls these in, how a page choice maps to index and count, and
 * that a failure stops the sequence with the reported error. Other tests cover GetLastError after
 * each call, extensions by format number, option defaults and deep copies from Clone.
 */
#include "render/graphics/format.h"

#include "render/graphics/raster_color.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelvGraphics;

namespace {

// A multi-page format that writes nothing but records the calls the
// framework makes, and can be told where to fail.
class RecordingFormat final : public MultiPageFormat {
public:
    // TIFF options are what make GetExtension answer "tif".
    RecordingFormat()
        : MultiPageFormat(std::make_unique<OptionsTIFF>())
    {
    }
    int32_t GetFormatNumber() const override { return kFormatTIFF; }

    std::vector<std::string> calls;
    // A zero-based call index; the default -1 matches no call.
    int failAt = -1; // the number of the call that fails
    FormatError failWith = FormatError::Io;

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<RecordingFormat>(); }
    // Page 0 succeeds and sets a width the test reads back; any later page reports NotThisFormat.
    bool DoReadInfo(OxaInStream&, int32_t page) override
    {
        if (page > 0) {
            return Fail(FormatError::NotThisFormat);
        }
        GetOptions().width = 3;
        return true;
    }
    std::unique_ptr<Raster> DoRead(OxaInStream&, int32_t page) override
    {
        // Page 7 lets the framework supply the error itself, which the test expects to be Corrupt.
        if (page == 7) {
            return nullptr; // fails without saying why
        }
        auto raster = std::make_unique<RasterGray>();
        raster->Create(1, 1, 1);
        return raster;
    }
    bool DoBeginWrite(OxaOutStream&) override { return Record("begin"); }
    // Records width and index/count so tests can see which chain page was written and how it was
    // numbered.
    bool DoWritePage(const Raster& raster, int32_t index, int32_t count) override
    {
        return Record(
            "page " + std::to_string(raster.GetWidth()) + " " + std::to_string(index) + "/" + std::to_string(count));
    }
    bool DoEndWrite() override { return Record("end"); }

private:
    bool Record(const std::string& call)
    {
        calls.push_back(call);
        // calls.size() - 1 is this call's zero-based index. Example: failAt 2 fails the third
        // call.
        if (static_cast<int>(calls.size()) - 1 == failAt) {
            return Fail(failWith);
        }
        return true;
    }
};

// A single-page format that accepts every write.
class PlainFormat final : public Format {
public:
    PlainFormat()
        : Format(std::make_unique<OptionsJPEG>())
    {
    }
    int32_t GetFormatNumber() const override { return kFormatJPEG; }

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<PlainFormat>(); }
    bool DoReadInfo(OxaInStream&, int32_t) override { return true; }
    std::unique_ptr<Raster> DoRead(OxaInStream&, int32_t) override { return nullptr; }
    bool DoWrite(OxaOutStream&, const Raster&, int32_t) override { return true; }
};

// A chain of pages 1, 2 and 3 pixels wide.
std::unique_ptr<Raster> ThreePages()
{
    auto first = std::make_unique<RasterGray>();
    first->Create(1, 1, 1);
    for (int32_t w = 2; w <= 3; ++w) {
        auto page = std::make_unique<RasterGray>();
        page->Create(w, 1, 1);
        first->AppendPage(std::move(page));
    }
    return first;
}

// Accepts every write but is not a seekable memory stream; the multi-page write must refuse it
// before any call.
class NotSeekable final : public OxaOutStream {
public:
    int64_t Write(const void*, int64_t count) override { return count; }
    bool IsGood() override { return true; }
};

TEST(MultiPageProtocol, TheWholeChainIsWrittenPageByPage)
{
    RecordingFormat format;
    OxaMemoryStream stream;
    auto chain = ThreePages();
    // Page -1 writes the whole chain, numbered 0/3 to 2/3.
    ASSERT_TRUE(format.Write(stream, chain.get(), -1));
    EXPECT_EQ(format.calls, (std::vector<std::string> {"begin", "page 1 0/3", "page 2 1/3", "page 3 2/3", "end"}));
    EXPECT_EQ(format.GetLastError(), FormatError::None);
}

TEST(MultiPageProtocol, OnePageIsWrittenAsPageZeroOfOne)
{
    RecordingFormat format;
    OxaMemoryStream stream;
    auto chain = ThreePages();
    // Page 1 picks the second page, 2 pixels wide, written alone as 0/1.
    ASSERT_TRUE(format.Write(stream, chain.get(), 1));
    EXPECT_EQ(format.calls, (std::vector<std::string> {"begin", "page 2 0/1", "end"}));

    RecordingFormat tooShort;
    // Page 3 is past a three-page chain, so nothing is called and the error is Unsupported.
    EXPECT_FALSE(tooShort.Write(stream, chain.get(), 3));
    EXPECT_TRUE(tooShort.calls.empty());
    EXPECT_EQ(tooShort.GetLastError(), FormatError::Unsupported);
}

TEST(MultiPageProtocol, FailuresStopTheWriteAndSayWhy)
{
    struct Case {
        int32_t page;
        int failAt;
        std::vector<std::string> calls;
    };
    // Each case lists the calls up to and including the failing one. Example: failAt 2 with the
    // whole chain fails the second page, so the third page and end never happen.
    const Case cases[] = {
        {-1, 0, {"begin"}},
        {-1, 2, {"begin", "page 1 0/3", "page 2 1/3"}}, // no end after a failed page
        {-1, 4, {"begin", "page 1 0/3", "page 2 1/3", "page 3 2/3", "end"}}, // a failed end fails the write
        {0, 1, {"begin", "page 1 0/1"}},
        {0, 2, {"begin", "page 1 0/1", "end"}},
    };
    for (const Case& c : cases) {
        RecordingFormat format;
        format.failAt = c.failAt;
        format.failWith = FormatError::TooLarge;
        OxaMemoryStream stream;
        auto chain = ThreePages();
        EXPECT_FALSE(format.Write(stream, chain.get(), c.page)) << c.page << " " << c.failAt;
        EXPECT_EQ(format.calls, c.calls) << c.page << " " << c.failAt;
        EXPECT_EQ(format.GetLastError(), FormatError::TooLarge);
    }
}

TEST(MultiPageProtocol, NeedsASeekableStreamAndARaster)
{
    RecordingFormat format;
    NotSeekable stream;
    auto chain = ThreePages();
    EXPECT_FALSE(format.Write(stream, chain.get(), -1));
    EXPECT_TRUE(format.calls.empty());
    EXPECT_EQ(format.GetLastError(), FormatError::Unsupported);
    OxaMemoryStream seekable;
    EXPECT_FALSE(format.Write(seekable, nullptr, -1));
    EXPECT_EQ(format.GetLastError(), FormatError::Unsupported);
    // Being refused does not change whether a format is multi-page.
    EXPECT_TRUE(format.IsMultiPage());
}

TEST(FormatFramework, LastErrorFollowsEachCall)
{
    RecordingFormat format;
    OxaMemoryStream stream;
    EXPECT_FALSE(format.ReadInfo(stream, 1));
    EXPECT_EQ(format.GetLastError(), FormatError::NotThisFormat);
    EXPECT_TRUE(format.ReadInfo(stream, 0));
    EXPECT_EQ(format.GetLastError(), FormatError::None);
    EXPECT_EQ(format.GetOptions().width, 3);
    EXPECT_FALSE(format.Read(stream, 7));
    EXPECT_EQ(format.GetLastError(), FormatError::Corrupt); // a failure that did not say why
    EXPECT_TRUE(format.Read(stream, 0));
    EXPECT_EQ(format.GetLastError(), FormatError::None);
    EXPECT_STREQ(FormatErrorText(FormatError::Truncated), "image data ends early");
}

TEST(FormatFramework, SinglePageFormatsRefusePageByPageWriting)
{
    PlainFormat format;
    OxaMemoryStream stream;
    EXPECT_FALSE(format.IsMultiPage());
    // A single-page format refuses the page-by-page calls with Unsupported, yet a plain Write
    // still succeeds.
    EXPECT_FALSE(format.BeginWrite(stream));
    EXPECT_EQ(format.GetLastError(), FormatError::Unsupported);
    RasterGray gray;
    EXPECT_FALSE(format.WritePage(gray, 0, 1));
    EXPECT_FALSE(format.EndWrite());
    EXPECT_TRUE(format.Write(stream, &gray, 0));
    EXPECT_EQ(format.GetLastError(), FormatError::None);
}

TEST(FormatFramework, ExtensionsAndNumbers)
{
    EXPECT_EQ(RecordingFormat().GetExtension(), "tif");
    EXPECT_EQ(PlainFormat().GetExtension(), "jpg");
    // Numbers 1 to 6 name the formats; 0 and 7 give an empty extension.
    const char* extensions[] = {"", "png", "jpg", "tif", "bmp", "gif", "dcx", ""};
    for (int32_t n = 0; n <= 7; ++n) {
        EXPECT_STREQ(ExtensionOfFormat(n), extensions[n]);
    }
}

TEST(FormatOptions, DefaultsAndNumbers)
{
    PlainFormat jpeg;
    const auto& options = static_cast<const OptionsJPEG&>(jpeg.GetOptions());
    // Defaults a JPEG format starts with.
    EXPECT_EQ(options.quality, 80);
    EXPECT_TRUE(options.forceBaseline);
    EXPECT_EQ(options.xResolution, 72.0);
    EXPECT_TRUE(options.convert);
    EXPECT_FALSE(options.alpha);
    EXPECT_EQ(OptionsBMP().GetFormatNumber(), 4);
    EXPECT_EQ(OptionsPNG().GetFormatNumber(), 1);
    EXPECT_EQ(OptionsJPEG().GetFormatNumber(), 2);
    EXPECT_EQ(OptionsTIFF().GetFormatNumber(), 3);
    EXPECT_EQ(OptionsGIF().GetFormatNumber(), 5);
    EXPECT_EQ(OptionsDCX().GetFormatNumber(), 6);
    EXPECT_EQ(OptionsGIF().compression, 1);
    EXPECT_TRUE(OptionsTIFF().lzw);
}

TEST(FormatOptions, ClonesAreIndependentCopies)
{
    RecordingFormat tiff;
    auto& options = static_cast<OptionsTIFF&>(tiff.GetOptions());
    options.documentName = "Antrag";
    options.compression = 5;
    options.yResolution = 600;
    {
        std::unique_ptr<Format> copy = tiff.Clone();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetFormatNumber(), kFormatTIFF);
        auto& copied = static_cast<OptionsTIFF&>(copy->GetOptions());
        EXPECT_NE(&copied, &options);
        EXPECT_EQ(copied.documentName, "Antrag");
        EXPECT_EQ(copied.compression, 5);
        EXPECT_EQ(copied.yResolution, 600);
        copied.documentName = "changed";
    }
    EXPECT_EQ(options.documentName, "Antrag");
    // Options clone on their own too, keeping their fields.
    std::unique_ptr<Options> alone = options.Clone();
    EXPECT_EQ(static_cast<OptionsTIFF&>(*alone).documentName, "Antrag");
}

} // namespace
