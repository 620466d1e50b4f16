/*
 * Converts form lengths between page units, pixels, device units and typed text. Pixel conversions
 * scale by the resolution and divide by 25.4 or 2.54. Conversions between units and
 * ParsePageLength share one factor table indexed by the millimetre, centimetre and inch codes.
 * LengthToDevice goes through hundredths of a millimetre and a rounding integer multiply-divide.
 */
#include "filler/model/page_units.h"

#include "filler/model/text_helpers.h"

#include "platform/text/number.h"

#include <cmath>
#include <limits>

namespace {

// a × b / c rounded half away from zero, as the platform's MulDiv.
int MulDiv(int a, int b, int c)
{
    // A zero divisor gives -1, and so does a result that does not fit an int.
    if (c == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(a) * b;
    long long half = c / 2;
    // Half the divisor is added with the sign of the quotient, so the truncating division rounds
    // away from zero: 96000 + 1270 over 2540 gives 38, and -97270 over 2540 gives -38.
    if ((product < 0) != (c < 0)) {
        half = -half;
    }
    const long long result = (product + half) / c;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
        return -1;
    }
    return static_cast<int>(result);
}

// Factor from a unit (0 to 2) to another (0 to 2).
double UnitFactor(int from, int to)
{
    // Rows are the source unit and columns the target, both in code order, so both indices must
    // lie in 0 to 2.
    static const double kFactors[3][3] = {
        {1.0, 0.1, 0.039370078740157},
        {10.0, 1.0, 0.3937007874016},
        {25.4, 2.54, 1.0},
    };
    return kFactors[from][to];
}

} // namespace

double PageLengthToPixels(int pageUnit, double length, double dpi)
{
    const double pixels = length * dpi;
    switch (pageUnit) {
    case kUnitMillimetre:
        return pixels / 25.4;
    case kUnitCentimetre:
        return pixels / 2.54;
    default:
        return pixels;
    }
}

int PageLengthToPixelsInt(int pageUnit, double length, double dpi)
{
    // Truncated to tenths, then to whole pixels. The small nudge away from
    // zero keeps a length that came from whole pixels (96 px -> 25.4 mm)
    // from losing a pixel to the rounding of the division.
    const double tenths = PageLengthToPixels(pageUnit, length, dpi) * 10.0;
    return TruncateToInt(tenths + std::copysign(1e-6, tenths)) / 10;
}

double PageLengthFromPixels(int pageUnit, double pixels, double dpi)
{
    const double inches = pixels / dpi;
    switch (pageUnit) {
    case kUnitMillimetre:
        return inches * 25.4;
    case kUnitCentimetre:
        return inches * 2.54;
    default:
        return inches;
    }
}

double ConvertPageUnit(int pageUnit, int fromUnit, double value, int toUnit)
{
    // kUnitOfPage is resolved before the range check, so a page unit outside 0 to 2 used as the
    // target gives 0.
    if (toUnit == kUnitOfPage) {
        toUnit = pageUnit;
    }
    if (fromUnit < kUnitMillimetre || fromUnit > kUnitInch) {
        return value;
    }
    if (toUnit < kUnitMillimetre || toUnit > kUnitInch) {
        return 0.0;
    }
    return value * UnitFactor(fromUnit, toUnit);
}

int LengthToDevice(int unit, double length, int dpiX, int dpiY)
{
    switch (unit) {
    case kUnitMillimetre:
        // length × 100 is HIMETRIC: 10 mm is 1000, and 1000 × 96 / 2540 rounds to 38.
        return MulDiv(TruncateToInt(length * 100.0), dpiY, 2540);
    case kUnitCentimetre:
        return MulDiv(TruncateToInt(length * 1000.0), dpiY, 2540);
    case kUnitPoint:
        // Points become centimetres (× 2.54 / 72) and then HIMETRIC: 72 pt is 2540, which is 96
        // pixels at 96 dpi.
        return MulDiv(TruncateToInt(length * 2.54 / 72.0 * 1000.0), dpiY, 2540);
    case kUnitInch:
        return TruncateToInt(length * dpiX);
    default:
        return 0;
    }
}

bool ParsePageLength(int pageUnit, QString& text, double& value, bool makePositive)
{
    // The suffix: everything after the last digit or point.
    qsizetype end = text.size();
    // Walks back over trailing non-digits. For "1/2 in" it stops after the 2 and leaves " in",
    // which is trimmed to "in".
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            break;
        }
        --end;
    }
    const QString suffix = TrimBlanks(text.mid(end).toLower());

    double number = 0.0;
    const qsizetype slash = text.indexOf(u'/');
    // A zero denominator gives 0 rather than infinity, as "1/0 cm" shows.
    if (slash < 0) {
        number = TextToDouble(text);
    } else {
        const double numerator = ptext::Atof(Utf16View(text).substr(0, static_cast<size_t>(slash)));
        const double denominator = ptext::Atof(Utf16View(text).substr(static_cast<size_t>(slash) + 1));
        number = denominator == 0.0 ? 0.0 : numerator / denominator;
    }
    if (makePositive && number < 0.0) {
        number = -number;
    }
    // Returning here leaves value and text untouched. It also keeps the indexing of kPerPoint and
    // kUnitNames below in bounds.
    if (pageUnit < kUnitMillimetre || pageUnit > kUnitInch) {
        return true;
    }

    bool known = true;
    if (suffix == u"mm") {
        number *= UnitFactor(kUnitMillimetre, pageUnit);
    } else if (suffix == u"cm") {
        number *= UnitFactor(kUnitCentimetre, pageUnit);
    } else if (suffix == u"in" || suffix == u"inch" || suffix == u"\"") {
        number *= UnitFactor(kUnitInch, pageUnit);
    } else if (suffix == u"pt") {
        static const double kPerPoint[3] = {25.4, 2.54, 1.0};
        // 12 pt on a millimetre page is 12 / 72 × 25.4 ≈ 4.233, written as "4.23 mm".
        number = number / 72.0 * kPerPoint[pageUnit];
    } else {
        // The number stays in page units, but value and text are still rewritten below.
        known = false;
    }
    value = number;
    static const char* const kUnitNames[3] = {" mm", " cm", " inch"};
    text = QString::fromStdString(ptext::FormatFixed(number, 2)) + QString::fromLatin1(kUnitNames[pageUnit]);
    return known;
}
