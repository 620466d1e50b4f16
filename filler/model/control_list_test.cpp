/*
 * Tests how a page loads its segments and how each segment's control list numbers, orders and
 * walks its controls. Each test builds form XML from strings, loads it through CForm::Load, then
 * reads the result back through the page, the segment and its CControlList. The tab index tests
 * check the list against a step-by-step reference rule, on fixed and on pseudo-random z-orders.
 * The navigation tests attach fake controls first, since the tab walk answers with controls rather
 * than props.
 */
#include "filler/model/page.h"

#include "filler/model/control_kinds.h"
#include "filler/model/form_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Forms without a host convert lengths at the quiet host's 96 dpi.
using ControlListTest = ::testing::Test;

// The z-order written in the location is what the list starts from for the control's tab index;
// every control gets the same small box, so only kind, id and z-order differ.
std::string Control(const char* kind, const char* id, int zOrder)
{
    return std::string("<control xsi:type='") + kind + "' id='" + id
        + "'><location x='1' y='1' "
          "width='5' height='5' z-order='"
        + std::to_string(zOrder) + "'/></control>";
}

// One page "p" with a segment per string, named s1, s2... in order and each 10 units high; each
// string is pasted in as that segment's children.
std::unique_ptr<CForm> FormWithSegments(const std::vector<std::string>& segments)
{
    std::string xml = "<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><page id='p'>";
    int n = 0;
    for (const std::string& s : segments)
        xml += "<segment id='s" + std::to_string(++n) + "' height='10'>" + s + "</segment>";
    xml += "</page></form>";
    auto form = std::make_unique<CForm>();
    form->Load(CSchemaObject::kLoadAll, ParseXml(xml), CSchemaObject::kLoadModeForm);
    return form;
}

std::vector<QString> TabOrderIds(const CSegment* segment)
{
    std::vector<QString> ids;
    for (const CControlProps* props : segment->GetControlList().GetTabOrder())
        ids.push_back(props->GetId());
    return ids;
}

TEST_F(ControlListTest, TabIndicesAreMadeUnique)
{
    // Each case gives the three z-orders, the tab index each control must end with, and the ids in
    // tab order. For {2, 2, 0}: a keeps 2, b repeats 2 and takes the lowest free index 1, c has 0
    // and takes the next free index 3, so the order is b, a, c.
    const struct {
        int z[3];
        int expected[3];
        const char* order;
    } cases[] = {
        {{2, 2, 0}, {2, 1, 3}, "bac"},
        {{5, 6, 7}, {1, 2, 3}, "abc"},
        {{3, 1, 2}, {3, 1, 2}, "bca"},
        {{-1, 1, 1}, {2, 1, 3}, "bac"},
    };
    for (const auto& c : cases) {
        auto form = FormWithSegments({Control("text-control", "a", c.z[0]) + Control("text-control", "b", c.z[1])
            + Control("text-control", "c", c.z[2])});
        const CSegment* segment = form->GetPage(0)->GetSegment(0);
        std::string order;
        for (const QString& id : TabOrderIds(segment))
            order += id.toStdString();
        EXPECT_EQ(order, c.order);
        // GetControlByOrder follows document order, so expected[i] belongs to the i-th control
        // written.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(segment->GetControlByOrder(i)->GetTabIndex(), c.expected[i]);
    }
}

// The renumbering rule written out step by step on plain numbers: the
// reference for the list's faster walk.
std::vector<int> ReferenceTabIndices(std::vector<int> z)
{
    const int count = int(z.size());
    // Cursor of the lowest index not yet offered; it only moves up, so an index passed over once
    // is never offered again.
    int nextFree = 1;
    // Gives the first index from the cursor up to count that no entry of z holds at the time of
    // the call, where z already holds the renumbered earlier values; with none free it gives
    // count.
    auto nextFreeIndex = [&] {
        int i = nextFree;
        while (i <= count) {
            ++nextFree;
            if (std::find(z.begin(), z.end(), i) == z.end())
                return i;
            ++i;
        }
        return count;
    };
    for (size_t pos = 0; pos < z.size(); ++pos) {
        // A value is kept only at its first occurrence among the values before it (after their
        // renumbering) and only within 1..count. For {-1, 1, 1}: -1 takes 2 because 1 is held, the
        // first 1 stays, the second 1 takes 3.
        const bool first = std::find(z.begin(), z.begin() + long(pos), z[pos]) == z.begin() + long(pos);
        if (first && z[pos] > 0 && z[pos] <= count)
            continue;
        z[pos] = nextFreeIndex();
    }
    return z;
}

