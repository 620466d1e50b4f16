/*
 * Draws OMR mark columns and OMR marks printed as linear bar codes. Every constructor installs an
 * OMRMarkGenerator, which MarkGeneratorOf casts back to, and each TakeAttributes forwards the
 * barcode's attributes to that generator. The standard column ignores its caller's text: it builds
 * "A" or "I" text from the generator's document state and lays out a start mark, sequence,
 * page-kind, insert and parity positions one pitch apart. GEN1 draws the generator's evaluated
 * marks directly. The Code 39 and Interleaved 2 of 5 variants evaluate the marks, turn them into
 * text and hand it to their base symbology's Encode.
 */
#include "render/barcode/omr.h"

#include <cmath>

namespace KelvBarcode {

namespace {

// A real setting of the OMR column: absent keeps it; another type refuses.
bool ReadLength(const Barcode& barcode, const char16_t* name, double& value)
{
    // The value is written back only when the read succeeds and is finite and within 0 to
    // kMaxHeight, so a refused setting leaves the member unchanged.
    double read = value;
    if (!ReadReal(barcode, name, read) || !std::isfinite(read) || read < 0.0 || read > kMaxHeight) {
        return false;
    }
    value = read;
    return true;
}

// Builds the digits least significant first by inserting at the front. The do-while loop makes 0
// come out as "0".
std::u16string Decimal(uint64_t value)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

} // namespace

OMRMarkGenerator& MarkGeneratorOf(const Implementation& implementation)
{
    // The unchecked cast relies on the constructor having installed an OMRMarkGenerator, as each
    // constructor in this file does.
    return static_cast<OMRMarkGenerator&>(*implementation.GetMarkGenerator());
}

// --- Standard column ---------------------------------------------------------

OMRStd::OMRStd(bool endMark, bool halfHeight)
    : m_endMark(endMark)
    , m_halfHeight(halfHeight)
{
    m_size = halfHeight ? kOmrBarHeight / 2 : kOmrBarHeight;
    SetMarkGenerator(std::make_unique<OMRMarkGenerator>());
}

bool OMRStd::TakeAttributes(const Barcode& barcode)
{
    // The offset is still read and range-checked, so a bad value refuses the column, even though
    // the pitch is replaced just below.
    if (!Barcode1D::TakeAttributes(barcode) || !ReadLength(barcode, attr::kOmrBarOffset, m_pitch)
        || !ReadLength(barcode, attr::kOmrBarWidth, m_markWidth)) {
        return false;
    }
    // The column's pitch and height are fixed.
    m_pitch = kOmrPitch;
    // Reset after Barcode1D::TakeAttributes, so the column height stays fixed for each variant.
    m_size = m_halfHeight ? kOmrBarHeight / 2 : kOmrBarHeight;
    return MarkGeneratorOf(*this).TakeAttributes(barcode);
}

bool OMRStd::Prepare(const WideString& text, WideString& encoded, Error*)
{
    // "A" or "I" in either case, digits, optionally "/" and more digits.
    const std::u16string_view view = text.View();
    // The first character must be "A" or "I" in either case. The rest must be digits with at most
    // one "/": "a12/3" and "A" pass, while "A1/2/3" fails at the second slash.
    if (view.empty() || (ToUpperChar(view[0]) != u'A' && ToUpperChar(view[0]) != u'I')) {
        return false;
    }
    bool slash = false;
    for (size_t i = 1; i < view.size(); ++i) {
        if (view[i] == u'/' && !slash) {
            slash = true;
        } else if (view[i] < u'0' || view[i] > u'9') {
            return false;
        }
    }
    encoded = text;
    return true;
}

WideString OMRStd::BuildText()
{
    OMRMarkGenerator& generator = MarkGeneratorOf(*this);
    const OmrDocumentState& state = generator.GetDocumentState();
    const uint64_t counter = static_cast<uint64_t>(state.sequenceCounter);
    std::u16string text;
    if (state.lastPage) {
        // For example, counter 7 with insert mask 5 gives "I7/5". Clearing the mask afterwards
        // means the next last page starts from 0.
        text = u"I" + Decimal(counter) + u"/" + Decimal(static_cast<uint32_t>(generator.GetInsertMask()));
        generator.SetInsertMask(0);
    } else {
        text = u"A" + Decimal(counter);
    }
    return WideString(std::u16string_view(text));
}

void OMRStd::Position(bool mark)
{
    if (mark) {
        AddBar(m_markWidth, 0.0);
        ++m_drawn;
    }
    m_cursorX += m_pitch;
}

bool OMRStd::Encode(const WideString&, Matrix& matrix, Error* error)
{
    const WideString text = BuildText();
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    // Reset after the base Encode so that the parity check below counts only the marks of this
    // column.
    m_drawn = 0;
    const std::u16string_view view = text.View();
    const size_t slash = view.find(u'/');
    // Capping at 2^40 keeps long digit runs from overflowing int64_t.
    auto number = [](std::u16string_view digits) {
        int64_t value = 0;
        for (char16_t c : digits) {
            value = std::min<int64_t>(value * 10 + (c - u'0'), int64_t {1} << 40);
        }
        return value;
    };
    const int64_t t = number(view.substr(1, slash == std::u16string_view::npos ? view.npos : slash - 1));
    const int64_t insert = slash == std::u16string_view::npos ? 0 : number(view.substr(slash + 1));
    const bool isA = ToUpperChar(view[0]) == u'A';

    // Start mark, two pitches, the second mark, one pitch.
    Position(true);
    m_cursorX += m_pitch;
    Position(true);
    // The sequence value 1 to 15 (0 when the counter is 0).
    int64_t s = (t - 1) % 15 + 1;
    if (m_reverseSequence) {
        s = 16 - ((t - 1) % 15) - 1;
    }
    // Writes only bits 0 to 3, so an insert value above 15 keeps just its low four bits.
    // m_highBitFirst chooses whether bit 3 or bit 0 is drawn first.
    auto fourBits = [this](int64_t value) {
        for (int i = 0; i < 4; ++i) {
            const int bit = m_highBitFirst ? 3 - i : i;
            Position(((value >> bit) & 1) != 0);
        }
    };
    // Two positions mark the page kind: "A" draws on then off, and "I" draws off then on.
    if (m_insertBeforeSequence) {
        Position(isA);
        Position(!isA);
        fourBits(s);
    } else {
        fourBits(s);
        Position(isA);
        Position(!isA);
    }
    m_cursorX += m_pitch;
    fourBits(insert);
    if (!m_noParity) {
        // A mark is added when the count so far is even, so the total becomes odd: 4 marks get a
        // fifth, while 5 marks get none.
        Position(m_drawn % 2 == 0);
    }
    if (m_endMark) {
        Position(true);
    }
    return true;
}

// --- GEN1 column ----------------------------------------------------------------

OMRGen1::OMRGen1()
{
    SetMarkGenerator(std::make_unique<OMRMarkGenerator>());
}

bool OMRGen1::TakeAttributes(const Barcode& barcode)
{
    // The linear attributes are read for what they give; their outcome does
    // not refuse the column.
    Barcode1D::TakeAttributes(barcode);
    return ReadLength(barcode, attr::kOmrBarOffset, m_pitch) && ReadLength(barcode, attr::kOmrBarWidth, m_markWidth)
        && MarkGeneratorOf(*this).TakeAttributes(barcode);
}

bool OMRGen1::Prepare(const WideString& text, WideString& encoded, Error*)
{
    encoded = text;
    // The text passes through unchanged; whether it is accepted depends only on the generator.
    return GetMarkGenerator()->AcceptsRequest();
}

bool OMRGen1::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    OMRMarkGenerator& generator = MarkGeneratorOf(*this);
    if (!Barcode1D::Encode(text, matrix, error) || !generator.Evaluate(error)) {
        return false;
    }
    // A bar is drawn when the mark's on flag differs from onIsZero, so an on value of 0 inverts
    // which positions print.
    const bool onIsZero = generator.GetOnValue() == 0;
    // The bound is inclusive of the last mark, and every position advances one pitch whether or
    // not it has a bar.
    for (int i = 0; i <= generator.GetLastMark(); ++i) {
        if (generator.GetMark(i).on != onIsZero) {
            AddBar(m_markWidth, 0.0);
        }
        m_cursorX += m_pitch;
    }
    return true;
}

