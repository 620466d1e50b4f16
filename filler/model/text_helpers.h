// Small text and number helpers of the form model, all without state.
#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

class COrderedStringMap;

// The UTF-16 units of a QString, valid while the QString lives unchanged.
std::u16string_view Utf16View(const QString& text);

// Number prefixes read as the C runtime's atoi and atof read them, whatever
// the locale ("12abc" gives 12, no digits give 0).
int TextToInt(const QString& text);
double TextToDouble(const QString& text);

// Text without every "<lf>" and "<br>": what a maximum length counts.
QString WithoutBreakMarkup(const QString& text);

// Whether a number as stored (digits, one point, a sign) has more digits
// than `precision` allows with `scale` of them after the point.
bool HasTooManyDigits(const QString& number, int precision, int scale);

// A whole number as printf's "%0*d" writes it: the sign, then zeros up to
// the width.
QString ZeroPadded(int value, int width);

// A name (a file, a package member) as it may be shown to a person: what
// shows nothing or reads as something it is not is written as an escape
// (\n, \t, \r, \x1b, \u202e, \U000e0001): control characters (a line end,
// the escape that starts a terminal's command), invisible format characters
// (those that turn the direction of the text, so that "invoice" U+202E
// "fdp.exe" would read "invoiceexe.pdf"), line and paragraph separators,
// broken surrogates, private and unassigned characters, every blank but the
// space and a space after a space (so that no run of blanks pushes ".exe"
// out of sight), letters and symbols that show nothing (the Hangul fillers,
// the Braille blank, variation selectors), punctuation that looks like a
// dot, slash, backslash, colon or question mark (the one-dot leader,
// fullwidth and small forms), and the combining marks on one letter past
// the fourth. Everything else stands as it is.
QString PrintableName(const QString& name);
// A name from outside as a window's title shows it: PrintableName, with each
// "[*]" (which a title reads as the place of its modified mark) written
// twice, so that it stands as it is.
QString PrintableTitle(const QString& name);

// The text without the spaces and tabs at either end.
QString TrimBlanks(const QString& text);

// Truncation toward zero that saturates at the int range instead of
// overflowing; NaN gives 0.
int TruncateToInt(double value);

// floor(x) when x - floor(x) < 0.5, else ceil(x): halves round towards +inf
// (2.5 → 3, -2.5 → -2), judged on the value's decimal digits
// (ptext::RoundDecimal), so that 2.675 * 100 (267.49999999999997) is 268.
double RoundHalfUp(double x);

// Splits `list` at any of the delimiter characters, trims blanks from each
// token and tells whether a non-empty token equals `word`, ignoring case.
bool ListContainsToken(const QString& list, const QString& word, const QString& delimiters);

// Case-sensitive; an empty suffix gives true.
bool StringEndsWith(const QString& text, const QString& suffix);

// A binding path "/dataset/@element": `first` is the dataset, `second` the
// element. Without "@", `first` is the path without its first character and
// `second` is empty.
void SplitBindingPath(const QString& path, QString& first, QString& second);

// The values of the map in insertion order, joined with ","; `text` is left
// alone for an empty map.
void JoinListValues(const COrderedStringMap& map, QString& text);

// The value of a system placeholder such as "${system:engine}" (compared
// without case), or the empty text for an unknown one.
QString ResolveSystemVariable(const QString& placeholder);

// Line ends as the model stores them: every LF that is not already preceded
// by CR becomes CR LF (texts read from XML arrive with LF line ends).
QString ToCrLf(const QString& text);

// Narrow text: UTF-8, and the ANSI code page of stored narrow text, 1252
// (characters it lacks become "?").
QByteArray ToUtf8(const QString& text);
QString FromUtf8(const char* utf8);
QString FromUtf8(const QByteArray& utf8);
QByteArray ToAnsiText(const QString& text);
QString FromAnsiText(const QByteArray& bytes);
