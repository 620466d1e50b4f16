/*
 * Draws Code 39 and its full-ASCII variant as bars. Prepare checks the text against the allowed
 * characters, ComposeText turns it into the Code 39 characters to draw, with full-ASCII
 * replacements and the optional check character, and Encode draws "*", those characters and "*"
 * again. Each character is nine elements taken from a bit pattern, wide ones m_ratio times the
 * module, with a one-module gap after it.
 */
#include "render/barcode/code39.h"

namespace KelvBarcode {

namespace {

// The data characters in the order of their values, then the start and stop
// character.
constexpr char16_t kCharacters[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// One entry per character of kCharacters, in the same order, so IndexOf serves both tables.
constexpr uint32_t kPatterns[44] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C, // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016, // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, // U-Z
    0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, // - . space $ / + %
    0x094, // *
};

// The full-ASCII replacement of every ASCII character (one or two Code 39
// characters); the hyphen and the full stop are written as /M and /N.
constexpr const char16_t* kFullAscii[128] = {
    u"%U",
    u"$A",
    u"$B",
    u"$C",
    u"$D",
    u"$E",
    u"$F",
    u"$G",
    u"$H",
    u"$I",
    u"$J",
    u"$K",
    u"$L",
    u"$M",
    u"$N",
    u"$O",
    u"$P",
    u"$Q",
    u"$R",
    u"$S",
    u"$T",
    u"$U",
    u"$V",
    u"$W",
    u"$X",
    u"$Y",
    u"$Z",
    u"%A",
    u"%B",
    u"%C",
    u"%D",
    u"%E",
    u" ",
    u"/A",
    u"/B",
    u"/C",
    u"/D",
    u"/E",
    u"/F",
    u"/G",
    u"/H",
    u"/I",
    u"/J",
    u"/K",
    u"/L",
    u"/M",
    u"/N",
    u"/O",
    u"0",
    u"1",
    u"2",
    u"3",
    u"4",
    u"5",
    u"6",
    u"7",
    u"8",
    u"9",
    u"/Z",
    u"%F",
    u"%G",
    u"%H",
    u"%I",
    u"%J",
    u"%V",
    u"A",
    u"B",
    u"C",
    u"D",
    u"E",
    u"F",
    u"G",
    u"H",
    u"I",
    u"J",
    u"K",
    u"L",
    u"M",
    u"N",
    u"O",
    u"P",
    u"Q",
    u"R",
    u"S",
    u"T",
    u"U",
    u"V",
    u"W",
    u"X",
    u"Y",
    u"Z",
    u"%K",
    u"%L",
    u"%M",
    u"%N",
    u"%O",
    u"%W",
    u"+A",
    u"+B",
    u"+C",
    u"+D",
    u"+E",
    u"+F",
    u"+G",
    u"+H",
    u"+I",
    u"+J",
    u"+K",
    u"+L",
    u"+M",
    u"+N",
    u"+O",
    u"+P",
    u"+Q",
    u"+R",
    u"+S",
    u"+T",
    u"+U",
    u"+V",
    u"+W",
    u"+X",
    u"+Y",
    u"+Z",
    u"%P",
    u"%Q",
    u"%R",
    u"%S",
    u"%T",
};

// Searches all 44 characters, "*" included, and answers -1 when absent.
int32_t IndexOf(char16_t c)
{
    for (int32_t i = 0; i < 44; ++i) {
        if (kCharacters[i] == c) {
            return i;
        }
    }
    return -1;
}

} // namespace

int32_t Code39::CharacterValue(char16_t c)
{
    const int32_t index = IndexOf(c);
    // Index 43 is "*", which carries no value; -1 stays -1.
    return index < 43 ? index : -1;
}

uint32_t Code39::GetPattern(char16_t c)
{
    const int32_t index = IndexOf(c);
    // An unknown character gets pattern 0, nine narrow elements.
    return index < 0 ? 0 : kPatterns[index];
}

char16_t Code39::CheckCharacter(std::u16string_view composed)
{
    int32_t sum = 0;
    for (char16_t c : composed) {
        const int32_t value = CharacterValue(c);
        // Units without a value are left out of the sum. Example: "AB" sums 10 + 11 = 21, giving
        // "L".
        if (value >= 0) {
            sum += value;
        }
    }
    return kCharacters[sum % 43];
}

bool Code39::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    // Empty text is refused without an error code.
    if (text.IsEmpty()) {
        return false;
    }
    for (char16_t c : text.View()) {
        if (CharacterValue(c) < 0) {
            SetError(error, kErrorCode39Character);
            return false;
        }
    }
    encoded = text;
    return true;
}

bool ExtendedCode39::Prepare(const WideString& text, WideString& encoded, Error*)
{
    if (text.IsEmpty()) {
        return false;
    }
    for (char16_t c : text.View()) {
        // Only units 0 to 127 have full-ASCII replacements, so the mask in ComposeText never
        // alters an accepted unit.
        if (c > 127) {
            return false;
        }
    }
    encoded = text;
    return true;
}

WideString Code39::ComposeText(const WideString& text) const
{
    WideString composed = text;
    if (m_checkChar) {
        composed.AppendChar(CheckCharacter(composed.View()));
    }
    return composed;
}

WideString ExtendedCode39::ComposeText(const WideString& text) const
{
    WideString composed;
    for (char16_t c : text.View()) {
        // Each unit becomes one or two Code 39 characters, so the check character is taken over
        // the replacements, not over the entered text.
        composed.Append(kFullAscii[c & 0x7F]);
    }
    if (m_checkChar) {
        composed.AppendChar(CheckCharacter(composed.View()));
    }
    return composed;
}

void Code39::DrawCharacter(char16_t c)
{
    const uint32_t pattern = GetPattern(c);
    for (int32_t element = 0; element < 9; ++element) {
        // Bit 8 is the first element and bit 0 the ninth.
        const bool wide = (pattern >> (8 - element)) & 1;
        const double width = wide ? m_moduleSize * m_ratio : m_moduleSize;
        if (element % 2 == 0) {
            AddBar(width, 0.0);
        }
        m_cursorX += width;
    }
    // The gap follows every character, the stop included.
    m_cursorX += m_moduleSize;
}

bool Code39::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    for (char16_t c : EncodedText().View()) {
        // The human-readable text is the entered text, without replacements or the check
        // character.
        AddPlainText(c);
    }
    const WideString composed = ComposeText(EncodedText());
    // With m_oldVersion the bars start at the quiet zone, whatever the cursor held before.
    if (m_oldVersion) {
        m_cursorX = m_quietZone;
    }
    DrawCharacter(u'*');
    for (char16_t c : composed.View()) {
        DrawCharacter(c);
    }
    DrawCharacter(u'*');
    return true;
}

void Code39::ApplyRatio()
{
    // Ratios outside 2 to 3 fall back to 2.0, not to the 3.0 the constructor sets.
    if (m_ratio < 2.0 || m_ratio > 3.0) {
        m_ratio = 2.0;
    }
}

double Code39::WidthForLength(int32_t count) const
{
    const int32_t check = m_checkChar ? 1 : 0;
    // A character has three wide and six narrow elements, 3r + 6 modules; the characters include
    // check, start and stop, and the gaps are one fewer. Example: 5 characters, no check, ratio 3:
    // 7 * 15 modules plus 6 gaps.
    return (3.0 * m_ratio + 6.0) * (count + check + 2) * m_moduleSize + (count + check + 1) * m_interCharSpacing;
}

} // namespace KelvBarcode
