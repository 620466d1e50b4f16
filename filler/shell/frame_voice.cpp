#include "filler/shell/frame_voice.h"

#include "filler/document/ui_language.h"
#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/shell/jaws_engine.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/status_notice.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStatusBar>
#include <QTranslator>

CFrameVoice::CFrameVoice(CShellSettings& settings)
    : m_settings(settings)
    , m_language(settings.ReadLanguage())
{
}

CFrameVoice::~CFrameVoice()
{
    for (QTranslator* translator : {m_translator.get(), m_qtTranslator.get()}) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
        }
    }
}

bool CFrameVoice::SetLanguage(int language)
{
    if (language == m_language) {
        return false;
    }
    m_language = language;
    return true;
}

void CFrameVoice::InstallTranslations()
{
    for (std::unique_ptr<QTranslator>* translator : {&m_translator, &m_qtTranslator}) {
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    }
    const QString file = LanguageFileName(m_language);
    if (file.isEmpty()) {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    // A missing or damaged file leaves the program's own English texts.
    if (!translator->load(LanguageFolder() + u'/' + file)) {
        return;
    }
    // Qt's own texts (the standard buttons, the file and colour dialogs) in
    // the same language, where Qt's translations are installed.
    auto qtTranslator = std::make_unique<QTranslator>();
    if (qtTranslator->load(QLocale(translator->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTranslator.get());
        m_qtTranslator = std::move(qtTranslator);
    }
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
}

void CFrameVoice::LoadSpeech(std::unique_ptr<CJAWSEngine> engine, IMessageSink& messages)
{
    m_speech.reset();
    const CShellSettings::Speech setting = m_settings.ReadSpeech();
    if (setting == CShellSettings::Speech::Off || !engine) {
        return;
    }
    m_speech = std::move(engine);
    m_speech->onError = [&messages] { messages.Show(IDS_SPEECH_INTERNAL_ERROR, {}, MessageIcon::Error); };
    // The service answers in its own time: the window does not wait for it,
    // and speech stays off when it has not answered within two seconds.
    m_speech->LoadInBackground([&messages, setting](bool loaded) {
        if (!loaded && setting == CShellSettings::Speech::On) {
            messages.Show(IDS_SPEECH_INIT_FAILED, {}, MessageIcon::Warning);
        }
    });
}

bool CFrameVoice::IsSpeechLoading() const
{
    return m_speech && m_speech->IsLoading();
}

void CFrameVoice::Speak(const QString& text, const QString& locale)
{
    // Every road to the speech output ends here: a control's spoken text, a
    // sentence that quotes a field's name and a check's message, a result
    // read out. The form's parts are cut where they are put in; what is
    // said at once is held to what the status bar shows.
    if (m_speech) {
        m_speech->Say(CutForMessage(text, kMostToldCharacters), locale);
    }
}

void CFrameVoice::SetNotice(QStatusBar* bar, CStatusNotice* notice)
{
    m_bar = bar;
    m_notice = notice;
}

void CFrameVoice::TellNotice(const QString& text)
{
    // A message of the bar would cover the notice.
    if (m_bar) {
        m_bar->clearMessage();
    }
    // A notice may quote the form's texts (the titles of the pages that
    // came): the bar shows no more of them than it says.
    const QString told = CutForMessage(text, kMostToldCharacters);
    if (m_notice) {
        m_notice->Tell(told);
    }
    Speak(told, LanguageCode(m_language));
}

void CFrameVoice::TellProgress(const QString& text, int number, int count)
{
    if (count <= 0) {
        return;
    }
    const int tenth = int(qint64(number) * 10 / count);
    if (number <= 1 || count != m_progressCount || !m_progressTold.isValid()) {
        // The output begins.
        m_progressCount = count;
        m_progressTenth = tenth;
        m_progressTold.start();
        return;
    }
    if (number >= count || tenth <= m_progressTenth || m_progressTold.elapsed() < m_progressGap.count()) {
        return;
    }
    m_progressTenth = tenth;
    m_progressTold.start();
    TellNotice(text);
}
