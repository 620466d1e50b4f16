#include "filler/shell/jaws_engine.h"

#include "filler/document/test_host.h"
#include "filler/model/string_table.h"
#include "filler/shell/frame_voice.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/settings.h"
#include "filler/shell/status_notice.h"
#include "filler/view/accessibility_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// What the fake speech service was asked.
struct SpeechLog {
    bool available = true;
    bool failSay = false;
    int opens = 0;
    std::vector<QByteArray> said;
    std::vector<QByteArray> languages;
};

// How many descriptors the process holds open.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder)) {
            ++count;
        }
        ::closedir(folder);
    }
    return count;
}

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
    void Say(const QByteArray& utf8, const QByteArray& language) override
    {
        if (m_log.failSay) {
            throw std::runtime_error("speech service gone");
        }
        m_log.said.push_back(utf8);
        m_log.languages.push_back(language);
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

// Each text goes with the language of the locale it is written in; a locale
// that names no language (or would carry more than letters to the service)
// leaves the choice to the user's own default.
TEST(JAWSEngine, TextsGoWithTheLanguageOfTheirLocale)
{
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"en_EN", "en"},
        {"de_DE", "de"},
        {"fr", "fr"},
        {"nl-NL", "nl"},
        {"EN", "en"},
        {"en_GB.UTF-8", "en"},
        {"gsw_CH", "gsw"},
        {"sr@latin", "sr"},
        {"", ""},
        {"C", ""},
        {"POSIX", ""},
        {"english", ""},
        {"e1", ""},
        {"en\r\nQUIT", ""},
        {"en QUIT", ""},
        {"\u00e9n", ""},
    };
    SpeechLog log;
    CJAWSEngine engine(std::make_unique<CFakeSpeech>(log));
    ASSERT_TRUE(engine.Load());
    for (const auto& c : cases) {
        const QString locale = QString::fromUtf8(c.locale);
        EXPECT_EQ(SpeechLanguage(locale), QByteArray(c.language)) << c.locale;
        engine.Say(QStringLiteral("Name"), locale);
        EXPECT_EQ(log.languages.back(), QByteArray(c.language)) << c.locale;
    }
    engine.Say(QStringLiteral("Name"));
    EXPECT_EQ(log.languages.back(), QByteArray());
}

// Points the speech library of this process at a service's socket while it
// lives, and back at what was there before.
class CSpeechAddress {
public:
    explicit CSpeechAddress(const QByteArray& socket)
        : m_before(qgetenv("SPEECHD_ADDRESS"))
    {
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + socket);
    }
    ~CSpeechAddress()
    {
        if (m_before.isEmpty()) {
            qunsetenv("SPEECHD_ADDRESS");
        } else {
            qputenv("SPEECHD_ADDRESS", m_before);
        }
    }
    CSpeechAddress(const CSpeechAddress&) = delete;
    CSpeechAddress& operator=(const CSpeechAddress&) = delete;

private:
    QByteArray m_before;
};

// A speech service of the test's own making that plays one part of a
// conversation: it answers the client's greeting or not, then hangs up or
// falls silent, as a service does that ends (or is stopped) while a client
// is still opening its connection.
class CScriptedSpeechService {
public:
    enum class After { HangUp, FallSilent };

    CScriptedSpeechService(bool greet, After after)
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("speechd.sock")));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (!m_dir.isValid() || m_listener < 0 || size_t(path.size()) >= sizeof address.sun_path) {
            return;
        }
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 4) != 0) {
            return;
        }
        m_thread = std::thread([this, greet, after] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            QByteArray heard;
            char byte = 0;
            while (!heard.endsWith("\r\n") && ::read(client, &byte, 1) == 1) {
                heard += byte;
            }
            m_greeting = heard;
            if (greet) {
                const char answer[] = "208 OK CLIENT NAME SET\r\n";
                [[maybe_unused]] const ssize_t n = ::write(client, answer, sizeof answer - 1);
            }
            if (after == After::FallSilent) {
                // Reads what comes and answers nothing until the test ends.
                while (::read(client, &byte, 1) == 1) { }
            }
            ::close(client);
        });
        m_address.emplace(path);
        m_running = true;
    }
    ~CScriptedSpeechService()
    {
        Finish();
        ::close(m_listener);
    }
    CScriptedSpeechService(const CScriptedSpeechService&) = delete;
    CScriptedSpeechService& operator=(const CScriptedSpeechService&) = delete;

    bool IsRunning() const { return m_running; }
    // Ends the conversation (once the client has closed its end) and
    // answers what the client said first.
    QByteArray Finish()
    {
        // Ends an accept that nobody came to.
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_greeting;
    }

