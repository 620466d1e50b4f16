// The PDF417 and MicroPDF417 symbologies: stacked rows of bars laid into a
// Matrix, one module wide per width unit.
#pragma once

#include "render/barcode/implementation.h"
#include "render/barcode/pdf417_encoder.h"

namespace KelvBarcode {

// Error codes of the stacked symbologies.
inline constexpr int32_t kErrorMicroPdf417Character = 4796;
inline constexpr int32_t kErrorPdf417Character = 4797;
inline constexpr int32_t kErrorPdf417TooManyCodewords = 4798;
inline constexpr int32_t kErrorPdf417Layout = 4799;
inline constexpr int32_t kErrorPdf417AutomaticLayout = 4800;

// The module width when "modulesize" is not given: 0.254 mm (3 pixels at
// 300 dpi); a row is 3 modules high when "rowheight" is not given.
inline constexpr double kDefaultStackedModule = 0.254;
inline constexpr int kDefaultRowModules = 3;

class PDF417Base : public Barcode2D {
public:
    PDF417Base() { m_size = kDefaultStackedModule; }

    bool TakeAttributes(const Barcode& barcode) override;
    bool CanDrawBars(const WideString&) override { return true; }
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool IsFixedGeometry() const override { return true; }
    void ModuleSizeToFit(
        const WideString& text, double width, double height, double& module, double& outHeight) override;
    void AdjustParameters(const WideString&) override;
    double MinimumModuleSize() const override { return 0.38; }

    virtual int32_t MaxCharacters() const = 0;
    virtual int32_t MaxCodewords() const = 0;

    double GetRowHeight() const { return m_rowHeight; }
    int64_t GetSecurity() const { return m_security; }
    uint32_t GetRows() const { return m_rows; }
    uint32_t GetColumns() const { return m_columns; }

protected:
    // The row height drawn: the given one, or 3 modules.
    double RowHeight() const;
    // Lays the rows into the target Matrix from its top-left corner.
    void LayRows(const std::vector<Pdf417Row>& rows);
    // The compacted codewords of a text (kept for the text last asked for,
    // which Prepare and Encode both need).
    const std::vector<int>& Compacted(const WideString& text);

    int64_t m_security = -1; // -1 automatic; otherwise the value read
    uint32_t m_rows = 0;
    uint32_t m_columns = 0;
    double m_rowHeight = 0.0;
    WideString m_compactedText;
    std::vector<int> m_compacted;
    bool m_hasCompacted = false;
};

class PDF417 final : public PDF417Base {
public:
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    int32_t MaxCharacters() const override { return kPdf417MaxCharacters; }
    int32_t MaxCodewords() const override { return kPdf417MaxCodewords; }
};

class MicroPDF417 final : public PDF417Base {
public:
    bool TakeAttributes(const Barcode& barcode) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    int32_t MaxCharacters() const override { return kMicroPdf417MaxCharacters; }
    int32_t MaxCodewords() const override { return kMicroPdf417MaxCodewords; }

    // "modemicropdf417", kept and not used by the encoding.
    const WideString& GetMode() const { return m_mode; }

private:
    WideString m_mode = WideString(u"Auto");
};

// The bytes of a text whose units are all at most 255 (the caller checked).
std::string NarrowBytes(const WideString& text);

} // namespace KelvBarcode
