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

// What the navigator asks its view to show, written down ("p2", "p2 focus",
// "- focus" for none; the zooms applied) before the view shows it.
class CRecordingPresenter final : public IFormPresenter {
public:
    explicit CRecordingPresenter(CPXTView& view)
        : m_view(view)
    {
    }
    void ShowFormPage(CPage* page, bool focusFirst) override
    {
        shownPages.append(
            (page ? page->GetId() : QStringLiteral("-")) + (focusFirst ? QStringLiteral(" focus") : QString()));
        m_view.ShowFormPage(page, focusFirst);
    }
    void ApplyZoom() override
    {
        ++zoomsApplied;
        m_view.ApplyZoom();
    }
    bool ShowOpenedPage(CPage* page) override
    {
        shownPages.append(QStringLiteral("opened ") + page->GetId());
        return m_view.ShowOpenedPage(page);
    }

    QStringList shownPages;
    int zoomsApplied = 0;

private:
    CPXTView& m_view;
};

// The navigator of a view over the three-page test form; the view shows
// what the navigator asks it to show. The page's controls are test
// controls, which leave the pages' visibility as the test sets it.
class Navigator : public ViewOnForm {
protected:
    Navigator()
        : presenter(*view)
    {
        document.view = view.get();
        Nav().Attach(view.get(), &presenter, &document);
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
    CRecordingPresenter presenter;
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
    EXPECT_EQ(presenter.shownPages,
        QStringList({QStringLiteral("p3 focus"), QStringLiteral("p1 focus"), QStringLiteral("p3 focus"),
            QStringLiteral("p1 focus")}));
    EXPECT_EQ(Nav().GetShownPage(), Page());

    // A shown page that became hidden: the moves go from where it stands.
    ASSERT_TRUE(view->SetPage(form->GetPage(1)));
    EXPECT_EQ(Enabled(), QStringLiteral("1111"));
    Nav().GoToPreviousPage();
    EXPECT_EQ(Shown(), QStringLiteral("p1"));

    // The page bar's choice: the keyboard goes on on the chosen page.
    presenter.shownPages.clear();
    Nav().ChoosePage(form->GetPage(1));
    EXPECT_EQ(presenter.shownPages, QStringList({QStringLiteral("p2 focus")}));
    EXPECT_EQ(Shown(), QStringLiteral("p2"));

    // A page by its id ("showPage.do"): a visible page that is not shown,
    // without the focus moving; a hidden page, the page shown and an id no
    // page has show nothing.
    presenter.shownPages.clear();
    Nav().ShowPageById(QStringLiteral("p3"));
    EXPECT_EQ(Shown(), QStringLiteral("p3"));
    ASSERT_FALSE(form->GetPage(1)->IsVisible());
    for (const char* id : {"p2", "p3", "p9", ""}) {
        Nav().ShowPageById(QString::fromLatin1(id));
    }
    EXPECT_EQ(presenter.shownPages, QStringList({QStringLiteral("p3")}));
    EXPECT_EQ(Shown(), QStringLiteral("p3"));
}

TEST_F(Navigator, WithoutAFormNoPageCommandIsEnabledOrDoesAnything)
{
    document.form = nullptr;
    EXPECT_EQ(Enabled(), QStringLiteral("0000"));
    Nav().GoToNextPage();
    Nav().GoToFirstPage();
    Nav().ChoosePage(form->GetPage(2));
    EXPECT_TRUE(presenter.shownPages.isEmpty());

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
    } texts[] = {{"75", 0.75}, {"150%", 1.5}, {"150%%", 1.5}, {"900", 5.0}, {"112.5", 1.125}};
    for (const auto& t : texts) {
        Nav().ApplyZoomText(QString::fromLatin1(t.text));
        EXPECT_DOUBLE_EQ(Nav().GetZoom(), t.zoom) << t.text;
        EXPECT_DOUBLE_EQ(view->GetScale(), t.zoom) << t.text;
    }
    // An emptied box or one without a number changes nothing: the zoom
    // stays, and the bar is told it to show it again.
    for (const char* text : {"", "abc", "x%", "%", " ."}) {
        const int applied = presenter.zoomsApplied;
        zooms.clear();
        Nav().ApplyZoomText(QString::fromLatin1(text));
        EXPECT_EQ(presenter.zoomsApplied, applied) << text;
        EXPECT_DOUBLE_EQ(Nav().GetZoom(), 1.125) << text;
        EXPECT_DOUBLE_EQ(view->GetScale(), 1.125) << text;
        if (*text) {
            ASSERT_EQ(zooms.count(), 1) << text;
            EXPECT_DOUBLE_EQ(zooms.takeFirst().at(0).toDouble(), 1.125) << text;
        }
    }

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

// The focus commands: the first control in tab order of the page shown; a
// control by name (any case); a path "//anything@Name" shows the control's
// page first (names compared exactly there), and a path without "//" or
// "@", or a name no control has, does nothing.
TEST_F(Navigator, FocusCommandsFindTheirControl)
{
    Nav().FocusFirstControl();
    ASSERT_NE(view->GetActiveControl(), nullptr);
    EXPECT_EQ(view->GetActiveControl()->GetName(), QStringLiteral("name"));

    Nav().FocusControl(QStringLiteral("AMOUNT"));
    ASSERT_NE(view->GetActiveControl(), nullptr);
    EXPECT_EQ(view->GetActiveControl()->GetName(), QStringLiteral("amount"));

    ASSERT_TRUE(view->SetPage(form->GetPage(1)));
    presenter.shownPages.clear();
    for (const char* path : {"x@amount", "//amount", "//x@Amount", "//x@nothing"}) {
        Nav().FocusControlByPath(QString::fromLatin1(path));
        EXPECT_EQ(Shown(), QStringLiteral("p2")) << path;
    }
    EXPECT_TRUE(presenter.shownPages.isEmpty());

    Nav().FocusControlByPath(QStringLiteral("//form/p1@amount"));
    EXPECT_EQ(presenter.shownPages, QStringList({QStringLiteral("p1")}));
    EXPECT_EQ(Shown(), QStringLiteral("p1"));
    EXPECT_EQ(Nav().GetShownPage(), Page());
    ASSERT_NE(view->GetActiveControl(), nullptr);
    EXPECT_EQ(view->GetActiveControl()->GetName(), QStringLiteral("amount"));

    // On the page shown already: the focus moves, the page is not shown anew.
    presenter.shownPages.clear();
    Nav().FocusControlByPath(QStringLiteral("//@name"));
    EXPECT_TRUE(presenter.shownPages.isEmpty());
    EXPECT_EQ(view->GetActiveControl()->GetName(), QStringLiteral("name"));
}

// The form language: a language command is offered for the variants the
// package has, checks the document's language and sets it; the document
// tells the view only when the language changes.
TEST_F(Navigator, LanguageCommandsFollowThePackagesVariants)
{
    document.languageVariants = {kFormLanguageGerman, kFormLanguageFrench};
    document.formLanguage = kFormLanguageGerman;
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

// A document that holds and shows nothing: what the view asks of it while
// the page, zoom and language commands run is written down, and a call that
// would change it fails the test. Showing has no way into the document at
// all (IViewDocument offers none).
class CHoldingDocument final : public IViewDocument, public IFormLanguages {
public:
    explicit CHoldingDocument(CFakeViewDocument& inner)
        : m_inner(inner)
    {
    }
    CForm* GetForm() override { return m_inner.GetForm(); }
    CInstance* GetCurrentInstance() override { return m_inner.GetCurrentInstance(); }
    QString GetWorkFolder() override { return m_inner.GetWorkFolder(); }
    QString GetLayoutFileName(const QString& path) override { return m_inner.GetLayoutFileName(path); }
    const QByteArray* FindLayoutMember(const QString& key) override { return m_inner.FindLayoutMember(key); }
    std::optional<QByteArray> FindPackageFile(const QString& key) override { return m_inner.FindPackageFile(key); }
    bool IsPrinting() override { return m_inner.IsPrinting(); }
    bool IsModified() override { return m_inner.IsModified(); }
    void SetModifiedFlag(bool modified) override
    {
        EXPECT_EQ(modified, m_inner.modified) << "the modified flag changed";
    }
    void OnDataChanged() override { ADD_FAILURE() << "data changed"; }
    int GetFormLanguage() const override { return m_inner.GetFormLanguage(); }
    void SetFormLanguage(int language) override
    {
        languagesSet.push_back(language);
        m_inner.SetFormLanguage(language);
    }
    bool HasLanguageVariant(int language) const override { return m_inner.HasLanguageVariant(language); }
    QString GetFormLocale() const override { return m_inner.GetFormLocale(); }

    std::vector<int> languagesSet;

private:
    CFakeViewDocument& m_inner;
};

// The page, zoom and language commands are the view's: they change nothing
// in the document but its language, and the layout document of a page is
// read when the page is shown (a page left lets its documents go), never
// again for another zoom, and once more for a new language.
TEST_F(Navigator, PageZoomAndLanguageCommandsNeverReachTheDocument)
{
    ASSERT_TRUE(view->SetPage(nullptr));
    CHoldingDocument holding(document);
    CPXTView shown(holding, frame, sink);
    shown.SetFormLanguages(holding);
    shown.SetOxaFunctions(CRecordingOxa::Table());
    shown.resize(900, 700);
    document.view = &shown;
    // The fake names members as the segment does, with a backslash.
    document.layouts.insert(QStringLiteral("/work/layouts\\head.oxa"), QByteArray("a layout document"));
    document.languageVariants = {kFormLanguageGerman, kFormLanguageFrench};
    document.formLanguage = kFormLanguageGerman;
    document.modified = true; // what was typed before stays to be saved
    CRecordingOxa::Calls().clear();
    ASSERT_TRUE(shown.SetPage(Page()));
    EXPECT_EQ(CRecordingOxa::Count("load"), 1);

    CCommandRoute route {&shown};
    for (const int id : {ID_NEXT_PAGE, ID_LAST_PAGE, ID_FIRST_PAGE, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_PAGE_WIDTH,
             ID_NEXT_PAGE, ID_ZOOM_100, ID_PREVIOUS_PAGE, ID_ZOOM_PAGE_HEIGHT}) {
        EXPECT_TRUE(route.Execute(id)) << id;
    }
    shown.GetNavigator().ChoosePage(form->GetPage(2));
    shown.GetNavigator().ChoosePage(Page());
    EXPECT_EQ(shown.GetPage(), Page());
    EXPECT_DOUBLE_EQ(shown.GetScale(), shown.GetNavigator().GetZoom());
    // The first page was shown again three times (first page, previous
    // page, chosen); the six zooms read nothing.
    EXPECT_EQ(CRecordingOxa::Count("load"), 4);
    EXPECT_TRUE(holding.languagesSet.empty());

    EXPECT_TRUE(route.Execute(ID_FORM_LANGUAGE_FRENCH));
    EXPECT_EQ(holding.languagesSet, std::vector<int>({kFormLanguageFrench}));
    EXPECT_EQ(CRecordingOxa::Count("load"), 5);
    EXPECT_EQ(shown.GetPage(), Page());
    EXPECT_TRUE(document.modified);
    document.view = nullptr;
}

} // namespace
