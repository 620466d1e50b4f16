#include "filler/document/pxt_document_test_fixture.h"

namespace {

using namespace tesstest;

// Page navigation moves over the visible pages only.
TEST_F(PXTDocument, PageNavigationMovesOverVisiblePages)
{
    const QString package = Pack(QStringLiteral("pages.pxtp"),
        LeaveMembers(LeaveForm(true, {}, ExtraPage("p2") + ExtraPage("p3") + ExtraPage("p4"))));
    auto open = std::make_unique<COpenDocument>(host);
    open->view->hiddenPages = {QStringLiteral("p2"), QStringLiteral("p4")};
    ASSERT_TRUE(open->document->OnOpenDocument(package));
    CForm& form = *open->document->GetForm();
    const auto pageId = [&] { return open->view->page->GetId(); };
    const auto enabled = [&] {
        return QString::fromLatin1("%1%2%3%4")
            .arg(int(open->State(ID_FIRST_PAGE).IsEnabled()))
            .arg(int(open->State(ID_PREVIOUS_PAGE).IsEnabled()))
            .arg(int(open->State(ID_NEXT_PAGE).IsEnabled()))
            .arg(int(open->State(ID_LAST_PAGE).IsEnabled()));
    };
    EXPECT_EQ(open->document->GetVisiblePageCount(), 2);
    EXPECT_EQ(pageId(), QStringLiteral("p1"));
    EXPECT_EQ(enabled(), QStringLiteral("0011"));

    CRecordingView& view = *open->view;
    view.calls.clear();
    EXPECT_TRUE(CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_NEXT_PAGE));
    EXPECT_EQ(pageId(), QStringLiteral("p3"));
    EXPECT_EQ(view.navigator.page, form.GetPage(2));
    EXPECT_EQ(view.calls.front(), QStringLiteral("Lock"));
    EXPECT_EQ(view.calls.back(), QStringLiteral("Unlock"));
    EXPECT_EQ(enabled(), QStringLiteral("1100"));

    open->document->GoToPreviousPage();
    EXPECT_EQ(pageId(), QStringLiteral("p1"));
    open->document->GoToPreviousPage(); // on the first visible page: nothing
    EXPECT_EQ(pageId(), QStringLiteral("p1"));
    open->document->GoToLastPage();
    EXPECT_EQ(pageId(), QStringLiteral("p3"));
    open->document->GoToFirstPage();
    EXPECT_EQ(pageId(), QStringLiteral("p1"));

    // A page that became hidden behind the last visible one: "Next" shows
    // the form's last page.
    view.page = form.GetPage(3);
    EXPECT_TRUE(open->State(ID_NEXT_PAGE).IsEnabled());
    open->document->GoToNextPage();
    EXPECT_EQ(pageId(), QStringLiteral("p4"));

    // The page combo shows the chosen page.
    host.selectedPage = form.GetPage(2);
    CCommandRoute({open->view.get(), open->document.get()}).Notify(IDC_PAGE_COMBO, CBN_SELCHANGE);
    EXPECT_EQ(pageId(), QStringLiteral("p3"));

    // A document without pages enables neither.
    CPXTDocument empty(host);
    CCommandRoute route {&empty};
    EXPECT_FALSE(route.State(ID_FIRST_PAGE).IsEnabled());
    EXPECT_FALSE(route.State(ID_LAST_PAGE).IsEnabled());
}

