// The form check finds, by member and line, what a form names that its
// package or its data model does not hold, and nothing in the samples.
#include "filler/document/form_check.h"

#include "filler/document/package_reader.h"
#include "filler/document/package_test_support.h"
#include "filler/document/test_host.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/script_text.h"
#include "filler/model/string_table.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/xml/schema_cache.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

using namespace tesstest;

class FormCheck : public ::testing::Test {
protected:
    FormCheck() { host.schemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas"); }

    // The findings of the package of these members, as the reader gives them.
    std::vector<FormCheckFinding> Findings(const MemberList& members)
    {
        const QString package = m_maker.Pack(dir.filePath(QStringLiteral("p%1.pxtp").arg(m_count++)), members);
        CPackageContents contents;
        EXPECT_EQ(OpenPackage(package, host, xml, {}, contents), PackageOpenResult::Ok);
        EXPECT_TRUE(contents.documentsLoaded);
        return contents.formFindings;
    }

    // The leave request's members, its form changed by `from` -> `to`.
    static MemberList Leave(const QByteArray& from = {}, const QByteArray& to = {})
    {
        QByteArray form = Sample(QStringLiteral("leave-request/form.pxt"));
        if (!from.isEmpty()) {
            EXPECT_TRUE(form.contains(from)) << from.toStdString();
            form.replace(from, to);
        }
        return {
            {QStringLiteral("form.pxt"), form},
            {QStringLiteral("form-package.xml"), Sample(QStringLiteral("leave-request/form-package.xml"))},
            {QStringLiteral("defaultData.xml"), Sample(QStringLiteral("leave-request/defaultData.xml"))},
            {QStringLiteral("layouts/leave_p1_head.oxa"),
                Sample(QStringLiteral("leave-request/layouts/leave_p1_head.oxa"))},
            {QStringLiteral("layouts/leave_p1_body.oxa"),
                Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"))},
        };
    }

    // The control gallery's members (a 3.x form), as its folder holds them.
    static MemberList Gallery()
    {
        MemberList members;
        for (const char* name :
            {"form.pxt", "form-package.xml", "defaultData.xml", "gallery.layout", "pictures/logo.png"}) {
            members.push_back(
                {QString::fromLatin1(name), Sample(QStringLiteral("control-gallery/") + QLatin1String(name))});
        }
        return members;
    }

    // The vehicle registration's members (a 3.x form with its layouts); the
    // form and its layout member as given, when given.
    static MemberList Vehicle(const QByteArray& form = {}, const QByteArray& layout = {})
    {
        MemberList members;
        for (const char* name : {"form.pxt", "form-package.xml", "registration.layout",
                 "layouts/registration_p1_head.oxa", "layouts/registration_p1_body.oxa"}) {
            members.push_back(
                {QString::fromLatin1(name), Sample(QStringLiteral("vehicle-registration/") + QLatin1String(name))});
        }
        if (!form.isEmpty()) {
            members[0].second = form;
        }
        if (!layout.isEmpty()) {
            members[2].second = layout;
        }
        return members;
    }

    // The line of the form that holds `text` (the first), from 1.
    static long LineOf(const QByteArray& form, const QByteArray& text)
    {
        const qsizetype at = form.indexOf(text);
        EXPECT_GE(at, 0) << text.toStdString();
        return long(form.left(at).count('\n')) + 1;
    }

    // The members as the package reader holds them, read.
    static std::vector<PackageMemberData> Held(const MemberList& members)
    {
        std::vector<PackageMemberData> held;
        for (const auto& [name, bytes] : members) {
            PackageMemberData member;
            member.name = name;
            member.bytes = bytes;
            member.read = true;
            held.push_back(member);
        }
        return held;
    }

    QTemporaryDir dir;
    CTestHost host;
    CXMLInterface xml {host};

private:
    CPackageMaker m_maker {dir.path()};
    int m_count = 0;
};

TEST_F(FormCheck, TheSamplesNameOnlyWhatTheyHold)
{
    const struct {
        const char* folder;
        std::vector<const char*> members;
    } samples[] = {
        {"leave-request",
            {"form.pxt", "form-package.xml", "defaultData.xml", "layouts/leave_p1_head.oxa",
                "layouts/leave_p1_body.oxa"}},
        {"control-gallery", {"form.pxt", "form-package.xml", "defaultData.xml", "gallery.layout", "pictures/logo.png"}},
        {"vehicle-registration",
            {"form.pxt", "form-package.xml", "defaultData.xml", "registration.layout",
                "layouts/registration_p1_head.oxa", "layouts/registration_p1_body.oxa"}},
        {"loan-register", {"form.pxt", "info.xml", "form-package.xml", "defaultData.xml", "layouts/loans_p1.oxa"}},
        {"seating-plan", {"form.pxt", "form-package.xml", "defaultData.xml", "seating.layout"}},
        {"parcel-label", {"form.pxt", "form-package.xml", "defaultData.xml"}},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.folder);
        MemberList members;
        for (const char* name : sample.members) {
            members.push_back({QString::fromLatin1(name),
                Sample(QString::fromLatin1(sample.folder) + u'/' + QString::fromLatin1(name))});
        }
        const auto findings = Findings(members);
        for (const FormCheckFinding& finding : findings) {
            ADD_FAILURE() << finding.Text().toStdString();
        }
    }
}

// Each fault is found once, in the member and on the line that holds it,
// with the names it concerns.
TEST_F(FormCheck, EachFaultIsFoundByMemberAndLine)
{
    const QByteArray form = Sample(QStringLiteral("leave-request/form.pxt"));
    const struct {
        const char* what;
        QByteArray from;
        QByteArray to;
        int stringId;
        QStringList arguments;
        QByteArray marker; // on the line of the finding
    } cases[] = {
        {"a layout document the package lacks", "<overlay>layouts/leave_p1_body.oxa</overlay>",
            "<overlay>layouts/leave_p1_bdoy.oxa</overlay>", IDS_FORM_CHECK_LAYOUT_MISSING,
            {QStringLiteral("layouts/leave_p1_bdoy.oxa")}, "bdoy"},
        {"a binding to an element no dataset has", "<binding dataset=\"leave\" element=\"substitute\"/>",
            "<binding dataset=\"leave\" element=\"substitut\"/>", IDS_FORM_CHECK_BINDING,
            {QStringLiteral("substitut"), QStringLiteral("leave")}, "\"substitut\""},
        {"a binding to a dataset the model lacks", "<binding dataset=\"leave\" element=\"substitute\"/>",
            "<binding dataset=\"leaves\" element=\"substitute\"/>", IDS_FORM_CHECK_BINDING,
            {QStringLiteral("substitute"), QStringLiteral("leaves")}, "\"leaves\""},
        {"a condition on an element no dataset has", "<binding dataset=\"leave\" element=\"substitute\"/>",
            "<binding dataset=\"leave\" element=\"substitute\"/>\n"
            "        <visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\">"
            "<source dataset=\"leave\" element=\"urgnt\"/></visible>",
            IDS_FORM_CHECK_CONDITION, {QStringLiteral("urgnt")}, "urgnt"},
        {"a condition comparing with an element no dataset has", "<binding dataset=\"leave\" element=\"substitute\"/>",
            "<binding dataset=\"leave\" element=\"substitute\"/>\n"
            "        <visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"equals\">"
            "<source dataset=\"leave\" element=\"days\"/><destination dataset=\"leave\" element=\"entitlment\"/>"
            "</visible>",
            IDS_FORM_CHECK_CONDITION, {QStringLiteral("entitlment")}, "entitlment"},
        {"a misspelt calculation",
            "<calculation>\n          <expression>=$entitlement - $days</expression>\n        </calculation>",
            "<calculaton>\n          <expression>=$entitlement - $days</expression>\n        </calculaton>",
            IDS_FORM_CHECK_UNREAD_CHILD, {QStringLiteral("remaining"), QStringLiteral("calculaton")}, "<calculaton>"},
        {"a child another kind of element reads", "<default>30</default>",
            "<default>30</default>\n        <max-length>3</max-length>", IDS_FORM_CHECK_UNREAD_CHILD,
            {QStringLiteral("entitlement"), QStringLiteral("max-length")}, "<max-length>3<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto findings = Findings(Leave(c.from, c.to));
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].member, QStringLiteral("form.pxt"));
        QByteArray changed = form;
        changed.replace(c.from, c.to);
        EXPECT_EQ(findings[0].line, LineOf(changed, c.marker));
        EXPECT_EQ(findings[0].stringId, c.stringId);
        EXPECT_EQ(findings[0].arguments, c.arguments);
        EXPECT_TRUE(findings[0].Text().startsWith(QStringLiteral("form.pxt, line %1: ").arg(findings[0].line)))
            << findings[0].Text().toStdString();
    }
}

