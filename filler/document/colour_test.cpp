#include "filler/document/colour.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

TEST(Colour, ParseColorValueCases)
{
    const struct {
        const char* text;
        COLORREF expected;
    } cases[] = {
        {"RGB(255, 0, 0)", 0x0000FF},
        {"rgb(1,2,3)", 0x030201},
        {"rgb(256,-1,3)", 0x03FF00}, // each component modulo 256
        {"rgb(10,20)", 0x00000A}, // green is never closed by a comma: only red counts
        {"#ff0000", 0x0000FF},
        {"#112233", 0x332211},
        {"#AbCdEf", 0xEFCDAB},
        {"#fff", 0},
        {"#112233ff", 0x332211},
        {"#11zz33", 0x33}, // reading stops at the first non-digit
        {"Red", 0x0000FF},
        {"navy", 0x800000},
        {"transparent", kColourTransparent},
        {"no-such-colour", kColourUnknown},
        {"grey", kColourUnknown},
        {"", kColourUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseColorValue(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

// Every name of the table against Qt's own table of the same CSS names.
TEST(Colour, NameTableAgreesWithQt)
{
    int known = 0;
    for (const QString& name : QColor::colorNames()) {
        if (name == QLatin1String("transparent")) {
            continue;
        }
        const COLORREF ours = LookupColour(name);
        if (name.contains(QLatin1String("grey"))) {
            continue; // the British spellings are not in the HTML list
        }
        const QColor qt = QColor::fromString(name);
        EXPECT_EQ(ours, MakeColorRef(qt.red(), qt.green(), qt.blue())) << name.toStdString();
        ++known;
    }
    EXPECT_EQ(known, 140);
    EXPECT_EQ(LookupColour(QStringLiteral("LightGoldenRodYellow")), MakeColorRef(0xFA, 0xFA, 0xD2));
}

} // namespace