// Zoom: the presets' bounds, the combo's texts and the fitting zooms.
TEST_F(PXTDocument, ZoomCommands)
{
    auto open = Open(Pack(QStringLiteral("zoom.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    EXPECT_DOUBLE_EQ(open->view->navigator.zoom, 1.0);
    EXPECT_FALSE(route.State(ID_ZOOM_100).IsEnabled());
    route.Execute(ID_ZOOM_OUT);
    route.Execute(ID_ZOOM_OUT);
    EXPECT_DOUBLE_EQ(open->view->navigator.zoom, 0.5);
    EXPECT_DOUBLE_EQ(open->view->scale, 0.5);
    EXPECT_TRUE(route.State(ID_ZOOM_OUT).IsEnabled());
    route.Execute(ID_ZOOM_OUT);
    EXPECT_DOUBLE_EQ(open->view->navigator.zoom, 0.25);
    EXPECT_FALSE(route.State(ID_ZOOM_OUT).IsEnabled());
    EXPECT_TRUE(route.State(ID_ZOOM_100).IsEnabled());
    route.Execute(ID_ZOOM_100);
    EXPECT_DOUBLE_EQ(open->view->navigator.zoom, 1.0);

    const struct {
        const char* text;
        double zoom;
    } texts[] = {{"75", 0.75}, {"150%", 1.5}, {"150%%", 1.5}, {"abc", 0.25}, {"900", 5.0}, {"112.5", 1.125}};
    for (const auto& t : texts) {
        host.zoomText = QString::fromLatin1(t.text);
        route.Notify(IDC_ZOOM_COMBO, CBN_KILLFOCUS);
        EXPECT_DOUBLE_EQ(open->view->navigator.zoom, t.zoom) << t.text;
        EXPECT_DOUBLE_EQ(open->view->scale, t.zoom) << t.text;
    }

    // The page in pixels of the display against the view's client area
    // (1000 by 800) less 40 pixels.
    const CPage& page = *open->view->page;
    const int width = page.ToPixelsInt(page.GetWidth());
    const int height = page.ToPixelsInt(page.GetHeight());
    EXPECT_NEAR(width, 794, 1);
    host.zoomChoice = QStringLiteral("adjust to page width");
    route.Notify(IDC_ZOOM_COMBO, CBN_SELCHANGE);
    EXPECT_DOUBLE_EQ(open->view->navigator.zoom, 960.0 / width);
    EXPECT_DOUBLE_EQ(open->view->scale, 960.0 / width);
    EXPECT_EQ(open->view->navigator.zoomName, QStringLiteral("Adjust To Page Width"));
    route.Execute(ID_ZOOM_PAGE_HEIGHT);
    EXPECT_DOUBLE_EQ(open->view->navigator.zoom, 760.0 / height);
    EXPECT_EQ(open->view->navigator.zoomName, QStringLiteral("Fit To Page"));
    host.zoomChoice = QStringLiteral("200%");
    route.Notify(IDC_ZOOM_COMBO, CBN_SELCHANGE);
    EXPECT_DOUBLE_EQ(open->view->navigator.zoom, 2.0);
    EXPECT_EQ(host.zoomFocusTaken, 1);

    // The focused control is activated again after a zoom.
    CFakeControlLink control;
    open->view->controls.insert(QStringLiteral("days"), &control);
    open->document->SetFocusedControlName(QStringLiteral("Days"));
    route.Execute(ID_ZOOM_IN);
    EXPECT_EQ(open->view->activated, &control);
}

// The enabling of the commands follows the package description and the
// document's state; commands whose dialogs come later are not handled.
TEST_F(PXTDocument, CommandEnablingThroughTheRoute)
{
    const struct {
        const char* what;
        QStringList permissions;
        std::vector<std::pair<int, bool>> states;
    } cases[] = {
        {"everything permitted", kAllPermissions,
            {{ID_FILE_SAVE, true}, {ID_FILE_SAVE_AS, true}, {ID_IMPORT_DATA, true}, {ID_EXPORT_DATA, true},
                {ID_SAVE_DATA_FILE, false}, {ID_ENCODE_PACKAGE, true}, {ID_REMOVE_PASSWORD, false},
                {ID_RECORD_SAVE, false}, {ID_RECORD_NEW, false}, {ID_ZOOM_IN, true}, {ID_ZOOM_PAGE_WIDTH, true},
                {ID_TOGGLE_SEARCH, true}, {ID_FORM_LANGUAGE_ENGLISH, false}, {ID_SHOW_ATTACHMENTS, false},
                {ID_FORM_PROPERTIES, false}, {ID_SAVE_AND_UPLOAD, false}, {ID_UPLOAD_PACKAGE, false},
                {ID_SEND_MAIL, true}, {ID_SEND_DATA, false}, {ID_SEND_ATTACHMENTS, false}, {ID_SEND_IMAGES, false},
                {ID_FILE_PRINT, false}}},
        {"nothing permitted", {},
            {{ID_FILE_SAVE, false}, {ID_FILE_SAVE_AS, false}, {ID_IMPORT_DATA, false}, {ID_EXPORT_DATA, false},
                {ID_ENCODE_PACKAGE, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = Open(Pack(QStringLiteral("%1.pxtp").arg(c.permissions.size()),
            LeaveMembers(LeaveForm(), Description(c.permissions))));
        ASSERT_TRUE(open->opened);
        for (const auto& [id, enabled] : c.states) {
            const CCmdUI state = open->State(id);
            EXPECT_EQ(state.IsEnabled(), enabled) << id;
        }
    }
    // Without a package description everything it would govern is
    // permitted; the record "Save" waits for a change; the search toggle.
    auto open = Open(Pack(QStringLiteral("nodescription.pxtp"), LeaveMembers(LeaveForm(), {})));
    ASSERT_TRUE(open->opened);
    EXPECT_TRUE(open->State(ID_FILE_SAVE).IsEnabled());
    EXPECT_TRUE(open->State(ID_EXPORT_DATA).IsEnabled());
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("x"));
    EXPECT_TRUE(open->State(ID_RECORD_SAVE).IsEnabled());
    EXPECT_TRUE(open->State(ID_TOGGLE_SEARCH).IsEnabled());
    EXPECT_TRUE(host.instanceNumberReadOnly);
    CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_TOGGLE_SEARCH);
    EXPECT_TRUE(host.searchDialogShown);
    // The view's typing reached the data before "Save" of the record menu.
    CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_RECORD_SAVE);
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstance()->GetDataRow().GetValues().value(
                  QStringLiteral("substitute")),
        QStringLiteral("x"));
}

// A segment whose layout member the package does not hold gets no layout
// holder (an empty one would paint it white instead of its own colour).
TEST_F(PXTDocument, ASegmentWithoutItsLayoutMemberGetsNoHolder)
{
    MemberList members {
        {QStringLiteral("form.pxt"), LeaveForm(true, {}, ExtraPage("p2"))},
        {QStringLiteral("form-package.xml"), Description(kAllPermissions, QStringLiteral("de_DE"))},
        {QStringLiteral("defaultData.xml"), LeaveData({QStringLiteral("Ana")})},
    };
    auto open = Open(Pack(QStringLiteral("no-layouts.pxtp"), members));
    ASSERT_TRUE(open->opened);
    int withLayout = 0;
    for (const auto& page : open->document->GetForm()->GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            if (!segment->GetOverlayName().isEmpty()) {
                ++withLayout;
                EXPECT_EQ(segment->GetOverlayData(), nullptr) << segment->GetId().toStdString();
            }
        }
    }
    EXPECT_GT(withLayout, 0);
    EXPECT_EQ(open->view->layoutsLoaded, 0);
}

// Layout documents in language variants: the package's default locale
// chooses among the variants; a language command shows its own until the
// next page is laid out.
TEST_F(PXTDocument, LanguageVariantsOfLayoutDocuments)
{
    const QByteArray layout = Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"));
    MemberList members {
        {QStringLiteral("form.pxt"), LeaveForm(true, {}, ExtraPage("p2"))},
        {QStringLiteral("form-package.xml"), Description(kAllPermissions, QStringLiteral("de_DE"))},
        {QStringLiteral("defaultData.xml"), LeaveData({QStringLiteral("Ana")})},
    };
    for (const char* name : {"layouts/leave_p1_head_fr.oxa", "layouts/leave_p1_head_de.oxa",
             "layouts/leave_p1_body_fr.oxa", "layouts/leave_p1_body_de.oxa"}) {
        members.push_back({QString::fromLatin1(name), layout});
    }
    auto open = Open(Pack(QStringLiteral("languages.pxtp"), members));
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    const QString work = open->document->GetWorkFolder();
    EXPECT_EQ(open->document->GetFormLanguage(), CPXTDocument::kLanguageGerman);
    EXPECT_EQ(open->view->layoutsLoaded, 3); // the head and body of p1, the body of p2
    EXPECT_TRUE(route.State(ID_FORM_LANGUAGE_FRENCH).IsEnabled());
    EXPECT_TRUE(route.State(ID_FORM_LANGUAGE_GERMAN).IsEnabled());
    EXPECT_FALSE(route.State(ID_FORM_LANGUAGE_ENGLISH).IsEnabled());
    EXPECT_FALSE(route.State(ID_FORM_LANGUAGE_DUTCH).IsEnabled());
    EXPECT_EQ(route.State(ID_FORM_LANGUAGE_GERMAN).GetCheck(), 1);

    open->view->layoutKeys.clear();
    route.Execute(ID_FORM_LANGUAGE_FRENCH);
    EXPECT_EQ(open->view->layoutKeys,
        QStringList({work + QStringLiteral("layouts/leave_p1_head_fr.oxa"),
            work + QStringLiteral("layouts/leave_p1_body_fr.oxa")}));
    EXPECT_EQ(route.State(ID_FORM_LANGUAGE_FRENCH).GetCheck(), 1);

    // The next page is laid out in the package's language again.
    open->view->layoutKeys.clear();
    open->document->GoToNextPage();
    EXPECT_EQ(open->view->layoutKeys, QStringList({work + QStringLiteral("layouts/leave_p1_body_de.oxa")}));
    EXPECT_EQ(open->document->GetLayoutFileName(work + QStringLiteral("layouts/x.kvdf")),
        work + QStringLiteral("layouts/x_de.oxa"));
    EXPECT_EQ(open->document->GetLayoutFileName({}), QString());
}

TEST(DocumentHost, ZoomFactorsAndDialogFilters)
{
    const struct {
        double in;
        double out;
    } zooms[] = {{1.15, 1.15}, {0.25, 0.25}, {5.0, 5.0}, {7.0, 5.0}, {0.1, 0.25}, {-1, 0.25}, {std::nan(""), 0.25}};
    for (const auto& z : zooms) {
        EXPECT_DOUBLE_EQ(ClampZoomFactor(z.in), z.out) << z.in;
    }
    EXPECT_DOUBLE_EQ(GetSmallestZoomPreset(), 0.25);
    EXPECT_EQ(FileDialogFilters(QStringLiteral("Data XML File(*.xml)|*.xml||")),
        QStringList {QStringLiteral("Data XML File(*.xml)")});
    EXPECT_EQ(FileDialogFilters(QStringLiteral("Texts|*.txt;*.text||")),
        QStringList {QStringLiteral("Texts (*.txt *.text)")});
}

} // namespace