// Check boxes and barcodes as an author slips with them, in either family,
// each found once on its line: a box of a page's group of boxes on one
// element without a check value of its own (warned: a click ticks every box
// without one and stores true); a Barcode control's code outside the form's
// table (it draws a Code 128), named with the code meant where the slip is
// the library's name, a missing prefix or letter case; a picture's
// symbology the library does not know (it draws a PDF417) or does not draw;
// and the picture's parameters on a Barcode control, which reads none of
// them. What the program reads as meant is no finding: another spelling of
// Code 128 is drawn as the Code 128 a code outside the table gives.
TEST_F(FormCheck, CheckBoxesAndBarcodesAreCheckedByLine)
{
    const QByteArray qrCode = "<param name=\"barcodeCode\">QR-Code</param>";
    const QByteArray ticket = "code=\"BarcodeQR\"";
    const struct {
        const char* what;
        const char* folder; // the sample whose member is changed
        const char* member;
        QByteArray from;
        QByteArray to;
        int stringId; // 0: no finding
        QStringList arguments;
        QByteArray marker; // on the line of the finding
        bool warning;
    } cases[] = {
        {"a 3.x box of the group without its value", "seating-plan", "seating.layout",
            "<param name=\"checkValue\">circle</param>", "", IDS_FORM_CHECK_CHECKBOX_SHARED,
            {QStringLiteral("circle"), QStringLiteral("seatClass"), QStringLiteral("3")}, "id=\"circle\"", true},
        {"a 2.x box of the group without its value", "parcel-label", "form.pxt",
            "<param name=\"checkValue\">express</param>", "", IDS_FORM_CHECK_CHECKBOX_SHARED,
            {QStringLiteral("express"), QStringLiteral("shipping"), QStringLiteral("3")}, "id=\"express\"", true},
        {"a second box on the boolean element", "parcel-label", "form.pxt",
            "<binding dataset=\"parcel\" element=\"fragile\"/>", "<binding dataset=\"parcel\" element=\"shipping\"/>",
            IDS_FORM_CHECK_CHECKBOX_SHARED,
            {QStringLiteral("fragile"), QStringLiteral("shipping"), QStringLiteral("4")},
            "checkbox-control\" id=\"fragile\"", true},
        {"the library's name as the code", "seating-plan", "seating.layout", ticket, "code=\"QR-Code\"",
            IDS_FORM_CHECK_BARCODE_CODE_NEAR,
            {QStringLiteral("ticket"), QStringLiteral("QR-Code"), QStringLiteral("BarcodeQR")}, "QR-Code\"", false},
        {"the code without its prefix", "seating-plan", "seating.layout", ticket, "code=\"QR\"",
            IDS_FORM_CHECK_BARCODE_CODE_NEAR,
            {QStringLiteral("ticket"), QStringLiteral("QR"), QStringLiteral("BarcodeQR")}, "code=\"QR\"", false},
        {"the code in other letter case", "seating-plan", "seating.layout", ticket, "code=\"barcodeQR\"",
            IDS_FORM_CHECK_BARCODE_CODE_NEAR,
            {QStringLiteral("ticket"), QStringLiteral("barcodeQR"), QStringLiteral("BarcodeQR")}, "barcodeQR", false},
        {"a code near none", "seating-plan", "seating.layout", ticket, "code=\"Aztec\"", IDS_FORM_CHECK_BARCODE_CODE,
            {QStringLiteral("ticket"), QStringLiteral("Aztec"), CBarcodeControlProps::KnownCodes().join(u", ")},
            "Aztec", false},
        {"the picture's parameter on a Barcode control", "seating-plan", "seating.layout",
            "<param name=\"textToSpeech\">Booking reference as a QR code</param>",
            "<param name=\"barcodeCode\">QR-Code</param>", IDS_FORM_CHECK_BARCODE_PARAM,
            {QStringLiteral("ticket"), QStringLiteral("barcodeCode")}, qrCode + "\n        </control>", true},
        {"the form's code as a picture's symbology", "seating-plan", "seating.layout", qrCode,
            "<param name=\"barcodeCode\">BarcodeQR</param>", IDS_FORM_CHECK_BARCODE_SYMBOLOGY_NEAR,
            {QStringLiteral("seatsQr"), QStringLiteral("BarcodeQR"), QStringLiteral("QR-Code")}, ">BarcodeQR<", false},
        {"a 2.x picture's symbology without its hyphen", "parcel-label", "form.pxt", qrCode,
            "<param name=\"barcodeCode\">QRCode</param>", IDS_FORM_CHECK_BARCODE_SYMBOLOGY_NEAR,
            {QStringLiteral("addressQr"), QStringLiteral("QRCode"), QStringLiteral("QR-Code")}, ">QRCode<", false},
        {"a symbology near none", "parcel-label", "form.pxt", qrCode, "<param name=\"barcodecode\">Aztec</param>",
            IDS_FORM_CHECK_BARCODE_SYMBOLOGY, {QStringLiteral("addressQr"), QStringLiteral("Aztec")}, ">Aztec<", false},
        {"a symbology the program does not draw", "seating-plan", "seating.layout", qrCode,
            "<param name=\"barcodeCode\">UPC25</param>", IDS_FORM_CHECK_BARCODE_NOT_DRAWN,
            {QStringLiteral("seatsQr"), QStringLiteral("UPC25")}, ">UPC25<", false},
        {"a symbology in other case with blanks", "seating-plan", "seating.layout", qrCode,
            "<param name=\"barcodeCode\"> qr-code </param>", 0, {}, {}, false},
        {"a Barcode control of a code of the table", "seating-plan", "seating.layout", ticket, "code=\"BarcodePDF417\"",
            0, {}, {}, false},
        {"Code 128 by the library's name", "seating-plan", "seating.layout", ticket, "code=\"Code128\"", 0, {}, {},
            false},
        {"Code 128 in other letter case", "seating-plan", "seating.layout", ticket, "code=\"barcode128\"", 0, {}, {},
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QString::fromLatin1(c.folder);
        const QString member = QString::fromLatin1(c.member);
        MemberList members;
        QByteArray changed;
        for (const char* name : {"form.pxt", "form-package.xml", "defaultData.xml", "seating.layout"}) {
            const QString path = kSampleSources + folder + u'/' + QLatin1String(name);
            if (!QFile::exists(path)) {
                continue;
            }
            QByteArray bytes = Sample(folder + u'/' + QLatin1String(name));
            if (member == QLatin1String(name)) {
                EXPECT_TRUE(bytes.contains(c.from)) << c.from.toStdString();
                bytes.replace(c.from, c.to);
                changed = bytes;
            }
            members.push_back({QString::fromLatin1(name), bytes});
        }
        const auto findings = Findings(members);
        QStringList texts;
        for (const FormCheckFinding& finding : findings) {
            texts.append(finding.Text());
        }
        if (c.stringId == 0) {
            EXPECT_TRUE(findings.empty()) << texts.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << texts.join(u'\n').toStdString();
        EXPECT_EQ(findings[0].member, member);
        EXPECT_EQ(findings[0].line, LineOf(changed, c.marker));
        EXPECT_EQ(findings[0].stringId, c.stringId);
        EXPECT_EQ(findings[0].arguments, c.arguments);
        EXPECT_EQ(findings[0].warning, c.warning);
    }
}

// A segment keeps the first control of an id and drops a later one: the
// later one is named with the line of the first, and the same id in
// another segment is no fault.
TEST_F(FormCheck, ASecondControlOfAnIdInASegmentIsFound)
{
    const QByteArray from = "<control xsi:type=\"text-control\" id=\"entitlement\">";
    const QByteArray to = "<control xsi:type=\"text-control\" id=\"days\" >";
    const auto findings = Findings(Leave(from, to));
    ASSERT_EQ(findings.size(), 1u);
    QByteArray changed = Sample(QStringLiteral("leave-request/form.pxt"));
    changed.replace(from, to);
    EXPECT_EQ(findings[0].stringId, IDS_FORM_CHECK_DUPLICATE_CONTROL);
    EXPECT_EQ(findings[0].line, LineOf(changed, "id=\"days\" >"));
    EXPECT_EQ(findings[0].arguments,
        (QStringList {QStringLiteral("days"), QString::number(LineOf(changed, "id=\"days\">"))}));

    // The same id in the page's other segment is kept by the program.
    EXPECT_TRUE(Findings(Leave("<control xsi:type=\"label-control\" id=\"formTitle\"",
                             "<control xsi:type=\"label-control\" id=\"days\""))
                    .empty());
}

// A layout document counts as there when a language variant of it is, any
// of those the document shows (a package of French layouts alone is whole),
// and no other suffix; in a form-server form the findings name the layout
// member. (The head beside the body's one variant is named plainly: the
// variant chooses the form's language, in which the head is not drawn, a
// warning of its own.)
TEST_F(FormCheck, VariantsCountAndLayoutMembersAreNamed)
{
    for (const char* suffix : {"_en", "_de", "_nl", "_fr", "_it", "-fr"}) {
        SCOPED_TRACE(suffix);
        MemberList variants = Leave();
        variants[4].first = QStringLiteral("layouts/leave_p1_body%1.oxa").arg(QLatin1String(suffix));
        const bool variant = QByteArray(suffix).startsWith('_') && QByteArray(suffix) != "_it";
        std::vector<FormCheckFinding> failures;
        std::vector<FormCheckFinding> warnings;
        for (const FormCheckFinding& finding : Findings(variants)) {
            (finding.warning ? warnings : failures).push_back(finding);
        }
        EXPECT_EQ(failures.empty(), variant);
        if (!variant) {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].stringId, IDS_FORM_CHECK_LAYOUT_MISSING);
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].stringId, IDS_FORM_CHECK_LAYOUT_LANGUAGE);
            EXPECT_EQ(warnings[0].arguments.value(0), QStringLiteral("layouts/leave_p1_head.oxa"));
            EXPECT_EQ(warnings[0].arguments.value(2), variants[4].first);
        }
    }

    QByteArray layout = Sample(QStringLiteral("vehicle-registration/registration.layout"));
    layout.replace("<binding path=\"/vehicle/@make\"/>", "<binding path=\"/vehicle/@maker\"/>");
    const auto findings = Findings(Vehicle({}, layout));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].member, QStringLiteral("registration.layout"));
    EXPECT_EQ(findings[0].line, LineOf(layout, "@maker"));
    EXPECT_EQ(findings[0].arguments, (QStringList {QStringLiteral("maker"), QStringLiteral("vehicle")}));
}

