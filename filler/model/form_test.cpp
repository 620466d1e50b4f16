/*
 * Tests the form model with gtest: forms are loaded from the two claim fixtures or from inline XML
 * built with ParseXml, then queried for their pages, segments, controls, options, attachment
 * rules, scripts and save checks. Each fixture gives every test a fresh CFakeModelHost, and its
 * Shown() list lets tests check which messages a load reported. Forms load through CForm::Load
 * with a layout mode, and the server-layout test reads its pages with a second LoadPages call.
 * Save checks run against a CInstance built on the loaded form. The values set on that instance,
 * and the snapshot KeepAsShown takes, decide what CheckMandatoryFields, CheckFieldFormats and the
 * holds-back test report.
 */
#include "filler/model/form.h"

#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form_data.h"
#include "filler/model/form_test_support.h"
#include "filler/model/format.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/page.h"
#include "filler/model/select.h"
#include "filler/model/style_class.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Fixture for the classic and server form tests; each test constructs its forms against the host
// it holds.
class FormTest : public ::testing::Test {
protected:
    // Host handed to each CForm and to the fixture loaders; tests read Shown() from it to see the
    // messages a load displayed.
    CFakeModelHost m_host;
};

TEST_F(FormTest, ClassicFormLoadsWithPagesSegmentsAndControls)
{
    // The first fixture loads in layout mode 1, the classic layout, as the GetLayoutMode check
    // below expects.
    auto form = LoadClaimForm1(&m_host);
    EXPECT_EQ(form->GetId(), u"household-claim");
    EXPECT_EQ(form->GetLayoutMode(), 1);
    EXPECT_EQ(form->GetTitle(), u"Household Insurance Claim");
    EXPECT_EQ(form->GetVersion(), u"2.5.1");
    // Keywords arrive as a split list in document order, not as one string.
    EXPECT_EQ(form->GetKeywords(), QStringList({"insurance", "claim", "household"}));
    EXPECT_EQ(form->GetDescription(),
        u"Report of a loss under a household contents policy.\r\nPlease use one instance per "
        u"damaged address.");
    // Multi-line texts keep their CR LF line breaks as written in the fixture.
    EXPECT_EQ(form->GetMailBody(), u"Dear claims team,\r\nplease find my claim attached.");

    ASSERT_EQ(form->GetPageCount(), 2);
    // Page access is zero-based and bounded: with two pages, index 2 gives null instead of
    // failing.
    EXPECT_EQ(form->GetPage(2), nullptr);
    CPage* p1 = form->GetPage(0);
    EXPECT_EQ(p1->GetTitle(), u"Policy holder");
    EXPECT_EQ(form->FindPage("p2"), form->GetPage(1));
    // GetPageIndex answers one-based, so the second page (index 1 in GetPage) reports 2.
    EXPECT_EQ(form->GetPageIndex(form->GetPage(1)), 2);
    EXPECT_EQ(p1->GetParams().value("printOrder"), u"1");

    ASSERT_EQ(p1->GetSegmentCount(), 3);
    // Segment tops are the running sum of the heights above them: segment heights 40 and 120 give
    // tops 0, 0+40=40 and 40+120=160, and each segment's own index is one-based.
    const double tops[] = {0.0, 40.0, 160.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(p1->GetSegment(i)->GetTop(), tops[i]);
        EXPECT_EQ(p1->GetSegment(i)->GetIndex(), i + 1);
    }
    // 40 + 120 + 137 mm at 96 dpi, each truncated to whole pixels.
    EXPECT_EQ(p1->GetPixelHeight(), 151 + 453 + 517);
    EXPECT_EQ(p1->GetSegment(0)->GetOverlayName(), u"layouts\\claim_p1_head.oxa");
    EXPECT_EQ(p1->GetSegment(0)->GetBackgroundColor(), u"white");
    // The expected counts show arguments 1 and 5 both selecting all three segments of the page,
    // while 2 selects none.
    EXPECT_EQ(p1->CountSegments(1), 3);
    EXPECT_EQ(p1->CountSegments(5), 3);
    EXPECT_EQ(p1->CountSegments(2), 0);

    // The middle segment holds ten controls; the kinds table below checks seven of them by id
    // across the whole form.
    EXPECT_EQ(p1->GetSegment(1)->GetControlCount(), 10);
    const struct {
        const char* id;
        int kind;
    } kinds[] = {{"logo", kControlImage}, {"formTitle", kControlLabel}, {"terms", kControlLink},
        {"policyNumber", kControlText}, {"newsletter", kControlCheckbox}, {"toLoss", kControlButton},
        {"items", kControlCombobox}};
    for (const auto& k : kinds) {
        // Control is a test helper that finds a control's props by id; a null result stops this
        // iteration with the id in the message.
        CControlProps* props = Control(*form, k.id);
        ASSERT_NE(props, nullptr) << k.id;
        EXPECT_EQ(props->GetType(), k.kind) << k.id;
    }

    // The dynamic_cast results are used without null checks here, so each of these ids must load
    // as the named props class.
    auto* logo = dynamic_cast<CImageControlProps*>(Control(*form, "logo"));
    EXPECT_EQ(logo->GetHref(), u"images\\orvane-logo.png");
    EXPECT_EQ(logo->GetTooltipText(), u"Orvane Mutual");
    auto* terms = dynamic_cast<CLinkControlProps*>(Control(*form, "terms"));
    EXPECT_EQ(terms->GetHref(), u"http://www.orvane-mutual.example/terms/household.html");
    // Tooltip text keeps inline markup such as the bold tags verbatim; no stripping happens at
    // load.
    EXPECT_EQ(terms->GetTooltipText(), u"<b>Opens</b> the terms in your browser");
    auto* button = dynamic_cast<CButtonControlProps*>(Control(*form, "toLoss"));
    EXPECT_EQ(button->GetTitle(), u"Continue to the loss details");
    EXPECT_EQ(button->GetAction(), u"page:p2");
    // The action string and its parameter map are kept separately: the action names the page, and
    // the target parameter repeats it.
    EXPECT_EQ(button->GetActionParams().value("target"), u"p2");
    auto* title = dynamic_cast<CLabelControlProps*>(Control(*form, "formTitle"));
    EXPECT_EQ(title->GetTitle(), u"Household Insurance Claim");
    EXPECT_EQ(title->GetDeclaredStyleClassName(), u"heading");

    // Location y counts from the top of the page.
    CControlProps* street = Control(*form, "street");
    // Absolute y adds the owning segment's top to the control's offset within it: 40 (top of
    // segment 2) + 34 = 74.
    EXPECT_DOUBLE_EQ(street->GetY(), 40.0 + 34.0);
    EXPECT_DOUBLE_EQ(street->GetRelativeY(), 34.0);
    // Order index reflects tab order within the form, not the control's position in the XML.
    EXPECT_EQ(street->GetOrderIndex(), 4);

    auto* policy = dynamic_cast<CTextControlProps*>(Control(*form, "policyNumber"));
    EXPECT_TRUE(policy->IsMandatory());
    EXPECT_EQ(policy->GetBoundElementName(), u"policyNumber");
    // The binding resolves to a real model element, not just a stored name.
    EXPECT_NE(policy->GetBinding().GetElement(), nullptr);
    EXPECT_EQ(policy->GetValidationExpression(), u"^[0-9]{8,12}$");
    EXPECT_EQ(policy->GetValidationMessage(), u"A policy number has 8 to 12 digits.");
    // The classic layout reports the validation method "contains"; the server fixture reports
    // "matches" for the same field and expression.
    EXPECT_EQ(policy->GetValidationMethod(), u"contains");
    auto* description = dynamic_cast<CTextControlProps*>(Control(*form, "description"));
    EXPECT_TRUE(description->IsMultiline());
    EXPECT_EQ(description->GetMaxLines(), 8);
    EXPECT_EQ(description->GetHelp().m_helpText, u"Describe the course of events.\r\nName any witnesses.");
    EXPECT_EQ(Control(*form, "email")->GetEventHandlers().value("onChange"), u"checkMail(this)");

    // Date picker options are returned by reference to the control's own struct; enabled is an int
    // flag, and the alignment and range values stay strings exactly as in the XML.
    const auto& picker = Control(*form, "birthDate")->GetDatePickerOptions();
    EXPECT_EQ(picker.enabled, 1);
    EXPECT_EQ(picker.alignFirst, u"r");
    EXPECT_EQ(picker.alignSecond, u"b");
    EXPECT_EQ(picker.rangeFrom, u"01.01.1900");
    EXPECT_EQ(picker.rangeTo, u"31.12.2010");
    EXPECT_EQ(picker.firstDay, u"1");

    // Conditions of the fixture.
    CControlProps* reference = Control(*form, "policeReference");
    // Only the condition kinds are checked; evaluating these conditions is left to the later
    // segment test.
    EXPECT_EQ(reference->GetVisibleCondition()->GetKind(), 1);
    auto* payout = dynamic_cast<CDataControl*>(Control(*form, "payout"));
    EXPECT_EQ(payout->GetEditableCondition()->GetKind(), 1);
    // HasNoPrintableElement returns an int flag; 0 means this data control has an element it can
    // print.
    EXPECT_EQ(payout->HasNoPrintableElement(), 0);
}

