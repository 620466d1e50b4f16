/*
 * Checks how format objects are chosen from a node's xsi:type and what their Load reads from child
 * elements and attributes. Each test wraps a type and children in a format element and parses it.
 * It then creates the object through CFormat::Create with a mode and calls Load with a mask; Load
 * runs only when Create returned an object. The cases cover the two spellings of type names tied
 * to modes 1 and 2, the defaults each kind keeps when a child is absent, how the 0x1000 mask bit
 * governs kind-specific reading, and padding and custom-formatter settings.
 */
#include "filler/model/format.h"
#include "filler/model/model_test_support.h"

#include <gtest/gtest.h>

namespace {

// Only the root element of the parsed text is returned; every caller passes well-formed markup.
pxml::Node Parse(const std::string& text)
{
    return pxml::Document::LoadXml(text).DocumentElement();
}

std::string FormatXml(const char* type, const char* children)
{
    // The xsi prefix is declared so that xsi:type can be written and read with its prefix; the
    // children are pasted in verbatim, so the caller must supply well-formed markup.
    return std::string("<format xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"") + type + "\">"
        + children + "</format>";
}

// Mode 1 selects the hyphenated type names. Mask 0xffff sets every low bit, 0x1000 included, so
// all settings are read. A type unknown for the mode gives null, and callers dereference the
// result without checking, so only valid types are passed.
std::unique_ptr<CFormat> Load(const char* type, const char* children, int mode = 1, uint32_t mask = 0xffff)
{
    const pxml::Node node = Parse(FormatXml(type, children));
    std::unique_ptr<CFormat> format = CFormat::Create(node, mode);
    if (format) {
        // Load gets the same node and mode that Create saw.
        format->Load(mask, node, mode);
    }
    return format;
}

TEST(Format, CreateByTypeAndLayout)
{
    struct Case {
        const char* type;
        int mode;
        int kind; // -2: none
    };
    // Mode 1 accepts only the hyphenated lower-case names and mode 2 only the camel-case names. A
    // name of the other mode, or a spelling that matches neither exactly ("stringformat"), gives
    // no object.
    const Case cases[] = {
        {"string-format", 1, CFormat::kString},
        {"number-format", 1, CFormat::kNumber},
        {"date-format", 1, CFormat::kDate},
        {"boolean-format", 1, CFormat::kBoolean},
        {"StringFormat", 2, CFormat::kString},
        {"NumberFormat", 2, CFormat::kNumber},
        {"DateFormat", 2, CFormat::kDate},
        {"BooleanFormat", 2, CFormat::kBoolean},
        {"string-format", 2, -2},
        {"StringFormat", 1, -2},
        {"stringformat", 1, -2},
    };
    for (const Case& c : cases) {
        const auto format = CFormat::Create(Parse(FormatXml(c.type, "")), c.mode);
        // Mapping null to -2 lets one comparison cover both outcomes; the streamed type and mode
        // identify a failing case.
        EXPECT_EQ(format ? format->GetKind() : -2, c.kind) << c.type << " " << c.mode;
    }
    // A node without xsi:type reads an empty type, which matches none of the names.
    EXPECT_EQ(CFormat::Create(Parse("<format/>"), 1), nullptr);
}

TEST(Format, NumberDefaultsAndGrouping)
{
    // Without children the number format keeps a comma decimal point, a dot grouping separator and
    // an empty prefix and suffix.
    const auto plain = Load("number-format", "");
    const auto& number = static_cast<const CNumberFormat&>(*plain);
    EXPECT_EQ(number.m_decimalPoint, QStringLiteral(","));
    EXPECT_EQ(number.m_groupingSeparator, QStringLiteral("."));
    EXPECT_EQ(number.GetGroupingText(), QString());
    EXPECT_EQ(number.GetPrefix(), QString());
    EXPECT_EQ(number.m_suffix, QString());

    const auto grouped = Load("number-format",
        "<grouping>3</grouping><decimal-point>.</decimal-point>"
        "<prefix>EUR </prefix><suffix> %</suffix>");
    const auto& g = static_cast<const CNumberFormat&>(*grouped);
    EXPECT_EQ(g.GetGroupingSize(), 3);
    // A grouping child sets the flag to 1 and its text gives the group size, 3 here.
    EXPECT_EQ(g.m_grouping, 1);
    EXPECT_EQ(g.GetGroupingText(), QString()); // no separator attribute
    EXPECT_EQ(g.m_decimalPoint, QStringLiteral("."));
    EXPECT_EQ(g.GetPrefix(), QStringLiteral("EUR "));
    EXPECT_EQ(g.m_suffix, QStringLiteral(" %"));

    // The separator attribute of grouping is what GetGroupingText returns.
    const auto separated = Load("number-format", "<grouping separator=\"'\">4</grouping>");
    EXPECT_EQ(static_cast<const CNumberFormat&>(*separated).GetGroupingText(), QStringLiteral("'"));
}

TEST(Format, StringSettings)
{
    struct Case {
        const char* children;
        int trim;
        int caseConversion;
        int trimNull;
    };
    // Trim codes expected: none 0, left 1, right 2, both 3, and "middle" also gives 3. Case
    // conversion is upper 1 and lower 2, and "Upper" leaves 0. For trim-null, "false" clears the
    // default 1 but "no" leaves it.
    const Case cases[] = {
        {"", 0, 0, 1},
        {"<trim-mode>both</trim-mode>", 3, 0, 1},
        {"<trim-mode>middle</trim-mode>", 3, 0, 1},
        {"<trim-mode>none</trim-mode>", 0, 0, 1},
        {"<trim-mode>left</trim-mode><case-conversion>upper</case-conversion>", 1, 1, 1},
        {"<trim-mode>right</trim-mode><case-conversion>lower</case-conversion>", 2, 2, 1},
        {"<case-conversion>Upper</case-conversion><trim-null>false</trim-null>", 0, 0, 0},
        {"<trim-null>no</trim-null>", 0, 0, 1},
    };
    for (const Case& c : cases) {
        const auto format = Load("string-format", c.children);
        const auto& s = static_cast<const CStringFormat&>(*format);
        EXPECT_EQ(s.m_trimMode, c.trim) << c.children;
        EXPECT_EQ(s.m_caseConversion, c.caseConversion) << c.children;
        EXPECT_EQ(s.m_trimNull, c.trimNull) << c.children;
    }
}

TEST(Format, DateSettingsAndTheKindBit)
{
    const auto plain = Load("date-format", "");
    const auto& d = static_cast<const CDateFormat&>(*plain);
    // These are the date defaults when no child is given.
    EXPECT_EQ(d.m_mask, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(d.m_centuryBorder, 30);
    EXPECT_EQ(d.m_hasCenturyBorder, 0); // read, but no "century-border" child
    EXPECT_EQ(d.m_autoComplete, 1);

    const auto full = Load("date-format",
        "<mask>d.M.yy</mask><auto-complete>yes</auto-complete>"
        "<accept-relative>true</accept-relative><century-border>50</century-border>");
    const auto& f = static_cast<const CDateFormat&>(*full);
    EXPECT_EQ(f.m_mask, QStringLiteral("d.M.yy"));
    // The expectation shows "yes" is not taken as true: auto-complete drops from its default 1 to
    // 0, while "true" sets accept-relative to 1.
    EXPECT_EQ(f.m_autoComplete, 0);
    EXPECT_EQ(f.m_acceptRelative, 1);
    EXPECT_EQ(f.m_hasCenturyBorder, 1);
    EXPECT_EQ(f.m_centuryBorder, 50);

    // Without bit 0x1000 the kinds read nothing of their own.
    const auto masked = Load("date-format", "<mask>yyyy</mask>", 1, 0x1);
    EXPECT_EQ(static_cast<const CDateFormat&>(*masked).m_mask, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(static_cast<const CDateFormat&>(*masked).m_hasCenturyBorder, 1);

    // Mode 2 takes the camel-case boolean name; an absent false-representation leaves the text
    // "false".
    const auto boolean = Load("BooleanFormat", "<true-representation>ja</true-representation>", 2);
    EXPECT_EQ(static_cast<const CBooleanFormat&>(*boolean).m_trueText, QStringLiteral("ja"));
    EXPECT_EQ(static_cast<const CBooleanFormat&>(*boolean).m_falseText, QStringLiteral("false"));
}

TEST(Format, PaddingAndCustomFormatter)
{
    struct Case {
        const char* children;
        int mode;
        const char* text;
        int present;
    };
    // Expected padding modes: absent -1, "RIGHT" 1, "left" 0 and "center" -1. m_present is 1
    // whenever a padding child exists, even when its mode maps to -1.
    const Case cases[] = {
        {"", -1, "", 0},
        {"<padding mode=\"RIGHT\">0</padding>", 1, "0", 1},
        {"<padding mode=\"left\">*</padding>", 0, "*", 1},
        {"<padding mode=\"center\">_</padding>", -1, "_", 1},
    };
    for (const Case& c : cases) {
        const auto format = Load("string-format", c.children);
        EXPECT_EQ(format->GetPaddingMode(), c.mode) << c.children;
        EXPECT_EQ(format->GetPaddingText(), QString::fromUtf8(c.text)) << c.children;
        EXPECT_EQ(format->GetPadding().m_present, c.present) << c.children;
    }
    // The custom-formatter child is read for a boolean format too, setting the flag and keeping
    // the text as written.
    const auto custom = Load("boolean-format", "<custom-formatter>fmt()</custom-formatter>");
    EXPECT_EQ(custom->m_hasCustomFormatter, 1);
    EXPECT_EQ(custom->m_customFormatter, QStringLiteral("fmt()"));
}

} // namespace
