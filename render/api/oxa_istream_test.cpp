// The adapters between the program's IStream and the rendering library's
// streams, through which the stream load and save exports work.
#include "render/api/oxa_istream.h"

#include "platform/stream/memory_stream.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(OxaIStreamAdapters, ReadToTheEndSeekAndSize)
{
    const std::string text = "layout";
    auto stream = pstream::CreateStreamOnMemory(text.data(), text.size());
    OxaIStreamInStream in(stream.get());
    EXPECT_EQ(in.GetSize(), 6);
    // Peek steps back after its Get, so the Read below still starts at 'l' and the position after
    // four bytes is 4.
    EXPECT_EQ(in.Peek(), 'l');
    char buf[4];
    EXPECT_EQ(in.Read(buf, 4), 4);
    EXPECT_EQ(in.Tell(), 4);
    EXPECT_EQ(in.Get(), 'u');
    EXPECT_EQ(in.Get(), 't');
    // Reading 't' took exactly the last byte, so no read has come up short yet and IsEnd is still
    // false.
    EXPECT_FALSE(in.IsEnd());
    // This one-byte read returns zero, which marks the end; the position stays at 6 because
    // nothing was consumed.
    EXPECT_EQ(in.Get(), -1);
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(in.Peek(), -1);
    EXPECT_EQ(in.Tell(), 6);
    in.Rewind();
    OxaMemoryStream all;
    EXPECT_EQ(all.ReadAllFrom(in), 6);
    EXPECT_EQ(all.GetText(), text);
    // From position 6, a step of -10 would land at -4, so the IStream's Seek fails and IsGood
    // stays false from then on.
    EXPECT_EQ(in.Seek(-10, kOxaSeekCurrent), -1);
    EXPECT_FALSE(in.IsGood());

    // A null stream is never touched: GetSize and Get answer -1 and IsGood is false.
    OxaIStreamInStream none(nullptr);
    EXPECT_FALSE(none.IsGood());
    EXPECT_EQ(none.GetSize(), -1);
    EXPECT_EQ(none.Get(), -1);
}

TEST(OxaIStreamAdapters, WritesDirectAndBuffered)
{
    pstream::MemoryStream target;
    {
        OxaIStreamOutStream out(&target);
        out.WriteString("<s-oxa>").Put('\n');
        EXPECT_TRUE(out.IsGood());
        // Unbuffered writes land at once: the seven bytes of "<s-oxa>" plus the newline make 8.
        EXPECT_EQ(target.Data().size(), 8u);
        out.SetBuffered(true);
        out.WriteString("held");
        // Once buffered, "held" waits in memory and the target stays at 8 bytes.
        EXPECT_EQ(target.Data().size(), 8u);
    } // flushed on destruction
    // The destructor's Flush moves the four held bytes: 8 + 4 = 12.
    EXPECT_EQ(target.Data().size(), 12u);

    pstream::MemoryStream small(std::vector<std::byte> {}, 4);
    OxaIStreamOutStream failing(&small);
    // The five-byte write fails in the IStream, so WriteThrough returns the 0 bytes counted before
    // the failure and marks the adapter bad.
    EXPECT_EQ(failing.Write("12345", 5), 0);
    EXPECT_FALSE(failing.IsGood());
}

TEST(OxaIStreamAdapters, TheXmlReaderReadsTheProgramsStream)
{
    const std::string text = "<s-oxa><group><box x=\"1.0,mm\"/></group></s-oxa>\r\n";
    auto stream = pstream::CreateStreamOnMemory(text.data(), text.size());
    OxaIStreamInStream in(stream.get());
    OxaXmlAgent agent;
    agent.SetInputStream(&in);
    ASSERT_TRUE(agent.begin("s-oxa"));
    // The next element's name, past lines of text.
    auto next = [&agent] {
        const char* name = agent.NextElement();
        while (name && OxaXmlAgent::IsTextName(name)) {
            name = agent.NextElement();
        }
        return std::string(name ? name : "");
    };
    EXPECT_EQ(next(), "group");
    EXPECT_EQ(next(), "box");
    const char* attribute = agent.NextAttributeName();
    ASSERT_NE(attribute, nullptr);
    EXPECT_STREQ(attribute, "x");
    EXPECT_STREQ(agent.NextAttributeValue(), "1.0,mm");
}

} // namespace