// A table segment lists the table props first, then its columns as ordinary controls that point
// back to the table by id.
TEST_F(FormTest, TablesJoinTheSegmentWithTheirControls)
{
    auto form = LoadClaimForm1(&m_host);
    CSegment* items = form->FindPage("p2")->GetSegments().Lookup("p2items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetControlCount(), 3);
    // GetControlByOrder(0) is the table itself, ahead of its columns.
    auto* table = dynamic_cast<CTableControlProps*>(items->GetControlByOrder(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetId(), u"items");
    EXPECT_EQ(table->GetDataset(), u"claim");
    EXPECT_EQ(table->GetLines(), 3);
    EXPECT_EQ(table->GetOrientation(), u"vertical");
    // The table takes no tab stop (order -1), while its columns keep their own order indices, so
    // the first column is 2.
    EXPECT_EQ(table->GetOrderIndex(), -1);
    // The table owns two column controls, which also appear in the segment's list, giving the
    // count of 3 above.
    ASSERT_EQ(table->GetControls().size(), 2u);
    CControlProps* name = items->GetControlByOrder(1);
    EXPECT_EQ(name->GetId(), u"itemName");
    EXPECT_EQ(name->IsInTable(), 1);
    EXPECT_EQ(name->GetTableId(), u"items");
    EXPECT_EQ(name->GetOrderIndex(), 2);
    // A column's relative y is measured inside its segment, as for any other control.
    EXPECT_DOUBLE_EQ(name->GetRelativeY(), 10.0);
}

TEST_F(FormTest, ScriptsAreTrimmed)
{
    auto form = LoadClaimForm1(&m_host);
    // Scripts are keyed by id in a map; Lookup returns null for an unknown id.
    CScript* helpers = form->GetScripts().Lookup("helpers");
    ASSERT_NE(helpers, nullptr);
    EXPECT_EQ(helpers->GetLanguage(), u"JavaScript");
    EXPECT_EQ(helpers->IsInline(), 1);
    // Only the whitespace around the body is trimmed; inner CR LF breaks and the leading tab of
    // the second line remain.
    EXPECT_EQ(helpers->GetBody(), u"function checkMail(field) {\r\n\treturn field.value.indexOf(\"@\") > 0;\r\n}");
    CScript* remote = form->GetScripts().Lookup("remote");
    // A script with an href counts as external (IsInline 0) and exposes the reference instead of a
    // body.
    EXPECT_EQ(remote->IsInline(), 0);
    EXPECT_EQ(remote->GetHref(), u"scripts/claim-rules.js");
}

TEST_F(FormTest, ClassicFormOptions)
{
    auto form = LoadClaimForm1(&m_host);
    EXPECT_TRUE(form->IsDenySaveOnError());
    EXPECT_FALSE(form->IsDenyPrintOnError());
    // The value "TRUE" in upper case still reads as true for this option.
    EXPECT_TRUE(form->IsShowMandatoryStyle()); // "TRUE"
    EXPECT_FALSE(form->IsFitToPrinterPage());
    EXPECT_FALSE(form->IsShowControlBorderColor());
    EXPECT_TRUE(form->IsShowCheckboxBorderColor());
    EXPECT_TRUE(form->IsShowCheckboxBackgroundColor());
    // Without a package description the control background defaults to shown; the second half of
    // this test shows the package description changes that default.
    EXPECT_TRUE(form->IsShowControlBackgroundColor()); // no package description
    EXPECT_TRUE(form->IsMultiInstanceMode());
    EXPECT_TRUE(form->IsAttachmentAllowed());
    // The size reads the leading number of "2048kB" and drops the unit suffix.
    EXPECT_EQ(form->GetAttachmentMaxSize(), 2048); // "2048kB"
    EXPECT_EQ(form->GetAttachmentMaxNumber(), 5);
    EXPECT_TRUE(form->IsRenderSelectOpenerInside());
    EXPECT_EQ(form->GetMailTo(), u"claims@orvane-mutual.example");
    EXPECT_EQ(form->GetMailCc(), u"broker@orvane-mutual.example");
    // This option stays a string rather than a parsed flag.
    EXPECT_EQ(form->GetHighlightCurrentField(), u"true");
    EXPECT_TRUE(form->IsClearIfInvisible());

    // The package description decides the multi-instance mode first, and
    // provides the default of the control background.
    auto extra = std::make_unique<CExtraXML>();
    // The package description is loaded separately and attached after the form; queries made after
    // SetExtraXML see its values.
    extra->Load(CSchemaObject::kLoadAll,
        ParseXml("<form-package><header><package-creator>Designer 3.1</package-creator>"
                 "</header><options><param name=\"multi-instance-mode\">false</param>"
                 "</options></form-package>"),
        1);
    form->SetExtraXML(std::move(extra));
    // The package parameter wins over the form's own multi-instance option, which was true above.
    EXPECT_FALSE(form->IsMultiInstanceMode());
    // Once a package description is attached, the control background default turns to hidden even
    // though the package names no such option.
    EXPECT_FALSE(form->IsShowControlBackgroundColor());
}

TEST_F(FormTest, OptionRules)
{
    // Each row is a params fragment placed inside <info> of an otherwise empty form, with the
    // option values the form is then expected to report.
    const struct {
        const char* params;
        bool attAllowed;
        bool denySave;
        int maxSize;
        bool borderColor;
    } cases[] = {
        {"", false, false, -1, true},
        {"<param name='attAllowed'>TRUE</param><param name='denySaveOnError'>TRUE</param>", false, true, -1, true},
        {"<param name='attAllowed'>true</param><param name='attMaxSize'>12abc</param>", true, false, 12, true},
        {"<param name='attMaxSize'></param><param name='showControlBorderColor'>False</param>", false, false, -1,
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // A fresh form per case, so no option carries over from the previous row.
        CForm form(&m_host);
        form.Load(CSchemaObject::kLoadAll, ParseXml(std::string("<form><info>") + c.params + "</info></form>"),
            CSchemaObject::kLoadModeForm);
        EXPECT_EQ(form.IsAttachmentAllowed(), c.attAllowed);
        EXPECT_EQ(form.IsDenySaveOnError(), c.denySave);
        EXPECT_EQ(form.GetAttachmentMaxSize(), c.maxSize);
        EXPECT_EQ(form.IsShowControlBorderColor(), c.borderColor);
    }
}

TEST_F(FormTest, AttachmentExtensionRule)
{
    // Each row gives the allowed and denied lists as raw param text, then a file extension and the
    // answer IsAttachmentExtensionAllowed is expected to give.
    const struct {
        const char* allowed;
        const char* denied;
        const char* extension;
        bool result;
    } cases[] = {
        {"pdf , JPG", "", "PDF", true},
        {"pdf , JPG", "", "jpg", true},
        {"pdf , JPG", "", "gif", false},
        {"pdf , JPG", "jpg", "jpg", true},
        {"", "exe, bat", "EXE", false},
        {"", "exe, bat", "bat", false}, // both lists are trimmed
        {"", "exe, bat", "BAT", false},
        {"", "exe, bat", "txt", true},
        // An ending written with its dot, as a file name ends.
        {".jpg, .png, .pdf", "", "png", true},
        {".jpg, .png, .pdf", "", "PDF", true},
        {".jpg, .png, .pdf", "", "gif", false},
        {".jpg,.png", "", "jpg", true},
        {"", ".exe, .bat", "bat", false},
        {"", ".exe, .bat", "txt", true},
        {"", "", "anything", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.allowed) + "|" + c.denied + "|" + c.extension);
        CForm form(&m_host);
        form.Load(CSchemaObject::kLoadAll,
            ParseXml(std::string("<form><info><param name='attExtAllowed'>") + c.allowed
                + "</param><param name='attExtDenied'>" + c.denied + "</param></info></form>"),
            1);
        EXPECT_EQ(form.IsAttachmentExtensionAllowed(c.extension), c.result);
    }
    // A list longer than any fixed work area is still read to its end.
    QString longList;
    // Builds a list of 100 entries "ext0," through "ext99," followed by "last", so the match sits
    // at the very end of a long string.
    for (int i = 0; i < 100; ++i)
        longList += QStringLiteral("ext%1,").arg(i);
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll,
        ParseXml("<form><info><param name='attExtAllowed'>" + longList.toStdString() + "last</param></info></form>"),
        1);
    // Matched in upper case against the lower case last entry, which also checks that the final
    // entry without a trailing comma is read.
    EXPECT_TRUE(form.IsAttachmentExtensionAllowed("LAST"));
}

TEST_F(FormTest, ServerFormLoadsWithLayoutDocument)
{
    // The second fixture loads in layout mode 2, the server layout with a separate layout
    // document.
    auto form = LoadClaimForm2(&m_host);
    EXPECT_EQ(form->GetLayoutMode(), 2);
    // The mail's texts stand beside the <info>, the body as well.
    EXPECT_EQ(form->GetMailSubject(), u"Household claim (form server)");
    // In this layout the mail subject and body come from elements that stand next to <info>, not
    // inside it.
    EXPECT_EQ(form->GetMailBody(), u"Dear claims team,\r\nmy claim is attached.");
    EXPECT_EQ(form->GetKelvEvent(), u"claimPrinted");
    EXPECT_EQ(form->GetPrintLayout(), u"claim-print.pjd");
    // The form itself carries an editable condition here, of the same kind number as the control
    // conditions above.
    EXPECT_EQ(form->GetEditableCondition()->GetKind(), 1);
    EXPECT_TRUE(form->IsDenySaveOnError());
    // Control background is off in this fixture, unlike the classic form without a package
    // description.
    EXPECT_FALSE(form->IsShowControlBackgroundColor());
    // The instance attachment rules override the form parameters.
    EXPECT_TRUE(form->IsAttachmentAllowed());
    EXPECT_EQ(form->GetAttachmentMaxSize(), 4096);
    EXPECT_EQ(form->GetAttachmentMaxNumber(), 10);
    // The allowed list comes from the instance rules, joined with commas and no spaces.
    EXPECT_EQ(form->GetAttachmentExtensionsAllowed(), u"pdf,jpg,png");
    // The denied list keeps the spacing of the form parameter it came from.
    EXPECT_EQ(form->GetAttachmentExtensionsDenied(), u"exe, bat");
    // PNG matches the lower case instance list, so the rule ignores case here too.
    EXPECT_TRUE(form->IsAttachmentExtensionAllowed("PNG"));
    // Attachment definitions are kept in a map keyed by attachment id; this fixture defines two.
    const auto& attachments = form->GetAttachments().m_map;
    ASSERT_EQ(attachments.GetCount(), 2);
    const auto* receipts = attachments.Lookup("receipts");
    EXPECT_EQ(receipts->m_deleteOnInstanceDelete, 0);
    // Per-attachment settings stay as text, except the delete flag, which is an int.
    EXPECT_EQ(receipts->m_uploadAsTemporary, u"true");
    EXPECT_EQ(receipts->m_maxSize, u"1024");
    EXPECT_EQ(form->GetScripts().GetCount(), 1);
    // The model exposes the primary dataset, whose name is checked as text.
    EXPECT_EQ(form->GetModel().GetPrimaryDataset()->GetNameText(), u"claim");

    ASSERT_EQ(form->GetPageCount(), 2);
    CPage* p1 = form->GetPage(0);
    EXPECT_EQ(p1->GetTitle(), u"Policy holder");
    // Unit codes follow the page unit table tested at the end of the first group: 2 stands for
    // inches.
    EXPECT_EQ(p1->GetUnit(), 2);
    EXPECT_EQ(form->GetPage(1)->GetUnit(), 2); // "inch"
    ASSERT_EQ(p1->GetSegmentCount(), 3);
    // Segment tops are in the page unit, here inches.
    EXPECT_DOUBLE_EQ(p1->GetSegment(1)->GetTop(), 1.5);
    EXPECT_DOUBLE_EQ(p1->GetSegment(2)->GetTop(), 6.5);
    EXPECT_EQ(p1->GetSegment(0)->GetBackgroundColor(), u"#eef3fa");
    EXPECT_EQ(p1->GetSegment(0)->GetOverlayName(), u"layouts\\claim3_p1_head.oxa");
}

// Checks one control of each kind the server layout can load, with the fields each props class
// keeps.
TEST_F(FormTest, EveryControlKindOfTheServerLayout)
{
    auto form = LoadClaimForm2(&m_host);
    auto* barcode = dynamic_cast<CBarcodeControlProps*>(Control(*form, "claimCode"));
    ASSERT_NE(barcode, nullptr);
    EXPECT_EQ(barcode->GetBarcodeCode(), u"QR-Code");
    EXPECT_EQ(barcode->GetBarcodeAlign(), u"center");
    // A barcode holds data and is bound to an element, unlike the shape controls.
    EXPECT_TRUE(barcode->HoldsData());
    EXPECT_EQ(barcode->GetBoundElementName(), u"claimId");

    auto* label = dynamic_cast<CLabelControlProps*>(Control(*form, "formTitle"));
    EXPECT_EQ(label->GetTitle(), u"Household Insurance Claim ${value:claimId}");
    // The ${value:...} reference in a mode-2 label title sets HasReferences; the same text in a
    // mode-1 label does not (see KindSettings).
    EXPECT_EQ(label->HasReferences(), 1);

    auto* line = dynamic_cast<CLineControlProps*>(Control(*form, "rule1"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_dashed, 1);
    EXPECT_DOUBLE_EQ(line->m_lineWidth, 0.02);
    EXPECT_DOUBLE_EQ(line->m_endArrowAngle, 30.0);
    EXPECT_EQ(line->m_lineColor, u"RGB(0,51,102)");

    auto* box = dynamic_cast<CBoxControlProps*>(Control(*form, "signBox"));
    ASSERT_NE(box, nullptr);
    // The fixture's -2 for the left frame is expected to read as 0, so negative frame widths are
    // clamped.
    EXPECT_DOUBLE_EQ(box->m_frame.m_left, 0.0); // -2
    EXPECT_DOUBLE_EQ(box->m_frame.m_top, 0.02);
    EXPECT_DOUBLE_EQ(box->m_corners.m_topLeft, 0.1);
    // Likewise a corner radius of -1 reads as 0.
    EXPECT_DOUBLE_EQ(box->m_corners.m_bottomRight, 0.0); // -1
    EXPECT_EQ(box->m_fillColor, u"#fafafa");

    auto* oval = dynamic_cast<COvalControlProps*>(Control(*form, "stampArea"));
    ASSERT_NE(oval, nullptr);
    EXPECT_EQ(oval->m_fillColor, u"transparent");
    EXPECT_EQ(oval->m_lineColor, u"RGB(128,128,128)");

    auto* polygon = dynamic_cast<CPolygonControlProps*>(Control(*form, "arrow"));
    ASSERT_NE(polygon, nullptr);
    ASSERT_EQ(polygon->m_points.size(), 5u);
    // Points are compared as floats because the stored doubles come from decimal text that is not
    // exact in binary.
    EXPECT_FLOAT_EQ(float(polygon->m_points[3].x()), 5.3f);
    EXPECT_FLOAT_EQ(float(polygon->m_points[3].y()), 0.8f);

    auto* link = dynamic_cast<CLinkControlProps*>(Control(*form, "privacy"));
    EXPECT_EQ(link->GetHref(), u"docs\\privacy.html");
    EXPECT_EQ(link->GetTitle(), u"How we use your data");
    auto* button = dynamic_cast<CButtonControlProps*>(Control(*form, "submit"));
    EXPECT_EQ(button->GetTitle(), u"Send claim");
    EXPECT_EQ(button->GetAction(), u"upload");
    // The submit button stays out of print even when the given evaluator answers true for every
    // condition, so buttons are never printable by that evaluator alone.
    EXPECT_FALSE(button->IsPrintable([](CCondition*) { return true; }));
    auto* image = dynamic_cast<CImageControlProps*>(Control(*form, "logo"));
    // For an image in this layout, the title getter returns the image path.
    EXPECT_EQ(image->GetTitle(), u"images\\orvane-logo.png");
    EXPECT_EQ(Control(*form, "policeReported")->GetType(), kControlCheckbox);
    EXPECT_EQ(Control(*form, "policyNumber")->GetTooltipText(), u"The number printed on your policy schedule");
    auto* policy = dynamic_cast<CDataControl*>(Control(*form, "policyNumber"));
    EXPECT_EQ(policy->GetValidationMethod(), u"matches");
    EXPECT_EQ(policy->GetValidationExpression(), u"^[0-9]{8,12}$");
    EXPECT_EQ(Control(*form, "itemValue")->GetTableId(), u"items");
    // Loading every kind must not have displayed any message through the host.
    EXPECT_TRUE(m_host.Shown().empty());
}

TEST_F(FormTest, ControlFactoryByLayout)
{
    // Each row gives a layout mode and an xsi:type, and the kind Create should build, or
    // kControlNone where it is expected to return null.
    const struct {
        int mode;
        const char* type;
        int kind; // kControlNone: no props
    } cases[] = {
        {1, "text-control", kControlText},
        {2, "Text", kControlText},
        {1, "Text", kControlText},
        {1, "text", kControlNone},
        {1, "checkbox-control", kControlCheckbox},
        {1, "image-control", kControlImage},
        {1, "link-control", kControlLink},
        {1, "label-control", kControlLabel},
        {1, "button-control", kControlButton},
        {1, "Line", kControlNone},
        {2, "Line", kControlLine},
        {2, "Box", kControlBox},
        {2, "Oval", kControlOval},
        {2, "Polygon", kControlPolygon},
        {2, "Barcode", kControlBarcode},
        {1, "Barcode", kControlNone},
        {2, "Table", kControlNone},
        {2, "", kControlNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " in mode " + std::to_string(c.mode));
        // Create only picks the props class from the type; it does not load the rest of the XML
        // (LoadControl below adds that step).
        auto props = CControlProps::Create(
            ParseXml(std::string("<control xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                 "xsi:type='")
                + c.type + "'/>"),
            c.mode);
        if (c.kind == kControlNone) {
            EXPECT_EQ(props, nullptr);
        } else {
            ASSERT_NE(props, nullptr);
            EXPECT_EQ(props->GetType(), c.kind);
        }
    }
}

// The by-id lookups read the control's current editable and visible state, so changes made through
// SetEditableState and SetVisibleState show at once.
TEST_F(FormTest, ControlIdLookupsAnswerTheirOwnState)
{
    auto form = LoadClaimForm1(&m_host);
    CControlProps* city = Control(*form, "city");
    EXPECT_TRUE(form->IsControlEditableById("city"));
    city->SetEditableState(0);
    EXPECT_FALSE(form->IsControlEditableById("city"));
    // The text control's valid flag is another thing.
    dynamic_cast<CTextControlProps*>(city)->SetValid(1);
    EXPECT_FALSE(form->IsControlEditableById("city"));
    EXPECT_TRUE(form->IsControlVisibleById("city"));
    city->SetVisibleState(0);
    EXPECT_FALSE(form->IsControlVisibleById("city"));
    // An unknown id answers not visible rather than failing.
    EXPECT_FALSE(form->IsControlVisibleById("noSuchControl"));
}

TEST_F(FormTest, MandatoryAndFormatChecks)
{
    auto form = LoadClaimForm1(&m_host);
    // A fresh instance holds no values, so every mandatory field starts empty.
    CInstance instance(form.get());
    QString message;
    // Each failing field adds one line, "Page: name (mandatory field)" where the field has a name
    // and "Page (mandatory field)" where it has none, in page order.
    EXPECT_FALSE(form->CheckMandatoryFields(&instance, message));
    EXPECT_EQ(message,
        u"Policy holder: The number printed on your policy schedule (mandatory field)\n"
        u"Policy holder (mandatory field)\nLoss details (mandatory field)\n");
    instance.SetValue("policyNumber", "12345678");
    // The value holds a non-ASCII character, which counts as filled like any other text.
    instance.SetValue("holderName", "Jürgen");
    instance.SetValue("dateOfLoss", "01.11.2026");
    message.clear();
    EXPECT_TRUE(form->CheckMandatoryFields(&instance, message));
    EXPECT_TRUE(message.isEmpty());

    // With all fields valid, the format check passes and leaves the message empty.
    EXPECT_TRUE(form->CheckFieldFormats(&instance, message));
    auto* postcode = dynamic_cast<CTextControlProps*>(Control(*form, "postcode"));
    postcode->SetValid(0);
    // One invalid editable field on the first page gives a single line; postcode has no name, so
    // only the page title appears.
    EXPECT_FALSE(form->CheckFieldFormats(&instance, message));
    EXPECT_EQ(message, u"Policy holder (invalid data)\n");
    // Making the field read-only removes it from the format check even though it is still marked
    // invalid.
    postcode->SetEditableState(0); // a read-only field does not count
    message.clear();
    EXPECT_TRUE(form->CheckFieldFormats(&instance, message));
}

// A calculated result past its bounds holds back a save where it is not the
// one the record was shown with: the person's typing made it. One that
// failed as the record was shown fails no check, editable field or not, and
// is told among the notices; a value typed over a calculation is judged as
// typed, by its field.
TEST_F(FormTest, ACalculatedValueFailsWhereTypingInTheRecordMadeIt)
{
    // A minimal form: element r is calculated as 30 minus a, and one text field shows r.
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll,
        ParseXml("<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' id='f'><model>"
                 "<dataset id='d' xsi:type='memory-dataset' usage='primary'>"
                 "<element id='a' xsi:type='number-element'/>"
                 "<element id='r' xsi:type='number-element'><calculation><expression>=30 - $a</expression>"
                 "</calculation></element></dataset></model>"
                 "<page id='p' title='P' type='fixed' width='210' height='297' default-unit='mm'>"
                 "<segment id='s' height='100' type='body'>"
                 "<control xsi:type='text-control' id='r'><location x='10' y='10' width='20' height='5' "
                 "z-order='1'/><binding dataset='d' element='r'/><param name='textToSpeech'>r</param></control>"
                 "</segment></page></form>"),
        CSchemaObject::kLoadModeForm);
    // The field is marked invalid once, before the cases run, and stays so for each case.
    dynamic_cast<CTextControlProps*>(Control(form, QStringLiteral("r")))->SetValid(0);
    // Never: no snapshot taken; AsItIs: snapshot taken at -10; OtherValue: snapshot at -10, then
    // changed to -20 by the calculation.
    enum class Shown { Never, AsItIs, OtherValue };
    const struct {
        const char* name;
        Shown shown;
        ValueSource source;
        bool editable;
        bool passes;
        const char* notices;
    } cases[] = {
        {"never shown", Shown::Never, ValueSource::Calculated, false, false, ""},
        {"shown failing, editable field", Shown::AsItIs, ValueSource::Calculated, true, true, "P: r (invalid data)\n"},
        {"shown failing, read-only field", Shown::AsItIs, ValueSource::Calculated, false, true,
            "P: r (invalid data)\n"},
        {"changed since shown, editable", Shown::OtherValue, ValueSource::Calculated, true, false, ""},
        {"changed since shown, read-only", Shown::OtherValue, ValueSource::Calculated, false, false, ""},
        {"typed over, editable", Shown::AsItIs, ValueSource::Typed, true, false, ""},
        {"typed over, read-only", Shown::AsItIs, ValueSource::Typed, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Control(form, QStringLiteral("r"))->SetEditableState(c.editable ? 1 : 0);
        // A new instance per case, so no snapshot from an earlier row is kept.
        CInstance instance(&form);
        instance.SetValue(QStringLiteral("r"), QStringLiteral("-10"), ValueSource::Calculated);
        if (c.shown != Shown::Never)
            instance.KeepAsShown({});
        if (c.shown == Shown::OtherValue)
            instance.SetValue(QStringLiteral("r"), QStringLiteral("-20"), ValueSource::Calculated);
        // Rewrites the current value unchanged, but with the case's source, so only the source
        // differs between the calculated and typed rows.
        instance.SetValue(QStringLiteral("r"), instance.GetDataRow().GetValue(QStringLiteral("r")), c.source);
        QString message;
        QString notices;
        EXPECT_EQ(form.CheckFieldFormats(&instance, message, &notices), c.passes) << message.toStdString();
        // A case passes exactly when the message stays empty.
        EXPECT_EQ(message.isEmpty(), c.passes);
        EXPECT_EQ(notices, QString::fromLatin1(c.notices));
    }
}

// A script's message holds back a save where the person's typing in this
// record brought it, or where it is about an element they may change (not
// a calculation's, held by a field shown on a page shown and editable);
// a message that stood as the record was shown about anything else does not.
TEST_F(FormTest, AScriptMessageHoldsBackASaveByWhatHappenedInTheRecord)
{
    // Builds a text field bound to the element of the same id at height y.
    const auto field = [](const char* id, int y) {
        return std::string("<control xsi:type='text-control' id='") + id + "'><location x='10' y='" + std::to_string(y)
            + "' width='20' height='5' z-order='1'/><binding dataset='d' element='" + id + "'/></control>";
    };
    // Fields: typed (editable, visible page), readOnly (made read-only below), result (bound to a
    // calculation), and hidden (on page q, which is hidden).
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll,
        ParseXml("<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' id='f'><model>"
                 "<dataset id='d' xsi:type='memory-dataset' usage='primary'>"
                 "<element id='typed' xsi:type='string-element'/><element id='readOnly' xsi:type='string-element'/>"
                 "<element id='hidden' xsi:type='string-element'/>"
                 "<element id='result' xsi:type='number-element'><calculation><expression>=1</expression>"
                 "</calculation></element></dataset></model>"
                 "<page id='p' title='P' type='fixed' width='210' height='297' default-unit='mm'>"
                 "<segment id='s' height='100' type='body'>"
            + field("typed", 10) + field("readOnly", 20) + field("result", 30)
            + "</segment></page><page id='q' title='Q' type='fixed' width='210' height='297' default-unit='mm'>"
              "<visible invert='true'/><segment id='s' height='100' type='body'>"
            + field("hidden", 10) + "</segment></page></form>"),
        CSchemaObject::kLoadModeForm);
    Control(form, QStringLiteral("readOnly"))->SetEditableState(0);
    ASSERT_FALSE(form.GetPage(1)->IsVisible());
    CInstance instance(&form);
    // Runs the holds-back test the form's walks build for this instance, on one element and
    // message pair.
    const auto holdsBack = [&](const char* element, const char* message) {
        return form.Walks().MakeHoldsBackTest(&instance)(QString::fromLatin1(element), QString::fromLatin1(message));
    };
    // Before the record was shown, every message holds back.
    for (const char* element : {"typed", "readOnly", "hidden", "result", "none"})
        EXPECT_TRUE(holdsBack(element, "wrong")) << element;
    // Snapshot every pair with the message "wrong", as if each message stood when the record was
    // shown.
    QSet<std::pair<QString, QString>> shown;
    for (const char* element : {"typed", "readOnly", "hidden", "result", "none"})
        shown.insert({QString::fromLatin1(element), QStringLiteral("wrong")});
    instance.KeepAsShown(shown);
    const struct {
        const char* element;
        const char* message;
        bool holds;
    } cases[] = {
        {"typed", "wrong", true},
        {"readOnly", "wrong", false},
        {"hidden", "wrong", false},
        {"result", "wrong", false},
        {"none", "wrong", true},
        {"readOnly", "other", true},
        {"result", "other", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holdsBack(c.element, c.message), c.holds) << c.element << " " << c.message;
}

// A field that refuses the save is named where it has a name a reader
// hears (its help text); the page alone stands for a field without one.
TEST_F(FormTest, ChecksNameTheFieldsThatFail)
{
    // Each row fills at most one field, marks one field invalid, and gives the mandatory and
    // format lines expected.
    const struct {
        const char* filled;
        const char* invalid;
        const char* mandatoryLines;
        const char* formatLines;
    } cases[] = {
        {"", "policyNumber",
            "Policy holder: The number printed on your policy schedule (mandatory field)\n"
            "Policy holder (mandatory field)\nLoss details (mandatory field)\n",
            "Policy holder: The number printed on your policy schedule (invalid data)\n"},
        {"policyNumber", "postcode", "Policy holder (mandatory field)\nLoss details (mandatory field)\n",
            "Policy holder (invalid data)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invalid);
        auto form = LoadClaimForm1(&m_host);
        CInstance instance(form.get());
        // An empty filled entry means no value is set at all.
        if (*c.filled) {
            instance.SetValue(c.filled, "12345678");
        }
        dynamic_cast<CTextControlProps*>(Control(*form, c.invalid))->SetValid(0);
        QString mandatory;
        EXPECT_FALSE(form->CheckMandatoryFields(&instance, mandatory));
        EXPECT_EQ(mandatory, QString::fromUtf8(c.mandatoryLines));
        QString formats;
        EXPECT_FALSE(form->CheckFieldFormats(&instance, formats));
        EXPECT_EQ(formats, QString::fromUtf8(c.formatLines));
    }
}

// A field without a name of its own (no spoken text, no help text), as
// the controls of a 2.x form often are, is named by the label that goes
// with it: one on its row before it, else one just above it. A caption
// further up, or a hint just under another field, names none: the page
// alone stands for such a field.
TEST_F(FormTest, ChecksNameAFieldByItsLabel)
{
    // Each entry pairs a caption label with a mandatory text field placed to test one naming rule.
    const std::string controls[] = {
        // On the row before the field, with its colon.
        R"(<control xsi:type="label-control" id="isbnCaption" title="ISBN:">
             <location x="15" y="10" width="20" height="6"/></control>
           <control xsi:type="text-control" id="isbn">
             <location x="40" y="9" width="40" height="8"/><binding dataset="d" element="isbn"/><mandatory/></control>)",
        // Just above, with markup.
        R"(<control xsi:type="label-control" id="titleCaption" title="&lt;b&gt;Title&lt;/b&gt; of the book">
             <location x="15" y="20" width="60" height="5"/></control>
           <control xsi:type="text-control" id="title">
             <location x="15" y="25" width="80" height="8"/><binding dataset="d" element="title"/><mandatory/></control>)",
        // A caption too far above.
        R"(<control xsi:type="label-control" id="readerCaption" title="Reader">
             <location x="100" y="20" width="40" height="5"/></control>
           <control xsi:type="text-control" id="reader">
             <location x="100" y="35" width="40" height="8"/><binding dataset="d" element="reader"/><mandatory/></control>)",
        // A hint under the title field, just above the due date.
        R"(<control xsi:type="label-control" id="titleHint" title="as on the cover">
             <location x="15" y="33.5" width="40" height="4"/></control>
           <control xsi:type="text-control" id="due">
             <location x="15" y="39" width="30" height="8"/><binding dataset="d" element="due"/><mandatory/></control>)",
        // A spoken text goes before the label.
        R"(<control xsi:type="label-control" id="feeCaption" title="Fee">
             <location x="100" y="50" width="20" height="6"/></control>
           <control xsi:type="text-control" id="fee">
             <location x="125" y="49" width="30" height="8"/><binding dataset="d" element="fee"/><mandatory/>
             <param name="textToSpeech">Late fee</param></control>)",
    };
    std::string all;
    for (const std::string& c : controls) {
        all += c;
    }
    // A 2.x namespace with one page holding all five pairs, so every rule is judged with the
    // others present.
    const std::string xml = R"(<form xmlns="http://schemas.orvane.example/pxt/form-2.1.xsd"
        xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" id="loans"><info><title>Loans</title></info>
        <model><dataset id="d" xsi:type="memory-dataset" usage="primary">
          <element id="isbn" xsi:type="string-element"/><element id="title" xsi:type="string-element"/>
          <element id="reader" xsi:type="string-element"/><element id="due" xsi:type="string-element"/>
          <element id="fee" xsi:type="string-element"/></dataset></model>
        <page id="p1" title="Loan" type="fixed" width="210" height="297" default-unit="mm">
          <segment id="s1" height="100" type="body">)"
        + all + "</segment></page></form>";
    const struct {
        const char* field;
        const char* invalid;
        const char* mandatory;
    } cases[] = {
        {"isbn", "Loan: ISBN (invalid data)\n", "Loan: ISBN (mandatory field)\n"},
        {"title", "Loan: Title of the book (invalid data)\n", "Loan: Title of the book (mandatory field)\n"},
        {"reader", "Loan (invalid data)\n", "Loan (mandatory field)\n"},
        {"due", "Loan (invalid data)\n", "Loan (mandatory field)\n"},
        {"fee", "Loan: Late fee (invalid data)\n", "Loan: Late fee (mandatory field)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh form per case, since SetValid changes the loaded control.
        auto form = std::make_unique<CForm>(&m_host);
        ASSERT_TRUE(form->Load(CSchemaObject::kLoadAll, ParseXml(xml), CSchemaObject::kLoadModeForm));
        CInstance instance(form.get());
        // Fill every element, so each case sees only its own field fail.
        for (const char* element : {"isbn", "title", "reader", "due", "fee"}) {
            instance.SetValue(element, "x");
        }
        auto* field = dynamic_cast<CTextControlProps*>(Control(*form, QString::fromLatin1(c.field)));
        ASSERT_NE(field, nullptr);
        field->SetValid(0);
        QString formats;
        EXPECT_FALSE(form->CheckFieldFormats(&instance, formats));
        EXPECT_EQ(formats, QString::fromUtf8(c.invalid));
        // Valid again and emptied, so the same field is judged by the mandatory check alone.
        field->SetValid(1);
        instance.SetValue(c.field, "");
        QString mandatory;
        EXPECT_FALSE(form->CheckMandatoryFields(&instance, mandatory));
        EXPECT_EQ(mandatory, QString::fromUtf8(c.mandatory));
    }
}