private:
    QTemporaryDir m_dir;
    int m_listener = -1;
    std::thread m_thread;
    QByteArray m_greeting;
    std::optional<CSpeechAddress> m_address;
    bool m_running = false;
};

// A service that ends while the engine is still opening its connection
// (before or after answering its greeting), or stops answering right after
// the greeting, leaves the program without speech, and nothing worse: the
// speech library reads the answers of its getters without looking whether
// one came.
TEST(JAWSEngine, AServiceThatEndsWhileTheConnectionOpensLeavesNoSpeech)
{
    const struct {
        const char* name;
        bool greet;
        CScriptedSpeechService::After after;
    } cases[] = {
        {"hangs up before the greeting's answer", false, CScriptedSpeechService::After::HangUp},
        {"hangs up after the greeting", true, CScriptedSpeechService::After::HangUp},
        {"falls silent after the greeting", true, CScriptedSpeechService::After::FallSilent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedSpeechService service(c.greet, c.after);
        ASSERT_TRUE(service.IsRunning());
        const int descriptorsBefore = OpenDescriptors();
        {
            CJAWSEngine engine(MakeSpeechDispatcherBackend(false));
            EXPECT_FALSE(engine.Load());
            engine.Say(QStringLiteral("Vorname"));
        }
        const QByteArray greeting = service.Finish();
        EXPECT_TRUE(greeting.startsWith("SET SELF CLIENT_NAME")) << greeting.constData();
        // Closed, and once.
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    }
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

// A private speech-dispatcher (its own socket, configuration and log, sound
// to libao's null driver) that the engines of this process talk to while it
// lives. A recording service speaks through a module that writes down each
// text with the language it was to be read in; its users' default language
// is German.
class CPrivateSpeechService {
public:
    explicit CPrivateSpeechService(bool recording = false)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
        if (program.isEmpty() || !m_dir.isValid()) {
            return;
        }
        const QDir base(m_dir.path());
        base.mkpath(QStringLiteral("config"));
        base.mkpath(QStringLiteral("log"));
        base.mkpath(QStringLiteral("home"));
        const auto write = [&](const QString& name, const QByteArray& text) {
            QFile file(base.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        QByteArray configuration = "AudioOutputMethod \"libao\"\n";
        if (recording) {
            base.mkpath(QStringLiteral("config/modules"));
            const QByteArray spoken = QFile::encodeName(base.filePath(QStringLiteral("spoken.txt")));
            const QByteArray script = QFile::encodeName(base.filePath(QStringLiteral("record.sh")));
            configuration += "DefaultLanguage \"de\"\n"
                             "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
                             "DefaultModule recorder\n";
            QByteArray module = "GenericExecuteSynth \"sh " + script
                + " \\'$LANGUAGE\\' \\'$DATA\\'\"\n"
                  "GenericCmdDependency \"sh\"\n"
                  "DefaultVoice \"rec\"\n"
                  "GenericStripPunctChars \"\"\n";
            for (const char* language : {"de", "en", "fr", "nl"}) {
                module += QByteArray("AddVoice \"") + language + "\" \"MALE1\" \"rec\"\n";
                module += QByteArray("GenericLanguage \"") + language + "\" \"" + language + "\" \"utf-8\"\n";
            }
            if (!write(QStringLiteral("record.sh"), "printf '%s\\t%s\\n' \"$1\" \"$2\" >> '" + spoken + "'\n")
                || !write(QStringLiteral("config/modules/recorder.conf"), module)) {
                return;
            }
        }
        if (!write(QStringLiteral("config/speechd.conf"), configuration)
            || !write(QStringLiteral("home/.libao"), "default_driver=null\n")) {
            return;
        }
        const QString socket = base.filePath(QStringLiteral("speechd.sock"));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), base.filePath(QStringLiteral("home")));
        m_process.setProcessEnvironment(environment);
        // Its log is read from its file.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program,
            {QStringLiteral("--run-single"), QStringLiteral("--log-level"), QStringLiteral("5"),
                QStringLiteral("--log-dir"), base.filePath(QStringLiteral("log")), QStringLiteral("--config-dir"),
                base.filePath(QStringLiteral("config")), QStringLiteral("--socket-path"), socket,
                QStringLiteral("--timeout"), QStringLiteral("0"), QStringLiteral("--pid-file"),
                base.filePath(QStringLiteral("pid"))});
        if (!m_process.waitForStarted(5000) || !QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000)) {
            return;
        }
        m_address.emplace(QFile::encodeName(socket));
        m_running = true;
    }
    ~CPrivateSpeechService()
    {
        m_address.reset();
        Stop();
    }
    CPrivateSpeechService(const CPrivateSpeechService&) = delete;
    CPrivateSpeechService& operator=(const CPrivateSpeechService&) = delete;

    bool IsRunning() const { return m_running; }
    // Makes the service stop answering, and answer again.
    void Freeze(bool frozen) { ::kill(pid_t(m_process.processId()), frozen ? SIGSTOP : SIGCONT); }
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            Freeze(false);
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    // Whether the service queued these texts to be spoken, in this order.
    bool Queued(const std::vector<QByteArray>& texts) const
    {
        QFile file(QDir(m_dir.path()).filePath(QStringLiteral("log/speech-dispatcher.log")));
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray log = file.readAll();
        qsizetype from = 0;
        for (const QByteArray& text : texts) {
            from = log.indexOf("Queueing message |" + text + "|", from);
            if (from < 0) {
                return false;
            }
        }
        return true;
    }

    // What a recording service spoke: "language<TAB>text" a line each.
    QStringList Spoken() const
    {
        QFile file(QDir(m_dir.path()).filePath(QStringLiteral("spoken.txt")));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    std::optional<CSpeechAddress> m_address;
    bool m_running = false;
};