// Every XML example of the authoring guide is taken from a sample as it
// stands (blanks aside): a form, package description, info document or
// layout that the samples' tests pack, verify, open and fill. An example that
// drifts from what the program reads fails here.
TEST_F(FormCheck, TheGuidesExamplesStandInTheSamples)
{
    const QString guide = QString::fromUtf8(ReadAll(QStringLiteral(TESS_SOURCE_DIR "/../../docs/form-authoring.md")));
    ASSERT_FALSE(guide.isEmpty());
    const auto blanks = [](QString text) {
        return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
    };
    QStringList sources;
    QDirIterator it(kSampleSources,
        {QStringLiteral("*.pxt"), QStringLiteral("*.xml"), QStringLiteral("*.layout"), QStringLiteral("*.oxa")},
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        sources.append(blanks(QString::fromUtf8(ReadAll(it.next()))));
    }
    ASSERT_GE(sources.size(), 10);
    int examples = 0;
    const QRegularExpression block(QStringLiteral("```xml\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    for (auto match = block.globalMatch(guide); match.hasNext(); ++examples) {
        const QString example = blanks(match.next().captured(1));
        EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [&example](const QString& source) {
            return source.contains(example);
        })) << example.toStdString();
    }
    EXPECT_GE(examples, 10);
}

