// The translation files of the user-interface languages, and the language a
// program without settings of its own (the package tool) speaks: the one
// the person's locale names.
#pragma once

#include <QString>
#include <QStringView>

class QTranslator;

// The translation file of a language code ("de" gives "Velqua.qm", "fr"
// "Tamsel.qm", "nl" "Orrinel.qm"); empty for English and for a language
// the program has no texts of.
QString TranslationFileOfCode(QStringView code);

// The language code of the locale that messages are read in, by the
// variables in the order the C library takes them (LC_ALL, then
// LC_MESSAGES, then LANG): "de" for "de_DE.UTF-8"; empty when none is set
// or it is "C" or "POSIX".
QString MessagesLanguageCode();

// Loads the translation of the person's language from the folder into the
// translator and installs it, where the program has that language; false,
// with the program's own English texts kept, otherwise. The translator must
// outlive its use.
bool InstallMessagesTranslation(QTranslator& translator, const QString& folder);
