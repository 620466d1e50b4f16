#include "filler/shell/jaws_engine.h"

#include "filler/document/test_host.h"
#include "filler/document/xml_interface.h"
#include "filler/model/string_table.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What the fake speech service was asked.
struct SpeechLog {
    bool available = true;
    bool failSay = false;
    int opens = 0;
    std::vector<QByteArray> said;
};

class CFakeSpeech final : public ISpeechBackend {
public:
    explicit CFakeSpeech(SpeechLog& log)
        : m_log(log)
    {
    }
    bool Open() override
    {
        ++m_log.opens;
        return m_log.available;
    }
    void Say(const QByteArray& utf8) override
    {
        if (m_log.failSay) {
            throw std::runtime_error("speech service gone");
        }
        m_log.said.push_back(utf8);
    }

private:
    SpeechLog& m_log;
};

TEST(JAWSEngine, SpeaksEachTextInOrderOnceLoaded)
{
    SpeechLog log;
    CJAWSEngine engine(std::make_unique<CFakeSpeech>(log));
    engine.Say(QStringLiteral("before loading"));
    EXPECT_TRUE(log.said.empty());
    ASSERT_TRUE(engine.Load());
    EXPECT_TRUE(engine.Load());
    EXPECT_EQ(log.opens, 1); // no reloading
    engine.Say(QStringLiteral("Name"));
    engine.Say(QString());
    engine.Say(QStringLiteral("Stra\u00dfe \u00c4rger"));
    const std::vector<QByteArray> expected {"Name", "",
        "Stra\xc3\x9f"
        "e \xc3\x84rger"};
    EXPECT_EQ(log.said, expected);

    int errors = 0;
    engine.onError = [&] { ++errors; };
    log.failSay = true;
    engine.Say(QStringLiteral("lost"));
    EXPECT_EQ(errors, 1);
    log.failSay = false;
    engine.Say(QStringLiteral("again"));
    EXPECT_EQ(log.said.back(), QByteArray("again"));
}

TEST(JAWSEngine, SpeechDispatcherAnswersOrIsAbsentWithoutHarm)
{
    // Whatever this machine has: the library and a running service, the
    // library alone, or nothing. No service is started.
    CJAWSEngine engine(MakeSpeechDispatcherBackend(false));
    const bool loaded = engine.Load();
    EXPECT_EQ(engine.IsLoaded(), loaded);
    engine.Say(QStringLiteral("Tessilo"));
}

// The main frame loads speech unless it is switched off, and says that no
// service answers only when the user switched speech on.
TEST(JAWSEngine, MainFrameReportsMissingSpeechOnlyWhenSwitchedOn)
{
    QTemporaryDir dir;
    CShellSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    CTestHost host;
    CXMLInterface xml(host);
    CPXTMainFrame frame(settings, host, xml);
    host.messages.clear();

    const struct {
        CShellSettings::Speech setting;
        bool available;
        int opens;
        bool reported;
        bool spoken;
    } cases[] = {
        {CShellSettings::Speech::Auto, false, 1, false, false},
        {CShellSettings::Speech::On, false, 1, true, false},
        {CShellSettings::Speech::Off, true, 0, false, false},
        {CShellSettings::Speech::Auto, true, 1, false, true},
        {CShellSettings::Speech::On, true, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.setting) * 10 + int(c.available));
        settings.WriteSpeech(c.setting);
        EXPECT_EQ(settings.ReadSpeech(), c.setting);
        SpeechLog log;
        log.available = c.available;
        host.messages.clear();
        frame.LoadSpeech(std::make_unique<CJAWSEngine>(std::make_unique<CFakeSpeech>(log)), host.Messages());
        EXPECT_EQ(log.opens, c.opens);
        EXPECT_EQ(host.sink.Saw(IDS_SPEECH_INIT_FAILED), c.reported);
        EXPECT_EQ(host.messages.size(), c.reported ? 1u : 0u);
        frame.SpeakText(QStringLiteral("Vorname"));
        EXPECT_EQ(log.said, c.spoken ? std::vector<QByteArray> {"Vorname"} : std::vector<QByteArray> {});
    }
}

} // namespace
