/*
 * Picks the user-interface translation from the locale environment. MessagesLanguageCode reads the
 * language, TranslationFileOfCode maps it to a file name, and InstallMessagesTranslation loads
 * that file from a folder and installs it for the whole application.
 */
#include "filler/document/ui_language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdlib>

namespace {

// Maps a lowercase language code to its translation file; a code missing here, English included,
// gets no translation.
constexpr struct {
    const char16_t* code;
    const char* file;
} kTranslationFiles[] = {
    {u"de", "Velqua.qm"},
    {u"fr", "Tamsel.qm"},
    {u"nl", "Orrinel.qm"},
};

} // namespace

QString TranslationFileOfCode(QStringView code)
{
    for (const auto& entry : kTranslationFiles) {
        if (code == QStringView(entry.code)) {
            return QString::fromLatin1(entry.file);
        }
    }
    return {};
}

QString MessagesLanguageCode()
{
    // The first variable that is set and non-empty decides alone; an unset or empty one passes on
    // to the next.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        // language[_territory][.codeset][@modifier]
        QString code = QString::fromLocal8Bit(value);
        for (qsizetype i = 0; i < code.size(); ++i) {
            if (code[i] == u'_' || code[i] == u'.' || code[i] == u'@') {
                code.truncate(i);
                break;
            }
        }
        // For example "de_DE.UTF-8" is cut to "de" at the underscore.
        return code == u"C" || code == u"POSIX" ? QString() : code.toLower();
    }
    return {};
}

bool InstallMessagesTranslation(QTranslator& translator, const QString& folder)
{
    const QString file = TranslationFileOfCode(MessagesLanguageCode());
    // An empty file name or a failed load returns before installing, so the built-in texts stay.
    if (file.isEmpty() || !translator.load(folder + u'/' + file)) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}