TEST_F(ControlListTest, RenumberingMatchesTheStepByStepRule)
{
    // A fixed seed and a linear congruential step make every run draw the same 200 lists, so a
    // failing round repeats.
    unsigned seed = 12345;
    auto random = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(range));
    };
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + random(9);
        std::vector<int> z;
        std::string controls;
        for (int i = 0; i < n; ++i) {
            // Values from -1 to n+1 mix negative, zero, repeated and too-large z-orders with
            // in-range ones.
            z.push_back(random(n + 3) - 1);
            controls += Control("text-control", ("c" + std::to_string(i)).c_str(), z.back());
        }
        auto form = FormWithSegments({controls});
        const CSegment* segment = form->GetPage(0)->GetSegment(0);
        const std::vector<int> expected = ReferenceTabIndices(z);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(segment->GetControlByOrder(i)->GetTabIndex(), expected[size_t(i)]);
    }
}

TEST_F(ControlListTest, ControlsWithoutIdAreAllKept)
{
    auto form = FormWithSegments({"<control xsi:type='label-control' title='one'/>"
                                  "<control xsi:type='label-control' title='two'/>"
        + Control("text-control", "x", 1) + Control("text-control", "x", 2)});
    const CSegment* segment = form->GetPage(0)->GetSegment(0);
    // Both labels without id are kept, while the second control with id "x" is not; the first "x"
    // stays and is the one FindById finds.
    ASSERT_EQ(segment->GetControlCount(), 3); // the second "x" is refused
    EXPECT_EQ(dynamic_cast<CLabelControlProps*>(segment->GetControlByOrder(0))->GetTitle(), u"one");
    EXPECT_EQ(dynamic_cast<CLabelControlProps*>(segment->GetControlByOrder(1))->GetTitle(), u"two");
    EXPECT_EQ(segment->GetControlList().GetTabOrder().size(), 3u);
    EXPECT_EQ(segment->GetControlList().FindById("x"), segment->GetControlByOrder(2));
}

TEST_F(ControlListTest, NextFreeTabIndexOnAFullList)
{
    auto form = FormWithSegments({Control("text-control", "a", 1) + Control("text-control", "b", 2)});
    CControlList& list = form->GetPage(0)->GetSegment(0)->GetControlList();
    // With indices 1 and 2 both held after the reset, nothing is free and the call gives the
    // count, 2, as the reference's fallback does.
    list.ResetTabCounter();
    EXPECT_EQ(list.GetNextFreeTabIndex(), 2);
}

// Links every props of the form to a control: input fields take input,
// labels do not.
std::vector<std::unique_ptr<CFakeControl>> Attach(CForm& form)
{
    // The vector owns the fakes and each props only gets an address, so a test keeps the result
    // alive while it walks the tab order. The flag is true only for text and checkbox props.
    std::vector<std::unique_ptr<CFakeControl>> controls;
    for (const auto& segment : form.GetPage(0)->GetSegments())
        for (CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
            if (props->GetType() == kControlCombobox)
                continue; // a table has no control
            const int type = props->GetType();
            controls.push_back(std::make_unique<CFakeControl>(type == kControlText || type == kControlCheckbox));
            props->SetControl(controls.back().get());
        }
    return controls;
}

// Searches the segments in order and gives the first props with that id, or null when none has it.
CControlProps* ById(CForm& form, const char* id)
{
    for (const auto& segment : form.GetPage(0)->GetSegments())
        if (CControlProps* props = segment->GetControlList().FindById(id))
            return props;
    return nullptr;
}

TEST_F(ControlListTest, TabMovesWrapAcrossEverySegment)
{
    auto form = FormWithSegments({
        Control("label-control", "title", 1), // s1: nothing focusable
        "<table id='tab'><control xsi:type='text-control' id='t1'/></table>" + Control("text-control", "a", 1)
            + Control("label-control", "lbl", 2) + Control("text-control", "b", 3), // s2
        Control("label-control", "note", 1), // s3: nothing
        Control("checkbox-control", "c", 1) + Control("button-control", "ok", 2), // s4
    });
    auto controls = Attach(*form);
    CPage* page = form->GetPage(0);
    CSegment* s2 = page->GetSegment(1);
    CSegment* s4 = page->GetSegment(3);
    auto control = [&](const char* id) { return ById(*form, id)->GetControl(); };

    // Each case names the segment asked, the current props (null for none), the direction and the
    // id whose control must come back. s1 and s3 hold only labels, so moves between s2 and s4
    // cross them both ways, and going past the end of s4 wraps to the start of s2.
    const struct {
        CSegment* segment;
        const char* current;
        bool forward;
        const char* expected;
    } cases[] = {
        {s2, "a", true, "b"}, // the label between is passed over
        {s2, "b", true, "c"}, // on into the next segment with a focusable control
        {s4, "c", true, "ok"}, // buttons take the focus
        {s4, "ok", true, "t1"}, // wrap: the first segment has none, so search on
        {s2, "t1", true, "a"}, {s2, "a", false, "t1"}, {s2, "t1", false, "ok"}, // backwards wrap to the last segment
        {s4, "c", false, "b"},
        {s2, nullptr, true, "t1"}, // without current, the first props (the table) counts as current
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current ? c.current : "(none)") + (c.forward ? " forward" : " back"));
        CControlProps* current = c.current ? ById(*form, c.current) : nullptr;
        CControlLink* next
            = c.forward ? c.segment->NextControlInTabOrder(current) : c.segment->PreviousControlInTabOrder(current);
        EXPECT_EQ(next, control(c.expected));
    }

    // The table props in s2 has no control and is passed over, not a dead end.
    CControlProps* table = s2->GetControlByOrder(0);
    EXPECT_EQ(table->GetControl(), nullptr);
    EXPECT_EQ(s2->NextControlInTabOrder(table), control("t1"));
}