// --- Marks as bar codes ---------------------------------------------------------

OMRCode39::OMRCode39()
{
    SetMarkGenerator(std::make_unique<OMRMarkGenerator>());
}

bool OMRCode39::TakeAttributes(const Barcode& barcode)
{
    return Code39::TakeAttributes(barcode) && MarkGeneratorOf(*this).TakeAttributes(barcode);
}

bool OMRCode39::EncodeWithMarks(Matrix& matrix, Error* error, WideString& text)
{
    OMRMarkGenerator& generator = MarkGeneratorOf(*this);
    if (!generator.Evaluate(error)) {
        return false;
    }
    generator.SetBitOrder(true);
    const uint64_t bits = static_cast<uint64_t>(generator.MarkBits(0, generator.GetLastMark()));
    // One base 32 digit covers five marks, with last mark index 9 giving 2 digits and index 10
    // giving 3. Digits fill from the right five bits at a time, and a shift of 64 or more yields 0
    // rather than shifting past the width.
    const int digits = (generator.GetLastMark() + 5) / 5;
    std::u16string base32(static_cast<size_t>(std::max(digits, 0)), u'0');
    for (int i = digits - 1, shift = 0; i >= 0; --i, shift += 5) {
        const unsigned digit = shift < 64 ? static_cast<unsigned>((bits >> shift) & 31) : 0;
        // Values 10 to 31 map to "A" to "V". For example, bits worth 95 (2 x 32 + 31) give "2V".
        base32[static_cast<size_t>(i)] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    }
    text = WideString(std::u16string_view(base32));
    // The generated text overwrites the caller's text argument and is the one encoded.
    return Encode(text, matrix, error);
}

OMRInterleaved2Of5::OMRInterleaved2Of5()
{
    SetMarkGenerator(std::make_unique<OMRMarkGenerator>());
}

bool OMRInterleaved2Of5::TakeAttributes(const Barcode& barcode)
{
    if (!Interleaved2Of5::TakeAttributes(barcode)) {
        return false;
    }
    // Forced on after the base attributes are read, so no attribute can turn the check digit off.
    SetCheckChar(true);
    return MarkGeneratorOf(*this).TakeAttributes(barcode);
}

bool OMRInterleaved2Of5::EncodeWithMarks(Matrix& matrix, Error* error, WideString& text)
{
    OMRMarkGenerator& generator = MarkGeneratorOf(*this);
    if (!generator.Evaluate(error)) {
        return false;
    }
    generator.SetBitOrder(true);
    text = generator.MarkText();
    // An empty mark text refuses without setting an error.
    if (text.IsEmpty()) {
        return false;
    }
    if (!IsAllDigits(text.c_str())) {
        SetError(error, kErrorNotDigit);
        return false;
    }
    return Encode(text, matrix, error);
}

} // namespace KelvBarcode
