#include "filler/shell/jaws_engine.h"

#include <QLoggingCategory>
#include <QTimer>

#include <dlfcn.h>
#include <libspeechd.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// Off unless asked for (QT_LOGGING_RULES="tessilo.speech.info=true"): a
// desktop without a speech service is the usual case, not a fault.
Q_LOGGING_CATEGORY(lcSpeech, "tessilo.speech", QtWarningMsg)

class CSpeechDispatcherBackend final : public ISpeechBackend {
public:
    explicit CSpeechDispatcherBackend(bool autospawn)
        : m_autospawn(autospawn)
    {
    }

    ~CSpeechDispatcherBackend() override
    {
        Close();
        // The library stays loaded: its own allocations outlive the
        // connection, and unloading it buys nothing.
    }

    bool Open() override
    {
        m_library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!m_library) {
            qCInfo(lcSpeech) << "speech-dispatcher's library is not installed:" << dlerror();
            return false;
        }
        auto open = reinterpret_cast<decltype(&spd_open2)>(dlsym(m_library, "spd_open2"));
        m_say = reinterpret_cast<decltype(&spd_say)>(dlsym(m_library, "spd_say"));
        m_close = reinterpret_cast<decltype(&spd_close)>(dlsym(m_library, "spd_close"));
        m_setLanguage = reinterpret_cast<decltype(&spd_set_language)>(dlsym(m_library, "spd_set_language"));
        m_execute = reinterpret_cast<decltype(&spd_execute_command_with_reply)>(
            dlsym(m_library, "spd_execute_command_with_reply"));
        if (!open || !m_say || !m_close || !m_setLanguage || !m_execute) {
            qCWarning(lcSpeech) << "speech-dispatcher's library lacks its functions";
            return false;
        }
        char* error = nullptr;
        m_connection = open("tessilo", "main", nullptr, SPD_MODE_SINGLE, nullptr, m_autospawn ? 1 : 0, &error);
        if (!m_connection) {
            qCInfo(lcSpeech) << "no speech service:" << (error ? error : "");
            free(error); // the library's own allocation
            return false;
        }
        // The library hands back a connection even when the service hung up
        // before it answered the greeting.
        if (IsBroken()) {
            qCInfo(lcSpeech) << "the speech service hung up: no speech";
            Close();
            return false;
        }
        // The library waits for every answer of the service: one that stops
        // answering must cost seconds, never the program.
        const timeval limit {kAnswerSeconds, 0};
        if (setsockopt(m_connection->socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0
            || setsockopt(m_connection->socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
            qCWarning(lcSpeech) << "no time limit on the speech service:" << std::strerror(errno);
            Close();
            return false;
        }
        // The user's own language: the one for texts of no known language.
        // A service that goes away or stops answering here (it may be ending
        // while this thread was still waiting for its greeting) ends speech.
        if (!AskLanguage(m_defaultLanguage)) {
            qCInfo(lcSpeech) << "the speech service does not answer: no speech";
            Close();
            return false;
        }
        m_language = m_defaultLanguage;
        return true;
    }

    void Say(const QByteArray& utf8, const QByteArray& language) override
    {
        // Nothing to speak. The service cannot take an empty message either:
        // it would read the next commands as its text and answer no more.
        if (!m_connection || !m_say || utf8.trimmed().isEmpty()) {
            return;
        }
        // The language holds for the connection until it is set again.
        const QByteArray wanted = language.isEmpty() ? m_defaultLanguage : language;
        if (!wanted.isEmpty() && wanted != m_language) {
            if (m_setLanguage(m_connection, wanted.constData()) < 0) {
                qCWarning(lcSpeech) << "the speech service does not answer: speech output ends";
                Close();
                return;
            }
            m_language = wanted;
        }
        if (m_say(m_connection, SPD_MESSAGE, utf8.constData()) < 0) {
            qCWarning(lcSpeech) << "the speech service does not answer: speech output ends";
            Close();
        }
    }

private:
    static constexpr int kAnswerSeconds = 2;

    // The library closes the socket with its stream when the service hangs
    // up or stops answering, and leaves the stream empty.
    bool IsBroken() const { return m_connection && !m_connection->stream; }

    // Asks the service for its language ("GET language", answered as
    // "251-de" and a closing line). The library's own getter parses its
    // reply without looking whether one came, and reads a null text when
    // the service is gone: the command is sent and its answer read here.
    bool AskLanguage(QByteArray& language)
    {
        char* reply = nullptr;
        const int status = m_execute(m_connection, "GET language", &reply);
        const QByteArray answer = reply ? QByteArray(reply) : QByteArray();
        free(reply); // the library's own allocation
        // No answer at all: the service is gone. An answer that refuses
        // leaves the choice to the service.
        if (answer.isEmpty() || IsBroken()) {
            return false;
        }
        const qsizetype end = answer.indexOf("\r\n");
        if (status != 0 || end < 4 || answer[3] != '-') {
            language.clear();
            return true;
        }
        language = answer.mid(4, end - 4);
        return true;
    }

    void Close()
    {
        if (m_connection && m_close) {
            // Its socket was closed already: closing that number again could
            // close what another thread has opened since under it.
            if (IsBroken()) {
                m_connection->socket = -1;
            }
            m_close(m_connection);
        }
        m_connection = nullptr;
    }

    bool m_autospawn;
    void* m_library = nullptr;
    SPDConnection* m_connection = nullptr;
    decltype(&spd_say) m_say = nullptr;
    decltype(&spd_close) m_close = nullptr;
    decltype(&spd_set_language) m_setLanguage = nullptr;
    decltype(&spd_execute_command_with_reply) m_execute = nullptr;
    QByteArray m_defaultLanguage;
    // The language the connection is set to.
    QByteArray m_language;
};

} // namespace

