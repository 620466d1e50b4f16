#include "filler/document/pxt_document_test_fixture.h"

namespace {

using namespace tesstest;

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

// A layout's variants are found whatever case their names are written in,
// and a form without variants has none for any language.
TEST_F(PXTDocument, VariantsAreFoundInAnyCase)
{
    const QByteArray layout = Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"));
    const struct {
        const char* head; // the variant members' names, "" for none
        const char* body;
        bool german;
    } cases[] = {
        {"layouts/leave_p1_head_DE.oxa", "layouts/Leave_P1_Body_De.OXA", true},
        {"", "", false},
    };
    int number = 0;
    for (const auto& c : cases) {
        MemberList members = LeaveMembers(LeaveForm(), Description(kAllPermissions, QStringLiteral("de_DE")));
        for (const char* name : {c.head, c.body}) {
            if (*name != 0) {
                members.push_back({QString::fromLatin1(name), layout});
            }
        }
        auto open = Open(Pack(QStringLiteral("case%1.pxtp").arg(++number), members));
        ASSERT_TRUE(open->opened) << c.head;
        EXPECT_EQ(open->document->Layouts().HasVariant(kFormLanguageGerman), c.german) << c.head;
        EXPECT_EQ(open->document->Layouts().FormLanguage() == kFormLanguageGerman, c.german) << c.head;
        for (const int language : {kFormLanguageEnglish, kFormLanguageDutch, kFormLanguageFrench}) {
            EXPECT_FALSE(open->document->Layouts().HasVariant(language)) << c.head << " " << language;
        }
    }
}

// Layout documents in language variants: opening chooses the variant of
// the package's default locale; another language set tells the view, which
// lays the page out again in it (the typed value committed, the modified
// flag kept). Every layout lookup outside a switch finds the variants
// again; the language the person chose stays: the next page is laid out in
// it, not in the default locale's, and the languages offered are those of
// the page shown.
TEST_F(PXTDocument, LanguageVariantsOfLayoutDocuments)
{
    const QByteArray layout = Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"));
    // A third page whose layout has no variants.
    const QByteArray plainPage = "<page id=\"p3\" title=\"p3\" type=\"fixed\" width=\"210\" height=\"297\" "
                                 "default-unit=\"mm\"><segment id=\"p3s\" height=\"40\" type=\"body\">"
                                 "<overlay>layouts/plain.oxa</overlay></segment></page>\n";
    MemberList members {
        {QStringLiteral("form.pxt"), LeaveForm(true, {}, ExtraPage("p2") + plainPage)},
        {QStringLiteral("layouts/plain.oxa"), layout},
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
    CRecordingView& view = *open->view;
    EXPECT_EQ(open->document->Layouts().FormLanguage(), kFormLanguageGerman);
    EXPECT_EQ(open->document->Layouts().FormLocale(), QStringLiteral("de_DE"));
    EXPECT_EQ(view.layoutKeys,
        QStringList({work + QStringLiteral("layouts/leave_p1_head_de.oxa"),
            work + QStringLiteral("layouts/leave_p1_body_de.oxa")}));
    EXPECT_EQ(view.layoutsLoaded, 2); // the head and body of p1, the page shown
    EXPECT_TRUE(open->document->Layouts().HasVariant(kFormLanguageFrench));
    EXPECT_TRUE(open->document->Layouts().HasVariant(kFormLanguageGerman));
    EXPECT_FALSE(open->document->Layouts().HasVariant(kFormLanguageEnglish));
    EXPECT_FALSE(open->document->Layouts().HasVariant(kFormLanguageDutch));

    view.layoutKeys.clear();
    view.Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    view.calls.clear();
    open->document->SetFormLanguage(kFormLanguageFrench);
    EXPECT_EQ(view.calls.count(QStringLiteral("FormLanguageChanged")), 1);
    EXPECT_EQ(view.layoutKeys,
        QStringList({work + QStringLiteral("layouts/leave_p1_head_fr.oxa"),
            work + QStringLiteral("layouts/leave_p1_body_fr.oxa")}));
    EXPECT_EQ(open->document->Layouts().FormLanguage(), kFormLanguageFrench);
    EXPECT_EQ(open->document->Layouts().FormLocale(), QStringLiteral("fr_FR"));
    EXPECT_EQ(view.shownValues.value(QStringLiteral("substitute")), QStringLiteral("Bea"));
    EXPECT_TRUE(open->document->IsModified());
    // The same language again tells nobody.
    view.calls.clear();
    open->document->SetFormLanguage(kFormLanguageFrench);
    EXPECT_FALSE(view.calls.contains(QStringLiteral("FormLanguageChanged")));

    // The next page shows the French layout too, although the default
    // locale has a German variant of it.
    view.layoutKeys.clear();
    CForm* form = open->document->GetForm();
    ASSERT_TRUE(view.SetPage(form->GetPage(1)));
    EXPECT_EQ(view.layoutKeys, QStringList({work + QStringLiteral("layouts/leave_p1_body_fr.oxa")}));
    EXPECT_EQ(open->document->Layouts().FormLanguage(), kFormLanguageFrench);

    // The languages offered follow the page shown: none on the page whose
    // layout has no variants, French and German again on the first page.
    ASSERT_TRUE(view.SetPage(form->GetPage(2)));
    for (const int language : {kFormLanguageEnglish, kFormLanguageGerman, kFormLanguageFrench, kFormLanguageDutch}) {
        EXPECT_FALSE(open->document->Layouts().HasVariant(language)) << language;
    }
    ASSERT_TRUE(view.SetPage(form->GetPage(0)));
    EXPECT_TRUE(open->document->Layouts().HasVariant(kFormLanguageFrench));
    EXPECT_TRUE(open->document->Layouts().HasVariant(kFormLanguageGerman));
    EXPECT_FALSE(open->document->Layouts().HasVariant(kFormLanguageEnglish));

    EXPECT_EQ(open->document->Layouts().FileName(work + QStringLiteral("layouts/x.kvdf")),
        work + QStringLiteral("layouts/x_fr.oxa"));
    EXPECT_EQ(open->document->Layouts().FileName({}), QString());
}

// A layout named plainly beside language variants of another is looked up
// in the language the variants choose, which the package lacks: the segment
// is drawn blank. A default locale written "en", as older packages write
// it, chooses nothing. Both are told to the frame once as the package
// opens, which logs them; no box holds the first page.
TEST_F(PXTDocument, APlainLayoutBesideVariantsIsToldNotDrawn)
{
    QByteArray form = LeaveForm(false);
    form.replace("<overlay>layouts/leave_p1_head.oxa</overlay>", "<overlay>layouts/h001.oxa</overlay>");
    form.replace("<overlay>layouts/leave_p1_body.oxa</overlay>", "<overlay>layouts/b001.oxa</overlay>");
    MemberList members = LeaveMembers(form, Description(kAllPermissions, QStringLiteral("en")));
    members.resize(3);
    members.push_back(
        {QStringLiteral("layouts/h001.oxa"), Sample(QStringLiteral("leave-request/layouts/leave_p1_head.oxa"))});
    for (const char* language : {"en", "de", "fr", "nl"}) {
        members.push_back({QStringLiteral("layouts/b001_%1.oxa").arg(QLatin1String(language)),
            Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"))});
    }
    auto open = Open(Pack(QStringLiteral("plain-beside-variants.pxtp"), members));
    ASSERT_TRUE(open->opened);
    const QString work = open->document->GetWorkFolder();
    EXPECT_EQ(open->document->Layouts().FormLanguage(), kFormLanguageEnglish);
    EXPECT_EQ(open->view->layoutKeys,
        QStringList({work + QStringLiteral("layouts/h001_en.oxa"), work + QStringLiteral("layouts/b001_en.oxa")}));
    EXPECT_EQ(open->view->layoutsLoaded, 1);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    ASSERT_EQ(host.formFindings.size(), 1u);
    EXPECT_EQ(host.formFindings[0].second,
        QStringList({QStringLiteral("form-package.xml, line 4: the default locale 'en' is not understood; it is one "
                                    "of en_EN, de_DE, nl_NL and fr_FR. The layouts are shown in the first language "
                                    "they have."),
            QStringLiteral("form.pxt, line %1: layouts/h001.oxa is not drawn when the language is English, chosen by "
                           "layouts/b001_en.oxa.")
                .arg(form.left(form.indexOf("layouts/h001.oxa")).count('\n') + 1)}));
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