// Runs the work on a thread of its own and says whether it ended within the
// time; a thread that hangs on the service is freed by stopping the service.
bool EndsWithin(int ms, CPrivateSpeechService& service, const std::function<void()>& work)
{
    std::atomic<bool> done {false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool ended = done;
    if (!ended) {
        service.Stop();
    }
    worker.join();
    return ended;
}

// Where speech-dispatcher is installed, a real service receives what the
// engine says, as UTF-8 and in order. An empty text is not sent: the service
// would take the next commands for its text and answer no more.
TEST(JAWSEngine, ARealSpeechServiceReceivesTheTexts)
{
    CPrivateSpeechService service;
    if (!service.IsRunning()) {
        GTEST_SKIP() << "speech-dispatcher is not installed or does not start";
    }
    EXPECT_TRUE(EndsWithin(20000, service, [] {
        CJAWSEngine engine(MakeSpeechDispatcherBackend(false));
        ASSERT_TRUE(engine.Load());
        engine.Say(QString());
        engine.Say(QStringLiteral("Vorname"));
        engine.Say(QString());
        engine.Say(QStringLiteral("Stra\u00dfe"));
    }));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return service.Queued({"Vorname",
                "Stra\xc3\x9f"
                "e"});
        },
        10000));
}

// The service reads each text in the language of its locale, and a text of
// no known language in the user's own default.
TEST(JAWSEngine, ARealSpeechServiceReadsEachTextInItsLanguage)
{
    CPrivateSpeechService service(true);
    if (!service.IsRunning()) {
        GTEST_SKIP() << "speech-dispatcher is not installed or does not start";
    }
    EXPECT_TRUE(EndsWithin(20000, service, [] {
        CJAWSEngine engine(MakeSpeechDispatcherBackend(false));
        ASSERT_TRUE(engine.Load());
        engine.Say(QStringLiteral("Employee ID"), QStringLiteral("en"));
        engine.Say(QStringLiteral("Department"), QStringLiteral("en"));
        engine.Say(QStringLiteral("Nom"), QStringLiteral("fr_FR"));
        engine.Say(QStringLiteral("Vorname"), QString());
        engine.Say(QStringLiteral("Naam"), QStringLiteral("nl_NL"));
        engine.Say(QStringLiteral("Strasse"), QStringLiteral("en\r\nSET self RATE 100"));
    }));
    const QStringList expected {QStringLiteral("en\tEmployee ID"), QStringLiteral("en\tDepartment"),
        QStringLiteral("fr\tNom"), QStringLiteral("de\tVorname"), QStringLiteral("nl\tNaam"),
        QStringLiteral("de\tStrasse")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.Spoken().size() >= expected.size(); }, 20000));
    EXPECT_EQ(service.Spoken(), expected);
}

