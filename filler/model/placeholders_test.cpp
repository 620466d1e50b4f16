#include "filler/model/placeholders.h"

#include "platform/clock/work_clock.h"

#include <gtest/gtest.h>

// One walk over the template: known names take their values, which are not
// looked at again; unknown placeholders stay (or go, with one blank, where
// asked); a value that would pass the limit is left out; a name holding
// "${" is no name, the placeholder inside it is found.
TEST(Placeholders, OneWalkOverTheTemplate)
{
    QHash<QString, QString> values;
    values.insert(QStringLiteral("a"), QStringLiteral("${value:b}${value:b}"));
    values.insert(QStringLiteral("b"), QStringLiteral("B"));
    values.insert(QStringLiteral("long"), QString(40, u'x'));
    values.insert(QStringLiteral("empty"), QString());
    struct Case {
        const char16_t* text;
        UnknownPlaceholder unknown;
        qsizetype limit;
        const char16_t* expected;
        int known;
        int cut;
    };
    const auto keep = UnknownPlaceholder::Keep;
    const auto remove = UnknownPlaceholder::Remove;
    const Case cases[] = {
        {u"${value:a}.png", keep, 100, u"${value:b}${value:b}.png", 1, 0},
        {u"${value:b}-${value:b}", keep, 100, u"B-B", 2, 0},
        {u"x ${value:nobody} ${system:x} y", keep, 100, u"x ${value:nobody} ${system:x} y", 0, 0},
        {u"x ${value:nobody} ${system:x} y", remove, 100, u"x y", 0, 0},
        {u"${value:x${value:b}}", keep, 100, u"${value:xB}", 1, 0},
        {u"${value:b", keep, 100, u"${value:b", 0, 0},
        {u"$${value:b}}{", keep, 100, u"$B}{", 1, 0},
        {u"${value:empty}|${value:b}", keep, 100, u"|B", 2, 0},
        {u"${value:long}${value:long}${value:b}", keep, 60, u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx${value:long}B",
            3, 1},
        {u"${value:long} and ${value:long} ${value:b}", remove, 60, u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx and B",
            3, 1},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const ExpandedPlaceholders expanded = ExpandPlaceholders(text, PlaceholderValuesOf(values), c.unknown, c.limit);
        EXPECT_EQ(expanded.text, QString::fromUtf16(c.expected)) << text.toStdString();
        EXPECT_EQ(expanded.known, c.known) << text.toStdString();
        EXPECT_EQ(expanded.cut, c.cut) << text.toStdString();
        EXPECT_FALSE(expanded.stopped);
    }
}

// The walk is a step of the piece of work it belongs to: once the work has
// passed its limit, the rest of the template stays as it stands.
TEST(Placeholders, TheWorksClockEndsTheWalk)
{
    QHash<QString, QString> values;
    values.insert(QStringLiteral("b"), QStringLiteral("B"));
    const pclock::WorkScope work(std::chrono::milliseconds(1000));
    pclock::StopWork();
    const ExpandedPlaceholders expanded
        = ExpandPlaceholders(u"${value:b}${value:b}${value:b}", PlaceholderValuesOf(values));
    EXPECT_TRUE(expanded.stopped);
    EXPECT_EQ(expanded.text, QStringLiteral("B${value:b}${value:b}"));
}