TEST_F(ControlListTest, ReadOnlyAndHiddenFieldsArePassedOver)
{
    // "ro" is made read-only through an inverted editable element and "hid" hidden through a
    // param; the walk between a and z skips both, forwards and backwards.
    auto form = FormWithSegments({Control("text-control", "a", 1)
        + "<control xsi:type='text-control' id='ro'><editable invert='true'/></control>"
          "<control xsi:type='checkbox-control' id='hid'><param name='hidden'>true</param>"
          "</control>"
        + Control("text-control", "z", 4)});
    auto controls = Attach(*form);
    CSegment* s1 = form->GetPage(0)->GetSegment(0);
    EXPECT_EQ(s1->NextControlInTabOrder(ById(*form, "a")), ById(*form, "z")->GetControl());
    EXPECT_EQ(s1->PreviousControlInTabOrder(ById(*form, "z")), ById(*form, "a")->GetControl());
}

TEST_F(ControlListTest, NoFocusableControlGivesNone)
{
    auto form = FormWithSegments({Control("label-control", "a", 1), Control("image-control", "b", 1)});
    auto controls = Attach(*form);
    CSegment* s1 = form->GetPage(0)->GetSegment(0);
    EXPECT_EQ(s1->NextControlInTabOrder(nullptr), nullptr);
    EXPECT_EQ(s1->PreviousControlInTabOrder(nullptr), nullptr);
    // A default-built segment has no controls at all, and the walk gives null there as well.
    CSegment empty;
    EXPECT_EQ(empty.NextControlInTabOrder(nullptr), nullptr);
}

TEST_F(ControlListTest, SegmentsStackAndHitTest)
{
    auto form = std::make_unique<CForm>();
    // Lengths here are in inches, so at 96 dpi the heights 1, 0.5, 2 and 1 become 96, 48, 192 and
    // 96 pixels.
    form->Load(CSchemaObject::kLoadAll,
        ParseXml("<form><page id='p' default-unit='in'><segment id='a' height='1'/>"
                 "<segment id='b' height='0.5'/><segment id='a' height='2'/>"
                 "<segment id='c' height='1'><overlay>forms/${lang}/page1.oxa</overlay></segment>"
                 "</page></form>"),
        1);
    CPage* page = form->GetPage(0);
    ASSERT_EQ(page->GetSegmentCount(), 3); // the second "a" is refused ...
    EXPECT_DOUBLE_EQ(page->GetSegment(2)->GetTop(), 3.5); // ... but keeps its place
    // The page height 96 + 48 + 192 + 96 = 432 includes the refused segment's 192 pixels, and c's
    // index 3 counts that segment too, as the fourth one written.
    EXPECT_EQ(page->GetPixelHeight(), 96 + 48 + 192 + 96);
    EXPECT_EQ(page->GetSegment(2)->GetIndex(), 3);
    // ${lang} expands to nothing here and each slash becomes a backslash, so the two slashes
    // around it give the two backslashes expected, written escaped in the literal.
    EXPECT_EQ(page->GetSegment(2)->GetOverlayName(), u"forms\\\\page1.oxa");
    CSegment* b = page->GetSegment(1);
    const QRect rect = b->GetPixelRect();
    EXPECT_EQ(rect.top(), 96);
    // b spans pixel rows 96 to 144 with both ends hitting, while 95 and 145 miss; a point one
    // pixel right of b's rect still hits, so only the row decides in these cases.
    EXPECT_TRUE(b->HitTest(0, 96));
    EXPECT_TRUE(b->HitTest(rect.right() + 1, 144));
    EXPECT_FALSE(b->HitTest(0, 145));
    EXPECT_FALSE(b->HitTest(0, 95));
    EXPECT_EQ(b->GetControlCount(), 0);
    EXPECT_TRUE(b->GetControlList().GetTabOrder().empty());
}

} // namespace