QByteArray SpeechLanguage(const QString& locale)
{
    // Only letters reach the service: its commands are lines of text.
    qsizetype end = 0;
    while (end < locale.size() && end <= 3 && locale[end].isLetter() && locale[end].unicode() < 128) {
        ++end;
    }
    if (end < 2 || end > 3 || (end < locale.size() && !QStringView(u"-_.@").contains(locale[end]))) {
        return {};
    }
    return locale.left(end).toLatin1().toLower();
}

std::unique_ptr<ISpeechBackend> MakeSpeechDispatcherBackend(bool autospawn)
{
    return std::make_unique<CSpeechDispatcherBackend>(autospawn);
}

// What the opening thread leaves for the engine: -1 while it runs, then 0
// or 1.
struct CJAWSEngine::OpenState {
    std::atomic<int> result {-1};
};

CJAWSEngine::CJAWSEngine(std::unique_ptr<ISpeechBackend> backend)
    : m_backend(backend ? std::move(backend) : MakeSpeechDispatcherBackend())
{
}

CJAWSEngine::~CJAWSEngine() = default;

bool CJAWSEngine::Load()
{
    if (!m_loaded && !m_tried && m_backend) {
        m_loaded = m_backend->Open();
    }
    return m_loaded;
}

void CJAWSEngine::LoadInBackground(std::function<void(bool loaded)> done, std::chrono::milliseconds limit)
{
    if (m_poll || m_loaded || m_tried || !m_backend) {
        if (done && !m_poll) {
            done(m_loaded);
        }
        return;
    }
    m_done = std::move(done);
    m_opening = std::make_shared<OpenState>();
    // The thread holds the back end and the state: should the service never
    // answer, the thread waits alone and whatever it opens late it closes.
    std::thread([backend = m_backend, state = m_opening] { state->result = backend->Open() ? 1 : 0; }).detach();

    const auto started = std::chrono::steady_clock::now();
    m_poll = std::make_unique<QTimer>();
    m_poll->setInterval(20);
    QObject::connect(m_poll.get(), &QTimer::timeout, [this, started, limit] {
        const int result = m_opening->result;
        if (result >= 0) {
            Settle(result == 1);
        } else if (std::chrono::steady_clock::now() - started >= limit) {
            qCInfo(lcSpeech) << "the speech service did not answer in" << limit.count() << "ms: no speech";
            // Given up: the opening thread's copy is the last one.
            m_backend.reset();
            Settle(false);
        }
    });
    m_poll->start();
}

void CJAWSEngine::Settle(bool loaded)
{
    m_loaded = loaded;
    m_tried = true;
    m_opening.reset();
    // Not deleted inside its own signal.
    m_poll->stop();
    m_poll.release()->deleteLater();
    if (auto done = std::move(m_done)) {
        done(loaded);
    }
}

void CJAWSEngine::Say(const QString& text, const QString& locale)
{
    if (!m_loaded || !m_backend) {
        return;
    }
    try {
        m_backend->Say(text.toUtf8(), SpeechLanguage(locale));
    } catch (const std::exception& e) {
        qCWarning(lcSpeech) << "speech failed:" << e.what();
        if (onError) {
            onError();
        }
    }
}
