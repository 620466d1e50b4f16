/*
 * Checks the texts that GetLastError writes through the exported class: every table code and a
 * spread of other codes, the umlaut bytes, the documented buffer size, and how the sized variant
 * cuts. Expected texts are written in UTF-8 and compared after Cp1252ToUtf8 converts the buffer;
 * the umlaut test compares the raw bytes instead.
 */
#include "bridge/client_async.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

// Code page 1252 to UTF-8 through the C library's converter, so that the
// expected texts below can be written as they read.
std::string Cp1252ToUtf8(const char* text)
{
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in(text);
    // A code page 1252 byte becomes at most three UTF-8 bytes, so four times the input size is
    // always enough room.
    std::string out(in.size() * 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    // outLeft is the unused tail, and cutting it off leaves exactly the converted bytes.
    out.resize(out.size() - outLeft);
    return out;
}

struct TextCase {
    int code;
    const char* utf8;
};

// The default-text cases sit just outside both ranges of the table, at zero and a positive code,
// and at the int limits.
const TextCase kTexts[] = {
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
    {-4, "PKCS#12-Datei zur Verschlüsselung kann nicht geladen werden"},
    {-3, "XSLT kann nicht geladen werden"},
    {-2, "Intermediärs-Zertifikat kann nicht geladen werden"},
    {-1, "Abbruch durch Benutzer"},
    // Every other code gets the default text with its number.
    {0, "Kein Fehlertext vorhanden\nFehlernummer: 0"},
    {5, "Kein Fehlertext vorhanden\nFehlernummer: 5"},
    {-16, "Kein Fehlertext vorhanden\nFehlernummer: -16"},
    {-92, "Kein Fehlertext vorhanden\nFehlernummer: -92"},
    {-100, "Kein Fehlertext vorhanden\nFehlernummer: -100"},
    {INT_MAX, "Kein Fehlertext vorhanden\nFehlernummer: 2147483647"},
    {INT_MIN, "Kein Fehlertext vorhanden\nFehlernummer: -2147483648"},
};

TEST(ErrorTexts, EveryCodeGivesItsText)
{
    CClientAsync client;
    for (const TextCase& c : kTexts) {
        char buffer[maritu::kLastErrorBufferSize];
        EXPECT_EQ(client.GetLastError(c.code, buffer), buffer);
        EXPECT_EQ(Cp1252ToUtf8(buffer), c.utf8) << c.code;
    }
}

TEST(ErrorTexts, UmlautsAreSingleBytesOfCodePage1252)
{
    CClientAsync client;
    char buffer[maritu::kLastErrorBufferSize];
    EXPECT_STREQ(client.GetLastError(-4, buffer), "PKCS#12-Datei zur Verschl\xFCsselung kann nicht geladen werden");
    EXPECT_STREQ(client.GetLastError(-2, buffer), "Intermedi\xE4rs-Zertifikat kann nicht geladen werden");
}

TEST(ErrorTexts, NoTextWritesBeyondTheDocumentedBufferSize)
{
    CClientAsync client;
    // Every code from -1000 to 1000 plus the extremes, which covers each table text and many
    // default texts.
    std::vector<int> codes = {INT_MIN, INT_MIN + 1, INT_MAX};
    for (int code = -1000; code <= 1000; ++code) {
        codes.push_back(code);
    }
    for (const int code : codes) {
        char buffer[100];
        // The fill byte reveals any byte written past the documented size.
        std::memset(buffer, 0x55, sizeof buffer);
        client.GetLastError(code, buffer);
        // A length below 60 means the terminator lies inside the documented buffer.
        ASSERT_LT(std::strlen(buffer), maritu::kLastErrorBufferSize) << code;
        for (size_t i = maritu::kLastErrorBufferSize; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], 0x55) << code;
        }
    }
    char buffer[maritu::kLastErrorBufferSize];
    // INT_MIN gives the longest text: 40 prefix characters plus 11 for sign and digits make 51.
    EXPECT_EQ(std::strlen(client.GetLastError(INT_MIN, buffer)), 51u);
}

TEST(ErrorTexts, SizedVariantCutsAndAlwaysTerminates)
{
    CClientAsync client;
    struct SizeCase {
        size_t size;
        const char* expected;
    };
    // Each size keeps size - 1 characters: 4 gives "JNI", 13 drops the last letter of the
    // 13-character text, and 14 or more keep it whole.
    const SizeCase cases[] = {
        {1, ""},
        {4, "JNI"},
        {13, "JNI Exceptio"},
        {14, "JNI Exception"},
        {200, "JNI Exception"},
    };
    for (const SizeCase& c : cases) {
        char buffer[200];
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(client.GetLastError(-93, buffer, c.size), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.size;
        // No byte from the given size on is touched, so the terminator is the last byte written.
        for (size_t i = c.size; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], 0x55) << c.size;
        }
    }
    char untouched = 0x55;
    // Size 0 writes nothing, not even a terminator.
    client.GetLastError(-93, &untouched, 0);
    EXPECT_EQ(untouched, 0x55);
    // Both variants return a null buffer as null.
    EXPECT_EQ(client.GetLastError(-93, nullptr, 10), nullptr);
    EXPECT_EQ(client.GetLastError(-93, nullptr), nullptr);

    char small[12];
    // The default text is cut like any other: 12 bytes keep its first 11 characters.
    EXPECT_STREQ(client.GetLastError(INT_MIN, small, sizeof small), "Kein Fehler");
}

} // namespace
