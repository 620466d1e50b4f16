// Speech output: the texts the form's controls want spoken reach the
// desktop's speech service (speech-dispatcher). Its client library is loaded
// when the engine loads, so the program runs where it is not installed; no
// library or no speech service simply means no speech.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Where the texts go: opened once, then handed each text as UTF-8.
class ISpeechBackend {
public:
    virtual ~ISpeechBackend() = default;
    // True when texts can be spoken from now on.
    virtual bool Open() = 0;
    // Queues the text after what is being spoken (no interruption).
    virtual void Say(const QByteArray& utf8) = 0;
};

// speech-dispatcher through libspeechd.so.2, loaded at run time. With
// autospawn the library may start the user's speech service.
std::unique_ptr<ISpeechBackend> MakeSpeechDispatcherBackend(bool autospawn = true);

class CJAWSEngine {
public:
    // Without a back end: speech-dispatcher.
    explicit CJAWSEngine(std::unique_ptr<ISpeechBackend> backend = nullptr);
    virtual ~CJAWSEngine();
    CJAWSEngine(const CJAWSEngine&) = delete;
    CJAWSEngine& operator=(const CJAWSEngine&) = delete;

    // Opens the back end once; true when speech is available.
    bool Load();
    bool IsLoaded() const { return m_loaded; }
    // Speaks the text (an empty one too) when loaded; a failure of the back
    // end is reported through onError and the program goes on.
    void Say(const QString& text);

    std::function<void()> onError;

private:
    std::unique_ptr<ISpeechBackend> m_backend;
    bool m_loaded = false;
};
