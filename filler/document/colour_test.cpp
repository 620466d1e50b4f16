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
// The table writes every grey with "gray" except the light grey, which it
// holds only as "lightgrey".
TEST(Colour, NameTableAgreesWithQt)
{
    int known = 0;
    for (const QString& name : QColor::colorNames()) {
        if (name == QLatin1String("transparent")) {
            continue;
        }
        const COLORREF ours = LookupColour(name);
        const bool absent = name == QLatin1String("lightgray")
            || (name.contains(QLatin1String("grey")) && name != QLatin1String("lightgrey"));
        if (absent) {
            EXPECT_EQ(ours, kColourUnknown) << name.toStdString();
            continue;
        }
        const QColor qt = QColor::fromString(name);
        EXPECT_EQ(ours, MakeColorRef(qt.red(), qt.green(), qt.blue())) << name.toStdString();
        ++known;
    }
    EXPECT_EQ(known, 140);
    // The lookup is exact; the parser lowers the text before it asks.
    EXPECT_EQ(LookupColour(QStringLiteral("LightGoldenRodYellow")), kColourUnknown);
    EXPECT_EQ(ParseColorValue(QStringLiteral("LightGoldenRodYellow")), MakeColorRef(0xFA, 0xFA, 0xD2));
}

TEST(Colour, LookupColourCases)
{
    const struct {
        const char* name;
        COLORREF expected;
    } cases[] = {
        {"transparent", kColourTransparent},
        {"crimson", MakeColorRef(220, 20, 60)},
        {"lightgrey", MakeColorRef(211, 211, 211)},
        {"lightgray", kColourUnknown},
        {"grey", kColourUnknown},
        {"gray", MakeColorRef(128, 128, 128)},
        {"Red", kColourUnknown}, // only the lower-case key exists
        {"red", MakeColorRef(255, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupColour(QString::fromLatin1(c.name)), c.expected) << c.name;
    }
    EXPECT_EQ(ParseColorValue(QStringLiteral("LightGrey")), MakeColorRef(211, 211, 211));
}

} // namespace