// A service that stops answering costs the program a few seconds once, then
// speech output ends; the program goes on.
TEST(JAWSEngine, AServiceThatStopsAnsweringDoesNotStopTheProgram)
{
    CPrivateSpeechService service;
    if (!service.IsRunning()) {
        GTEST_SKIP() << "speech-dispatcher is not installed or does not start";
    }
    CJAWSEngine engine(MakeSpeechDispatcherBackend(false));
    ASSERT_TRUE(engine.Load());
    engine.Say(QStringLiteral("Vorname"));
    service.Freeze(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(EndsWithin(20000, service, [&] { engine.Say(QStringLiteral("Nachname")); }));
    EXPECT_LT(timer.elapsed(), 15000);
    timer.restart();
    engine.Say(QStringLiteral("Strasse")); // no longer sent
    EXPECT_LT(timer.elapsed(), 1000);
    service.Freeze(false);
}

// The main frame loads speech unless it is switched off, and says that no
// service answers only when the user switched speech on.
TEST(JAWSEngine, MainFrameReportsMissingSpeechOnlyWhenSwitchedOn)
{
    QTemporaryDir dir;
    CShellSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    CTestHost host;
    CPXTMainFrame frame(settings, host);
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
        frame.Voice().LoadSpeech(std::make_unique<CJAWSEngine>(std::make_unique<CFakeSpeech>(log)), host.Messages());
        ASSERT_TRUE(QTest::qWaitFor([&frame] { return !frame.Voice().IsSpeechLoading(); }, 10000));
        EXPECT_EQ(log.opens, c.opens);
        EXPECT_EQ(host.sink.Saw(IDS_SPEECH_INIT_FAILED), c.reported);
        EXPECT_EQ(host.messages.size(), c.reported ? 1u : 0u);
        frame.Voice().Speak(QStringLiteral("Vorname"));
        EXPECT_EQ(log.said, c.spoken ? std::vector<QByteArray> {"Vorname"} : std::vector<QByteArray> {});
    }
}

// A main frame, shown, whose speech goes to the fake.
struct SpokenFrame {
    QTemporaryDir dir;
    CShellSettings settings {dir.filePath(QStringLiteral("settings.ini"))};
    CTestHost host;
    SpeechLog log;
    std::unique_ptr<CPXTMainFrame> frame;

