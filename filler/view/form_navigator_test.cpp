#include "filler/view/form_navigator.h"

#include "filler/docview/command_target.h"
#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/view/control.h"
#include "filler/view/pxt_view.h"
#include "filler/view/view_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The navigator of a view over the three-page test form; the fake document
// shows in the view what the navigator asks it to show. The page's controls
// are test controls, which leave the pages' visibility as the test sets it.
class Navigator : public ViewOnForm {
protected:
    Navigator()
    {
        document.view = view.get();
        EXPECT_TRUE(view->SetPage(Page()));
    }
    CFormNavigator& Nav() { return view->GetNavigator(); }
    CCmdUI State(int id) { return CCommandRoute {view.get()}.State(id); }
    bool Run(int id) { return CCommandRoute {view.get()}.Execute(id); }
    QString Shown() { return view->GetPage() ? view->GetPage()->GetId() : QString(); }
    // First, previous, next, last: enabled (1) or not.
    QString Enabled()
    {
        QString states;
        for (const int id : {ID_FIRST_PAGE, ID_PREVIOUS_PAGE, ID_NEXT_PAGE, ID_LAST_PAGE}) {
            states += State(id).IsEnabled() ? u'1' : u'0';
        }
        return states;
    }

    // Every kind: a real control registered by another suite of the same
    // process would evaluate the pages' conditions behind the test's back.
    CTestKinds kinds {kControlText, kControlCheckbox, kControlImage, kControlLink, kControlLabel, kControlButton,
        kControlCombobox, kControlBarcode, kControlLine, kControlBox, kControlOval, kControlPolygon};
};

// The page commands move over the visible pages only, each with the focus
// on the new page's first control; the page bar's choice moves no focus.
TEST_F(Navigator, PageCommandsMoveOverTheVisiblePages)
{
    form->GetPage(1)->SetVisibleState(0); // p2 hidden
    const struct {
        int command;
        const char* shown; // the page shown after it
        const char* enabled; // first, previous, next, last after it
    } steps[] = {
        {0, "p1", "0011"},
        {ID_NEXT_PAGE, "p3", "1100"},
        {ID_PREVIOUS_PAGE, "p1", "0011"},
        {ID_LAST_PAGE, "p3", "1100"},
        {ID_FIRST_PAGE, "p1", "0011"},
    };
    for (const auto& step : steps) {
        if (step.command != 0) {
            EXPECT_TRUE(Run(step.command)) << step.command;
        }
        EXPECT_EQ(Shown(), QString::fromLatin1(step.shown)) << step.command;
        EXPECT_EQ(Enabled(), QString::fromLatin1(step.enabled)) << step.command;
    }
    EXPECT_EQ(document.shownPages,
        QStringList({QStringLiteral("p3 focus"), QStringLiteral("p1 focus"), QStringLiteral("p3 focus"),
            QStringLiteral("p1 focus")}));
    EXPECT_EQ(Nav().GetShownPage(), Page());

    // A shown page that became hidden: the moves go from where it stands.
    ASSERT_TRUE(view->SetPage(form->GetPage(1)));
    EXPECT_EQ(Enabled(), QStringLiteral("1111"));
    Nav().GoToPreviousPage();
    EXPECT_EQ(Shown(), QStringLiteral("p1"));

    // The page bar's choice, without the focus moving.
    document.shownPages.clear();
    Nav().ChoosePage(form->GetPage(1));
    EXPECT_EQ(document.shownPages, QStringList({QStringLiteral("p2")}));
    EXPECT_EQ(Shown(), QStringLiteral("p2"));
}

TEST_F(Navigator, WithoutAFormNoPageCommandIsEnabledOrDoesAnything)
{
    document.form = nullptr;
    EXPECT_EQ(Enabled(), QStringLiteral("0000"));
    Nav().GoToNextPage();
    Nav().GoToFirstPage();
    Nav().ChoosePage(form->GetPage(2));
    EXPECT_TRUE(document.shownPages.isEmpty());

    // Nor one whose pages are all hidden.
    document.form = form.get();
    for (int i = 0; i < form->GetPageCount(); ++i) {
        form->GetPage(i)->SetVisibleState(0);
    }
    EXPECT_FALSE(State(ID_FIRST_PAGE).IsEnabled());
    EXPECT_FALSE(State(ID_LAST_PAGE).IsEnabled());
}

