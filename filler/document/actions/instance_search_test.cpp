#include "filler/document/pxt_document_test_fixture.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/instance_search.h"
#include "filler/model/control_kinds.h"

namespace {

using namespace tesstest;

// The search window's search: from instance 1, values compared with case,
// the first value a data control edits wins (elements in name order), the
// record found is told; the same text again goes on after the record shown;
// a value no control edits switches the instance and focuses nothing; a
// cancelled save question ends the search with the instance and counter
// as they were.
TEST_F(PXTDocument, SearchFindsTheInstanceAndFocusesItsControl)
{
    const QStringList five = {
        QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4"), QStringLiteral("I5")};
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "substitute bound" : "substitute not bound");
        QByteArray form = LeaveForm(false, kMultiInstance);
        if (!bound) {
            ASSERT_TRUE(form.contains("<binding dataset=\"leave\" element=\"substitute\"/>"));
            form.replace("<binding dataset=\"leave\" element=\"substitute\"/>", "");
        }
        auto open = Open(Pack(QStringLiteral("search%1.pxtp").arg(int(bound)),
            LeaveMembers(form, Description(kAllPermissions), LeaveData(five))));
        ASSERT_TRUE(open->opened);
        const struct {
            const char* text;
            bool found;
            int instance;
            const char* focused; // the control the navigator is asked to focus
        } cases[] = {
            {"I3", bound, 3, bound ? "substitute" : nullptr},
            {"I3", bound, 3, bound ? "substitute" : nullptr}, // the same place again
            {"i4", false, 3, nullptr}, // letter case counts: nothing changes
            {"", true, 1, "days"}, // the first element in name order with a control
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            open->view->navigator.focusRequests.clear();
            const bool found = open->document->Actions().Search().SearchInstances(QString::fromLatin1(c.text));
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), c.instance);
            EXPECT_EQ(open->bars.Last().index, c.instance);
            EXPECT_EQ(open->view->navigator.focusRequests,
                c.focused ? QStringList({QStringLiteral("path //@") + QString::fromLatin1(c.focused)}) : QStringList());
            if (c.found) {
                ASSERT_FALSE(host.recordReports.empty());
                EXPECT_EQ(host.recordReports.back(), std::make_pair(c.instance, 5));
            }
        }
        if (bound) {
            // "I" is in every substitute: each search again reaches the next
            // record, round to the first; a new text starts at the first.
            // Going round past the last record is told with the record
            // found (the same record found again after a round too), in
            // place of the record alone.
            std::vector<int> reached;
            std::vector<std::pair<int, int>> wraps;
            for (const char* text : {"I", "I", "I", "I", "I", "I", "I", "I2", "I2"}) {
                host.searchWraps.clear();
                open->document->Actions().Search().SearchInstances(QString::fromLatin1(text));
                const int now = open->document->GetFormData()->GetCurrentInstanceIndex();
                reached.push_back(now);
                for (const auto& wrap : host.searchWraps) {
                    EXPECT_EQ(wrap, std::make_pair(now, 5)) << text;
                    wraps.emplace_back(int(reached.size()), wrap.first);
                }
            }
            EXPECT_EQ(reached, (std::vector<int> {1, 2, 3, 4, 5, 1, 2, 2, 2}));
            // Which search went round (1-based) and the record it ended on.
            EXPECT_EQ(wraps, (std::vector<std::pair<int, int>> {{6, 1}, {9, 2}}));
        }
        if (!bound) {
            // Without a control, every instance whose value matches is made
            // current in turn; the last one stays.
            EXPECT_FALSE(open->document->Actions().Search().SearchInstances(QStringLiteral("I")));
            EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 5);
        }
    }

    // A change in instance 1 and the save question cancelled: the search
    // stops, instance and counter stay, no other control gets the focus.
    auto open = Open(Pack(QStringLiteral("searchcancel.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(five))));
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("days"), QStringLiteral("11"));
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::Cancel};
    open->view->navigator.focusRequests.clear();
    EXPECT_FALSE(open->document->Actions().Search().SearchInstances(QStringLiteral("I3")));
    EXPECT_FALSE(host.messages.empty()); // the question was asked
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(open->bars.Last().index, 1);
    EXPECT_TRUE(open->view->navigator.focusRequests.isEmpty());
}

// A "<br>" typed as text is found as it was typed.
TEST_F(PXTDocument, SearchFindsATypedBreakMarkerAsTyped)
{
    auto open = Open(Pack(QStringLiteral("typed.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("x &lt;br&gt; y")}))));
    ASSERT_TRUE(open->opened);
    EXPECT_TRUE(open->document->Actions().Search().SearchInstances(QStringLiteral("x <br> y")));
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 2);
}

} // namespace
