/*
 * Encodes text as Codabar bars on top of the one-dimensional barcode base. TakeAttributes defers
 * to Barcode1D first, then lets optional start and stop attributes replace the stored characters.
 * Prepare rejects bad start or stop characters and any text unit outside the sixteen data
 * characters. Once the base Encode succeeds, Encode frames the text with the start character, an
 * optional modulo-16 check and the stop character, adds them as plain text, and draws each pattern
 * by advancing m_cursorX.
 */
#include "render/barcode/codabar.h"

namespace KelvBarcode {

namespace {

// Seven elements (bar first) and the gap after the character; 1 narrow, 2
// wide. Values 0-15 are "0123456789-$:/.+", 16-19 A-D.
constexpr const char kPatterns[20][9] = {
    "11111221",
    "11112211",
    "11121121",
    "22111111",
    "11211211",
    "21111211",
    "12111121",
    "12112111",
    "12211111",
    "21121111",
    "11122111",
    "11221111",
    "21112121",
    "21211121",
    "21212111",
    "11212121",
    "11221211",
    "12121121",
    "11121221",
    "11122211",
};

constexpr char16_t kDataCharacters[] = u"0123456789-$:/.+";
// Accepted start and stop characters are A-D and their alternates T, N, * and E, in either case
// except *. CharacterValue maps each alternate to the pattern of its letter.
constexpr char16_t kStartStop[] = u"ABCDTN*Eabcdtne";

bool IsStartStop(char16_t c)
{
    for (const char16_t* p = kStartStop; *p; ++p) {
        if (*p == c) {
            return true;
        }
    }
    return false;
}

} // namespace

// Data characters map to 0-15 by their position in kDataCharacters, start and stop characters to
// 16-19, and anything else to -1.
int32_t Codabar::CharacterValue(char16_t c)
{
    for (int32_t i = 0; i < 16; ++i) {
        if (kDataCharacters[i] == c) {
            return i;
        }
    }
    switch (c) {
    case u'A':
    case u'T':
    case u'a':
    case u't':
        return 16;
    case u'B':
    case u'N':
    case u'b':
    case u'n':
        return 17;
    case u'C':
    case u'*':
    case u'c':
        return 18;
    case u'D':
    case u'E':
    case u'd':
    case u'e':
        return 19;
    default:
        return -1;
    }
}

char16_t Codabar::ValueCharacter(int32_t value)
{
    // Values outside 0-15 give '0'. Encode passes only check values in 0-15.
    return value >= 0 && value < 16 ? kDataCharacters[value] : u'0';
}

bool Codabar::TakeAttributes(const Barcode& barcode)
{
    if (!Barcode1D::TakeAttributes(barcode)) {
        return false;
    }
    // An absent attribute keeps the current character. One that is present but unreadable fails
    // the whole call, possibly after the start character was already replaced.
    for (auto [name, field] : {std::pair {attr::kStartChar, &m_startChar}, std::pair {attr::kStopChar, &m_stopChar}}) {
        if (barcode.FindAttribute(name)) {
            uint8_t value = 0;
            if (!ReadChar(barcode, name, value)) {
                return false;
            }
            *field = value;
        }
    }
    return true;
}

bool Codabar::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    // Start and stop are checked before the text, so a bad start is reported even when the text is
    // also invalid.
    if (!IsStartStop(m_startChar)) {
        SetError(error, kErrorCodabarStart, u"Invalid start character");
        return false;
    }
    if (!IsStartStop(m_stopChar)) {
        SetError(error, kErrorCodabarStop, u"Invalid stop character");
        return false;
    }
    for (char16_t c : text.View()) {
        // Start and stop letters inside the data (values 16-19) are rejected along with unknown
        // units.
        if (CharacterValue(c) < 0 || CharacterValue(c) > 15) {
            SetError(error, kErrorCodabarCharacter, u"Not allowed symbol");
            return false;
        }
    }
    encoded = text;
    return true;
}

void Codabar::DrawPattern(char16_t c)
{
    const char* pattern = kPatterns[CharacterValue(c)];
    // Even elements are bars and are drawn; odd elements are spaces and only move the cursor. A
    // '1' is one module and a '2' is a module times m_ratio. The eighth element is the gap after
    // the character.
    for (int32_t element = 0; pattern[element]; ++element) {
        const double width = pattern[element] == '1' ? m_moduleSize : m_moduleSize * m_ratio;
        if (element % 2 == 0) {
            AddBar(width, 0.0);
        }
        m_cursorX += width;
    }
}

bool Codabar::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    WideString characters;
    characters.AppendChar(m_startChar);
    characters.Append(EncodedText().View());
    if (m_checkChar) {
        // The check makes the sum of the start, data, check and stop values a multiple of 16.
        // Start A (16), stop B (17) and data "12" sum to 36, and 36 % 16 = 4, so the check value
        // is 12, shown as ':'. A sum already divisible by 16 gives (16 - 0) % 16 = 0, which is
        // '0'.
        int32_t sum = CharacterValue(m_startChar) + CharacterValue(m_stopChar);
        for (char16_t c : EncodedText().View()) {
            sum += CharacterValue(c);
        }
        characters.AppendChar(ValueCharacter((16 - sum % 16) % 16));
    }
    characters.AppendChar(m_stopChar);
    // Every character, including start, check and stop, is added as plain text before any bar is
    // drawn.
    for (char16_t c : characters.View()) {
        AddPlainText(c);
    }
    for (char16_t c : characters.View()) {
        DrawPattern(c);
    }
    return true;
}

} // namespace KelvBarcode
