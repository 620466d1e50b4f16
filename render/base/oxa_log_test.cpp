/*
 * Checks the log end to end through OxaLogEntry and OxaLogMessage: silence without a sink, the
 * bytes of one line, threshold filtering along a chain, the timestamp's shape and the system error
 * text. Most tests install a stream log on a memory stream and read its text back.
 */
#include "platform/text/codepage.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_settings.h"
#include "render/base/oxa_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using OxaGlobal::OxaLogStream;

class LogTest : public testing::Test {
protected:
    // Fixed output removes the timestamp, so expected texts start with the message itself.
    void SetUp() override { OxaSetFixedOutput(true); }
    void TearDown() override
    {
        // Going back to the default log keeps later code from reaching a log that lived on this
        // test's stack.
        OxaInstallLog(nullptr);
        OxaSetFixedOutput(false);
    }
};

TEST_F(LogTest, DefaultLogHasNoSinkAndStaysSilent)
{
    OxaInstallLog(nullptr);
    EXPECT_FALSE(OxaGetLog().CanWrite());
    OxaLogMessage("nobody reads this"); // no effect, no error
    OxaLogEntry entry;
    entry.Log().WriteNumber(42);
}

TEST_F(LogTest, LineHasTextNumberWideTextAndCrLf)
{
    OxaMemoryStream sink;
    OxaLogStream log(&sink);
    OxaInstallLog(&log);
    {
        OxaLogEntry entry;
        entry.Log().WriteText("Failed to open ");
        entry.Log().WriteWideText(OxaWString(u"C:\\caf\u00E9.oxa"));
        entry.Log().WriteText(" #");
        entry.Log().WriteNumber(-7);
    }
    EXPECT_EQ(sink.GetText(), "Failed to open C:\\caf\xE9.oxa #-7\r\n");
    // An entry without a severity argument uses kOxaSeverityError, and the next message sets its
    // own severity on the log.
    EXPECT_EQ(log.GetSeverity(), kOxaSeverityError);
    OxaLogMessage("warn", kOxaSeverityWarning);
    EXPECT_EQ(log.GetSeverity(), kOxaSeverityWarning);
}

TEST_F(LogTest, ThresholdFiltersButTheChainGoesOn)
{
    OxaMemoryStream firstSink;
    OxaMemoryStream secondSink;
    OxaLogStream second(&secondSink);
    OxaLogStream first(&firstSink);
    first.SetNext(&second);
    // Level 1 is below threshold 2, so the first sink stays empty, while the second, at its
    // default threshold 1, gets the line.
    first.SetThreshold(2);
    OxaInstallLog(&first);
    OxaLogMessage("level one");
    EXPECT_EQ(firstSink.GetLength(), 0);
    EXPECT_EQ(secondSink.GetText(), "level one\r\n");
    EXPECT_EQ(second.GetLevel(), 1); // set along the chain
}

TEST_F(LogTest, TimestampUnlessFixedOutput)
{
    OxaSetFixedOutput(false);
    OxaMemoryStream sink;
    OxaLogStream log(&sink);
    OxaInstallLog(&log);
    OxaLogMessage("x");
    // "07/15/09 14:03:59 x" and CR LF.
    const std::string line(sink.GetText());
    // 18 stamp characters, the message "x" and CR LF make 21.
    ASSERT_EQ(line.size(), 21u) << line;
    const std::string shape = "00/00/00 00:00:00 x\r\n";
    for (size_t i = 0; i < line.size(); ++i) {
        if (shape[i] == '0') {
            EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
        } else {
            EXPECT_EQ(line[i], shape[i]) << line;
        }
    }
}

TEST_F(LogTest, SystemErrorText)
{
    OxaMemoryStream sink;
    OxaLogStream log(&sink);
    OxaInstallLog(&log);
    errno = EEXIST;
    EXPECT_FALSE(OxaHasSystemError());
    {
        OxaLogEntry entry;
        OxaLogSystemError(entry.Log());
    }
    EXPECT_EQ(errno, EEXIST); // left as it was
    // EEXIST writes nothing, so only the entry's line end reaches the sink.
    EXPECT_EQ(sink.GetText(), "\r\n");
    sink.Clear();
    errno = ENOENT;
    EXPECT_TRUE(OxaHasSystemError());
    {
        OxaLogEntry entry;
        OxaLogSystemError(entry.Log());
    }
    EXPECT_EQ(errno, 0);
    // In the user's language (the tests run under de_DE), as code page 1252.
    EXPECT_EQ(sink.GetText(), "System Error: " + ptext::Utf8ToCp1252(std::strerror(ENOENT)) + "\r\n");
}

} // namespace