// A form parameter or a package description's option that the program does
// not read, but that is a letter case or a separator away from one it does,
// is warned of on its line with the name the program reads; a name near
// none (the author's own) and a control's parameter are not. A default
// locale is understood only as one of the four locales, in any case.
TEST_F(FormCheck, NamesNearTheProgramsAndUnknownLocalesAreWarnedOf)
{
    const QByteArray infoParam = "<param name=\"denySaveOnError\">true</param>";
    const QByteArray localeParam = "<param name=\"default-locale\">en_EN</param>";
    const struct {
        const char* what;
        const char* member; // changed: the form or the package description
        QByteArray from;
        QByteArray to;
        int stringId; // 0: no finding
        QStringList arguments;
        QByteArray marker; // on the line of the finding
    } cases[] = {
        {"the description's option in the form", "form.pxt", infoParam,
            infoParam + "\n    <param name=\"multi-instance-mode\">true</param>", IDS_FORM_CHECK_PARAMETER_UNKNOWN,
            {QStringLiteral("multi-instance-mode"), QStringLiteral("multiInstanceMode")}, "multi-instance-mode"},
        {"a parameter in other letter case", "form.pxt", infoParam,
            infoParam + "\n    <param name=\"MultiInstanceMode\">true</param>", IDS_FORM_CHECK_PARAMETER_UNKNOWN,
            {QStringLiteral("MultiInstanceMode"), QStringLiteral("multiInstanceMode")}, "MultiInstanceMode"},
        {"a parameter with underscores", "form.pxt", infoParam, "<param name=\"deny_save_on_error\">true</param>",
            IDS_FORM_CHECK_PARAMETER_UNKNOWN, {QStringLiteral("deny_save_on_error"), QStringLiteral("denySaveOnError")},
            "deny_save_on_error"},
        {"a mail parameter without its dot", "form.pxt", "<param name=\".mail.to\">", "<param name=\"mail.to\">",
            IDS_FORM_CHECK_PARAMETER_UNKNOWN, {QStringLiteral("mail.to"), QStringLiteral(".mail.to")}, "\"mail.to\""},
        {"a parameter near none", "form.pxt", infoParam, infoParam + "\n    <param name=\"ourOwnFlag\">1</param>", 0,
            {}, {}},
        {"a control's parameter", "form.pxt", "<param name=\"textToSpeech\">Employee ID</param>",
            "<param name=\"TextToSpeech\">Employee ID</param>", 0, {}, {}},
        {"the form's parameter in the description", "form-package.xml", localeParam,
            localeParam + "\n    <param name=\"multiInstanceMode\">true</param>", IDS_FORM_CHECK_OPTION_UNKNOWN,
            {QStringLiteral("multiInstanceMode"), QStringLiteral("multi-instance-mode")}, "multiInstanceMode"},
        {"an option in other spelling", "form-package.xml", localeParam, "<param name=\"defaultLocale\">en_EN</param>",
            IDS_FORM_CHECK_OPTION_UNKNOWN, {QStringLiteral("defaultLocale"), QStringLiteral("default-locale")},
            "defaultLocale"},
        {"a language alone", "form-package.xml", localeParam, "<param name=\"default-locale\">de</param>",
            IDS_FORM_CHECK_LOCALE_UNKNOWN, {QStringLiteral("de")}, ">de<"},
        {"a locale with a hyphen", "form-package.xml", localeParam, "<param name=\"default-locale\">de-DE</param>",
            IDS_FORM_CHECK_LOCALE_UNKNOWN, {QStringLiteral("de-DE")}, ">de-DE<"},
        {"a locale the program does not show", "form-package.xml", localeParam,
            "<param name=\"default-locale\">it_IT</param>", IDS_FORM_CHECK_LOCALE_UNKNOWN, {QStringLiteral("it_IT")},
            ">it_IT<"},
        {"a locale in other letter case", "form-package.xml", localeParam,
            "<param name=\"default-locale\">DE_de</param>", 0, {}, {}},
        {"no default locale", "form-package.xml", localeParam, "<param name=\"default-locale\"></param>", 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members = Leave();
        QByteArray changed;
        for (auto& [name, bytes] : members) {
            if (name == QLatin1String(c.member)) {
                ASSERT_TRUE(bytes.contains(c.from)) << c.from.toStdString();
                bytes.replace(c.from, c.to);
                changed = bytes;
            }
        }
        const auto findings = Findings(members);
        if (c.stringId == 0) {
            EXPECT_TRUE(findings.empty()) << (findings.empty() ? std::string() : findings[0].Text().toStdString());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_TRUE(findings[0].warning);
        EXPECT_EQ(findings[0].member, QLatin1String(c.member));
        EXPECT_EQ(findings[0].line, LineOf(changed, c.marker));
        EXPECT_EQ(findings[0].stringId, c.stringId);
        EXPECT_EQ(findings[0].arguments, c.arguments);
        EXPECT_TRUE(findings[0].Text().startsWith(
            QStringLiteral("%1, line %2: ").arg(QLatin1String(c.member)).arg(findings[0].line)))
            << findings[0].Text().toStdString();
    }
}

// A form-server form's parameters stand beside its info as well.
TEST_F(FormCheck, AFormServerFormsParametersAreCheckedBesideItsInfo)
{
    QByteArray form = Sample(QStringLiteral("vehicle-registration/form.pxt"));
    const qsizetype info = form.indexOf("<info");
    ASSERT_GE(info, 0);
    form.insert(info, "<param name=\"multi-instance-mode\">true</param>\n  ");
    const auto findings = Findings(Vehicle(form));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].warning);
    EXPECT_EQ(findings[0].line, LineOf(form, "multi-instance-mode"));
    EXPECT_EQ(findings[0].arguments,
        (QStringList {QStringLiteral("multi-instance-mode"), QStringLiteral("multiInstanceMode")}));
}

