// Ovals: what they read, write and keep.
#include "render/document/elements/oxa_oval.h"

#include "render/document/elements/oxa_element_test_support.h"

#include <gtest/gtest.h>

using oxatest::Read;
using oxatest::Write;

namespace {

TEST(OxaOval, ReadsLenientlyAndKeepsAngleAndCap)
{
    EXPECT_EQ(Write(*Read<OxaOval>("<oval/>")), "<oval/>");
    auto oval = Read<OxaOval>("<oval strokecolorid=\"\" cap=\"3\" fillcolorid=\"7\"/>");
    EXPECT_EQ(oval->GetStrokeColor().GetId(), 2); // an empty text leaves the id
    EXPECT_EQ(oval->GetCap(), 0); // a code outside 0 to 2 leaves the cap
    EXPECT_EQ(oval->GetFillColor().GetColor(), nullptr); // no table: no colour, id kept
    EXPECT_EQ(oval->GetFillColor().GetId(), 7);

    // A save keeps the angle and the cap read.
    const std::string turned = "<oval angle=\"30.0\" cap=\"2\" border=\"1.0,mm\"/>";
    oval = Read<OxaOval>(turned);
    EXPECT_EQ(Write(*oval), turned);
    EXPECT_NEAR(oval->GetBorder().value, 2.834645669, 1e-9);
    const std::unique_ptr<OxaElement> copy = oval->Clone();
    EXPECT_EQ(Write(*copy), turned);
}

} // namespace