    bool Start()
    {
        // Off while the frame is made, so that it starts no speech service
        // of its own; then on, with the fake.
        settings.WriteSpeech(CShellSettings::Speech::Off);
        frame = std::make_unique<CPXTMainFrame>(settings, host);
        settings.WriteSpeech(CShellSettings::Speech::On);
        frame->Voice().LoadSpeech(std::make_unique<CJAWSEngine>(std::make_unique<CFakeSpeech>(log)), host.Messages());
        if (!QTest::qWaitFor([this] { return !frame->Voice().IsSpeechLoading(); }, 10000)) {
            return false;
        }
        frame->show();
        return true;
    }
};

// The frame's notice as a reader meets it, the events sent to readers
// recorded.
struct HeardNotice {
    explicit HeardNotice(CPXTMainFrame& frame)
        : notice(frame.Voice().Notice())
        , node(notice ? QAccessible::queryAccessibleInterface(notice) : nullptr)
    {
    }
    bool Ready() const { return notice && node && recorder.Listening(); }
    // How often the notice appeared since the last call.
    int Shown()
    {
        int shown = 0;
        for (const auto& event : recorder.Take(node)) {
            shown += event.type == QAccessible::ObjectShow ? 1 : 0;
        }
        return shown;
    }

    CStatusNotice* notice;
    CAccessibilityRecorder recorder;
    QAccessibleInterface* node;
};

// How a save ended (and which record is shown now) is told once as it
// happens: a notice in the status bar that a screen reader is told of as it
// appears (a notification named by its text), and, with speech on, spoken
// once in the person's language.
// The same text again is a new notice.
TEST(JAWSEngine, ASavesEndIsANoticeForReadersAndSpokenOnce)
{
    SpokenFrame spoken;
    ASSERT_TRUE(spoken.Start());
    QTemporaryDir& dir = spoken.dir;
    CPXTMainFrame& frame = *spoken.frame;
    SpeechLog& log = spoken.log;
    CStatusNotice* notice = frame.Voice().Notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Notification);
    frame.statusBar()->showMessage(QStringLiteral("a script problem"));

    const QString path = dir.filePath(QStringLiteral("leave-request.pxtp"));
    // A save, the same save again, a failed one, and a print.
    const struct {
        QString told;
        const char* text;
    } cases[] = {{CStatusNotice::SaveText(path, true), "Saved: leave-request.pxtp"},
        {CStatusNotice::SaveText(path, true), "Saved: leave-request.pxtp"},
        {CStatusNotice::SaveText(path, false), "Not saved: leave-request.pxtp"},
        {CStatusNotice::PrintText(QStringLiteral("leave-request.pxtp")), "Printed: leave-request.pxtp"},
        {CStatusNotice::ImagesText(dir.filePath(QStringLiteral("g_1.png")), 1), "Saved as image: g_1.png"},
        {CStatusNotice::ImagesText(dir.filePath(QStringLiteral("g_1.png")), 2),
            "Saved as 2 images, the first: g_1.png"},
        {CStatusNotice::RecordSavedText(), "Record saved"},
        {CStatusNotice::ExportText(dir.filePath(QStringLiteral("export.xml")), 2), "Exported: export.xml, 2 records"},
        {CStatusNotice::ExportText(dir.filePath(QStringLiteral("export.xml")), 1), "Exported: export.xml, 1 record"},
        {CStatusNotice::ExportCancelledText(dir.filePath(QStringLiteral("export.xml"))),
            "Export cancelled: export.xml was left as it was"},
        {CStatusNotice::ImportText(2, 1), "Imported: 2 records, Instance 1 of 2"},
        {CStatusNotice::ImportText(1, 1), "Imported: 1 record, Instance 1 of 1"},
        {CStatusNotice::RecordText(2, 3), "Instance 2 of 3"},
        // A form whose data holds no record yet shows the one filled in.
        {CStatusNotice::RecordText(0, 0), "Instance 1 of 1"},
        {CStatusNotice::SearchWrappedText(1, 3), "From the first record again: Instance 1 of 3"},
        {CStatusNotice::PrintProgressText(12, 120, true), "Printing: Instance 12 of 120"},
        {CStatusNotice::PrintProgressText(3, 10, false), "Printing: Page 3 of 10"},
        {CStatusNotice::PageShownText(2, 2, QStringLiteral("Remedial plan")), "Page 2 of 2: Remedial plan"},
        {CStatusNotice::PageHiddenText(QStringLiteral("Remedial plan")), "Page hidden: Remedial plan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        recorder.Clear();
        log.said.clear();
        log.languages.clear();
        frame.Voice().TellNotice(c.told);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(frame.statusBar()->currentMessage().isEmpty());
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromLatin1(c.text));
        int shown = 0;
        for (const auto& event : recorder.Take(node)) {
            shown += event.type == QAccessible::ObjectShow ? 1 : 0;
        }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(log.said, std::vector<QByteArray> {QByteArray(c.text)});
        EXPECT_EQ(log.languages, std::vector<QByteArray> {SpeechLanguage(LanguageCode(frame.Voice().Language()))});
    }
}