TEST_F(FormTest, PageUnitsAndModeTwoTitles)
{
    const struct {
        const char* unit;
        int code;
    } units[] = {{"mm", 0}, {"cm", 1}, {"in", 2}, {"inch", 2}, {"MM", 0}, {"", 0}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.unit);
        CPage page(ParseXml(std::string("<page id='p' default-unit='") + u.unit + "'/>"));
        EXPECT_EQ(page.GetUnit(), u.code);
    }
    // A default page is an A4 sheet in millimetres, of type fixed.
    CPage defaults;
    EXPECT_DOUBLE_EQ(defaults.GetWidth(), 210.0);
    EXPECT_DOUBLE_EQ(defaults.GetHeight(), 297.0);
    EXPECT_EQ(defaults.GetType(), u"fixed");
}

} // namespace

namespace {

// Fixture for edge cases of single controls, attachments, a refused model and script bodies.
class FormEdgeTest : public ::testing::Test {
protected:
    CFakeModelHost m_host;
};

// Builds a control as the form does: Create picks the class from the XML, then Load reads the node
// with the given flags. Returns null when Create refuses the type.
std::unique_ptr<CControlProps> LoadControl(const std::string& xml, int mode, uint32_t flags = 0xFFFF)
{
    const pxml::Node node = ParseXml(xml);
    auto props = CControlProps::Create(node, mode);
    if (props)
        props->Load(flags, node, mode);
    return props;
}

// Namespace declaration spliced into each control's XML so xsi:type is read.
const char* const kXsi = "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' ";

TEST_F(FormEdgeTest, KindSettings)
{
    // Loaded with flags 0; the expected Code128 also comes back for the lower case value below
    // with full flags, so neither spelling yields a different code.
    auto barcode = LoadControl(std::string("<control ") + kXsi + "xsi:type='Barcode' code='BarcodeQR'/>", 2, 0);
    EXPECT_EQ(dynamic_cast<CBarcodeControlProps*>(barcode.get())->GetBarcodeCode(), u"Code128");
    EXPECT_TRUE(barcode->HoldsData());
    auto lower = LoadControl(std::string("<control ") + kXsi + "xsi:type='Barcode' code='barcodeqr'/>", 2);
    EXPECT_EQ(dynamic_cast<CBarcodeControlProps*>(lower.get())->GetBarcodeCode(), u"Code128");

    auto line = LoadControl(std::string("<control ") + kXsi + "xsi:type='Line' dashType='Dashed'/>", 2);
    // With dashType 'Dashed' the line is expected to stay not dashed.
    EXPECT_EQ(dynamic_cast<CLineControlProps*>(line.get())->m_dashed, 0);

    auto label1 = LoadControl(std::string("<control ") + kXsi + "xsi:type='label-control' title='${value:x}'/>", 1);
    // A mode-1 label keeps ${value:...} as plain text and reports no references.
    EXPECT_EQ(dynamic_cast<CLabelControlProps*>(label1.get())->HasReferences(), 0);
    auto link1 = LoadControl(std::string("<control ") + kXsi
            + "xsi:type='link-control' href='a/b.html'>"
              "<help tooltip='see html:here'/></control>",
        1);
    EXPECT_EQ(dynamic_cast<CLinkControlProps*>(link1.get())->GetHref(), u"a/b.html");
    // A tooltip with an "html:" prefix is kept verbatim.
    EXPECT_EQ(link1->GetTooltipText(), u"see html:here");

    auto text = LoadControl(std::string("<control ") + kXsi
            + "xsi:type='text-control'><format "
              "xsi:type='date-format'/><location x='1'/></control>",
        1);
    auto* format = dynamic_cast<CDataControl*>(text.get())->GetFormat();
    ASSERT_NE(dynamic_cast<CDateFormat*>(format), nullptr);
    // A date format without a mask takes dd.MM.yyyy.
    EXPECT_EQ(dynamic_cast<CDateFormat*>(format)->m_mask, u"dd.MM.yyyy");
    EXPECT_EQ(text->GetTabIndex(), 0); // a location without "z-order"
    // No select element leaves the select disabled.
    EXPECT_EQ(dynamic_cast<CDataControl*>(text.get())->GetSelect().m_enabled, 0);
    auto wrongFormat = LoadControl(std::string("<control ") + kXsi
            + "xsi:type='Text'><format "
              "xsi:type='string-format'/></control>",
        2);
    // A string format on a mode-2 text control leaves the control without any format.
    EXPECT_EQ(dynamic_cast<CDataControl*>(wrongFormat.get())->GetFormat(), nullptr);
}

TEST_F(FormEdgeTest, InstanceAttachmentRules)
{
    // The __INSTANCE_ATTACHMENTS entry holds the instance rules; the form parameter also denies
    // zip.
    const std::string head = "<form><param name='attExtDenied'>zip</param><attachments><attachment><id>"
                             "__INSTANCE_ATTACHMENTS</id><maxSize>5</maxSize>";
    CForm withWhiteList;
    withWhiteList.Load(CSchemaObject::kLoadAll,
        ParseXml(head
            + "<whiteList><extension>pdf</extension></whiteList><blackList><extension>exe</extension>"
              "</blackList></attachment></attachments></form>"),
        2);
    // With a white list, allowed comes from it, and the black list is ignored in favour of the
    // form's denied parameter.
    EXPECT_EQ(withWhiteList.GetAttachmentExtensionsAllowed(), u"pdf");
    EXPECT_EQ(withWhiteList.GetAttachmentExtensionsDenied(), u"zip");
    CForm withoutWhiteList;
    withoutWhiteList.Load(CSchemaObject::kLoadAll,
        ParseXml(head
            + "<blackList><extension>exe</extension><extension>bat</extension></blackList>"
              "</attachment></attachments></form>"),
        2);
    EXPECT_EQ(withoutWhiteList.GetAttachmentExtensionsAllowed(), u"");
    // Without a white list, the black list entries are joined with commas and replace the denied
    // parameter.
    EXPECT_EQ(withoutWhiteList.GetAttachmentExtensionsDenied(), u"exe,bat");
    EXPECT_FALSE(withoutWhiteList.IsAttachmentExtensionAllowed("BAT"));
    // No max number in the rules gives -1, while the rule's max size of 5 is taken.
    EXPECT_EQ(withoutWhiteList.GetAttachmentMaxNumber(), -1);
    EXPECT_EQ(withoutWhiteList.GetAttachmentMaxSize(), 5);
}

TEST_F(FormEdgeTest, RefusedModelStopsTheLoad)
{
    CForm form(&m_host);
    // A model with a primary and a linked dataset is refused, and Load returns false.
    EXPECT_FALSE(form.Load(CSchemaObject::kLoadAll,
        ParseXml("<form><page id='before'/><model><dataset id='a' usage='primary'/><dataset id='b' "
                 "usage='linked'/></model><page id='after'/></form>"),
        1));
    // Loading stops at the model: the page before it is kept, the page after it is never read.
    EXPECT_EQ(form.GetPageCount(), 1);
    ASSERT_EQ(m_host.Shown().size(), 1u);
    // The refusal shows exactly one message through the host; the test checks its string id.
    EXPECT_EQ(m_host.Shown()[0].stringId, 5161);
}

TEST_F(FormEdgeTest, ScriptBodies)
{
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll,
        ParseXml("<form><script id='a'><body>\n\t\t\tx = 1;\n\t\t</body></script>"
                 "<script id='b' href='lib.js' language='ECMAScript'/><script id='c' language=''/></form>"),
        1);
    // Tabs and newlines around the body are trimmed away.
    EXPECT_EQ(form.GetScripts().Lookup("a")->GetBody(), u"x = 1;");
    EXPECT_EQ(form.GetScripts().Lookup("b")->IsInline(), 0);
    EXPECT_EQ(form.GetScripts().Lookup("b")->GetLanguage(), u"ECMAScript");
    // An empty language falls back to JavaScript, and a script without an href counts as inline.
    EXPECT_EQ(form.GetScripts().Lookup("c")->GetLanguage(), u"JavaScript");
    EXPECT_EQ(form.GetScripts().Lookup("c")->IsInline(), 1);
}

} // namespace

