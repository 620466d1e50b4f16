#include "filler/view/control.h"

#include "filler/model/control_kinds.h"
#include "filler/view/view_test_support.h"
#include "platform/gdi/recording_dc.h"

#include <gtest/gtest.h>

namespace {

class ControlBase : public ViewOnForm {
protected:
    ControlBase() { EXPECT_TRUE(view->SetPage(Page())); }
    CTestControl& Control(const char* name) { return *FindTestControl(*view, QString::fromLatin1(name)); }

    CTestKinds kinds {kControlText, kControlLabel, kControlCheckbox};
};

std::vector<std::string> Calls(const pgdi::RecordingDC& dc, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : dc.Log()) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace

TEST_F(ControlBase, AClassWithoutBorderValuesDrawsNoBorder)
{
    pgdi::RecordingDC dc;
    CTestControl& name = Control("name");
    name.DrawBorders(&dc, QRectF(10, 10, 100, 20));
    EXPECT_TRUE(Calls(dc, "StrokePathD").empty());
    EXPECT_EQ(name.GetBorderTop() + name.GetBorderLeft() + name.GetBorderBottom() + name.GetBorderRight(), 0.0);
}

// The examples: a general width of 2px, "dashed" and red with the left
// side "none" draws three dashed sides and stores 0 for the left; a
// "double" bottom of 3px is two lines of one pixel and stores 3.
TEST_F(ControlBase, BorderExamples)
{
    const struct {
        const char* control;
        size_t strokes;
        const char* pen;
        double top, left, bottom, right;
    } cases[] = {
        {"title", 3, "width 2 #FF0000", 2, 0, 2, 2},
        {"amount", 2, "width 1 #000000", 0, 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        pgdi::RecordingDC dc;
        CTestControl& control = Control(c.control);
        control.DrawBorders(&dc, QRectF(10, 10, 100, 20));
        const auto strokes = Calls(dc, "StrokePathD");
        ASSERT_EQ(strokes.size(), c.strokes);
        for (const auto& stroke : strokes) {
            EXPECT_NE(stroke.find(c.pen), std::string::npos) << stroke;
        }
        // Each side inside its own mitred clip.
        EXPECT_EQ(Calls(dc, "ExtSelectClipRgn").size(), c.strokes == 3 ? 3u : 1u);
        EXPECT_EQ(control.GetBorderTop(), c.top);
        EXPECT_EQ(control.GetBorderLeft(), c.left);
        EXPECT_EQ(control.GetBorderBottom(), c.bottom);
        EXPECT_EQ(control.GetBorderRight(), c.right);
    }
    // The top line of the dashed border runs at y + t/2 - t/2 = 10 from
    // X = x - l/2 = 10 to X + W = x + width + r/2 = 111.
    pgdi::RecordingDC dc;
    Control("title").DrawBorders(&dc, QRectF(10, 10, 100, 20));
    EXPECT_EQ(Calls(dc, "StrokePathD")[0].rfind("StrokePathD 10,10 111,10 ", 0), 0u);
}

TEST_F(ControlBase, BackgroundColourByState)
{
    const struct {
        const char* what;
        bool value;
        bool valid;
        int highlightMandatory;
        int highlightFields;
        bool printer;
        bool erase;
        const char* colour; // nullptr: nothing painted
    } cases[] = {
        {"empty mandatory, highlighted", false, true, 1, 1, false, false, "#FF00FF"},
        {"empty mandatory, not highlighted", false, true, 0, 1, false, false, "#FFFFD2"},
        {"filled, fields highlighted", true, true, 1, 1, false, false, "#FFFFD2"},
        {"filled, no highlighting", true, true, 1, 0, false, false, "#F4F8FF"},
        {"invalid", true, false, 1, 1, false, false, "#FF0000"},
        {"on a printer the style colour", false, true, 1, 1, true, false, "#F4F8FF"},
        {"erased: the segment's colour", false, true, 1, 1, false, true, "#FFFFFF"},
    };
    CTestControl& name = Control("name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        name.value = c.value ? QStringLiteral("Ada") : QStringLiteral("  ");
        name.SetValid(c.valid);
        frame.highlightMandatory = c.highlightMandatory;
        frame.highlightFields = c.highlightFields;
        pgdi::DeviceCaps caps;
        caps.printer = true;
        std::unique_ptr<pgdi::RecordingDC> dc
            = c.printer ? pgdi::RecordingDC::Printer(caps) : std::make_unique<pgdi::RecordingDC>();
        name.DrawBackground(dc.get(), QRectF(10, 10, 100, 20), false, c.erase);
        const auto fills = Calls(*dc, "FillPathD");
        if (!c.colour) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NE(fills[0].find(c.colour), std::string::npos) << fills[0];
    }
}

TEST_F(ControlBase, AClassWithoutColourPaintsNothingOnAPrinter)
{
    pgdi::DeviceCaps caps;
    caps.printer = true;
    auto printer = pgdi::RecordingDC::Printer(caps);
    Control("flag").DrawBackground(printer.get(), QRectF(0, 0, 10, 10), false, false);
    EXPECT_TRUE(Calls(*printer, "FillPathD").empty());
}

TEST_F(ControlBase, HitTestTakesTheRightAndBottomEdges)
{
    CTestControl& name = Control("name");
    const QRect r = name.GetRect();
    EXPECT_TRUE(name.HitTest(r.x() + r.width(), r.y() + r.height()));
    EXPECT_TRUE(name.HitTest(r.x(), r.y()));
    EXPECT_FALSE(name.HitTest(r.x() + r.width() + 1, r.y()));
    // A label takes no input.
    const QRect t = Control("title").GetRect();
    EXPECT_FALSE(Control("title").HitTest(t.center().x(), t.center().y()));
}