// A layout named plainly beside language variants of others: the form opens
// in the language the variants and the default locale choose, and the plain
// one (or one without that variant) is not drawn in it. The warning names
// the segment's line, the language and the variant that chose it.
TEST_F(FormCheck, ALayoutWithoutTheChosenLanguageIsWarnedOf)
{
    const QByteArray head = "<overlay>layouts/leave_p1_head.oxa</overlay>";
    const QByteArray body = "<overlay>layouts/leave_p1_body.oxa</overlay>";
    const QByteArray headLayout = Sample(QStringLiteral("leave-request/layouts/leave_p1_head.oxa"));
    const QByteArray bodyLayout = Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"));
    const struct {
        const char* what;
        std::vector<const char*> heads; // the head's layout members
        std::vector<const char*> bodies; // the body's
        const char* locale;
        QStringList arguments; // of the warning on the head's line; empty: none
    } cases[] = {
        {"plain beside four variants", {"h001"}, {"b001_en", "b001_de", "b001_fr", "b001_nl"}, "en_EN",
            {QStringLiteral("layouts/h001.oxa"), QStringLiteral("English"), QStringLiteral("layouts/b001_en.oxa")}},
        {"the default locale chooses", {"h001"}, {"b001_en", "b001_de", "b001_fr", "b001_nl"}, "de_DE",
            {QStringLiteral("layouts/h001.oxa"), QStringLiteral("German"), QStringLiteral("layouts/b001_de.oxa")}},
        {"without a default locale, the first variant in English, German, Dutch, French", {"h001"},
            {"b001_fr", "b001_nl"}, "",
            {QStringLiteral("layouts/h001.oxa"), QStringLiteral("Dutch"), QStringLiteral("layouts/b001_nl.oxa")}},
        {"another variant of its own", {"h001_de"}, {"b001_en"}, "en_EN",
            {QStringLiteral("layouts/h001.oxa"), QStringLiteral("English"), QStringLiteral("layouts/b001_en.oxa")}},
        {"the first variant of the first", {"h001_fr", "h001_de"}, {"b001_de", "b001_fr"}, "", {}},
        {"no variants at all", {"h001"}, {"b001"}, "en_EN", {}},
        {"every layout in the language", {"h001_en", "h001"}, {"b001_en", "b001_de"}, "en_EN", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members = Leave();
        members.resize(3); // without the layouts
        QByteArray form = members[0].second;
        form.replace(head, "<overlay>layouts/h001.oxa</overlay>");
        form.replace(body, "<overlay>layouts/b001.oxa</overlay>");
        members[0].second = form;
        QByteArray& description = members[1].second;
        description.replace("<param name=\"default-locale\">en_EN</param>",
            "<param name=\"default-locale\">" + QByteArray(c.locale) + "</param>");
        for (const char* name : c.heads) {
            members.push_back({QStringLiteral("layouts/%1.oxa").arg(QLatin1String(name)), headLayout});
        }
        for (const char* name : c.bodies) {
            members.push_back({QStringLiteral("layouts/%1.oxa").arg(QLatin1String(name)), bodyLayout});
        }
        const auto findings = Findings(members);
        if (c.arguments.isEmpty()) {
            EXPECT_TRUE(findings.empty()) << (findings.empty() ? std::string() : findings[0].Text().toStdString());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << findings[0].Text().toStdString();
        EXPECT_TRUE(findings[0].warning);
        EXPECT_EQ(findings[0].stringId, IDS_FORM_CHECK_LAYOUT_LANGUAGE);
        EXPECT_EQ(findings[0].member, QStringLiteral("form.pxt"));
        EXPECT_EQ(findings[0].line, LineOf(form, "layouts/h001.oxa"));
        EXPECT_EQ(findings[0].arguments, c.arguments);
        EXPECT_EQ(findings[0].Text(),
            QStringLiteral("form.pxt, line %1: %2 is not drawn when the language is %3, chosen by %4.")
                .arg(findings[0].line)
                .arg(c.arguments[0], c.arguments[1], c.arguments[2]));
    }
}

// What the program reads but does not act on as written is warned of on its
// line: a segment's condition that compares data (a segment evaluates only
// fixed ones), a select list of the other form family's kind (the field
// stays a text field) and printing permitted to a form that names no print
// event or layout (Print is not offered). Their counterparts that work are
// not.
TEST_F(FormCheck, WhatIsReadButNotActedOnIsWarnedOf)
{
    const QByteArray body = "<segment id=\"p1body\" height=\"160\" type=\"body\">";
    const QByteArray department = "<binding dataset=\"leave\" element=\"department\"/>";
    const QByteArray galleryBlock = "<block id=\"fields\" height=\"3.0\" background-color=\"#ffffff\">";
    const QByteArray gallerySelect = "<select xsi:type=\"SimpleSelect\"";
    const QByteArray printEvent = "<kelv-event>leaveRequestPrinted</kelv-event>";
    const QByteArray permissions = "<permission>formPackage:print</permission>\n  "
                                   "<permission>formPackage:printLocal</permission>";
    const struct {
        const char* what;
        bool gallery; // the control gallery (3.x); else the leave request (2.x)
        const char* member;
        QByteArray from;
        QByteArray to;
        int stringId; // 0: no finding
        QStringList arguments;
        QByteArray marker; // on the line of the finding
    } cases[] = {
        {"a segment's element condition", false, "form.pxt", body,
            body
                + "\n<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"greater\">"
                  "<source dataset=\"leave\" element=\"days\"/><fixed-value>3</fixed-value></visible>",
            IDS_FORM_CHECK_SEGMENT_CONDITION, {QStringLiteral("visible")}, "<visible xsi:type=\"element-condition\""},
        {"a segment's compound condition", false, "form.pxt", body,
            body + "\n<editable xsi:type=\"compound-condition\" enabled=\"true\" operation=\"or\"></editable>",
            IDS_FORM_CHECK_SEGMENT_CONDITION, {QStringLiteral("editable")}, "<editable xsi:type"},
        {"a segment's fixed condition", false, "form.pxt", body, body + "<printable invert=\"true\"/>", 0, {}, {}},
        {"a 3.x block's element condition", true, "gallery.layout", galleryBlock,
            galleryBlock
                + "\n<visible xsi:type=\"ElementCondition\" enabled=\"true\" operation=\"filled\">"
                  "<source-path>/g/@name</source-path></visible>",
            IDS_FORM_CHECK_BLOCK_CONDITION, {QStringLiteral("visible")}, "<visible xsi:type"},
        {"the 3.x select kind in a 2.x form", false, "form.pxt", department,
            department
                + "\n<select xsi:type=\"SimpleSelect\" mode=\"validation\"><list><item>Sales</item></list></select>",
            IDS_FORM_CHECK_SELECT_KIND, {QStringLiteral("SimpleSelect"), QStringLiteral("simple-select")},
            "<select xsi:type"},
        {"the 2.x select kind in a 2.x form", false, "form.pxt", department,
            department
                + "<select xsi:type=\"simple-select\" mode=\"validation\"><list><item>Sales</item></list></select>",
            0, {}, {}},
        {"the 2.x select kind in a 3.x form", true, "gallery.layout", gallerySelect,
            "<select xsi:type=\"simple-select\"", IDS_FORM_CHECK_SELECT_KIND,
            {QStringLiteral("simple-select"), QStringLiteral("SimpleSelect")}, "<select xsi:type"},
        {"printing permitted without a print event", false, "form.pxt", printEvent, {}, IDS_FORM_CHECK_PRINT_UNNAMED,
            {QStringLiteral("<kelv-event> in <info>")}, "<info>"},
        {"neither a print event nor printing permitted", false, "form-package.xml", permissions, {}, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members = c.gallery ? Gallery() : Leave();
        QByteArray changed;
        for (auto& [name, bytes] : members) {
            if (name == QLatin1String(c.member)) {
                ASSERT_TRUE(bytes.contains(c.from)) << c.from.toStdString();
                bytes.replace(c.from, c.to);
                changed = bytes;
            }
        }
        if (!c.gallery && QLatin1String(c.member) == QLatin1String("form-package.xml")) {
            // Nor does the form name a print event.
            members[0].second.replace(printEvent, {});
        }
        const auto findings = Findings(members);
        if (c.stringId == 0) {
            EXPECT_TRUE(findings.empty()) << (findings.empty() ? std::string() : findings[0].Text().toStdString());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << findings[0].Text().toStdString();
        EXPECT_TRUE(findings[0].warning);
        EXPECT_EQ(findings[0].member, QLatin1String(c.member));
        EXPECT_EQ(findings[0].line, LineOf(changed, c.marker));
        EXPECT_EQ(findings[0].stringId, c.stringId);
        EXPECT_EQ(findings[0].arguments, c.arguments);
    }
}

// What a control, its help or its format holds that the program does not
// read is warned of on its line, with the name meant where the slip is near
// one; so is a help text written the other family's way (a 2.x form reads
// the attribute, a 3.x form the child), and a flag the program reads as off
// for any text but "true" written otherwise. What is read is no finding.
TEST_F(FormCheck, WhatAControlHoldsUnreadIsWarnedOf)
{
    const QByteArray department = "<binding dataset=\"leave\" element=\"department\"/>";
    const QByteArray departmentControl = "<control xsi:type=\"text-control\" id=\"department\"";
    const QByteArray daysFormat = "element=\"days\"/>\n        <format xsi:type=\"number-format\">";
    const QByteArray datePicker
        = "element=\"firstDay\"/>\n        <format xsi:type=\"date-format\"/>\n        <param name=\"datePicker\">true";
    const QByteArray plateHelp = "<help><tooltip>Licence plate</tooltip></help>";
    const QByteArray powerSuffix = "<suffix>kW</suffix>";
    const QString asChild = QStringLiteral("<help><tooltip>...</tooltip></help>");
    const QString asAttribute = QStringLiteral("<help tooltip=\"...\"/>");
    const struct {
        const char* what;
        bool vehicle; // the vehicle registration's layout member (3.x); else the leave request (2.x)
        QByteArray from;
        QByteArray to;
        int stringId; // 0: no finding
        QStringList arguments;
        QByteArray marker; // on the line of the finding
    } cases[] = {
        {"a 2.x help text as a child", false, department, department + "\n<help><tooltip>Department</tooltip></help>",
            IDS_FORM_CHECK_HELP_SPELLING, {QStringLiteral("department"), asChild, asAttribute}, "<help><tooltip>"},
        {"a 2.x help text as an attribute", false, department, department + "\n<help tooltip=\"Department\"/>", 0, {},
            {}},
        {"a 2.x help text as a misspelt child", false, department,
            department + "\n<help><tool-tip>Department</tool-tip></help>", IDS_FORM_CHECK_HELP_SPELLING,
            {QStringLiteral("department"), QStringLiteral("<help><tool-tip>...</tool-tip></help>"), asAttribute},
            "<tool-tip>"},
        {"a 3.x help text as an attribute", true, plateHelp, "<help tooltip=\"Licence plate\"/>",
            IDS_FORM_CHECK_HELP_SPELLING, {QStringLiteral("plate"), asAttribute, asChild}, "<help tooltip"},
        {"a 3.x help text as a misspelt child", true, plateHelp, "<help><tool-tip>Licence plate</tool-tip></help>",
            IDS_FORM_CHECK_CONTROL_CHILD_NEAR,
            {QStringLiteral("help"), QStringLiteral("plate"), QStringLiteral("tool-tip"), QStringLiteral("tooltip")},
            "<tool-tip>"},
        {"a misspelt child of a 2.x format", false, daysFormat, daysFormat + "\n<sufix>d</sufix>",
            IDS_FORM_CHECK_CONTROL_CHILD_NEAR,
            {QStringLiteral("format"), QStringLiteral("days"), QStringLiteral("sufix"), QStringLiteral("suffix")},
            "<sufix>"},
        {"a scale in a 3.x format", true, powerSuffix, powerSuffix + "\n<scale>2</scale>", IDS_FORM_CHECK_CONTROL_CHILD,
            {QStringLiteral("format"), QStringLiteral("power"), QStringLiteral("scale")}, "<scale>"},
        {"a misspelt attribute of a control", false, departmentControl, departmentControl + " multi-line=\"true\"",
            IDS_FORM_CHECK_CONTROL_ATTRIBUTE_NEAR,
            {QStringLiteral("control"), QStringLiteral("department"), QStringLiteral("multi-line"),
                QStringLiteral("multiline")},
            departmentControl},
        {"a child of a control near none", false, department, department + "\n<hint>Sales</hint>",
            IDS_FORM_CHECK_CONTROL_CHILD,
            {QStringLiteral("control"), QStringLiteral("department"), QStringLiteral("hint")}, "<hint>"},
        {"a flag attribute in capitals", false, departmentControl, departmentControl + " multiline=\"True\"",
            IDS_FORM_CHECK_FLAG_VALUE, {QStringLiteral("multiline"), QStringLiteral("True"), QStringLiteral("false")},
            departmentControl},
        {"a flag attribute as written", false, departmentControl, departmentControl + " multiline=\"true\"", 0, {}, {}},
        {"a flag parameter in capitals", false, datePicker, QByteArray(datePicker).replace(">true", ">True"),
            IDS_FORM_CHECK_FLAG_VALUE, {QStringLiteral("datePicker"), QStringLiteral("True"), QStringLiteral("false")},
            ">True<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members = c.vehicle ? Vehicle() : Leave();
        const QString member = c.vehicle ? QStringLiteral("registration.layout") : QStringLiteral("form.pxt");
        QByteArray changed;
        for (auto& [name, bytes] : members) {
            if (name == member) {
                ASSERT_EQ(bytes.count(c.from), 1) << c.from.toStdString();
                bytes.replace(c.from, c.to);
                changed = bytes;
            }
        }
        const auto findings = Findings(members);
        QStringList texts;
        for (const FormCheckFinding& finding : findings) {
            texts.append(finding.Text());
        }
        if (c.stringId == 0) {
            EXPECT_TRUE(findings.empty()) << texts.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << texts.join(u'\n').toStdString();
        EXPECT_TRUE(findings[0].warning);
        EXPECT_EQ(findings[0].member, member);
        EXPECT_EQ(findings[0].line, LineOf(changed, c.marker));
        EXPECT_EQ(findings[0].stringId, c.stringId);
        EXPECT_EQ(findings[0].arguments, c.arguments);
    }
}

// A calculated number is kept to its own places and read so: whether that
// is meant (labour kept in cents, as the invoice prints it) or not (a mean
// read rounded) the text's shape does not tell, so neither is warned of
// (the guide says it).
TEST_F(FormCheck, CalculatedNumbersReadAtTheirOwnPlacesAreNoFinding)
{
    const QByteArray remaining = "<scale>1</scale>\n        <calculation>\n          <expression>=$entitlement - $days";
    const QByteArray reader = "<element id=\"substitute\"";
    const struct {
        const char* what;
        QByteArray scale; // of the remaining days
        QByteArray reading; // an element that reads them
    } cases[] = {
        {"labour in cents read by the net", "0",
            "<element id=\"net\" xsi:type=\"number-element\">\n<precision>8</precision><scale>2</scale>\n"
            "<calculation>\n<expression>=$remaining + $entitlement</expression>\n</calculation>\n</element>\n"},
        {"a mean at its readings' places read by another", "1",
            "<element id=\"weeks\" xsi:type=\"number-element\">\n<precision>4</precision><scale>2</scale>\n"
            "<calculation>\n<expression>var d = 5;\nreturn $remaining / d;</expression>\n</calculation>\n"
            "</element>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members = Leave(remaining, QByteArray(remaining).replace("<scale>1", "<scale>" + c.scale));
        members[0].second.replace(reader, c.reading + reader);
        const auto findings = Findings(members);
        for (const FormCheckFinding& finding : findings) {
            ADD_FAILURE() << finding.Text().toStdString();
        }
    }
}

// An author's slips that the program passes over without a word are
// warned of on their lines, one finding each, and the honest spelling of
// each is no finding.
TEST_F(FormCheck, AnAuthorsSlipsAreWarnedOf)
{
    const QByteArray leave = Sample(QStringLiteral("leave-request/form.pxt"));
    const QByteArray gallery = Sample(QStringLiteral("control-gallery/gallery.layout"));
    const QByteArray calculation = "<expression>=$entitlement - $days</expression>";
    const QByteArray info = "<param name=\"showMandatoryStyle\">true</param>";
    const QByteArray qrData = "<param name=\"barcodeData\">${value:name}, ${value:city}</param>";
    const struct {
        const char* what;
        bool layout; // in the control gallery's layout member, else in the leave request's form
        QByteArray from;
        QByteArray to;
        int stringId; // 0: no finding
        QStringList arguments;
        QByteArray marker; // on the line of the finding
    } cases[] = {
        {"a 2.x label's placeholder", false, "title=\"Leave Request\"", "title=\"Leave: ${value:days} days\"",
            IDS_FORM_CHECK_LABEL_PLACEHOLDER, {QStringLiteral("formTitle")}, "id=\"formTitle\""},
        {"a calendar in another letter case", false,
            "<param name=\"datePicker\">true</param>\n        <mandatory/>\n        <param name=\"textToSpeech\">First",
            "<param name=\"datepicker\">true</param>\n        <mandatory/>\n        <param name=\"textToSpeech\">First",
            IDS_FORM_CHECK_CONTROL_PARAM_NEAR,
            {QStringLiteral("firstDay"), QStringLiteral("datepicker"), QStringLiteral("datePicker")}, "\"datepicker\""},
        {"a message given with '='", false, "this.value.error \"More", "this.value.error = \"More",
            IDS_FORM_CHECK_MESSAGE_ASSIGNED, {}, "error = \"More"},
        {"a size with its unit", false, info, info + "\n    <param name=\"attMaxSize\">2 MB</param>",
            IDS_FORM_CHECK_PARAMETER_NUMBER,
            {QStringLiteral("attMaxSize"), QStringLiteral("2 MB"), QStringLiteral("2")}, "2 MB"},
        {"a size in kilobytes", false, info, info + "\n    <param name=\"attMaxSize\">2048</param>", 0, {}, {}},
        {"a recipient's placeholder", false, "hr@orvane.example</param>", "${value:department}@orvane.example</param>",
            IDS_FORM_CHECK_MAIL_RECIPIENT_PLACEHOLDER,
            {QStringLiteral("${value:department}"), QStringLiteral(".mail.to")}, "@orvane.example"},
        {"a number's suggestion asking .empty", false, calculation,
            "<expression>if ($remaining.empty) { this.value = 7; }</expression>", IDS_FORM_CHECK_SUGGESTION_EMPTY,
            {QStringLiteral("remaining")}, "$remaining.empty"},
        {"a number's suggestion asking _empty", false, calculation,
            "<expression>if ($remaining._empty == 1) { this.value = 7; }</expression>", 0, {}, {}},
        {"a picture's data naming nothing", true, qrData,
            "<param name=\"barcodeData\">${value:custmer}, ${value:city}</param>", IDS_FORM_CHECK_VALUE_PLACEHOLDER,
            {QStringLiteral("qr"), QStringLiteral("${value:custmer}"), QStringLiteral("barcodeData")}, "custmer"},
        {"a picture's data naming a field and an element", true, qrData,
            "<param name=\"barcodeData\">${value:name}: ${value:parcel}</param>", 0, {}, {}},
        {"a 3.x label naming nothing", true, "<title>Shipping to ${value:city}</title>",
            "<title>Shipping to ${value:homTeam}</title>", IDS_FORM_CHECK_VALUE_PLACEHOLDER,
            {QStringLiteral("cityLabel"), QStringLiteral("${value:homTeam}"), QStringLiteral("title")}, "homTeam"},
        {"a picture's name naming nothing", true, "href=\"pictures/logo.png\"",
            "href=\"pictures/${value:custmer}.png\"", IDS_FORM_CHECK_VALUE_PLACEHOLDER,
            {QStringLiteral("logo"), QStringLiteral("${value:custmer}"), QStringLiteral("href")}, "custmer"},
        {"a command without action:", true, "action=\"action:zoom.do?factor=150\"", "action=\"zoom.do?factor=150\"",
            IDS_FORM_CHECK_TARGET_COMMAND,
            {QStringLiteral("zoom"), QStringLiteral("zoom.do?factor=150"), QStringLiteral("action:zoom.do?factor=150")},
            "action=\"zoom.do"},
        {"a link to no member", true, "href=\"https://forms.orvane.example/gallery\"", "href=\"docs/manual.pdf\"",
            IDS_FORM_CHECK_TARGET_MEMBER, {QStringLiteral("site"), QStringLiteral("docs/manual.pdf")}, "manual.pdf"},
        {"a picture that is no member", true, "href=\"pictures/logo.png\"", "href=\"picture/club.png\"",
            IDS_FORM_CHECK_PICTURE_MEMBER, {QStringLiteral("logo"), QStringLiteral("picture/club.png")}, "club.png"},
        {"a polygon's point in millimetres", true, "<point x=\"0.5\" y=\"0\"/>", "<point x=\"50\" y=\"0\"/>",
            IDS_FORM_CHECK_POLYGON_POINT, {QStringLiteral("triangle"), QStringLiteral("50"), QStringLiteral("0")},
            "x=\"50\""},
        {"a polygon's point on its rectangle's edge", true, "<point x=\"0.5\" y=\"0\"/>", "<point x=\"1.0\" y=\"0\"/>",
            0, {}, {}},
        {"a picture member in another letter case", true, "href=\"pictures/logo.png\"", "href=\"Pictures\\LOGO.png\"",
            0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray changed = c.layout ? gallery : leave;
        ASSERT_TRUE(changed.contains(c.from));
        changed.replace(c.from, c.to);
        MemberList members = c.layout ? Gallery() : Leave();
        members[c.layout ? 3 : 0].second = changed;
        const auto findings = Findings(members);
        QStringList texts;
        for (const FormCheckFinding& finding : findings) {
            texts.append(finding.Text());
        }
        if (c.stringId == 0) {
            EXPECT_TRUE(findings.empty()) << texts.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << texts.join(u'\n').toStdString();
        EXPECT_TRUE(findings[0].warning);
        EXPECT_FALSE(findings[0].asWritten);
        EXPECT_EQ(findings[0].member, c.layout ? QStringLiteral("gallery.layout") : QStringLiteral("form.pxt"));
        EXPECT_EQ(findings[0].stringId, c.stringId);
        if (!c.arguments.isEmpty()) {
            EXPECT_EQ(findings[0].arguments, c.arguments);
        }
        EXPECT_EQ(findings[0].line, LineOf(changed, c.marker));
    }
}

// The package description's layout option in another letter case leaves a
// 3.x form without its page: the failure names the option meant.
TEST_F(FormCheck, ALayoutOptionMisspeltIsNamedInTheFailure)
{
    MemberList members = Gallery();
    ASSERT_EQ(members[1].first, QStringLiteral("form-package.xml"));
    ASSERT_TRUE(members[1].second.contains("<param name=\"layout\">"));
    members[1].second.replace("<param name=\"layout\">", "<param name=\"Layout\">");
    const QString package = CPackageMaker(dir.path()).Pack(dir.filePath(QStringLiteral("layout.pxtp")), members);
    CPackageContents contents;
    EXPECT_EQ(OpenPackage(package, host, xml, {}, contents), PackageOpenResult::Ok);
    EXPECT_FALSE(contents.documentsLoaded);
    QStringList messages;
    for (const PackageMemberError& error : contents.errors) {
        messages.append(error.message);
    }
    EXPECT_TRUE(messages.join(u'\n').contains(QStringLiteral("option 'Layout', which is read only as 'layout'")))
        << messages.join(u'\n').toStdString();
}

// A calculation of statements with a path that gives no value keeps its
// element's last value there: verify warns of it on the expression's line,
// and of none that gives a value on every path.
TEST_F(FormCheck, ACalculationWithoutAValueOnSomePathsIsWarnedOf)
{
    const QByteArray expression = "<expression>=$entitlement - $days</expression>";
    const struct {
        const char* script; // the remaining days' calculation (escaped for XML)
        bool warned;
    } cases[] = {
        {"if ($days &gt; 5) { return 1; }", true},
        {"if ($days.empty) { return; }\nreturn $entitlement - $days;", true},
        {"if ($days &gt; 5) { this.value = 1; } else if ($days &gt; 2) { return 2; }", true},
        {"return $days &gt; 5 ? 1 : 0;", false},
        {"if ($days.empty) { this.value = 7; }", true},
        {"this.value = 0;\nif ($days &gt; 5) { return 1; }", false},
        {"if ($days &gt; 5) { return 1; } else { $remaining = 0; }", false},
        {"for (var i = 0; i &lt; 2; i++) { return i; }", false}, // not judged
        // A suggestion, while the field is empty: what it holds is kept.
        {"if ($remaining._empty == 1) { this.value = 7; }", false},
        {"if ($remaining._empty != 1) { return; }\nreturn 7;", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const QByteArray to = "<expression>" + QByteArray(c.script) + "</expression>";
        const auto findings = Findings(Leave(expression, to));
        if (!c.warned) {
            EXPECT_TRUE(findings.empty()) << (findings.empty() ? std::string() : findings[0].Text().toStdString());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_TRUE(findings[0].warning);
        EXPECT_TRUE(findings[0].asWritten);
        EXPECT_EQ(findings[0].stringId, IDS_FORM_CHECK_CALCULATION_PATHS);
        EXPECT_EQ(findings[0].arguments, QStringList {QStringLiteral("remaining")});
        QByteArray changed = Sample(QStringLiteral("leave-request/form.pxt"));
        changed.replace(expression, to);
        EXPECT_EQ(findings[0].line, LineOf(changed, "<expression>"));
    }
}

// A control of a kind the form's family does not show (a barcode in a 2.x
// form) is left out without a box as the package opens: the check names it
// by its line and id, and the program tells that once.
TEST_F(FormCheck, AControlKindTheFamilyDoesNotShowIsNamedWithoutABox)
{
    const QByteArray from = "<control xsi:type=\"checkbox-control\" id=\"urgent\" title=\"Urgent\">";
    const QByteArray to = "<control xsi:type=\"Barcode\" id=\"idCode\" code=\"BarcodeQR\">"
                          "<location x=\"60\" y=\"100\" width=\"20\" height=\"20\"/></control>\n"
        + from;
    const auto findings = Findings(Leave(from, to));
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].warning);
    EXPECT_EQ(findings[0].stringId, IDS_FORM_CHECK_CONTROL_KIND);
    EXPECT_EQ(findings[0].arguments, (QStringList {QStringLiteral("idCode"), QStringLiteral("Barcode")}));
    QByteArray changed = Sample(QStringLiteral("leave-request/form.pxt"));
    changed.replace(from, to);
    EXPECT_EQ(findings[0].line, LineOf(changed, "idCode"));
}

// The check walks a form of many elements as steps of the reading's work: the
// window gets its turns meanwhile (a close is heard), and a pause that says
// stop (a Cancel, a close) ends the walk at once. A form of millions of
// elements held the window for seconds and the reading past a close.
TEST_F(FormCheck, TheWalkOfALargeFormGivesTurnsAndEndsWhenStopped)
{
    QByteArray form = Sample(QStringLiteral("leave-request/form.pxt"));
    ASSERT_TRUE(form.contains("  <model>"));
    // Two elements of as many children as may be checked against the schema.
    const QByteArray extension = "  <extension>" + QByteArray("<x/>").repeated(200000) + "</extension>\n";
    form.replace("  <model>", extension + extension + "  <model>");
    CFormLoader loader(xml, host);
    CForm loaded(&host.ModelHost());
    int mode = 1;
    ASSERT_TRUE(loader.Load(form, loaded, mode));
    const pxml::Node root = xml.GetDocument().DocumentElement();
    const std::vector<PackageMemberData> held = Held(Leave());
    // The CPU time of a walk whose pauses answer `goOn`, and its pauses.
    const auto walk = [&](bool goOn, int& pauses) {
        std::vector<FormCheckFinding> findings;
        const pclock::WorkScope work(std::chrono::hours(1));
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&] {
            ++pauses;
            return goOn;
        });
        const auto start = pclock::ThreadCpuTime();
        CheckFormDocument(root, QStringLiteral("form.pxt"), mode, loaded, held, findings);
        return pclock::ThreadCpuTime() - start;
    };
    int turns = 0;
    const auto whole = walk(true, turns);
    EXPECT_GT(turns, 10);
    int stops = 0;
    const auto stopped = walk(false, stops);
    EXPECT_EQ(stops, 1);
    EXPECT_LT(stopped * 4, whole);
}

// A calculation of a megabyte of statements is read once into tokens that
// every check of it reads (the element it names, the functions it calls,
// its paths), at a few bytes a token; each token read is a step of the
// reading's work, so that a stop asked while it is read ends the reading
// there, and a script read in part is told nothing of. (A calculation of
// 3 MB was read three times, a string a token: 500 MB and seconds of the
// window's thread at the open.)
TEST_F(FormCheck, ALargeCalculationIsReadOnceAndEachTokenIsAStep)
{
    const QByteArray expression = "=$entitlement - $days";
    const QByteArray script = "var x = 0;\n" + QByteArray("x = (x + $days * 2) % 7;\n").repeated(40000)
        + "x = helper($nowhere);\nreturn x;";
    const size_t tokens = ScriptTokens(QString::fromUtf8(script)).Size();
    ASSERT_GT(tokens, 400000u);

    // The script's findings of a walk of the form whose remaining days are
    // calculated by `calculation`, its pauses answering `goOn` (with the
    // tokens read so far), and the tokens the walk read.
    const auto walk
        = [&](const QByteArray& calculation, const std::function<bool(std::uint64_t)>& goOn, std::uint64_t& read) {
              const MemberList members = Leave(
                  "<expression>" + expression + "</expression>", "<expression>" + calculation + "</expression>");
              CFormLoader loader(xml, host);
              CForm loaded(&host.ModelHost());
              int mode = 1;
              EXPECT_TRUE(loader.Load(members[0].second, loaded, mode));
              std::vector<FormCheckFinding> findings;
              const std::uint64_t before = ScriptTokens::ReadOnThisThread();
              {
                  const pclock::WorkScope work(std::chrono::hours(1));
                  const pclock::WorkPause pause(
                      std::chrono::milliseconds(0), [&] { return goOn(ScriptTokens::ReadOnThisThread() - before); });
                  CheckFormDocument(xml.GetDocument().DocumentElement(), QStringLiteral("form.pxt"), mode, loaded,
                      Held(members), findings);
              }
              read = ScriptTokens::ReadOnThisThread() - before;
              QStringList found;
              for (const FormCheckFinding& finding : findings) {
                  if (finding.stringId == IDS_FORM_CHECK_SCRIPT_ELEMENT
                      || finding.stringId == IDS_FORM_CHECK_SCRIPT_FUNCTION) {
                      found.append(QStringLiteral("%1 %2").arg(finding.arguments.value(0)).arg(finding.line));
                  }
              }
              return found;
          };
    const auto always = [](std::uint64_t) { return true; };
    // What the rest of the sample's scripts read.
    std::uint64_t sample = 0;
    EXPECT_EQ(walk(expression, always, sample), QStringList());
    const std::uint64_t others = sample - ScriptTokens(QString::fromUtf8(expression)).Size();

    std::uint64_t read = 0;
    QByteArray changed = Sample(QStringLiteral("leave-request/form.pxt"));
    changed.replace(expression, script);
    const long last = LineOf(changed, "helper(");
    EXPECT_EQ(walk(script, always, read),
        (QStringList {QStringLiteral("nowhere %1").arg(last), QStringLiteral("helper %1").arg(last)}));
    EXPECT_EQ(read, others + tokens);

    // Stopped once the reading has begun: it ends there.
    EXPECT_EQ(walk(
                  script, [](std::uint64_t soFar) { return soFar == 0; }, read),
        QStringList());
    EXPECT_GT(read, 0u);
    EXPECT_LT(read, tokens);
}

// A control of 200,000 children the form does not read (as many as may be
// checked against the schema) makes a few findings, not 200,000 (a control
// of 1,900,000 took 541 MB and held the window for
// seconds): the first of the kind are listed and the last listed counts the
// rest. Each child looked at is a step of the reading's work: a stop asked
// while the control's children are looked at ends the look there.
TEST_F(FormCheck, AControlsManyUnreadChildrenAreCountedAndEachIsAStep)
{
    const QByteArray department = "<binding dataset=\"leave\" element=\"department\"/>";
    // Beside the four children the control has.
    constexpr int kChildren = int(pxml::SchemaCache::kMaxValidatedChildren) - 4;
    const MemberList members = Leave(department, department + QByteArray("<x/>").repeated(kChildren));
    // The findings of the control's children: how many listed, and how many
    // children they count.
    const auto childFindings = [](const std::vector<FormCheckFinding>& findings) {
        std::pair<int, qint64> found {0, 0};
        for (const FormCheckFinding& finding : findings) {
            if (finding.stringId == IDS_FORM_CHECK_CONTROL_CHILD) {
                ++found.first;
                found.second += 1 + finding.more;
            }
        }
        return found;
    };
    const std::vector<FormCheckFinding> findings = Findings(members);
    EXPECT_EQ(childFindings(findings), std::make_pair(FormCheckFindingList::kListedOfAKind, qint64(kChildren)));
    const auto last = std::find_if(findings.rbegin(), findings.rend(),
        [](const FormCheckFinding& finding) { return finding.stringId == IDS_FORM_CHECK_CONTROL_CHILD; });
    ASSERT_NE(last, findings.rend());
    EXPECT_EQ(last->more, kChildren - FormCheckFindingList::kListedOfAKind);
    EXPECT_TRUE(last->Text().endsWith(
        QStringLiteral("(and %1 more of this kind, not listed)").arg(kChildren - FormCheckFindingList::kListedOfAKind)))
        << last->Text().toStdString();

    CFormLoader loader(xml, host);
    CForm loaded(&host.ModelHost());
    int mode = 1;
    ASSERT_TRUE(loader.Load(members[0].second, loaded, mode));
    std::vector<FormCheckFinding> walked;
    {
        const pclock::WorkScope work(std::chrono::hours(1));
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&] { return childFindings(walked).first == 0; });
        CheckFormDocument(
            xml.GetDocument().DocumentElement(), QStringLiteral("form.pxt"), mode, loaded, Held(members), walked);
    }
    const auto [listed, counted] = childFindings(walked);
    EXPECT_GT(listed, 0);
    EXPECT_LT(counted, kChildren);
}

} // namespace