// Zoom: steps of 25 % down to the smallest preset, 100 %, typed texts as
// the zoom bar passes them on, the fitting zooms by the bar's names; the
// view is shown at each new zoom and the bars hear of it.
TEST_F(Navigator, ZoomCommandsAndTheBarsChoices)
{
    QSignalSpy zooms(&Nav(), &CFormNavigator::zoomChanged);
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), 1.0);
    EXPECT_FALSE(State(ID_ZOOM_100).IsEnabled());
    Run(ID_ZOOM_OUT);
    Run(ID_ZOOM_OUT);
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), 0.5);
    EXPECT_DOUBLE_EQ(view->GetScale(), 0.5);
    EXPECT_EQ(zooms.count(), 2);
    EXPECT_TRUE(State(ID_ZOOM_OUT).IsEnabled());
    Run(ID_ZOOM_OUT);
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), 0.25);
    EXPECT_FALSE(State(ID_ZOOM_OUT).IsEnabled());
    EXPECT_TRUE(State(ID_ZOOM_100).IsEnabled());
    Run(ID_ZOOM_100);
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), 1.0);
    Run(ID_ZOOM_IN);
    EXPECT_DOUBLE_EQ(view->GetScale(), 1.25);

    const struct {
        const char* text;
        double zoom;
    } texts[] = {{"75", 0.75}, {"150%", 1.5}, {"150%%", 1.5}, {"abc", 0.25}, {"900", 5.0}, {"112.5", 1.125}};
    for (const auto& t : texts) {
        Nav().ApplyZoomText(QString::fromLatin1(t.text));
        EXPECT_DOUBLE_EQ(Nav().GetZoom(), t.zoom) << t.text;
        EXPECT_DOUBLE_EQ(view->GetScale(), t.zoom) << t.text;
    }
    const int applied = document.zoomsApplied;
    Nav().ApplyZoomText(QString()); // an emptied box changes nothing
    EXPECT_EQ(document.zoomsApplied, applied);

    // The page in pixels of the display against the view's client area,
    // less 40 pixels.
    const CPage& page = *Page();
    const int width = page.ToPixelsInt(page.GetWidth());
    const int height = page.ToPixelsInt(page.GetHeight());
    EXPECT_NEAR(width, 794, 1);
    const QSize client = view->GetClientSize();
    EXPECT_FALSE(Nav().ChooseZoom(QStringLiteral("adjust to page width")));
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), double(client.width() - 40) / width);
    EXPECT_DOUBLE_EQ(view->GetScale(), Nav().GetZoom());
    EXPECT_EQ(Nav().GetZoomName(), QStringLiteral("Adjust To Page Width"));
    Run(ID_ZOOM_PAGE_HEIGHT);
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), double(client.height() - 40) / height);
    EXPECT_EQ(Nav().GetZoomName(), QStringLiteral("Fit To Page"));
    EXPECT_TRUE(Nav().ChooseZoom(QStringLiteral("200%")));
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), 2.0);
    EXPECT_EQ(Nav().GetZoomName(), QString());
    EXPECT_FALSE(Nav().ChooseZoom(QString()));
    EXPECT_DOUBLE_EQ(Nav().GetZoom(), 2.0);
}

// The control that had the focus has it again after a zoom, which makes
// the page's controls anew.
TEST_F(Navigator, TheFocusedControlIsActiveAgainAfterAZoom)
{
    ASSERT_NE(view->FindControlByName(QStringLiteral("amount")), nullptr);
    EXPECT_EQ(view->GetActiveControl(), nullptr);
    Nav().SetFocusedControlName(QStringLiteral("Amount"));
    Run(ID_ZOOM_IN);
    ASSERT_NE(view->GetActiveControl(), nullptr);
    EXPECT_EQ(view->GetActiveControl()->GetName(), QStringLiteral("amount"));
}

// The form language: a language command is offered for the variants the
// package has, checks the navigator's language and lays the page out again
// only when the language changes.
TEST_F(Navigator, LanguageCommandsFollowThePackagesVariants)
{
    document.languageVariants = {kFormLanguageGerman, kFormLanguageFrench};
    Nav().SetFormLanguage(kFormLanguageGerman);
    const struct {
        int id;
        bool enabled;
    } commands[] = {{ID_FORM_LANGUAGE_ENGLISH, false}, {ID_FORM_LANGUAGE_GERMAN, true}, {ID_FORM_LANGUAGE_FRENCH, true},
        {ID_FORM_LANGUAGE_DUTCH, false}};
    for (const auto& c : commands) {
        EXPECT_EQ(State(c.id).IsEnabled(), c.enabled) << c.id;
        EXPECT_EQ(State(c.id).GetCheck(), c.id == ID_FORM_LANGUAGE_GERMAN ? 1 : 0) << c.id;
    }

    EXPECT_TRUE(Run(ID_FORM_LANGUAGE_GERMAN)); // the language shown already
    EXPECT_TRUE(document.shownLanguages.empty());
    EXPECT_TRUE(Run(ID_FORM_LANGUAGE_FRENCH));
    EXPECT_EQ(document.shownLanguages, std::vector<int>({kFormLanguageFrench}));
    EXPECT_EQ(State(ID_FORM_LANGUAGE_FRENCH).GetCheck(), 1);
    EXPECT_EQ(State(ID_FORM_LANGUAGE_GERMAN).GetCheck(), 0);

    // Without a form nothing is offered or done.
    document.form = nullptr;
    EXPECT_FALSE(State(ID_FORM_LANGUAGE_GERMAN).IsEnabled());
    Nav().ChooseFormLanguage(kFormLanguageGerman);
    EXPECT_EQ(document.shownLanguages.size(), 1u);
}

} // namespace
