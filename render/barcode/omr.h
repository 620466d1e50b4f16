// The OMR mark symbologies: the standard column (with end mark and half
// height variants), the freely defined GEN1 column, and the marks printed
// as Code 39 or Interleaved 2 of 5.
#pragma once

#include "render/barcode/code39.h"
#include "render/barcode/omr_marks.h"
#include "render/barcode/two_of_five.h"

namespace KelvBarcode {

// The pitch (1/6 inch) and mark width (2 points) of the standard column,
// which a GEN1 column takes when its attributes do not give them.
inline constexpr double kOmrPitch = 4.2333333333333325;
inline constexpr double kOmrMarkWidth = 0.7055555555555555;
inline constexpr double kOmrBarHeight = 7.62;

// The mark generator of a symbology (its owner made one).
OMRMarkGenerator& MarkGeneratorOf(const Implementation& implementation);

class OMRStd : public LinearSymbology {
public:
    OMRStd(bool endMark = false, bool halfHeight = false);

    bool TakeAttributes(const Barcode& barcode) override;
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    // Encodes the text the generator's document state gives; the caller's
    // text is not used.
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    double WidthForLength(int32_t) const override { return 0.0; }

    // "A" and the sequence counter, or on the last page "I", the counter,
    // "/" and the insert mask (the mask is then cleared).
    WideString BuildText();
    double GetPitch() const { return m_pitch; }
    double GetMarkWidth() const { return m_markWidth; }
    int32_t GetDrawnMarks() const { return m_drawn; }

private:
    // One position of the column: a mark when on, then one pitch.
    void Position(bool mark);

    double m_pitch = kOmrPitch;
    double m_markWidth = kOmrMarkWidth;
    int32_t m_sequenceLength = 16;
    bool m_highBitFirst = false;
    bool m_endMark = false;
    bool m_insertBeforeSequence = false;
    bool m_noParity = false;
    bool m_reverseSequence = false;
    bool m_halfHeight = false;
    int32_t m_drawn = 0;
};

class OMRStdE final : public OMRStd {
public:
    OMRStdE()
        : OMRStd(true, false)
    {
    }
};

class OMRStdH final : public OMRStd {
public:
    OMRStdH()
        : OMRStd(false, true)
    {
    }
};

class OMRStdHE final : public OMRStd {
public:
    OMRStdHE()
        : OMRStd(true, true)
    {
    }
};

class OMRGen1 final : public LinearSymbology {
public:
    OMRGen1();

    bool TakeAttributes(const Barcode& barcode) override;
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    double WidthForLength(int32_t) const override { return 0.0; }
    double GetPitch() const { return m_pitch; }
    double GetMarkWidth() const { return m_markWidth; }

private:
    double m_pitch = kOmrPitch;
    double m_markWidth = kOmrMarkWidth;
};

class OMRCode39 final : public Code39 {
public:
    OMRCode39();

    bool TakeAttributes(const Barcode& barcode) override;
    // The marks' bits in base 32 ("0"-"9", "A"-"V"), one digit for five
    // marks, encoded as Code 39.
    bool EncodeWithMarks(Matrix& matrix, Error* error, WideString& text) override;
};

class OMRInterleaved2Of5 final : public Interleaved2Of5 {
public:
    OMRInterleaved2Of5();

    bool TakeAttributes(const Barcode& barcode) override;
    // The marks' text (decimal runs and literals) as Interleaved 2 of 5 with
    // its check digit.
    bool EncodeWithMarks(Matrix& matrix, Error* error, WideString& text) override;
};

} // namespace KelvBarcode
