#include "filler/shell/jaws_engine.h"

#include <QLoggingCategory>

#include <dlfcn.h>
#include <libspeechd.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcSpeech, "tessilo.speech")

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
        if (!open || !m_say || !m_close) {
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
        // The library waits for every answer of the service: one that stops
        // answering must cost seconds, never the program.
        const timeval limit {kAnswerSeconds, 0};
        if (setsockopt(m_connection->socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0
            || setsockopt(m_connection->socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
            qCWarning(lcSpeech) << "no time limit on the speech service:" << std::strerror(errno);
            Close();
            return false;
        }
        return true;
    }

    void Say(const QByteArray& utf8) override
    {
        // Nothing to speak. The service cannot take an empty message either:
        // it would read the next commands as its text and answer no more.
        if (!m_connection || !m_say || utf8.trimmed().isEmpty()) {
            return;
        }
        if (m_say(m_connection, SPD_MESSAGE, utf8.constData()) < 0) {
            qCWarning(lcSpeech) << "the speech service does not answer: speech output ends";
            Close();
        }
    }

private:
    static constexpr int kAnswerSeconds = 2;

    void Close()
    {
        if (m_connection && m_close) {
            m_close(m_connection);
        }
        m_connection = nullptr;
    }

    bool m_autospawn;
    void* m_library = nullptr;
    SPDConnection* m_connection = nullptr;
    decltype(&spd_say) m_say = nullptr;
    decltype(&spd_close) m_close = nullptr;
};

} // namespace

std::unique_ptr<ISpeechBackend> MakeSpeechDispatcherBackend(bool autospawn)
{
    return std::make_unique<CSpeechDispatcherBackend>(autospawn);
}

CJAWSEngine::CJAWSEngine(std::unique_ptr<ISpeechBackend> backend)
    : m_backend(backend ? std::move(backend) : MakeSpeechDispatcherBackend())
{
}

CJAWSEngine::~CJAWSEngine() = default;

bool CJAWSEngine::Load()
{
    if (!m_loaded) {
        m_loaded = m_backend->Open();
    }
    return m_loaded;
}

void CJAWSEngine::Say(const QString& text)
{
    if (!m_loaded) {
        return;
    }
    try {
        m_backend->Say(text.toUtf8());
    } catch (const std::exception& e) {
        qCWarning(lcSpeech) << "speech failed:" << e.what();
        if (onError) {
            onError();
        }
    }
}
