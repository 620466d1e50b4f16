/*
 * Encodes text of 8-bit units as PDF417 and MicroPDF417 symbols drawn as bars in a Matrix. The
 * shared base reads and range-checks module size and row height, takes rows, columns and security
 * level, caches the compacted codewords of the last text, and checks capacity in Prepare. Each
 * Encode rejects units above 255, compacts the text, passes the codewords to its symbol encoder,
 * and hands the resulting rows of widths to LayRows.
 */
#include "render/barcode/pdf417.h"

#include <cmath>
#include <cstdint>

namespace KelvBarcode {

// Keeps only the low 8 bits of each unit, so callers check for units above 255 first; unit 321
// would become 65.
std::string NarrowBytes(const WideString& text)
{
    std::string bytes;
    bytes.reserve(text.Length());
    for (char16_t unit : text.View()) {
        bytes.push_back(static_cast<char>(static_cast<uint8_t>(unit)));
    }
    return bytes;
}

namespace {

// An unsigned setting, read when present with the integer type; another
// type leaves it unchanged.
void ReadUnsigned(const Barcode& barcode, const char16_t* name, uint32_t& value)
{
    if (const Attribute* attribute = barcode.FindAttribute(name)) {
        attribute->GetValue().GetUnsigned(value);
    }
}

bool WithinReal(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

// Module size and row height are checked in locals and stored only when both pass; a row height of
// 0 is allowed and makes RowHeight fall back to kDefaultRowModules modules.
bool PDF417Base::TakeAttributes(const Barcode& barcode)
{
    double module = m_size;
    if (!ReadReal(barcode, attr::kModuleSize, module) || !WithinReal(module, kMinModuleSize, kMaxModuleSize)) {
        return false;
    }
    double rowHeight = m_rowHeight;
    if (!ReadReal(barcode, attr::kRowHeight, rowHeight) || !WithinReal(rowHeight, 0.0, kMaxHeight)) {
        return false;
    }
    m_size = module;
    m_rowHeight = rowHeight;
    ReadUnsigned(barcode, attr::kRows, m_rows);
    ReadUnsigned(barcode, attr::kCols, m_columns);
    if (const Attribute* attribute = barcode.FindAttribute(attr::kSecurity)) {
        uint32_t security = 0;
        if (attribute->GetValue().GetUnsigned(security)) {
            // -1 is the automatic level, as when no level is given.
            m_security = security == UINT32_MAX ? -1 : int64_t(security);
        }
    }
    return true;
}

bool PDF417Base::Prepare(const WideString& text, WideString& encoded, Error*)
{
    if (text.Length() > MaxCharacters()) {
        return false;
    }
    bool high = false;
    for (char16_t unit : text.View()) {
        if (unit > 255) {
            return false;
        }
        high = high || unit >= 128;
    }
    // The count is the compacted codewords plus 2 when any unit is 128 or above; Prepare fails
    // when it exceeds MaxCodewords.
    const int64_t count = static_cast<int64_t>(Compacted(text).size()) + (high ? 2 : 0);
    encoded = text;
    return MaxCodewords() >= count;
}

// Encodes at the current size and scales module size and row height by the ratio of wanted to
// drawn size: module 0.3 with bounds 60 wide and width 30 gives 0.15. Both outputs stay 0 after a
// failed encoding or for an empty dimension.
void PDF417Base::ModuleSizeToFit(const WideString& text, double width, double height, double& module, double& outHeight)
{
    module = 0.0;
    outHeight = 0.0;
    Matrix matrix;
    Error error;
    if (!Encode(text, matrix, &error)) {
        return;
    }
    const Matrix::Bounds bounds = matrix.GetBounds();
    if (bounds.width != 0.0) {
        module = m_size * width / bounds.width;
    }
    if (bounds.height != 0.0) {
        outHeight = RowHeight() * height / bounds.height;
    }
}

void PDF417Base::AdjustParameters(const WideString&)
{
    m_size = std::max(m_size, MinimumModuleSize());
}

// Compaction is redone only when the text differs from the cached one, so Prepare and Encode on
// the same text compact once; the reference stays valid until a call with other text.
const std::vector<int>& PDF417Base::Compacted(const WideString& text)
{
    if (!m_hasCompacted || !(m_compactedText == text)) {
        m_compacted = CompactPdf417(NarrowBytes(text));
        m_compactedText = text;
        m_hasCompacted = true;
    }
    return m_compacted;
}

double PDF417Base::RowHeight() const
{
    return m_rowHeight > 0.0 ? m_rowHeight : kDefaultRowModules * m_size;
}

// Each row alternates bar and space widths in modules, starting with a bar, and rows stack
// downward from y 0 by RowHeight: row {2, 1, 3} gives a bar 2 modules wide at x 0 and a trailing
// bar 3 wide at x 3.
void PDF417Base::LayRows(const std::vector<Pdf417Row>& rows)
{
    const double module = m_size;
    const double rowHeight = RowHeight();
    size_t bars = m_target->Bars().size();
    for (const Pdf417Row& row : rows) {
        bars += (row.size() + 1) / 2;
    }
    m_target->Bars().reserve(bars);
    double y = 0.0;
    for (const Pdf417Row& row : rows) {
        double x = 0.0;
        for (size_t i = 0; i + 1 < row.size(); i += 2) {
            m_target->AddBar(Matrix::Bar {x, y, row[i] * module, rowHeight, 1});
            x += (row[i] + row[i + 1]) * module;
        }
        if (row.size() % 2 != 0) {
            m_target->AddBar(Matrix::Bar {x, y, row.back() * module, rowHeight, 1});
        }
        y += rowHeight;
    }
}

bool PDF417::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!BeginEncode(text, matrix, error)) {
        return false;
    }
    for (char16_t unit : text.View()) {
        if (unit > 255) {
            SetError(error, kErrorPdf417Character);
            return false;
        }
    }
    // Settings beyond the limits never reach the layout's arithmetic.
    const int security = m_security < 0 ? -1 : static_cast<int>(std::min<int64_t>(m_security, 1000));
    Pdf417Symbol symbol;
    const int code = EncodePdf417(Compacted(text), security, m_rows, m_columns, symbol);
    if (code != 0) {
        SetError(error, code);
        return false;
    }
    LayRows(symbol.patterns);
    return true;
}

bool MicroPDF417::TakeAttributes(const Barcode& barcode)
{
    if (!PDF417Base::TakeAttributes(barcode)) {
        return false;
    }
    if (const Attribute* mode = barcode.FindAttribute(attr::kModeMicroPdf417)) {
        m_mode = mode->GetValue().GetText();
    }
    return true;
}

bool MicroPDF417::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!BeginEncode(text, matrix, error)) {
        return false;
    }
    for (char16_t unit : text.View()) {
        if (unit > 255) {
            SetError(error, kErrorMicroPdf417Character);
            return false;
        }
    }
    Pdf417Symbol symbol;
    // A failure here returns false without this function setting an error code.
    if (!EncodeMicroPdf417(Compacted(text), symbol)) {
        return false;
    }
    LayRows(symbol.patterns);
    return true;
}

} // namespace KelvBarcode