// A segment's fixed conditions reach its controls: hidden, none of them is
// visible, editable as shown, demanded or printed; kept off paper, none is
// printed. As a control's, a segment's printable condition decides its
// paper alone in a 3.x form with a print layout, while a form with a print
// event (as every 2.x form) prints only what is visible as well.
TEST_F(FormTest, ASegmentsFixedConditionsHoldForItsControls)
{
    // Each row gives the 3.x form's printing element, the segment's conditions, and the expected
    // visible and printable answers for segment and field alike.
    const struct {
        const char* printing; // the 3.x form's <printing>
        const char* conditions; // of the segment
        bool visible;
        bool printable;
    } cases[] = {
        {"<print-layout>l</print-layout>", "", true, true},
        {"<print-layout>l</print-layout>", "<visible invert='true'/>", false, false},
        {"<print-layout>l</print-layout>", "<visible invert='true' enabled='true'/>", false, false},
        {"<print-layout>l</print-layout>", "<printable invert='true'/>", true, false},
        {"<print-layout>l</print-layout>", "<visible invert='true'/><printable/>", false, true},
        {"<kelv-event>e</kelv-event>", "<visible invert='true'/><printable/>", false, false},
        {"<kelv-event>e</kelv-event>", "<printable invert='true'/>", true, false},
        {"<print-layout>l</print-layout>", "<editable invert='true'/>", true, true},
        {"<print-layout>l</print-layout>",
            "<visible xsi:type='ElementCondition' enabled='true' operation='filled'>"
            "<source-path>/d/@a</source-path></visible>",
            true, true},
    };
    const std::string ns = "xmlns='http://schemas.vek.example/vek/3.2/form/form' "
                           "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                           "xmlns:model='http://schemas.vek.example/vek/3.2/form/model'";
    // The fixed answers, as the view evaluates them.
    const auto evaluate = [](CCondition* condition) { return !condition || condition->FixedAnswer().value_or(true); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.printing) + c.conditions);
        CForm form(&m_host);
        // The form part loads first in server-form mode, carrying the printing choice and the
        // model.
        form.Load(CSchemaObject::kLoadAll,
            ParseXml("<form " + ns + " id='f'><info><title>T</title><printing>" + c.printing
                + "</printing></info><model:model><dataset id='d' xsi:type='memory-dataset' usage='primary'>"
                  "<element id='a' xsi:type='StringElement'/></dataset></model:model></form>"),
            CSchemaObject::kLoadModeServerForm);
        // The pages come from a second document and are joined to the model loaded above.
        form.LoadPages(0xFFFF,
            ParseXml("<form " + ns
                + " id='f'><page id='p' width='8.27' height='11.69' default-unit='in'><body>"
                  "<block id='b' height='2.0'>"
                + c.conditions
                + "<control xsi:type='Text' id='a'><location x='0.5' y='0.5' width='2.0' height='0.3'/>"
                  "<binding path='/d/@a'/><mandatory/></control></block></body></page></form>"),
            2);
        CSegment* segment = form.GetPage(0)->GetSegment(0);
        auto* field = dynamic_cast<CDataControl*>(Control(form, QStringLiteral("a")));
        ASSERT_TRUE(segment && field);
        EXPECT_EQ(segment->IsVisibleStatic(), c.visible);
        EXPECT_EQ(segment->IsPrintableStatic(), c.printable);
        EXPECT_EQ(field->IsVisible(), c.visible);
        EXPECT_EQ(field->IsPrintable(evaluate), c.printable);
        // Only the row with the inverted editable condition makes the field read-only.
        const bool editable = std::string_view(c.conditions) != "<editable invert='true'/>";
        EXPECT_EQ(field->IsEditable(), editable);
        // An empty mandatory field is demanded only where it is shown and
        // can be filled.
        QString message;
        // With no instance the mandatory field is empty, so the check fails exactly where the
        // field is both visible and editable.
        EXPECT_EQ(form.Walks().CheckMandatoryFields(nullptr, message), !(c.visible && editable));
    }
}