// A save under way, once it runs long, is told as the end of a save is: a
// notice that a reader is told of as it appears, spoken once. It goes with
// the save; a notice told meanwhile (how the save ended) stays.
TEST(JAWSEngine, ASaveUnderWayIsANoticeForReadersAndSpoken)
{
    SpokenFrame spoken;
    ASSERT_TRUE(spoken.Start());
    CPXTMainFrame& frame = *spoken.frame;
    SpeechLog& log = spoken.log;
    HeardNotice heard(frame);
    ASSERT_TRUE(heard.Ready());
    CStatusNotice* notice = heard.notice;
    for (const bool endTold : {false, true}) {
        SCOPED_TRACE(endTold ? "the end told before the save ends" : "the save ends");
        heard.recorder.Clear();
        log.said.clear();
        frame.SetSaving(true);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(heard.node->text(QAccessible::Name), QStringLiteral("Saving..."));
        EXPECT_EQ(heard.Shown(), 1);
        EXPECT_EQ(log.said, std::vector<QByteArray> {"Saving..."});
        if (endTold) {
            frame.Voice().TellNotice(QStringLiteral("Saved: leave-request.pxtp"));
        }
        frame.SetSaving(false);
        EXPECT_EQ(notice->isVisible(), endTold);
        EXPECT_EQ(log.said.size(), endTold ? 2u : 1u);
    }
}

