// Speech output: the texts the form's controls want spoken reach the
// desktop's speech service (speech-dispatcher). Its client library is loaded
// when the engine loads, so the program runs where it is not installed; no
// library or no speech service simply means no speech.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// Where the texts go: opened once, then handed each text as UTF-8 with the
// language it is written in.
class ISpeechBackend {
public:
    virtual ~ISpeechBackend() = default;
    // True when texts can be spoken from now on.
    virtual bool Open() = 0;
    // Queues the text after what is being spoken (no interruption), to be
    // read by the rules of the language (an ISO 639 code such as "en"); an
    // empty language is the user's own default.
    virtual void Say(const QByteArray& utf8, const QByteArray& language) = 0;
};

// The language code of a locale name ("en_EN", "de-DE", "fr"): its first
// part in lower case when that is two or three ASCII letters, else empty.
QByteArray SpeechLanguage(const QString& locale);

// speech-dispatcher through libspeechd.so.2, loaded at run time. With
// autospawn the library may start the user's speech service.
std::unique_ptr<ISpeechBackend> MakeSpeechDispatcherBackend(bool autospawn = true);

class CJAWSEngine {
public:
    // How long the speech service has to answer the opening.
    static constexpr std::chrono::milliseconds kOpenLimit {2000};

    // Without a back end: speech-dispatcher.
    explicit CJAWSEngine(std::unique_ptr<ISpeechBackend> backend = nullptr);
    virtual ~CJAWSEngine();
    CJAWSEngine(const CJAWSEngine&) = delete;
    CJAWSEngine& operator=(const CJAWSEngine&) = delete;

    // Opens the back end once, on this thread; true when speech is
    // available.
    bool Load();
    // Opens the back end once on a thread of its own and returns at once;
    // `done` runs on this thread (its event loop) with the result, false
    // when the service has not answered within `limit`. A service that
    // never answers holds only that thread, never the caller: the back end
    // is then given up and closes itself should the answer still come.
    void LoadInBackground(std::function<void(bool loaded)> done, std::chrono::milliseconds limit = kOpenLimit);
    bool IsLoading() const { return m_poll != nullptr; }
    bool IsLoaded() const { return m_loaded; }
    // Speaks the text (an empty one too) when loaded, read in the language
    // of the locale (SpeechLanguage; none: the user's default); a failure of
    // the back end is reported through onError and the program goes on.
    void Say(const QString& text, const QString& locale = QString());

    std::function<void()> onError;

private:
    struct OpenState;
    void Settle(bool loaded);

    // Shared with the thread that opens it, which may outlive the engine.
    std::shared_ptr<ISpeechBackend> m_backend;
    bool m_loaded = false;
    bool m_tried = false;
    std::unique_ptr<QTimer> m_poll;
    std::shared_ptr<OpenState> m_opening;
    std::function<void(bool)> m_done;
};
