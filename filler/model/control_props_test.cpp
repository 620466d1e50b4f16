/*
 * Google Test checks of CControlProps loaded through a whole form parsed from XML, covering the
 * border shrink, border width texts, the geometry setters' clamps, the style-class fallback,
 * visibility, printing, parameters and date-picker options. Each test builds its form with
 * FormWith and reads controls from the page's second segment.
 */
#include "filler/model/control_props.h"

#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/form_test_support.h"
#include "filler/model/page.h"
#include "filler/model/style_class.h"

#include <gtest/gtest.h>

namespace {

// Forms without a host convert lengths at the quiet host's 96 dpi.
using ControlPropsTest = ::testing::Test;

// A one-page form around the given controls; the page has the given unit and
// one segment 100 units high, 20 units from the top.
std::unique_ptr<CForm> FormWith(const std::string& unit, const std::string& controls, const std::string& styles = "")
{
    // The first segment is 20 high, so segment "s", which holds the controls, starts at 20. The
    // page width of 200 is what SetX and SetWidth clamp against.
    auto form = std::make_unique<CForm>();
    form->Load(CSchemaObject::kLoadAll,
        ParseXml("<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>" + styles
            + "<page id='p' width='200' height='300' default-unit='" + unit
            + "'><segment id='top' height='20'/><segment id='s' height='100'>" + controls + "</segment></page></form>"),
        1);
    return form;
}

CControlProps* First(CForm& form)
{
    // Segment 1 is "s", and order 0 is its first control.
    return form.GetPage(0)->GetSegment(1)->GetControlByOrder(0);
}

// The location y of 5 becomes 25 in every case because the segment starts at 20.
TEST_F(ControlPropsTest, OwnBorderShrinksTheControl)
{
    // In the first case the empty left width falls back to the 3 px border width. In the last, 96
    // px gives 1 in on the left; THICK gives 6 px, which is 0.0625 in and truncates to 0 at the
    // top; and the other sides fall back to "none".
    const struct {
        const char* unit;
        const char* styles;
        double x, y, width, height;
    } cases[] = {
        // 3px on an inch page is 0.03 inch, truncated to 0: no change.
        {"in", "<style attribute='border-width'>3px</style><style attribute='border-left-width'></style>", 10, 25, 50,
            8},
        // 2px on a millimetre page is about 0.53 mm: no change either.
        {"mm", "<style attribute='border-width'>thin</style>", 10, 25, 50, 8},
        // 192px on an inch page at 96 dpi is 2 inch on every side.
        {"in", "<style attribute='border-width'>192px</style>", 12, 27, 46, 4},
        // Sides: left 96px (1 in), top "thick" (6 px, 0), others "none".
        {"in",
            "<style attribute='border-width'>none</style><style attribute='border-left-width'>96px</style>"
            "<style attribute='border-top-width'>THICK</style>",
            11, 25, 49, 8},
    };
    for (const auto& c : cases) {
        // Tags each failure with the style text of its case.
        SCOPED_TRACE(c.styles);
        auto form = FormWith(c.unit,
            std::string("<control xsi:type='label-control' id='l'>"
                        "<location x='10' y='5' width='50' height='8'/>")
                + c.styles + "</control>");
        CControlProps* props = First(*form);
        EXPECT_DOUBLE_EQ(props->GetX(), c.x);
        EXPECT_DOUBLE_EQ(props->GetY(), c.y);
        EXPECT_DOUBLE_EQ(props->GetWidth(), c.width);
        EXPECT_DOUBLE_EQ(props->GetHeight(), c.height);
    }
}

// "None" gives 2 because only the lowercase "none" maps to 0. "5pt" and the empty string take the
// default of 2.
TEST_F(ControlPropsTest, BorderWidthText)
{
    const struct {
        const char* text;
        int pixels;
    } cases[] = {{"3px", 3}, {"12pxpx", 12}, {"thin", 2}, {"Medium", 4}, {"THICK", 6}, {"none", 0}, {"None", 2},
        {"5pt", 2}, {"", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(CControlProps::BorderWidthToPixels(c.text), c.pixels) << c.text;
}

TEST_F(ControlPropsTest, GeometrySetters)
{
    auto form = FormWith("mm",
        "<control xsi:type='text-control' id='t'>"
        "<location x='10' y='5' width='50' height='8'/></control>");
    CControlProps* props = First(*form);
    // A negative x is ignored, leaving the loaded 10.
    props->SetX(-1.0);
    EXPECT_DOUBLE_EQ(props->GetX(), 10.0);
    // Clamped to the page width of 200.
    props->SetX(250.0);
    EXPECT_DOUBLE_EQ(props->GetX(), 200.0);
    props->SetX(10.0);
    props->SetY(10.0); // above the segment's top (20)
    EXPECT_DOUBLE_EQ(props->GetY(), 25.0);
    props->SetY(30.0);
    EXPECT_DOUBLE_EQ(props->GetRelativeY(), 10.0);

    // Small negatives are flipped, and larger ones become 0.
    props->SetWidth(-0.005);
    EXPECT_DOUBLE_EQ(props->GetWidth(), 0.005);
    props->SetWidth(-1.0);
    EXPECT_DOUBLE_EQ(props->GetWidth(), 0.0);
    props->SetX(180.0);
    props->SetWidth(50.0); // would end beyond the page: x moves left
    EXPECT_DOUBLE_EQ(props->GetX(), 150.0);

    props->SetHeight(-0.005);
    EXPECT_DOUBLE_EQ(props->GetHeight(), 0.005);
    props->SetHeight(200.0); // y 30 + 200 beyond the segment's bottom (120): previous height back
    EXPECT_DOUBLE_EQ(props->GetHeight(), 0.005);
    props->SetHeight(-1.0);
    props->SetHeight(200.0); // previous height 0: fill to the segment's bottom
    // The segment's bottom is 20 + 100 = 120, and 120 minus y 30 leaves 90.
    EXPECT_DOUBLE_EQ(props->GetHeight(), 90.0);

    // Pixels at 96 dpi: 96 px = 25.4 mm.
    props->SetRectPixels(96, 192, 192, 288);
    EXPECT_DOUBLE_EQ(props->GetX(), 25.4);
    EXPECT_DOUBLE_EQ(props->GetY(), 50.8);
    EXPECT_DOUBLE_EQ(props->GetWidth(), 25.4);
    EXPECT_DOUBLE_EQ(props->GetHeight(), 25.4);
    // Converting back gives 96, and the inclusive corner makes left() + width() the right edge of
    // 192.
    const QRect rect = props->GetRect();
    EXPECT_EQ(rect.left(), 96);
    EXPECT_EQ(rect.top(), 192);
    EXPECT_EQ(rect.left() + rect.width(), 192);
}

// Control "c" registers its own class during load, before the count is taken, so only the fallback
// for "a" adds a class afterwards.
TEST_F(ControlPropsTest, StyleClassFallbackIsMadeOnce)
{
    auto form = FormWith("mm",
        "<control xsi:type='label-control' id='a'><styleclass>missing</styleclass></control>"
        "<control xsi:type='label-control' id='b'><styleclass>CAPTION</styleclass></control>"
        "<control xsi:type='label-control' id='c'><styleclass>caption</styleclass>"
        "<style attribute='color'>red</style></control>",
        "<styleclass id='caption'><style attribute='font-size'>8pt</style></styleclass>");
    CSegment* segment = form->GetPage(0)->GetSegment(1);
    CStyleClassMgr& manager = form->GetStyleClassMgr();
    const size_t registered = manager.GetClasses().size();

    CControlProps* missing = segment->GetControlByOrder(0);
    CStyleClass* fallback = missing->GetStyleClass();
    ASSERT_NE(fallback, nullptr);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(missing->GetStyleClass(), fallback);
    EXPECT_EQ(manager.GetClasses().size(), registered + 1);

    CStyleClass* named = segment->GetControlByOrder(1)->GetStyleClass();
    // CAPTION finds the class declared as "caption", and "Font-Size" finds "font-size", so both
    // lookups here ignore case.
    EXPECT_EQ(named->GetAttributeValue("Font-Size"), u"8pt");
    CStyleClass* own = segment->GetControlByOrder(2)->GetStyleClass();
    EXPECT_EQ(own->GetOwnerControl(), segment->GetControlByOrder(2));
    // The color comes from the own class and the font size from the named base class.
    EXPECT_EQ(own->GetAttributeValue("color"), u"red");
    EXPECT_EQ(own->GetAttributeValue("font-size"), u"8pt");
    // Neither the named lookup nor the own lookup registers anything.
    EXPECT_EQ(manager.GetClasses().size(), registered + 1);
}

TEST_F(ControlPropsTest, VisibilityPrintingAndParameters)
{
    auto form = FormWith("mm",
        "<control xsi:type='text-control' id='h'><param name='HIDDEN'>true</param>"
        "<param name='printable'>FALSE</param></control>"
        "<control xsi:type='text-control' id='v'>"
        "<visible xsi:type='element-condition' enabled='true'/>"
        "<param name='datePicker.align'>abc</param><param name='datePicker.range'>x</param>"
        "<param name='datePicker'>TRUE</param></control>"
        "<control xsi:type='text-control' id='p'><printable xsi:type='element-condition'"
        " enabled='true'/></control>");
    CSegment* segment = form->GetPage(0)->GetSegment(1);
    CControlProps* hidden = segment->GetControlByOrder(0);
    // The parameter name is given in uppercase, but the value is exactly "true".
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_EQ(hidden->GetParamValue("Hidden"), u"true");
    // With no evaluator, only the "FALSE" printable parameter makes this false.
    EXPECT_FALSE(hidden->IsPrintable());

    CControlProps* conditional = segment->GetControlByOrder(1);
    EXPECT_TRUE(conditional->IsVisible());
    conditional->SetVisibleState(0);
    // Going false here means the condition has no fixed answer and the visible state decides.
    EXPECT_FALSE(conditional->IsVisible());
    const auto& picker = conditional->GetDatePickerOptions();
    // "abc" is three characters, so the align defaults remain.
    EXPECT_EQ(picker.alignFirst, u"c");
    EXPECT_EQ(picker.alignSecond, u"c");
    EXPECT_TRUE(picker.rangeFrom.isEmpty());
    // "TRUE" is not exactly "true", so the flag stays 0.
    EXPECT_EQ(picker.enabled, 0);
    EXPECT_EQ(picker.type, u"renderOpener");

    // Layout 1: the printable condition first, then the visible one.
    CControlProps* printable = segment->GetControlByOrder(2);
    CCondition* printableCondition = printable->GetPrintableCondition();
    // With no evaluator, no condition is asked.
    EXPECT_TRUE(printable->IsPrintable());
    // The printable condition passes and the visible one fails. False is only reached when the
    // form asks for visibility when printing.
    EXPECT_FALSE(printable->IsPrintable([&](CCondition* c) { return c != printableCondition; }));
    // Every condition passes, so the control prints.
    EXPECT_TRUE(printable->IsPrintable([&](CCondition* c) { return c == printableCondition || true; }));
}

} // namespace