// What is said and told quotes the form's texts (a field's spoken text, a
// page's title): the speech output and the notice carry what the status bar
// shows of them, however long the form made them.
TEST(JAWSEngine, SpeechAndNoticesCarryWhatAMessageCarries)
{
    SpokenFrame spoken;
    ASSERT_TRUE(spoken.Start());
    CPXTMainFrame& frame = *spoken.frame;
    SpeechLog& log = spoken.log;
    CStatusNotice* notice = frame.Voice().Notice();
    ASSERT_NE(notice, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(node, nullptr);
    const QString title(1000000, u't');
    const struct {
        const char* what;
        bool notice;
        QString text;
    } cases[] = {
        {"a spoken text of 8,000,000 letters", false, QString(8000000, u's')},
        {"a spoken text of 300,000 lines", false, QStringLiteral("line\n").repeated(300000)},
        {"a page's title of a million letters", true, CStatusNotice::PageShownText(2, 2, title)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.said.clear();
        if (c.notice) {
            frame.Voice().TellNotice(c.text);
            const QString shown = node->text(QAccessible::Name);
            EXPECT_EQ(shown, CutForMessage(c.text, kMostToldCharacters));
            EXPECT_LE(shown.size(), kMostToldCharacters + 3);
        } else {
            frame.Voice().Speak(c.text);
        }
        ASSERT_EQ(log.said.size(), 1u);
        const QString said = QString::fromUtf8(log.said.front());
        EXPECT_EQ(said, CutForMessage(c.text, kMostToldCharacters));
        EXPECT_LE(said.size(), kMostToldCharacters + 3);
        EXPECT_LE(said.count(u'\n'), kMostArgumentLines);
    }
}

// The progress of long output (a print of 120 records) is told as a
// notice at each tenth of the way, when the gap since the output began or
// was last told has passed: neither its start nor its last step (the end
// has its own notice), and nothing while the gap has not passed. A new
// output begins anew.
TEST(JAWSEngine, AnOutputsProgressIsToldAtEachTenthWhenTheGapHasPassed)
{
    SpokenFrame spoken;
    ASSERT_TRUE(spoken.Start());
    CPXTMainFrame& frame = *spoken.frame;
    SpeechLog& log = spoken.log;
    CStatusNotice* notice = frame.Voice().Notice();
    ASSERT_NE(notice, nullptr);
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(node, nullptr);

    const auto print = [&](int count) {
        std::vector<QByteArray> shown;
        recorder.Clear();
        log.said.clear();
        for (int number = 1; number <= count; ++number) {
            frame.Voice().TellProgress(CStatusNotice::PrintProgressText(number, count, true), number, count);
        }
        for (const auto& event : recorder.Take(node)) {
            if (event.type == QAccessible::ObjectShow) {
                shown.push_back(event.name.toUtf8());
            }
        }
        // Each notice shown is spoken once.
        EXPECT_EQ(log.said, shown);
        return shown;
    };
    std::vector<QByteArray> tenths;
    for (int number = 12; number < 120; number += 12) {
        tenths.push_back("Printing: Instance " + QByteArray::number(number) + " of 120");
    }
    const struct {
        const char* what;
        std::chrono::milliseconds gap;
        int count;
        std::vector<QByteArray> told;
    } cases[] = {
        {"no gap: each tenth", std::chrono::milliseconds(0), 120, tenths},
        {"the same again: begun anew", std::chrono::milliseconds(0), 120, tenths},
        {"two records: nothing between start and end", std::chrono::milliseconds(0), 2, {}},
        {"the gap not passed", std::chrono::hours(1), 120, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame.Voice().SetProgressGap(c.gap);
        EXPECT_EQ(print(c.count), c.told);
    }
    EXPECT_EQ(CFrameVoice::kProgressGap, std::chrono::milliseconds(3000));
}

// A speech service that takes connections but does not answer (stopped
// before the program starts) never holds the window: the main frame is
// built while the service is still stopped, speech stays off once it has
// not answered in two seconds, and the user who switched speech on is told.
TEST(JAWSEngine, AServiceStoppedBeforeTheStartDoesNotHoldTheWindow)
{
    CPrivateSpeechService service;
    if (!service.IsRunning()) {
        GTEST_SKIP() << "speech-dispatcher is not installed or does not start";
    }
    service.Freeze(true);
    // Should the frame wait for the service after all, it is let go after a
    // while, and the test sees that it was.
    std::atomic<bool> released {false};
    std::atomic<bool> finished {false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !finished; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!finished) {
            released = true;
            service.Freeze(false);
        }
    });
    const auto stopWatchdog = qScopeGuard([&] {
        finished = true;
        watchdog.join();
    });

    QTemporaryDir dir;
    CShellSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    settings.WriteSpeech(CShellSettings::Speech::On);
    CTestHost host;
    {
        CPXTMainFrame frame(settings, host);
        EXPECT_FALSE(released) << "the frame waited for the speech service";
        // Built and shown; the service has not answered yet.
        frame.show();
        EXPECT_TRUE(frame.Voice().IsSpeechLoading());
        EXPECT_FALSE(host.sink.Saw(IDS_SPEECH_INIT_FAILED));
        // Given up within the limit, the service still stopped.
        ASSERT_TRUE(QTest::qWaitFor([&frame] { return !frame.Voice().IsSpeechLoading(); }, 15000));
        EXPECT_FALSE(released);
        EXPECT_TRUE(host.sink.Saw(IDS_SPEECH_INIT_FAILED));
        frame.Voice().Speak(QStringLiteral("Vorname")); // speech is off: nothing waits
        EXPECT_FALSE(released);
    }
    service.Freeze(false);
}

} // namespace
