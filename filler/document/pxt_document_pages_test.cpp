#include "filler/document/pxt_document_test_fixture.h"

namespace {

using namespace tesstest;

// The document shows the page its view's navigator chose: under a window
// lock, the typed text committed, the modified flag kept, the navigator
// told; the page shown, or no page, is not shown again; a page is shown by
// its id as well.
TEST_F(PXTDocument, ShowFormPageKeepsTheModifiedFlagAndTellsTheNavigator)
{
    const QString package = Pack(QStringLiteral("pages.pxtp"),
        LeaveMembers(LeaveForm(true, {}, ExtraPage("p2") + ExtraPage("p3") + ExtraPage("p4"))));
    auto open = std::make_unique<COpenDocument>(host);
    open->view->hiddenPages = {QStringLiteral("p2"), QStringLiteral("p4")};
    ASSERT_TRUE(open->document->OnOpenDocument(package));
    CForm& form = *open->document->GetForm();
    CRecordingView& view = *open->view;
    EXPECT_EQ(view.page, form.GetPage(0));

    view.Type(QStringLiteral("substitute"), QStringLiteral("typed"));
    view.calls.clear();
    open->document->ShowFormPage(form.GetPage(2), true);
    EXPECT_EQ(view.page, form.GetPage(2));
    EXPECT_EQ(view.navigator.page, form.GetPage(2));
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("typed"));
    EXPECT_EQ(view.calls.front(), QStringLiteral("Lock"));
    EXPECT_EQ(view.calls.back(), QStringLiteral("Unlock"));
    EXPECT_TRUE(view.calls.contains(QStringLiteral("ClearValidationErrors")));

    for (CPage* same : {form.GetPage(2), static_cast<CPage*>(nullptr)}) {
        view.calls.clear();
        open->document->ShowFormPage(same, false);
        EXPECT_FALSE(view.calls.contains(QStringLiteral("SetPage")));
        EXPECT_EQ(view.page, form.GetPage(2));
    }

    open->document->ShowPage(QStringLiteral("p1"), false);
    EXPECT_EQ(view.page, form.GetPage(0));
    EXPECT_EQ(view.navigator.page, form.GetPage(0));
}

// The document shows its page again at the navigator's zoom, the modified
// flag kept.
TEST_F(PXTDocument, ApplyZoomShowsThePageAtTheNavigatorsZoom)
{
    auto open = Open(Pack(QStringLiteral("zoom.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("typed"));
    open->view->navigator.SetZoom(1.5);
    open->view->calls.clear();
    open->document->ApplyZoom();
    EXPECT_DOUBLE_EQ(open->view->scale, 1.5);
    EXPECT_EQ(open->view->calls.front(), QStringLiteral("Lock"));
    EXPECT_TRUE(open->view->calls.contains(QStringLiteral("SetPage")));
    EXPECT_EQ(open->view->calls.back(), QStringLiteral("Unlock"));
    EXPECT_TRUE(open->document->IsModified());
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
                {ID_RECORD_SAVE, false}, {ID_RECORD_NEW, false}, {ID_TOGGLE_SEARCH, true}, {ID_SHOW_ATTACHMENTS, false},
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
    EXPECT_FALSE(open->bars.Last().multiInstance); // the instance box is read-only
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
// chooses among the variants and the view's navigator is told; the page is
// laid out in the navigator's language when it asks, until the next page is
// laid out.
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
    const QString work = open->document->GetWorkFolder();
    CRecordingNavigator& navigator = open->view->navigator;
    EXPECT_EQ(navigator.formLanguage, kFormLanguageGerman);
    EXPECT_EQ(open->view->layoutsLoaded, 3); // the head and body of p1, the body of p2
    EXPECT_TRUE(open->document->HasLanguageVariant(kFormLanguageFrench));
    EXPECT_TRUE(open->document->HasLanguageVariant(kFormLanguageGerman));
    EXPECT_FALSE(open->document->HasLanguageVariant(kFormLanguageEnglish));
    EXPECT_FALSE(open->document->HasLanguageVariant(kFormLanguageDutch));

    // The typed value is committed before the page is laid out again; the
    // modified flag stays.
    open->view->layoutKeys.clear();
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    navigator.formLanguage = kFormLanguageFrench;
    open->document->ShowFormLanguage();
    EXPECT_EQ(open->view->layoutKeys,
        QStringList({work + QStringLiteral("layouts/leave_p1_head_fr.oxa"),
            work + QStringLiteral("layouts/leave_p1_body_fr.oxa")}));
    EXPECT_EQ(navigator.formLanguage, kFormLanguageFrench);
    EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("Bea"));
    EXPECT_TRUE(open->document->IsModified());

    // The next page is laid out in the package's language again.
    open->view->layoutKeys.clear();
    open->document->ShowFormPage(open->document->GetForm()->GetPage(1), true);
    EXPECT_EQ(open->view->layoutKeys, QStringList({work + QStringLiteral("layouts/leave_p1_body_de.oxa")}));
    EXPECT_EQ(navigator.formLanguage, kFormLanguageGerman);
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
