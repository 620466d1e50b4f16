// The frame's language and voice: the user-interface language with its
// translations (the program's own and Qt's), and the speech output that
// reads controls and the notices of commands that ended where no window
// shows it (a save, a print).
//
// The frame owns it and lays its menus and bars out again when the
// language changes; documents and views reach it through the frame's host.
#pragma once

#include "filler/shell/settings.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

class CJAWSEngine;
class CStatusNotice;
class IMessageSink;
class QStatusBar;
class QTranslator;

class CFrameVoice {
public:
    explicit CFrameVoice(CShellSettings& settings);
    ~CFrameVoice();
    CFrameVoice(const CFrameVoice&) = delete;
    CFrameVoice& operator=(const CFrameVoice&) = delete;

    // The user-interface language (1 English, 2 German, 3 French, 4 Dutch).
    int Language() const { return m_language; }
    // Chooses the language; false when it is the language already.
    bool SetLanguage(int language);
    // Installs the language's translations from the data folder (English
    // when they are missing), with Qt's own texts in the same language where
    // Qt's translations are installed.
    void InstallTranslations();

    // Speech output: the engine is loaded once unless the user switched
    // speech off; that no speech service answers is reported only when the
    // user switched speech on, else logged. The engine opens in the
    // background (at most two seconds); nothing waits for it. The frame
    // loads the speech-dispatcher engine; tests hand in their own.
    void LoadSpeech(std::unique_ptr<CJAWSEngine> engine, IMessageSink& messages);
    // While the speech service has not answered yet.
    bool IsSpeechLoading() const;
    // Speaks a control's text when speech is loaded, read in the language
    // of the locale (empty: the user's default).
    void Speak(const QString& text, const QString& locale = QString());

    // Where notices are told: the status bar and its notice.
    void SetNotice(QStatusBar* bar, CStatusNotice* notice);
    CStatusNotice* Notice() const { return m_notice; }
    // Tells the person how a command they asked for ended where no window
    // shows it: a notice in the status bar that screen readers present as
    // it appears, spoken once through the speech output when it is on, in
    // the person's language.
    void TellNotice(const QString& text);
    // Tells how far long output has come (step number of count, in the
    // text given) as a notice, at a pace a reader can follow: when the
    // steps have passed another tenth of the count and at least
    // kProgressGap has gone by since the output began or was last told.
    // The first step begins the output; its last step is not told (the
    // output's end has a notice of its own).
    static constexpr std::chrono::milliseconds kProgressGap {3000};
    void TellProgress(const QString& text, int number, int count);
    // Tests shorten the gap.
    void SetProgressGap(std::chrono::milliseconds gap) { m_progressGap = gap; }

private:
    CShellSettings& m_settings;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QTranslator> m_qtTranslator; // Qt's own texts (standard buttons, dialogs)
    std::unique_ptr<CJAWSEngine> m_speech;
    QStatusBar* m_bar = nullptr;
    CStatusNotice* m_notice = nullptr;
    int m_language;
    // The output whose progress is told: its count, the tenth last told
    // and the time since it began or was last told.
    std::chrono::milliseconds m_progressGap = kProgressGap;
    int m_progressCount = 0;
    int m_progressTenth = 0;
    QElapsedTimer m_progressTold;
};
