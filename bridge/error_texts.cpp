/*
 * Holds the German result-code texts in code page 1252 and copies one into a caller's buffer.
 * ErrorTextOf finds a code by linear search through the table. WriteErrorText builds the whole
 * text in a local array, either the table's entry or the default prefix followed by the decimal
 * code, then copies as much as fits and terminates it. Compile-time checks prove that every table
 * text and the longest default text fit kErrorTextBufferSize, so the local array never overflows.
 */
#include "bridge/error_texts.h"

#include <charconv>
#include <cstring>
#include <string>

namespace maritu {

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// "\xE4" is a-umlaut and "\xFC" u-umlaut in code page 1252.
constexpr ErrorText kErrorTexts[] = {
    {-99, "Unbekannter Fehler"},
    {-98, "JVM konnte nicht geladen werden"},
    {-97, "JVM ist schon geladen"},
    {-96, "JVM ist nicht geladen"},
    {-95, "Klasse kann nicht gefunden werden"},
    {-94, "Methode kann nicht aufgerufen werden"},
    {-93, "JNI Exception"},
    {-15, "Attachment konnte nicht eingelesen werden"},
    {-14, "Proxyeinstellung gescheitert"},
    {-13, "BackendData konnte nicht erzeugt werden"},
    {-12, "IntermedData konnte nicht erzeugt werden"},
    {-11, "Falsche Parameter"},
    {-10, "Falsche Pineingabe"},
    {-9, "Verbindungsfehler"},
    {-8, "Config.dat konnte nicht geladen werden"},
    {-7, "Backend-Zertifikat kann nicht geladen werden"},
    {-6, "CA-Zertifikat kann nicht geladen werden"},
    {-5, "PKCS#12-Datei zur Signatur kann nicht geladen werden"},
    {-4,
        "PKCS#12-Datei zur Verschl\xFC"
        "sselung kann nicht geladen werden"},
    {-3, "XSLT kann nicht geladen werden"},
    {-2,
        "Intermedi\xE4"
        "rs-Zertifikat kann nicht geladen werden"},
    {-1, "Abbruch durch Benutzer"},
};

constexpr bool AllFit()
{
    for (const ErrorText& entry : kErrorTexts) {
        // The + 1 counts the terminator, which the caller's buffer must also hold.
        if (std::char_traits<char>::length(entry.text) + 1 > kErrorTextBufferSize) {
            return false;
        }
    }
    return true;
}
static_assert(AllFit(), "an error text does not fit the documented buffer");

constexpr char kNoText[] = "Kein Fehlertext vorhanden\nFehlernummer: ";
// The longest code, -2147483648, has 11 characters.
static_assert(sizeof kNoText + 11 <= kErrorTextBufferSize, "the default text does not fit the documented buffer");

} // namespace

const char* ErrorTextOf(int code)
{
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return nullptr;
}

std::size_t WriteErrorText(int code, char* buffer, std::size_t bufferSize)
{
    char text[kErrorTextBufferSize];
    std::size_t length = 0;
    if (const char* known = ErrorTextOf(code)) {
        length = std::strlen(known);
        std::memcpy(text, known, length);
    } else {
        length = sizeof kNoText - 1;
        std::memcpy(text, kNoText, length);
        // to_chars appends the digits after the prefix, and its end pointer minus text is the
        // whole length: 40 prefix characters plus 11 for INT_MIN give 51.
        length = static_cast<std::size_t>(std::to_chars(text + length, text + sizeof text, code).ptr - text);
    }
    if (buffer && bufferSize > 0) {
        // A buffer that is too small keeps bufferSize - 1 characters plus the terminator, so
        // bufferSize 12 keeps 11 characters.
        const std::size_t written = length < bufferSize ? length : bufferSize - 1;
        std::memcpy(buffer, text, written);
        buffer[written] = '\0';
    }
    return length;
}

} // namespace maritu
