// The control gallery sample in the form view: every kind of control on
// page 1, drawn over the page, read by a screen reader and by a barcode
// decoder; the page is written to test-artifacts/view/control-gallery-p1.png.
#include "filler/model/control_kinds.h"
#include "filler/model/data_row.h"
#include "filler/model/style_class.h"
#include "filler/view/barcode_control.h"
#include "filler/view/combobox_control.h"
#include "filler/view/control_index.h"
#include "filler/view/date_field.h"
#include "filler/view/form_controls.h"
#include "filler/view/label_control.h"
#include "filler/view/link_target.h"
#include "filler/view/pxt_view.h"
#include "filler/view/text_control.h"
#include "filler/view/window_controls.h"
#include "filler/widgets/mem_dc.h"
#include "platform/gdi-qt/qt_dc.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/actions/record_commands.h"
#include "filler/document/package_test_support.h"
#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/script/document_scripts.h"
#include "filler/script/script_processor.h"
#include "filler/view/accessibility_test_support.h"
#include "filler/view/form_viewport.h"
#include "filler/view/print_test_support.h"
#include "filler/view/view_fakes.h"
#include "filler/view/view_test_support.h"
#include "testing/run_program_qt.h"
#include "testing/sample_copy.h"

#include <QAccessible>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace {

const QString& kSamples = tesstest::PrivateSampleFolder(QStringLiteral(TESS_SAMPLE_DIR));
const QString kArtifacts = QStringLiteral(TESS_ARTIFACT_DIR "/");
const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

// The view's document over an opened package with its members, as the
// shell's adapter.
class CGalleryDocument final : public CPackageViewDocument, public ICommandDocument {
public:
    explicit CGalleryDocument(CPXTDocument& document)
        : CPackageViewDocument(document)
        , m_document(document)
    {
    }
    QString GetWorkFolder() override { return m_document.GetWorkFolder(); }
    std::optional<QByteArray> FindPackageFile(const QString& key) override { return m_document.FindPackageFile(key); }

    void SetPackageModified(bool) override { }
    void CloseForm() override { }
    void ExportDataXml() override { }
    void SendByMail() override { }
    void PrintForm() override { }
    void ShowPage(const QString&) override { }
    void FocusControlByPath(const QString&) override { }
    void SaveChangesToPackage() override { }
    void ZoomIn() override { }
    void ZoomOut() override { }
    void ZoomToWidth() override { }
    void ZoomToHeight() override { }
    void SetZoom(double factor) override { zooms.append(factor); }
    std::optional<QString> RunButtonScript(const QString&, const QString&) override { return std::nullopt; }
    QStringList PackageFileKeys() override
    {
        QStringList keys;
        for (const PackageMemberData& member : m_document.GetPackageFiles()) {
            keys.append(m_document.MemberKey(member.name));
        }
        return keys;
    }
    QString PrivateFolder() override { return m_document.GetPrivateFolder(); }

    QList<double> zooms;

private:
    CPXTDocument& m_document;
};

class ControlGallery : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormControls(); }
    ControlGallery()
    {
        host.schemaFolder = kSchemas;
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CGalleryDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
        view->resize(860, 1200);
    }
    ~ControlGallery() override
    {
        view.reset();
        document.reset();
        service.reset();
    }

    // Types the text into the field as the person does (a click into it,
    // all of its text replaced) and commits it.
    void Type(const char* name, const char* text)
    {
        auto* control = static_cast<CControl*>(view->FindControlByName(QString::fromLatin1(name)));
        ASSERT_NE(control, nullptr) << name;
        const QPoint centre
            = view->Canvas().ControlRectToView(control->GetRect()).center() - view->Canvas().ScrollPosition();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        QTest::keyClicks(view.get(), QString::fromLatin1(text));
        view->LeaveActiveControl();
    }

    CTestHost host;
    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CGalleryDocument> service;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
};

// The two-page loans with calculated elements beside the fee, shown on the
// fee's page: area = fee * 1.5 with the suffix "m2" and areaQm the same with
// "qm"; share = fee * 10, at most 100, read-only as a calculated result is;
// and, not shown, feeTwice = fee * 2 and readerLength, the reader's length.
QString PackCalculatedLoans(
    const QString& folder, const std::function<void(std::map<QString, QByteArray>&)>& change = {})
{
    return PackTwoPageLoans(folder, [&change](std::map<QString, QByteArray>& members) {
        QByteArray& form = members[QStringLiteral("form.pxt")];
        form.replace("<element id=\"lent\"",
            "<element id=\"area\" xsi:type=\"number-element\"><precision>6</precision><scale>2</scale>"
            "<calculation><expression>=$fee * 1.5</expression></calculation></element>"
            "<element id=\"areaQm\" xsi:type=\"number-element\"><precision>6</precision><scale>2</scale>"
            "<calculation><expression>=$fee * 1.5</expression></calculation></element>"
            "<element id=\"share\" xsi:type=\"number-element\"><precision>5</precision><scale>1</scale>"
            "<max-value>100</max-value><calculation><expression>=$fee * 10</expression></calculation></element>"
            "<element id=\"feeTwice\" xsi:type=\"number-element\"><precision>10</precision><scale>2</scale>"
            "<calculation><expression>=$fee * 2</expression></calculation></element>"
            "<element id=\"readerLength\" xsi:type=\"number-element\"><calculation><expression>"
            "if ($reader.empty) { return 0; } return String($reader).length;</expression></calculation></element>"
            "<element id=\"lent\"");
        const auto field = [](const char* id, int x, int y, const char* format, const char* more) {
            return QByteArray("<control xsi:type=\"text-control\" id=\"") + id + "\"><location x=\""
                + QByteArray::number(x) + "\" y=\"" + QByteArray::number(y)
                + "\" width=\"40\" height=\"8\" z-order=\"9\"/><styleclass>field</styleclass>"
                  "<binding dataset=\"loan\" element=\""
                + id + "\"/><format xsi:type=\"number-format\"><decimal-point>,</decimal-point>" + format + "</format>"
                + more + "</control>";
        };
        form.replace("</segment></page></form>",
            field("area", 15, 10, "<suffix>m2</suffix>", "<param name=\"textToSpeech\">Area</param>")
                + field("areaQm", 60, 10, "<suffix>qm</suffix>", "<param name=\"textToSpeech\">Area in qm</param>")
                + field("share", 15, 58, "",
                    "<editable invert=\"true\"/><param name=\"textToSpeech\">Share of the maximum</param>")
                + "</segment></page></form>");
        if (change) {
            change(members);
        }
    });
}

// The values of each record of a package as the package tool reads them.
std::vector<QJsonObject> SavedRecords(const QString& package)
{
    const tesstest::RunResult info
        = tesstest::RunProgram({TESS_BINARY_DIR "/bin/pxtp", "info", "--json", package.toStdString()});
    EXPECT_TRUE(info.Ok()) << info.err;
    std::vector<QJsonObject> records;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(info.out)).object();
    for (const QJsonValue& instance : root.value(QStringLiteral("instances")).toArray()) {
        records.push_back(instance.toObject().value(QStringLiteral("values")).toObject());
    }
    return records;
}

} // namespace

TEST_F(ControlGallery, PageOneHoldsEveryKind)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("control-gallery.pxtp")));
    for (const UserMessage& m : host.messages) {
        ADD_FAILURE() << m.text.toStdString();
    }
    view->show();
    view->viewport()->repaint();
    std::set<int> kinds;
    for (const auto& control : view->Controls().GetControls()) {
        kinds.insert(control->GetKind());
        const ControlAccessibility info = control->Accessibility();
        EXPECT_NE(info.role, QAccessible::NoRole) << control->GetName().toStdString();
        // Fields and what shows words are named, by their help text, label or
        // caption; pictures and shapes without any of these go unnamed (a
        // screen reader passes over decoration). Never by the id.
        const int kind = control->GetKind();
        if (control->TakesInput() || kind == kControlLabel || kind == kControlButton || kind == kControlLink) {
            EXPECT_FALSE(info.name.isEmpty()) << control->GetName().toStdString();
        }
        EXPECT_NE(info.name, control->GetName()) << control->GetName().toStdString();
    }
    for (int kind : {kControlText, kControlCheckbox, kControlImage, kControlLink, kControlLabel, kControlButton,
             kControlBarcode, kControlLine, kControlBox, kControlOval, kControlPolygon}) {
        EXPECT_TRUE(kinds.count(kind)) << kind;
    }
    auto* title
        = dynamic_cast<CLabelControl*>(static_cast<CControl*>(view->FindControlByName(QStringLiteral("title"))));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), QStringLiteral("Control gallery for Maria Schulz"));
    auto* female
        = dynamic_cast<CCheckBoxControl*>(static_cast<CControl*>(view->FindControlByName(QStringLiteral("female"))));
    ASSERT_NE(female, nullptr);
    EXPECT_EQ(female->GetCheck(), 1);
    // The screen reader's tree: one child per control with its role, name
    // and value.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view->viewport());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->childCount(), int(view->Controls().GetControls().size()));
    QHash<QString, QAccessibleInterface*> byName;
    for (int i = 0; i < tree->childCount(); ++i) {
        byName.insert(view->Controls().GetControls()[size_t(i)]->GetName(), tree->child(i));
    }
    struct Expected {
        const char* control;
        QAccessible::Role role;
        const char* name;
        const char* value;
    };
    const Expected expected[] = {
        {"colour", QAccessible::ComboBox, nullptr, "green"},
        {"female", QAccessible::RadioButton, nullptr, "f"},
        {"zoom", QAccessible::Button, "Zoom 150 %", nullptr},
        {"site", QAccessible::Link, "forms.orvane.example/gallery", "https://forms.orvane.example/gallery"},
        {"title", QAccessible::StaticText, "Control gallery for Maria Schulz", nullptr},
        {"box", QAccessible::Separator, "", nullptr},
        {"logo", QAccessible::Graphic, nullptr, nullptr},
        {"qr", QAccessible::Graphic, nullptr, "Maria Schulz, Graz"},
    };
    for (const Expected& e : expected) {
        QAccessibleInterface* item = byName.value(QString::fromUtf8(e.control));
        ASSERT_NE(item, nullptr) << e.control;
        EXPECT_EQ(item->role(), e.role) << e.control;
        if (e.name) {
            EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(e.name)) << e.control;
        }
        if (e.value) {
            EXPECT_EQ(item->text(QAccessible::Value), QString::fromUtf8(e.value)) << e.control;
        }
    }
    // A picture has no value a reader reads: what a barcode holds follows
    // its name.
    EXPECT_EQ(byName.value(QStringLiteral("qr"))->text(QAccessible::Description),
        QStringLiteral("Holds: Maria Schulz, Graz"));
    // A help text is read once: its first line names the control, the rest
    // (a table's rows among it) describes it. A label names the fields on
    // its row, not the shapes of another block below it.
    const struct {
        const char* control;
        QAccessible::Role role;
        const char* name;
        const char* description;
    } readerTable[] = {
        {"name", QAccessible::EditableText, "Your name", "as it stands in your passport"},
        {"city", QAccessible::EditableText, "City of the delivery address", "Graz 8010\nWien 1010"},
        {"female", QAccessible::RadioButton, "Female", ""},
        {"news", QAccessible::CheckBox, "Send me the newsletter", ""},
        {"oval", QAccessible::Separator, "", ""},
        {"triangle", QAccessible::Separator, "", ""},
        {"arrow", QAccessible::Separator, "", ""},
        {"dashes", QAccessible::Separator, "", ""},
    };
    for (const auto& e : readerTable) {
        QAccessibleInterface* item = byName.value(QString::fromUtf8(e.control));
        ASSERT_NE(item, nullptr) << e.control;
        EXPECT_EQ(item->role(), e.role) << e.control;
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(e.name)) << e.control;
        EXPECT_EQ(item->text(QAccessible::Description), QString::fromUtf8(e.description)) << e.control;
    }

    // Images and barcodes keep a window that lets the mouse through. A
    // picture or barcode is named by its spoken or help text (a barcode
    // without either by its kind), and none is a stop for a reader's focus:
    // the keyboard passes them by, as it stops at the fields, buttons and
    // links.
    const struct {
        const char* control;
        int kind;
        const char* name;
        bool focusable;
    } windows[] = {
        {"logo", kControlImage, "Company logo", false},
        {"parcel", kControlBarcode, "Parcel number as a barcode", false},
        {"qr", kControlBarcode, "Barcode QR-Code", false},
        {"zoom", kControlButton, "Zoom 150 %", true},
        {"news", kControlCheckbox, "Send me the newsletter", true},
    };
    for (const auto& w : windows) {
        const CControl* control = nullptr;
        for (const auto& c : view->Controls().GetControls()) {
            if (c->GetName() == QString::fromUtf8(w.control) && c->GetKind() == w.kind) {
                control = c.get();
            }
        }
        ASSERT_NE(control, nullptr) << w.control;
        ASSERT_NE(control->GetWindow(), nullptr) << w.control;
        EXPECT_EQ(control->GetWindow()->testAttribute(Qt::WA_TransparentForMouseEvents), !w.focusable) << w.control;
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(control->GetWindow());
        ASSERT_NE(item, nullptr) << w.control;
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(w.name)) << w.control;
        EXPECT_EQ(item->state().focusable, w.focusable) << w.control;
        QAccessibleActionInterface* actions = item->actionInterface();
        ASSERT_NE(actions, nullptr) << w.control;
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()), w.focusable)
            << w.control;
    }

    const QImage page = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(kArtifacts);
    const QString path = kArtifacts + QStringLiteral("control-gallery-p1.png");
    ASSERT_TRUE(page.save(path));

    // The barcodes on the page read back as the values they show.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    const QStringList read = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(read.contains(QStringLiteral("TESS-2024-0042"))) << read.join(u'|').toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("Maria Schulz, Graz"))) << read.join(u'|').toStdString();
}

TEST_F(ControlGallery, BarcodesReadAtPixelRatioTwo)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("control-gallery.pxtp")));
    view->Canvas().SetPixelRatioOverride(2.0);
    view->show();
    view->viewport()->grab();
    const CMemDC* buffer = view->Canvas().GetBackBuffer();
    ASSERT_TRUE(buffer && buffer->GetBitmap());
    const QImage page = pgdi::ToQImage(*buffer->GetBitmap());
    QDir().mkpath(kArtifacts);
    const QString path = kArtifacts + QStringLiteral("control-gallery-p1-ratio2.png");
    ASSERT_TRUE(page.save(path));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    const QStringList read = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(read.contains(QStringLiteral("TESS-2024-0042"))) << read.join(u'|').toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("Maria Schulz, Graz"))) << read.join(u'|').toStdString();
}

TEST_F(ControlGallery, ButtonClickZoomsAndCommitsTheField)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("control-gallery.pxtp")));
    view->show();
    view->viewport()->repaint();
    // Typing into a field, then pressing the button: the field's text is
    // committed before the command runs.
    auto* name = static_cast<CControl*>(view->FindControlByName(QStringLiteral("name")));
    ASSERT_NE(name, nullptr);
    const QPoint centre = view->Canvas().ControlRectToView(name->GetRect()).center() - view->Canvas().ScrollPosition();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.get(), QStringLiteral("Ana Berg"));
    auto* button = static_cast<CControl*>(view->FindControlByName(QStringLiteral("zoom")));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetWindow(), nullptr);
    QTest::mouseClick(button->GetWindow(), Qt::LeftButton, {}, button->GetWindow()->rect().center());
    EXPECT_EQ(service->zooms, QList<double> {1.5});
    EXPECT_EQ(
        document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("name")), QStringLiteral("Ana Berg"));
    EXPECT_EQ(view->GetActiveControl(), button);
    // The label naming the field follows the commit, and so does the QR
    // code's template.
    auto* title
        = dynamic_cast<CLabelControl*>(static_cast<CControl*>(view->FindControlByName(QStringLiteral("title"))));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), QStringLiteral("Control gallery for Ana Berg"));
    auto* qr = dynamic_cast<CBarcodeControl*>(static_cast<CControl*>(view->FindControlByName(QStringLiteral("qr"))));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->GetValue(), QStringLiteral("Ana Berg, Graz"));
}

// The school report's select list works as the guide says: it holds
// <mandatory/>, so a value outside it fails the field's check as any failed
// check does, and one of its items passes. The remedial page, whose data
// condition asks for an average, is not shown while there is none.
TEST_F(ControlGallery, SchoolReportWorksAsTheGuideSays)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("school-report.pxtp")));
    for (const UserMessage& m : host.messages) {
        ADD_FAILURE() << m.text.toStdString();
    }
    EXPECT_TRUE(host.formFindings.empty());
    view->show();
    view->viewport()->repaint();
    CForm& form = *document->GetForm();
    EXPECT_FALSE(form.GetPage(1)->IsVisible()); // no average yet

    // The select list: a value outside it fails the field's check, one of
    // its items passes.
    for (const auto& [stream, valid] : {std::pair {"D", false}, std::pair {"B", true}}) {
        SCOPED_TRACE(stream);
        Type("stream", stream);
        QString lines;
        EXPECT_EQ(form.CheckFieldFormats(document->GetCurrentInstance(), lines), valid) << lines.toStdString();
        EXPECT_EQ(lines.contains(QStringLiteral("Stream")), !valid) << lines.toStdString();
    }
}

// The leave request shows its own mandatory style (showMandatoryStyle): the
// program's highlight is off, and each mandatory field is drawn with the
// mandatory variant of its style class, which takes the form's "Mandatory"
// class (a red bar at its left edge) beside what the field's class says.
// The other fields keep their class as it is.
TEST_F(ControlGallery, LeaveRequestMarksItsMandatoryFieldsItself)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("leave-request.pxtp")));
    EXPECT_TRUE(document->GetForm()->IsShowMandatoryStyle());
    int mandatory = 0;
    for (const auto& control : view->Controls().GetControls()) {
        const auto* data = dynamic_cast<const CDataControl*>(control->GetProps());
        if (control->GetKind() != kControlText || data == nullptr || control->GetStyleClass() == nullptr) {
            continue;
        }
        SCOPED_TRACE(control->GetName().toStdString());
        const CStyleClass& style = *control->GetStyleClass();
        EXPECT_EQ(style.GetAttributeValue(QStringLiteral("background-color")), QStringLiteral("#f4f8ff"));
        const bool marked = style.GetAttributeValue(QStringLiteral("border-left-width")) == u"3px"
            && style.GetAttributeValue(QStringLiteral("border-left-color")) == u"#b00000";
        EXPECT_EQ(marked, data->IsMandatory() != 0);
        mandatory += data->IsMandatory() != 0 ? 1 : 0;
    }
    // Employee number and name, first and last day.
    EXPECT_EQ(mandatory, 4);
}

// The loan register works as the guide says: choosing a branch puts its
// name into the field and its code into the code field its select list
// names; the fee is shown with its decimal comma, two places and its suffix,
// and stored rounded, without the zeros that fill it; the due date a
// calculation returns as a text, day first, shows as a date; and a new
// record's key is taken from its loan number.
TEST_F(ControlGallery, LoanRegisterWorksAsTheGuideSays)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("loan-register.pxtp")));
    for (const UserMessage& m : host.messages) {
        ADD_FAILURE() << m.text.toStdString();
    }
    EXPECT_TRUE(host.formFindings.empty());
    view->show();
    view->viewport()->repaint();
    // A new loan, beside the two the register holds.
    document->Actions().Records().OnNewRecord();
    EXPECT_TRUE(host.messages.empty());
    auto* branch = dynamic_cast<CComboboxControl*>(view->FindControlByName(QStringLiteral("branchName")));
    ASSERT_NE(branch, nullptr);
    branch->OpenList();
    branch->Choose(2);
    const CDataRow& row = document->GetCurrentInstance()->GetDataRow();
    EXPECT_EQ(row.GetValue(QStringLiteral("branchName")), QStringLiteral("North Branch"));
    EXPECT_EQ(row.GetValue(QStringLiteral("branchCode")), QStringLiteral("NOR"));

    const struct {
        const char* typed;
        const char* shown;
        const char* stored;
    } fees[] = {{"0,5", "0,50 EUR", "0.5"}, {"7", "7,00 EUR", "7"}, {"12,345", "12,35 EUR", "12.35"}};
    for (const auto& fee : fees) {
        SCOPED_TRACE(fee.typed);
        Type("fee", fee.typed);
        EXPECT_EQ(row.GetValue(QStringLiteral("fee")), QLatin1String(fee.stored));
        auto* field = dynamic_cast<CTextControl*>(view->FindControlByName(QStringLiteral("fee")));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetEditText(), QLatin1String(fee.shown));
    }

    Type("lent", "30.01.2026");
    EXPECT_EQ(row.GetValue(QStringLiteral("due")), QStringLiteral("27.02.2026"));
    auto* due = dynamic_cast<CTextControl*>(view->FindControlByName(QStringLiteral("due")));
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->GetEditText(), QStringLiteral("27.02.2026"));
    EXPECT_TRUE(due->IsValid());

    Type("loanId", "L-0042");
    EXPECT_EQ(row.GetRecordKey(), QStringLiteral("L-0042"));
}

// The loan register's first loan holds the Harbour Branch (HAR) and was lent
// on 02.11.2026, a date held without its time. The entry the branch's list
// holds chosen again, or the day the calendar of the date lent holds, changes
// nothing: the record is not changed, keeps its values as they are held, and
// the next loan comes without a question. Another entry or day is a change.
TEST_F(ControlGallery, ChoosingTheValueAFieldHoldsIsNoChange)
{
    const auto branch = [this](int row) {
        auto* list = dynamic_cast<CComboboxControl*>(view->FindControlByName(QStringLiteral("branchName")));
        ASSERT_NE(list, nullptr);
        list->OpenList();
        list->Choose(row);
    };
    // Return in the list as it opens: the row it highlights, the field's own.
    const auto branchAsOpened = [this] {
        auto* list = dynamic_cast<CComboboxControl*>(view->FindControlByName(QStringLiteral("branchName")));
        ASSERT_NE(list, nullptr);
        list->OpenList();
        ASSERT_NE(list->List(), nullptr);
        list->Choose(list->List()->currentRow());
    };
    const auto lent = [this](QDate day) {
        auto* field = dynamic_cast<CDateField*>(view->FindControlByName(QStringLiteral("lent")));
        ASSERT_NE(field, nullptr);
        field->OnOpenerPressed();
        ASSERT_TRUE(field->IsPopupOpen());
        field->ChooseDate(day);
    };
    const struct {
        const char* choice;
        std::function<void()> choose;
        bool change;
        const char* element;
        const char* value;
    } cases[] = {
        {"the branch it holds", [&] { branch(1); }, false, "branchCode", "HAR"},
        {"the other branch", [&] { branch(2); }, true, "branchCode", "NOR"},
        {"the row the list opens on", [&] { branchAsOpened(); }, false, "branchCode", "HAR"},
        {"the day it holds", [&] { lent(QDate(2026, 11, 2)); }, false, "lent", "02.11.2026"},
        {"another day", [&] { lent(QDate(2026, 11, 3)); }, true, "lent", "03.11.2026 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        view.reset();
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CGalleryDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
        view->resize(860, 1200);
        ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("loan-register.pxtp")));
        view->show();
        ASSERT_NO_FATAL_FAILURE(c.choose());
        const CDataRow& row = document->GetCurrentInstance()->GetDataRow();
        EXPECT_EQ(row.GetValue(QString::fromLatin1(c.element)), QString::fromLatin1(c.value));
        EXPECT_EQ(document->IsModified(), c.change);
        host.messages.clear();
        host.sink.m_answers = {MessageAnswer::No};
        document->Actions().Records().OnNextRecord();
        EXPECT_EQ(host.Saw(IDS_SAVE_CURRENT_INSTANCE), c.change);
        EXPECT_EQ(
            document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("loanId")), QStringLiteral("L-0002"));
    }
}

namespace {

// A radio group of the guide in one of the samples, and what its choices
// give.
struct RadioGroupSample {
    const char* package;
    const char* element; // the group's element
    std::vector<const char*> boxes; // the group's boxes, the default's first
    const char* calculated; // the element calculated from the choice
    const char* byDefault; // its value for the default
    const char* byLast; // its value for the last box
    std::vector<const char*> codes; // what the QR codes read with the last box
};

// The value of an element in the package's first instance, as the
// independent reader finds it in the data member.
QString StoredValue(const QString& package, const QString& element)
{
    const tesstest::ToolRun run = tesstest::RunTool(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(TESS_SOURCE_DIR "/../document/testdata/package_oracle.py"), QStringLiteral("member"),
            tesstest::kOracleBuiltInKey, QStringLiteral("-"), QStringLiteral("defaultData.xml"), package},
        {{}, std::nullopt, 30000});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString data = QString::fromUtf8(QByteArray::fromHex(run.out.trimmed().mid(3).toLatin1()));
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("<element id=\"%1\">([^<]*)</element>").arg(element)).match(data);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

// A radio group written as the guide says, in either family (the seating
// plan a 3.2 form, the parcel label a 2.1 form): boxes bound to one element,
// each with the group's checkGroup and a checkValue of its own. The
// element's default ticks its box alone; a click on another box ticks that
// one alone and stores its value, and the calculation follows; a click on
// the ticked box clears the group and empties the element; the saved
// package holds the value chosen. The QR codes of the page (a Barcode
// control of code BarcodeQR, a picture with barcodeCode QR-Code and a data
// template) read back through a decoder with the values chosen.
class RadioGroupAndQr : public ControlGallery, public ::testing::WithParamInterface<RadioGroupSample> { };

TEST_P(RadioGroupAndQr, WorkAsTheGuideSays)
{
    const RadioGroupSample& sample = GetParam();
    const QString package = kSamples + QLatin1String(sample.package);
    ASSERT_TRUE(document->OnOpenDocument(package));
    for (const UserMessage& m : host.messages) {
        ADD_FAILURE() << m.text.toStdString();
    }
    EXPECT_TRUE(host.formFindings.empty());
    view->show();
    view->viewport()->repaint();
    const CDataRow& row = document->GetCurrentInstance()->GetDataRow();
    const QString element = QLatin1String(sample.element);
    const QString calculated = QLatin1String(sample.calculated);
    std::vector<CCheckBoxControl*> boxes;
    for (const char* name : sample.boxes) {
        boxes.push_back(dynamic_cast<CCheckBoxControl*>(view->FindControlByName(QLatin1String(name))));
        ASSERT_NE(boxes.back(), nullptr) << name;
        ASSERT_NE(boxes.back()->GetWindow(), nullptr) << name;
    }
    const auto ticked = [&boxes] {
        QStringList names;
        for (const CCheckBoxControl* box : boxes) {
            if (box->GetCheck()) {
                names.append(box->GetName());
            }
        }
        return names;
    };
    const auto click = [](CCheckBoxControl* box) {
        QTest::mouseClick(box->GetWindow(), Qt::LeftButton, {}, box->GetWindow()->rect().center());
    };
    EXPECT_EQ(ticked(), QStringList {QLatin1String(sample.boxes.front())});
    EXPECT_EQ(row.GetValue(element), QLatin1String(sample.boxes.front()));
    EXPECT_EQ(row.GetValue(calculated), QLatin1String(sample.byDefault));

    CCheckBoxControl* last = boxes.back();
    click(last);
    EXPECT_EQ(ticked(), QStringList {last->GetName()});
    EXPECT_EQ(row.GetValue(element), last->GetName());
    EXPECT_EQ(row.GetValue(calculated), QLatin1String(sample.byLast));
    // The ticked box clicked again clears the group.
    click(last);
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(row.GetValue(element), QString());
    EXPECT_EQ(row.GetValue(calculated), QString());
    click(boxes[1]);
    click(last);
    EXPECT_EQ(ticked(), QStringList {last->GetName()});
    EXPECT_EQ(row.GetValue(element), last->GetName());

    const QImage page = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(kArtifacts);
    const QString picture = kArtifacts + QFileInfo(package).completeBaseName() + QStringLiteral("-p1.png");
    ASSERT_TRUE(page.save(picture));
    document->Actions().Saver().OnSave();
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(StoredValue(package, element), last->GetName());
    EXPECT_EQ(StoredValue(package, calculated), QLatin1String(sample.byLast));

    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), picture});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    QStringList read = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected;
    for (const char* code : sample.codes) {
        expected.append(QStringLiteral("QR-Code:") + QString::fromUtf8(code));
    }
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(GuideSamples, RadioGroupAndQr,
    ::testing::Values(RadioGroupSample {"seating-plan.pxtp", "seatClass", {"stalls", "circle", "box"}, "price", "91",
                          "1250", {"OTT-2026-1216-07", "OTT-2026-1216-07: 2 x box"}},
        RadioGroupSample {"parcel-label.pxtp", "shipping", {"standard", "express", "overnight"}, "postage", "4.5",
            "19.9", {"Lena Wouters, Ghent (overnight)"}}));

// A commit runs the calculations once, whether it changes a field's value
// or empties it; leaving the field again with nothing typed since (as a save
// does after the command's own commit, or Tab back and forth) runs none:
// the data are as the calculations last saw them.
TEST_F(ControlGallery, ACommitRunsTheCalculationsOnceAndALeaveWithoutTypingNone)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("leave-request.pxtp")));
    view->show();
    view->viewport()->repaint();
    CDocumentScripts& scripts = document->GetScriptProcessor();
    scripts.RunScriptText(QString(),
        QStringLiteral("globalThis.passes = 0; globalThis.dataUpdated = function () { globalThis.passes += 1; };"),
        CScriptProcessor::kExecute);
    const auto passes = [&scripts] {
        return scripts.RunScriptText(QString(), QStringLiteral("String(globalThis.passes)"), CScriptProcessor::kExecute)
            .toInt();
    };
    const struct {
        const char* field;
        const char* typed;
    } commits[] = {{"department", "Finance"}, {"department", ""}, {"days", "4"}, {"days", ""}, {"substitute", ""}};
    for (const auto& commit : commits) {
        SCOPED_TRACE(std::string(commit.field) + " <- '" + commit.typed + "'");
        const int before = passes();
        Type(commit.field, commit.typed);
        EXPECT_EQ(passes() - before, 1);
        view->LeaveActiveControl();
        view->LeaveActiveControl();
        EXPECT_EQ(passes() - before, 1);
    }
}

// A field whose value fails its check is marked as often as its page is
// shown: after the next page and back, and after the page bar's choice.
TEST_F(ControlGallery, AFailedCheckIsMarkedWheneverItsPageIsShown)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("school-report.pxtp")));
    view->show();
    view->viewport()->repaint();
    CForm& form = *document->GetForm();
    // An average below 4: the remedial page shows.
    document->GetCurrentInstance()->SetValue(QStringLiteral("average"), QStringLiteral("1"));
    view->EvaluatePageVisibility();
    ASSERT_TRUE(form.GetPage(1)->IsVisible());
    Type("maths", "11"); // more than 10
    // A pixel inside the field beside its text.
    const auto fieldColour = [this] {
        auto* maths = static_cast<CControl*>(view->FindControlByName(QStringLiteral("maths")));
        const QRect r = view->Canvas().ControlRectToView(maths->GetRect()).translated(-view->Canvas().ScrollPosition());
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().pixel(r.right() - 4, r.center().y());
    };
    const QRgb marked = qRgb(255, 0, 0); // the frame's error colour
    EXPECT_EQ(fieldColour(), marked);
    CFormNavigator& navigator = view->GetNavigator();
    const struct {
        const char* what;
        std::function<void()> away;
        std::function<void()> back;
    } ways[] = {
        {"next page and previous", [&] { navigator.GoToNextPage(); }, [&] { navigator.GoToPreviousPage(); }},
        {"the page bar", [&] { navigator.ChoosePage(form.GetPage(1)); },
            [&] { navigator.ChoosePage(form.GetPage(0)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        way.away();
        ASSERT_EQ(view->GetPage(), form.GetPage(1));
        way.back();
        ASSERT_EQ(view->GetPage(), form.GetPage(0));
        auto* maths = static_cast<CControl*>(view->FindControlByName(QStringLiteral("maths")));
        EXPECT_FALSE(maths->IsValid());
        EXPECT_EQ(fieldColour(), marked);
        EXPECT_EQ(maths->GetTooltipText(), QStringLiteral("The number should not be more than 10"));
    }
    // Mended, the mark goes.
    Type("maths", "7");
    EXPECT_NE(fieldColour(), marked);
}

// The marks of the fields are the record shown's: a field of a page not
// shown that was marked on one loan refuses nothing once the next loan is
// shown, while the fields shown are judged on that loan's own values.
TEST_F(ControlGallery, TheMarksOfTheFieldsAreTheRecordShowns)
{
    QTemporaryDir dir;
    const QString package = PackTwoPageLoans(dir.path());
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(package));
    view->show();
    view->viewport()->repaint();
    CForm& form = *document->GetForm();
    const auto refused = form.Walks().MakeRefusedElementsList();
    CFormNavigator& navigator = view->GetNavigator();
    navigator.GoToNextPage();
    ASSERT_EQ(view->GetPage(), form.GetPage(1));
    Type("fee", "123456,789"); // more digits than the fee takes
    navigator.GoToPreviousPage();
    ASSERT_EQ(view->GetPage(), form.GetPage(0));
    // While the loan is shown, its mark stays.
    EXPECT_EQ(refused(), QSet<QString> {QStringLiteral("fee")});

    // Its change not kept, the next loan.
    host.sink.m_answerBy = [](const UserMessage& message) -> std::optional<MessageAnswer> {
        return message.stringId == IDS_SAVE_CURRENT_INSTANCE ? std::optional(MessageAnswer::No) : std::nullopt;
    };
    document->Actions().Records().OnNextRecord();
    ASSERT_EQ(document->GetFormData()->GetCurrentInstanceIndex(), 2);
    EXPECT_EQ(refused(), QSet<QString> {QStringLiteral("reader")});
    QString lines;
    EXPECT_FALSE(form.CheckFieldFormats(document->GetCurrentInstance(), lines));
    EXPECT_TRUE(lines.contains(QStringLiteral("Reader"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("Fee"))) << lines.toStdString();

    // Back on the first loan, as it was kept: nothing is marked.
    document->Actions().Records().OnPreviousRecord();
    ASSERT_EQ(document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(refused(), QSet<QString> {});
}

// A save shows each record in turn where the form clears what is not
// shown; the record shown keeps the marks of its own fields. (The two-page
// loan register saving refused values, a value cleared where its field is
// hidden.)
TEST_F(ControlGallery, ASaveThatShowsEachRecordLeavesTheMarksOfTheRecordShown)
{
    QTemporaryDir dir;
    const QString package = PackTwoPageLoans(dir.path(), [](std::map<QString, QByteArray>& members) {
        members[QStringLiteral("info.xml")].replace(
            "<param name=\"denySaveOnError\">true</param>", "<param name=\"denySaveOnError\">false</param>");
        members[QStringLiteral("form.pxt")].replace("<element id=\"reader\" xsi:type=\"string-element\">",
            "<element id=\"reader\" xsi:type=\"string-element\"><param name=\"clearIfInvisible\">true</param>");
    });
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(package));
    view->show();
    view->viewport()->repaint();
    CForm& form = *document->GetForm();
    ASSERT_TRUE(form.IsClearIfInvisible());
    const auto refused = form.Walks().MakeRefusedElementsList();
    view->GetNavigator().GoToNextPage();
    Type("fee", "123456,789");
    view->GetNavigator().GoToPreviousPage();
    ASSERT_EQ(refused(), QSet<QString> {QStringLiteral("fee")});
    host.messages.clear();
    document->Actions().Saver().OnSave();
    ASSERT_FALSE(document->IsModified());
    EXPECT_EQ(refused(), QSet<QString> {QStringLiteral("fee")});
}

// A page that the data's conditions show or hide as the person commits a
// value is told: a page shown by its number among the pages shown, their
// count and its title, a page hidden by its title, all that one commit
// changed at once. A commit that shows and hides nothing tells nothing,
// and neither does the opening. (The leave request with two pages more,
// shown while more than five and more than three days are asked for.)
TEST_F(ControlGallery, APageAConditionShowsOrHidesIsTold)
{
    QTemporaryDir dir;
    const QString package = PackLeaveRequest(
        dir.path(), dir.filePath(QStringLiteral("pages.pxtp")), 3, {}, {}, [](const QString& name, QByteArray& bytes) {
            if (name != u"form.pxt") {
                return;
            }
            for (const auto& [page, days] : {std::pair {"p2", "5"}, std::pair {"p3", "3"}}) {
                const QByteArray head = QByteArray("<page id=\"") + page + "\" title=\"" + page
                    + "\" type=\"fixed\" width=\"210\" height=\"297\" default-unit=\"mm\">";
                bytes.replace(head,
                    head
                        + "<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"greater\">"
                          "<source dataset=\"leave\" element=\"days\"/><fixed-value>"
                        + days + "</fixed-value></visible>");
            }
        });
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(document->OnOpenDocument(package));
    view->show();
    view->viewport()->repaint();
    ASSERT_EQ(document->GetForm()->GetVisiblePages().Count(), 3); // ten days
    EXPECT_EQ(frame.pagesShown, QStringList {});
    const struct {
        const char* field;
        const char* text;
        const char* told; // nullptr: nothing
    } cases[] = {
        {"days", "4", "-p2"},
        {"days", "2", "-p3"},
        {"employeeName", "Ana Lima", nullptr},
        {"days", "6", "+2/3 p2|+3/3 p3"},
        {"days", "7", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        frame.pagesShown.clear();
        Type(c.field, c.text);
        EXPECT_EQ(frame.pagesShown, c.told ? QStringList {QString::fromLatin1(c.told)} : QStringList {});
    }
}

// The leave request names every field for a reader with its spoken text,
// as a well-made form does: none is left without a name.
TEST_F(ControlGallery, LeaveRequestNamesEveryField)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("leave-request.pxtp")));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view->viewport());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->childCount(), int(view->Controls().GetControls().size()));
    int fields = 0;
    for (int i = 0; i < tree->childCount(); ++i) {
        const CControl& control = *view->Controls().GetControls()[size_t(i)];
        if (!control.TakesInput()) {
            continue;
        }
        ++fields;
        EXPECT_FALSE(tree->child(i)->text(QAccessible::Name).isEmpty()) << control.GetName().toStdString();
        EXPECT_NE(tree->child(i)->text(QAccessible::Name), control.GetName()) << control.GetName().toStdString();
    }
    EXPECT_EQ(fields, 11);
    auto* urgent = static_cast<CControl*>(view->FindControlByName(QStringLiteral("urgent")));
    ASSERT_NE(urgent, nullptr);
    EXPECT_EQ(urgent->Accessibility().name, QStringLiteral("Urgent request"));
}

// Saving shows the record again: a save that changes no value tells a
// screen reader of no field's change (no text goes and comes back, no box
// goes off and on).
TEST_F(ControlGallery, ASaveThatChangesNoValueTellsAReaderNothingOfTheFields)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("leave-request.pxtp"));
    ASSERT_TRUE(QFile::copy(kSamples + QStringLiteral("leave-request.pxtp"), package));
    ASSERT_TRUE(document->OnOpenDocument(package));
    view->show();
    view->viewport()->repaint();
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    // The box on (its default is off), then a click beside the fields:
    // nothing is being edited when the save comes.
    auto* urgent = static_cast<CControl*>(view->FindControlByName(QStringLiteral("urgent")));
    ASSERT_NE(urgent, nullptr);
    ASSERT_NE(urgent->GetWindow(), nullptr);
    QTest::mouseClick(urgent->GetWindow(), Qt::LeftButton, {}, urgent->GetWindow()->rect().center());
    ASSERT_EQ(urgent->GetValue(), QStringLiteral("true"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(view->GetActiveControl(), nullptr);
    // A reader has read every control.
    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(view->viewport());
    ASSERT_NE(viewport, nullptr);
    for (int i = 0; i < viewport->childCount(); ++i) {
        viewport->child(i)->text(QAccessible::Name);
    }
    recorder.Clear();

    ASSERT_TRUE(document->Actions().Saver().WritePackage());
    for (const auto& event : recorder.TakeAll()) {
        EXPECT_TRUE(event.type != QAccessible::TextInserted && event.type != QAccessible::TextRemoved
            && event.type != QAccessible::TextUpdated && event.type != QAccessible::TextCaretMoved
            && event.type != QAccessible::ValueChanged && event.type != QAccessible::StateChanged)
            << "event " << event.type << " of " << event.name.toStdString() << ": '" << event.removed.toStdString()
            << "' -> '" << event.inserted.toStdString() << "'";
    }
    EXPECT_EQ(urgent->GetValue(), QStringLiteral("true"));
    EXPECT_FALSE(document->IsPackageModified());
}

namespace {

// The control's node among the page's children, as a reader finds it.
QAccessibleInterface* ReaderNode(const CPXTView& view, const CControl* control)
{
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(view.viewport());
    const auto& controls = view.Controls().GetControls();
    const auto at = std::find_if(
        controls.begin(), controls.end(), [control](const auto& other) { return other.get() == control; });
    return page && at != controls.end() ? page->child(int(at - controls.begin())) : nullptr;
}

// The nodes focus reports named since the last take, in order.
std::vector<const QAccessibleInterface*> FocusReports(CAccessibilityRecorder& recorder)
{
    std::vector<const QAccessibleInterface*> focused;
    for (const auto& event : recorder.TakeAll()) {
        if (event.type == QAccessible::Focus) {
            focused.push_back(event.target);
        }
    }
    return focused;
}

} // namespace

// Back in the window after another one had it, a reader is told of the
// field being edited once: the field's report stands in place of the
// view's.
TEST_F(ControlGallery, AWindowActivatedAgainReportsTheHeldFieldOnce)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("leave-request.pxtp")));
    view->show();
    view->viewport()->repaint();
    view->activateWindow();
    if (!QTest::qWaitForWindowActive(view.get())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    auto* department = static_cast<CControl*>(view->FindControlByName(QStringLiteral("department")));
    ASSERT_NE(department, nullptr);
    const QPoint centre
        = view->Canvas().ControlRectToView(department->GetRect()).center() - view->Canvas().ScrollPosition();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_EQ(view->GetActiveControl(), department);
    const QAccessibleInterface* field = ReaderNode(*view, department);
    ASSERT_NE(field, nullptr);

    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QWidget other;
    other.resize(200, 100);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        recorder.Clear();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QCoreApplication::processEvents();
        EXPECT_EQ(FocusReports(recorder), std::vector<const QAccessibleInterface*> {field});
        EXPECT_EQ(view->GetActiveControl(), department);
    }
}

// The keyboard taken from the view (another document's window to the
// front): a reader hears nothing of the unnamed view; taken silently (a
// closed document's window passing it on), the field is heard as the
// keyboard comes back.
TEST_F(ControlGallery, TheViewItselfIsNotHeardAsTheKeyboardLeavesOrComesBack)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("leave-request.pxtp")));
    view->show();
    view->viewport()->repaint();
    view->activateWindow();
    if (!QTest::qWaitForWindowActive(view.get())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    auto* department = static_cast<CControl*>(view->FindControlByName(QStringLiteral("department")));
    ASSERT_NE(department, nullptr);
    view->ActivateControl(*department);
    view->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    ASSERT_EQ(view->GetActiveControl(), department);

    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    // Taken away: nothing is heard of the view.
    view->clearFocus();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const std::vector<const QAccessibleInterface*> away = FocusReports(recorder);
    EXPECT_TRUE(away.empty()) << (away.empty() || !away[0] ? "" : away[0]->text(QAccessible::Name).toStdString())
                              << " role " << (away.empty() || !away[0] ? -1 : int(away[0]->role()));

    const QAccessibleInterface* field = ReaderNode(*view, department);
    ASSERT_NE(field, nullptr);

    // Taken away silently (a closed document's window passing the keyboard
    // on): the field is heard again as the keyboard comes back.
    RunWithoutFocusReports([this] { view->clearFocus(); });
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
    recorder.Clear();
    view->setFocus(Qt::ActiveWindowFocusReason);
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(FocusReports(recorder), std::vector<const QAccessibleInterface*> {field});
}

// Tab from a box (a window of its own) to a field drawn on the page: a
// reader meets the field alone, no stop on the view between them.
TEST_F(ControlGallery, TabFromABoxToAFieldOfThePageReportsTheFieldAlone)
{
    ASSERT_TRUE(document->OnOpenDocument(kSamples + QStringLiteral("control-gallery.pxtp")));
    view->show();
    view->viewport()->repaint();
    view->activateWindow();
    if (!QTest::qWaitForWindowActive(view.get())) {
        GTEST_SKIP() << "the platform activates no window";
    }
    auto* news = static_cast<CControl*>(view->FindControlByName(QStringLiteral("news")));
    auto* colour = static_cast<CControl*>(view->FindControlByName(QStringLiteral("colour")));
    ASSERT_NE(news, nullptr);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(news->GetWindow(), nullptr);
    ASSERT_EQ(colour->GetWindow(), nullptr);
    view->ActivateControl(*news);
    ASSERT_TRUE(news->GetWindow()->hasFocus());
    QCoreApplication::processEvents();
    const QAccessibleInterface* field = ReaderNode(*view, colour);
    ASSERT_NE(field, nullptr);

    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QTest::keyClick(news->GetWindow(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->GetActiveControl(), colour);
    EXPECT_EQ(FocusReports(recorder), std::vector<const QAccessibleInterface*> {field});
}

namespace {

const QString kTestPackages = QStringLiteral(TESS_TEST_PACKAGE_DIR "/");

// The text a reader reads of the control now.
QString ReaderText(const QAccessibleInterface* node)
{
    QAccessibleTextInterface* text = node ? const_cast<QAccessibleInterface*>(node)->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text)");
}

// The selection events of the node since the last take, as "start-end".
QStringList SelectionReports(CAccessibilityRecorder& recorder, const QAccessibleInterface* node)
{
    QStringList told;
    for (const auto& event : recorder.Take(node)) {
        if (event.type == QAccessible::TextSelectionChanged) {
            told.append(QStringLiteral("%1-%2").arg(event.position).arg(event.selectionEnd));
        }
    }
    return told;
}

} // namespace

// A view over a package of its own folder, shown as the window shows it.
class ReaderOnPackage : public ControlGallery {
protected:
    bool Open(const QString& folder, const char* name)
    {
        if (!m_copies.isValid()) {
            return false;
        }
        const QString package = m_copies.filePath(QString::fromLatin1(name));
        QFile::remove(package);
        if (!QFile::copy(folder + QString::fromLatin1(name), package)) {
            return false;
        }
        QFile::setPermissions(package, QFile::ReadOwner | QFile::WriteOwner);
        // Each package in a document and view of its own, as the program
        // opens it.
        view.reset();
        document.reset();
        service.reset();
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CGalleryDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
        view->resize(860, 1200);
        if (!document->OnOpenDocument(package)) {
            return false;
        }
        view->show();
        view->viewport()->repaint();
        return true;
    }
    CControl* Field(const char* name) const
    {
        return static_cast<CControl*>(view->FindControlByName(QString::fromLatin1(name)));
    }
    void Click(const CControl* control)
    {
        const QPoint centre
            = view->Canvas().ControlRectToView(control->GetRect()).center() - view->Canvas().ScrollPosition();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    }
    QTemporaryDir m_copies;
};

// A field emptied while it is edited reads as empty, single-line or
// multi-line: never as the value it had, and what is typed and deleted
// after is told as just that.
TEST_F(ReaderOnPackage, AFieldEmptiedWhileEditedReadsEmpty)
{
    const struct {
        QString folder;
        const char* package;
        const char* field;
    } cases[] = {
        {kSamples, "leave-request.pxtp", "department"},
        {kTestPackages, "two-page-notes.pxtp", "notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(Open(c.folder, c.package));
        if (std::string(c.field) == "notes") {
            view->GetNavigator().GoToNextPage();
        }
        CControl* field = Field(c.field);
        ASSERT_NE(field, nullptr);
        CAccessibilityRecorder recorder;
        ASSERT_TRUE(recorder.Listening());
        const QAccessibleInterface* node = ReaderNode(*view, field);
        ASSERT_NE(node, nullptr);
        const QString before = ReaderText(node);
        ASSERT_FALSE(before.isEmpty());
        Click(field);
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        EXPECT_EQ(ReaderText(node), QString());
        recorder.Clear();
        QTest::keyClicks(view.get(), QStringLiteral("x"));
        EXPECT_EQ(ReaderText(node), QStringLiteral("x"));
        QTest::keyClick(view.get(), Qt::Key_Backspace);
        EXPECT_EQ(ReaderText(node), QString());
        QStringList edits;
        for (const auto& event : recorder.Take(node)) {
            if (event.type == QAccessible::TextInserted) {
                edits.append(QStringLiteral("+%1 %2").arg(event.position).arg(event.inserted));
            } else if (event.type == QAccessible::TextRemoved) {
                edits.append(QStringLiteral("-%1 %2").arg(event.position).arg(event.removed));
            } else if (event.type == QAccessible::TextUpdated) {
                edits.append(QStringLiteral("=%1 %2>%3").arg(event.position).arg(event.removed, event.inserted));
            }
        }
        EXPECT_EQ(edits, (QStringList {QStringLiteral("+0 x"), QStringLiteral("-0 x")}));
        EXPECT_EQ(view->GetActiveControl(), field);
    }
}

// Every selection in a field is told as it is made: Tab's select-all,
// Ctrl+A, Shift+Home and a click that takes it away again.
TEST_F(ReaderOnPackage, EverySelectionIsTold)
{
    ASSERT_TRUE(Open(kTestPackages, "two-page-notes.pxtp"));
    CControl* traveller = Field("traveller");
    CControl* destination = Field("destination");
    ASSERT_NE(traveller, nullptr);
    ASSERT_NE(destination, nullptr);
    const QAccessibleInterface* node = ReaderNode(*view, destination);
    const int length = int(ReaderText(node).size());
    ASSERT_EQ(length, 4); // "Lyon"
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    const struct {
        const char* what;
        std::function<void()> act;
        QStringList told;
    } cases[] = {
        {"Tab into the field",
            [&] {
                Click(traveller);
                recorder.Clear();
                QTest::keyClick(view.get(), Qt::Key_Tab);
            },
            {QStringLiteral("0-4")}},
        {"a click in it", [&] { Click(destination); }, {QStringLiteral("4-4")}},
        {"Ctrl+A", [&] { QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier); }, {QStringLiteral("0-4")}},
        {"End, then Shift+Home",
            [&] {
                QTest::keyClick(view.get(), Qt::Key_End);
                // The window paints between two keys: the field's lines are
                // placed.
                view->viewport()->grab();
                QTest::keyClick(view.get(), Qt::Key_Home, Qt::ShiftModifier);
            },
            {QStringLiteral("4-4"), QStringLiteral("0-4")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.Clear();
        c.act();
        ASSERT_EQ(view->GetActiveControl(), destination);
        EXPECT_EQ(SelectionReports(recorder, node), c.told);
    }
    // What was told last is what a reader reads.
    int start = -1;
    int end = -1;
    const_cast<QAccessibleInterface*>(node)->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, length);
}

// Every road into a page enters it at its first field, with the field's
// text selected as Tab selects it; a page change reports no field of the
// page that was left.
TEST_F(ReaderOnPackage, EveryRoadEntersAPageAtItsFirstField)
{
    const struct {
        const char* what;
        std::function<void()> road;
        const char* first;
    } cases[] = {
        {"opening", [] {}, "traveller"},
        {"Next Page", [this] { view->GetNavigator().GoToNextPage(); }, "notes"},
        {"Previous Page",
            [this] {
                view->GetNavigator().GoToNextPage();
                view->GetNavigator().GoToPreviousPage();
            },
            "traveller"},
        {"the page selector", [this] { view->GetNavigator().ChoosePage(document->GetForm()->GetPage(1)); }, "notes"},
        {"Tab after a click beside the fields",
            [this] {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
                QTest::keyClick(view.get(), Qt::Key_Tab);
            },
            "traveller"},
        {"the keyboard coming from the bars (F6)",
            [this] {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
                QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
                QCoreApplication::sendEvent(view.get(), &in);
            },
            "traveller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Open(kTestPackages, "two-page-notes.pxtp"));
        CAccessibilityRecorder recorder;
        ASSERT_TRUE(recorder.Listening());
        const CControl* left = view->GetActiveControl();
        c.road();
        auto* entered = dynamic_cast<CTextControl*>(view->GetActiveControl());
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(entered->GetName(), QString::fromLatin1(c.first));
        EXPECT_TRUE(entered->HasSelection());
        EXPECT_EQ(entered->Text().GetEditor().SelectionLength(), entered->Text().GetModel().CharCount());
        if (left && left != entered && std::string(c.what) != "opening") {
            for (const auto& event : recorder.TakeAll()) {
                EXPECT_FALSE(event.type == QAccessible::Focus && event.name == left->Accessibility().name)
                    << "the field left is reported focused";
            }
        }
    }
}

// Return in a single-line field commits it and keeps it: a reader hears of
// the value, not of the field once more.
TEST_F(ReaderOnPackage, ReturnInAFieldReportsNoNewFocus)
{
    ASSERT_TRUE(Open(kTestPackages, "two-page-notes.pxtp"));
    CControl* destination = Field("destination");
    Click(destination);
    QTest::keyClicks(view.get(), QStringLiteral("Paris"));
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    frame.spoken.clear();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->GetActiveControl(), destination);
    EXPECT_TRUE(FocusReports(recorder).empty());
    EXPECT_FALSE(frame.spoken.contains(QStringLiteral("Destination")));
}

// Texts that show a field's value are told as the value changes: the
// caption of the label that names the field's value, and the description
// of the codes that hold it.
TEST_F(ReaderOnPackage, TextsThatShowValuesAreToldAsTheyChange)
{
    ASSERT_TRUE(Open(kSamples, "control-gallery.pxtp"));
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    // A reader has read the page; a commit after it starts what it knows.
    CControl* name = Field("name");
    ASSERT_NE(name, nullptr);
    Click(name);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    const struct {
        const char* control;
        QAccessible::Event told;
        const char* contains; // what the text says afterwards
    } cases[] = {
        {"title", QAccessible::NameChanged, "Control gallery for Ana Kestrel"},
        {"qr", QAccessible::DescriptionChanged, "Ana Kestrel"},
    };
    std::vector<QString> before;
    for (const auto& c : cases) {
        before.push_back(ReaderNode(*view, Field(c.control))
                             ->text(c.told == QAccessible::NameChanged ? QAccessible::Name : QAccessible::Description));
    }
    recorder.Clear();
    Click(name);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.get(), QStringLiteral("Ana Kestrel"));
    QTest::keyClick(view.get(), Qt::Key_Tab);
    const auto events = recorder.TakeAll();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.control);
        const QAccessibleInterface* node = ReaderNode(*view, Field(c.control));
        ASSERT_NE(node, nullptr);
        const QString now
            = node->text(c.told == QAccessible::NameChanged ? QAccessible::Name : QAccessible::Description);
        EXPECT_TRUE(now.contains(QString::fromLatin1(c.contains))) << now.toStdString();
        EXPECT_NE(now, before[i]);
        const auto told = std::count_if(events.begin(), events.end(),
            [&](const CAccessibilityRecorder::Event& e) { return e.target == node && e.type == c.told; });
        EXPECT_EQ(told, 1);
    }
}

// A read-only field a calculation fills changes while the person is at
// another field: a reader is told its new value as the fields it follows change, once per
// change, and nothing while it stays the same.
TEST_F(ReaderOnPackage, ACalculatedResultTellsItsNewValue)
{
    ASSERT_TRUE(Open(kSamples, "leave-request.pxtp"));
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    CControl* remaining = Field("remaining");
    CControl* department = Field("department");
    ASSERT_NE(remaining, nullptr);
    ASSERT_NE(department, nullptr);
    ASSERT_TRUE(remaining->Accessibility().state.readOnly);
    ASSERT_FALSE(department->Accessibility().state.readOnly);
    const QAccessibleInterface* node = ReaderNode(*view, remaining);
    const QAccessibleInterface* editable = ReaderNode(*view, department);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(editable, nullptr);
    // A reader has read the page: the first refresh starts what it knows.
    view->Controls().RefreshDependentControls();
    // What the calculation leaves in the field, as the document gives it
    // after a commit; a field the person edits tells its own commits.
    const struct {
        const char* remains;
        long told;
    } cases[] = {
        {"26", 1},
        {"26", 0},
        {"18", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remains);
        recorder.Clear();
        remaining->SetValue(QString::fromLatin1(c.remains));
        department->SetValue(QString::fromLatin1(c.remains));
        view->Controls().RefreshDependentControls();
        const auto events = recorder.TakeAll();
        EXPECT_TRUE(node->text(QAccessible::Value).startsWith(QString::fromLatin1(c.remains)))
            << node->text(QAccessible::Value).toStdString();
        const auto told = [&](const QAccessibleInterface* target) {
            return std::count_if(events.begin(), events.end(), [&](const CAccessibilityRecorder::Event& e) {
                return e.target == target && e.type == QAccessible::ValueChanged;
            });
        };
        EXPECT_EQ(told(node), c.told);
        EXPECT_EQ(told(editable), 0);
    }
}

// A failed check of a field left by Tab for a window control (a radio
// button) is told once.
TEST_F(ReaderOnPackage, AFailedCheckLeftForAWindowIsToldOnce)
{
    ASSERT_TRUE(Open(kSamples, "control-gallery.pxtp"));
    CControl* parcel = Field("parcel");
    ASSERT_NE(parcel, nullptr);
    Click(parcel);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.get(), QStringLiteral("x1"));
    frame.spoken.clear();
    QTest::keyClick(view.get(), Qt::Key_Tab);
    ASSERT_NE(view->GetActiveControl(), parcel);
    EXPECT_NE(view->GetActiveControl()->GetWindow(), nullptr);
    EXPECT_EQ(frame.spoken.filter(QStringLiteral("A parcel number looks like")).size(), 1)
        << frame.spoken.join(u'|').toStdString();
}

// A calculated result is no Tab stop, and a reader does not present the
// change of a field the person is not at: the person's commit speaks the
// results it changed, by name and new value, once.
TEST_F(ReaderOnPackage, ACommitSpeaksTheResultsItChanged)
{
    ASSERT_TRUE(Open(kSamples, "leave-request.pxtp"));
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    auto* days = dynamic_cast<CTextControl*>(Field("days"));
    CControl* remaining = Field("remaining");
    ASSERT_NE(days, nullptr);
    ASSERT_NE(remaining, nullptr);
    // A reader has read the page: the first refresh starts what it knows.
    view->Controls().RefreshDependentControls();
    // What the calculation leaves in the result (the entitlement of 30 less
    // the days) as the person commits Days.
    const struct {
        const char* days;
        const char* heard;
    } cases[] = {
        {"4", "Remaining days: 26"},
        {"4", nullptr},
        {"12", "Remaining days: 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        days->Activate();
        days->SetEditText(QString::fromLatin1(c.days));
        document->SetModifiedFlag(true);
        frame.spoken.clear();
        days->Commit();
        const QStringList heard = frame.spoken.filter(QStringLiteral("Remaining days"));
        if (c.heard) {
            ASSERT_EQ(heard.size(), 1) << frame.spoken.join(u'|').toStdString();
            EXPECT_TRUE(heard.front().startsWith(QString::fromLatin1(c.heard))) << heard.front().toStdString();
        } else {
            EXPECT_TRUE(heard.isEmpty()) << frame.spoken.join(u'|').toStdString();
        }
    }
    // A refresh that no change of the person's made (a record shown, a
    // page loaded) speaks nothing.
    remaining->SetValue(QStringLiteral("12"));
    frame.spoken.clear();
    view->Controls().RefreshDependentControls();
    EXPECT_TRUE(frame.spoken.filter(QStringLiteral("Remaining days")).isEmpty());
}

// The results the opening calculated are what a reader finds on the page:
// the person's first commit, which changes none of them, speaks none.
TEST_F(ReaderOnPackage, TheOpeningsResultsAreNotSpokenAtTheFirstCommit)
{
    ASSERT_TRUE(Open(kSamples, "leave-request.pxtp"));
    CControl* name = Field("employeeName");
    CControl* remaining = Field("remaining");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(remaining, nullptr);
    // The opening's calculations filled the result after the page was
    // loaded (the package stores none), and the document told the record
    // shown.
    ASSERT_EQ(remaining->GetValue(), QStringLiteral("20"));
    frame.spoken.clear();
    Click(name);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    ASSERT_NE(view->GetActiveControl(), name);
    EXPECT_TRUE(frame.spoken.filter(QStringLiteral("Remaining days")).isEmpty())
        << frame.spoken.join(u'|').toStdString();
}

// A commit's work grows with the fields of the page, never with their
// square: no field works out its name or description (each a walk over
// every control) at a commit, whether it takes input or shows a result;
// and while a reader listens, what it asks of each result the commit
// changed (its name, its description, its place in the page) is found
// without a walk. Counted in the controls the page's index looks at to
// answer such questions (a count, the same on a busy machine and a fast
// one): a page of six times the fields may cost a commit about six times
// the looks (thirty-six times was the fault, a walk over the page for each
// result); twelve times is let pass.
TEST_F(ReaderOnPackage, ACommitsWorkDoesNotGrowWithTheSquareOfTheFields)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto commitCost = [&](int fields, bool reader) -> std::uint64_t {
        // Fields that take input and read-only fields that show the value
        // committed (as a calculated result would), none with a name of its
        // own: each takes the caption of the label to its left.
        QByteArray controls;
        for (int i = 0; i < fields; ++i) {
            const QByteArray x = QByteArray::number(5 + 2 * (i % 100));
            const QByteArray y = QByteArray::number(200 + (i / 100) * 2);
            const QByteArray z = QByteArray::number(100 + 3 * i);
            const QByteArray place
                = "<location x=\"" + x + ".9\" y=\"" + y + "\" width=\"1\" height=\"1\" z-order=\"" + z + "\"/>";
            controls += "<control xsi:type=\"label-control\" id=\"label" + QByteArray::number(i) + "\" title=\"Result "
                + QByteArray::number(i) + "\"><location x=\"" + x + "\" y=\"" + y
                + "\" width=\"0.8\" height=\"1\" z-order=\"" + z + "\"/></control>\n";
            controls += "<control xsi:type=\"text-control\" id=\"in" + QByteArray::number(i) + "\">" + place
                + "<binding dataset=\"leave\" element=\"department\"/></control>\n";
            controls += "<control xsi:type=\"text-control\" id=\"out" + QByteArray::number(i) + "\">" + place
                + "<binding dataset=\"leave\" element=\"days\"/><editable invert=\"true\"/></control>\n";
        }
        const QString name = QStringLiteral("fields%1.pxtp").arg(fields);
        QFile::remove(folder.filePath(name));
        const QString package = PackLeaveRequest(
            folder.path(), folder.filePath(name), 1, {}, {}, [&controls](const QString& member, QByteArray& bytes) {
                if (member == QStringLiteral("form.pxt")) {
                    bytes.replace("    </segment>\n  </page>", controls + "    </segment>\n  </page>");
                }
            });
        if (package.isEmpty() || !Open(folder.path() + u'/', name.toLatin1().constData())) {
            ADD_FAILURE() << "cannot open a page of " << fields << " fields";
            return std::numeric_limits<std::uint64_t>::max();
        }
        EXPECT_GE(view->Controls().GetControls().size(), size_t(3 * fields));
        auto* days = dynamic_cast<CTextControl*>(Field("days"));
        if (!days) {
            ADD_FAILURE() << "no field days";
            return std::numeric_limits<std::uint64_t>::max();
        }
        // A reader asks each result it hears of its name (the recorder asks
        // it of every event), its description and its place.
        std::optional<CAccessibilityRecorder> recorder;
        if (reader) {
            recorder.emplace();
        }
        int heard = 0;
        const auto ask = [&] {
            for (const auto& event : recorder ? recorder->TakeAll() : std::vector<CAccessibilityRecorder::Event>()) {
                auto* target = const_cast<QAccessibleInterface*>(event.target);
                if (event.type == QAccessible::ValueChanged && target && target->parent()) {
                    heard += event.name.startsWith(QStringLiteral("Result ")) ? 1 : 0;
                    (void)target->text(QAccessible::Description);
                    EXPECT_GE(target->parent()->indexOfChild(target), 0);
                }
            }
        };
        // The most of a few commits, each changing every read-only field
        // (the first only starts what a reader knows).
        const CControlIndex& index = view->Controls().Index();
        std::uint64_t most = 0;
        for (int commit = 0; commit < 6; ++commit) {
            days->Activate();
            days->SetEditText(QString::number(2 + commit));
            const std::uint64_t before = index.ControlsLookedAt();
            days->Commit();
            view->LeaveActiveControl();
            ask();
            if (commit > 0) {
                most = std::max(most, index.ControlsLookedAt() - before);
            }
        }
        EXPECT_EQ(document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("days")), QStringLiteral("7"));
        const CControl* shown = Field("out0");
        EXPECT_TRUE(shown && shown->GetValue() == QStringLiteral("7"));
        EXPECT_EQ(heard, reader ? 5 * fields : 0);
        return most;
    };
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader listens" : "nobody listens");
        const std::uint64_t small = commitCost(250, reader);
        const std::uint64_t large = commitCost(1500, reader);
        EXPECT_LT(large, 12 * small) << "a commit looked at " << small << " controls on a page of 750 and " << large
                                     << " on one of 4500";
    }
}

// What names a field and describes it follows the conditions that show
// and hide labels after a reader asked it: a label on the field's row
// names it while it is shown (the label above names it otherwise), and a
// hint under it describes it while it is shown.
TEST_F(ReaderOnPackage, AFieldsLabelAndHintsFollowTheConditionsAfterAReaderAsked)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto shownWhenDaysOver = [](const char* days) {
        return QByteArray("<visible xsi:type=\"element-condition\" enabled=\"true\" operation=\"greater\">"
                          "<source dataset=\"leave\" element=\"days\"/><fixed-value>")
            + days + "</fixed-value></visible>";
    };
    const QByteArray controls
        = "<control xsi:type=\"text-control\" id=\"probe\"><location x=\"60\" y=\"120\" width=\"40\" height=\"8\" "
          "z-order=\"90\"/><binding dataset=\"leave\" element=\"substitute\"/></control>\n"
          "<control xsi:type=\"label-control\" id=\"above\" title=\"Name above\"><location x=\"60\" y=\"114\" "
          "width=\"40\" height=\"5\" z-order=\"91\"/></control>\n"
          "<control xsi:type=\"label-control\" id=\"left\" title=\"Name to the left\"><location x=\"30\" y=\"120\" "
          "width=\"28\" height=\"8\" z-order=\"92\"/>"
        + shownWhenDaysOver("3")
        + "</control>\n"
          "<control xsi:type=\"label-control\" id=\"under\" title=\"A hint under the probe\"><location x=\"60\" "
          "y=\"129\" width=\"40\" height=\"5\" z-order=\"93\"/>"
        + shownWhenDaysOver("5") + "</control>\n";
    const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("probe.pxtp")), 1, {}, {},
        [&controls](const QString& member, QByteArray& bytes) {
            if (member == QStringLiteral("form.pxt")) {
                bytes.replace("    </segment>\n  </page>", controls + "    </segment>\n  </page>");
            }
        });
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(Open(folder.path() + u'/', "probe.pxtp"));
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    auto* days = dynamic_cast<CTextControl*>(Field("days"));
    const CControl* probe = Field("probe");
    ASSERT_NE(days, nullptr);
    ASSERT_NE(probe, nullptr);
    const struct {
        const char* days;
        const char* name;
        bool hint;
    } cases[] = {
        {"2", "Name above", false},
        {"4", "Name to the left", false},
        {"6", "Name to the left", true},
        {"4", "Name to the left", false},
        {"2", "Name above", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        // What the reader knows before the commit.
        QAccessibleInterface* node = ReaderNode(*view, probe);
        ASSERT_NE(node, nullptr);
        (void)node->text(QAccessible::Name);
        (void)node->text(QAccessible::Description);
        days->Activate();
        days->SetEditText(QString::fromLatin1(c.days));
        days->Commit();
        view->LeaveActiveControl();
        // The document's calculations and conditions follow the value.
        document->OnDataChanged();
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(node->text(QAccessible::Description).contains(QStringLiteral("A hint under the probe")), c.hint)
            << node->text(QAccessible::Description).toStdString();
        EXPECT_EQ(node->parent()->indexOfChild(node), node->parent()->indexOfChild(ReaderNode(*view, probe)));
    }
}

// A hint that a condition shows under a field describes that field: it is
// in the field's description while it is shown, and the field tells
// readers when it comes and goes.
TEST_F(ReaderOnPackage, AHintShownUnderAFieldDescribesIt)
{
    ASSERT_TRUE(Open(kSamples, "leave-request.pxtp"));
    CControl* days = Field("days");
    CControl* substitute = Field("substitute");
    ASSERT_NE(days, nullptr);
    ASSERT_NE(substitute, nullptr);
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    const QString hint = QStringLiteral("More than three days: please name a substitute.");
    const struct {
        const char* days;
        bool described;
    } cases[] = {{"2", false}, {"5", true}}; // the package asks for ten days: the hint is shown
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        Click(days);
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(view.get(), QString::fromLatin1(c.days));
        const QAccessibleInterface* node = ReaderNode(*view, substitute);
        ASSERT_NE(node, nullptr);
        recorder.Clear();
        QTest::keyClick(view.get(), Qt::Key_Tab);
        // The document's calculations and conditions follow the value.
        document->OnDataChanged();
        node = ReaderNode(*view, Field("substitute"));
        ASSERT_NE(node, nullptr);

        EXPECT_EQ(node->text(QAccessible::Description).contains(hint), c.described)
            << node->text(QAccessible::Description).toStdString();
        const auto events = recorder.TakeAll();
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [node](const CAccessibilityRecorder::Event& e) {
            return e.target == node && e.type == QAccessible::DescriptionChanged;
        }));
    }
}

// The calculated loans opened and shown, their file saved where `package`
// names it.
class CalculatedLoans : public ControlGallery {
protected:
    void Open(const std::function<void(std::map<QString, QByteArray>&)>& change = {})
    {
        package = PackCalculatedLoans(dir.path(), change);
        ASSERT_FALSE(package.isEmpty());
        ASSERT_TRUE(document->OnOpenDocument(package));
        view->show();
    }
    // The value of an element in the record shown.
    QString Shown(const QString& element) const
    {
        return document->GetCurrentInstance()->GetDataRow().GetValue(element);
    }

    QTemporaryDir dir;
    QString package;
};

// A calculated number shows its result with its field's suffix, digits and
// all ("m2"), follows its inputs and is saved as calculated: the result is
// never read back from the text the field shows.
TEST_F(CalculatedLoans, ACalculatedNumberWhoseSuffixHoldsADigitFollowsItsInputsAndIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    view->GetNavigator().GoToNextPage();
    const struct {
        const char* fee;
        const char* area;
        const char* stored;
    } fees[] = {{"7", "10,50 m2", "10.5"}, {"3", "4,50 m2", "4.5"}};
    for (const auto& fee : fees) {
        SCOPED_TRACE(fee.fee);
        Type("fee", fee.fee);
        auto* area = dynamic_cast<CTextControl*>(view->FindControlByName(QStringLiteral("area")));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->GetEditText(), QLatin1String(fee.area));
        EXPECT_TRUE(area->IsValid());
        EXPECT_EQ(Shown(QStringLiteral("area")), QLatin1String(fee.stored));
    }
    host.messages.clear();
    document->Actions().Saver().OnSave();
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    const std::vector<QJsonObject> records = SavedRecords(package);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].value(QStringLiteral("area")).toString(), QStringLiteral("4.5"));
    EXPECT_EQ(records[0].value(QStringLiteral("areaQm")).toString(), QStringLiteral("4.5"));
}

// A calculated result past its element's maximum is marked as a typed value
// is, also in a read-only field, and named when a save is refused; it
// follows its inputs all the same and is saved once it is back within.
TEST_F(CalculatedLoans, ACalculatedValuePastItsMaximumIsMarkedAndStillFollowsItsInputs)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    view->GetNavigator().GoToNextPage();
    auto* share = dynamic_cast<CTextControl*>(view->FindControlByName(QStringLiteral("share")));
    ASSERT_NE(share, nullptr);
    const QRect r = view->Canvas().ControlRectToView(share->GetRect()).translated(-view->Canvas().ScrollPosition());
    const auto shareColour = [&] {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().pixel(r.right() - 4, r.center().y());
    };
    const QRgb marked = qRgb(255, 0, 0); // the frame's error colour

    Type("fee", "52");
    EXPECT_EQ(Shown(QStringLiteral("share")), QStringLiteral("520"));
    EXPECT_FALSE(share->IsValid());
    EXPECT_EQ(shareColour(), marked);
    host.messages.clear();
    document->Actions().Saver().OnSave();
    EXPECT_TRUE(document->IsModified());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("Share of the maximum")))
        << host.messages[0].text.toStdString();
    EXPECT_FALSE(SavedRecords(package).at(0).contains(QStringLiteral("share")));

    Type("fee", "6");
    EXPECT_EQ(Shown(QStringLiteral("share")), QStringLiteral("60"));
    EXPECT_EQ(share->GetEditText(), QStringLiteral("60,0"));
    EXPECT_TRUE(share->IsValid());
    EXPECT_NE(shareColour(), marked);
    host.messages.clear();
    document->Actions().Saver().OnSave();
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_EQ(SavedRecords(package).at(0).value(QStringLiteral("share")).toString(), QStringLiteral("60"));
}

// A record's values refused by its elements' own rules (loan 2's reader is
// longer than 60 letters, its fee has more digits than five at two places)
// are refused for the calculations whatever page shows the record: loan 2
// calculates the same from either page, and is saved so.
TEST_F(CalculatedLoans, ARecordIsCalculatedTheSameWhicheverPageShowsIt)
{
    Open([](std::map<QString, QByteArray>& members) {
        members[QStringLiteral("info.xml")].replace(
            "<param name=\"denySaveOnError\">true</param>", "<param name=\"denySaveOnError\">false</param>");
        members[QStringLiteral("defaultData.xml")].replace(
            "<element id=\"fee\">7</element>", "<element id=\"fee\">123457</element>");
    });
    ASSERT_FALSE(HasFatalFailure());
    host.sink.m_answerBy = [](const UserMessage& message) -> std::optional<MessageAnswer> {
        return message.stringId == IDS_SAVE_CURRENT_INSTANCE ? std::optional(MessageAnswer::No) : std::nullopt;
    };
    CForm& form = *document->GetForm();
    const auto calculated = [this] {
        const CInstance* loan = document->GetCurrentInstance();
        return loan->GetDataRow().GetValue(QStringLiteral("feeTwice")) + u'/'
            + loan->GetDataRow().GetValue(QStringLiteral("readerLength"));
    };
    const auto loanTwoFrom = [&](int page) {
        document->Actions().Records().OnFirstRecord();
        view->GetNavigator().ChoosePage(form.GetPage(page));
        document->Actions().Records().OnNextRecord();
        EXPECT_EQ(document->GetFormData()->GetCurrentInstanceIndex(), 2);
        EXPECT_EQ(view->GetPage(), form.GetPage(page));
        return calculated();
    };
    EXPECT_EQ(loanTwoFrom(0), QStringLiteral("0/0"));
    EXPECT_EQ(loanTwoFrom(1), QStringLiteral("0/0"));
    EXPECT_EQ(loanTwoFrom(0), QStringLiteral("0/0"));
    document->Actions().Saver().OnSave();
    const std::vector<QJsonObject> records = SavedRecords(package);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].value(QStringLiteral("feeTwice")).toString(), QStringLiteral("0"));
    EXPECT_EQ(records[1].value(QStringLiteral("readerLength")).toString(), QStringLiteral("0"));
    // Loan 1's values pass: its calculations take them.
    EXPECT_EQ(records[0].value(QStringLiteral("feeTwice")).toString(), QStringLiteral("1"));
    EXPECT_EQ(records[0].value(QStringLiteral("readerLength")).toString(), QStringLiteral("8"));
}

// A stored number with more places than its element's scale stays as it is
// stored when its page is shown, its field is left without typing and the
// form is saved: the field shows it rounded, the record keeps it.
TEST_F(CalculatedLoans, AStoredNumberKeepsItsPlacesWhenItsPageIsShownAndSaved)
{
    Open([](std::map<QString, QByteArray>& members) {
        members[QStringLiteral("defaultData.xml")].replace(
            "<element id=\"fee\">0.5</element>", "<element id=\"fee\">1.234</element>");
    });
    ASSERT_FALSE(HasFatalFailure());
    Type("loanId", "L-0009");
    view->GetNavigator().GoToNextPage();
    auto* fee = dynamic_cast<CTextControl*>(view->FindControlByName(QStringLiteral("fee")));
    ASSERT_NE(fee, nullptr);
    EXPECT_EQ(fee->GetEditText(), QStringLiteral("1,23 EUR"));
    EXPECT_TRUE(fee->IsValid());
    // Into the field and out again, nothing typed.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->Canvas().ControlRectToView(fee->GetRect()).center() - view->Canvas().ScrollPosition());
    view->LeaveActiveControl();
    host.messages.clear();
    document->Actions().Saver().OnSave();
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    const std::vector<QJsonObject> records = SavedRecords(package);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].value(QStringLiteral("loanId")).toString(), QStringLiteral("L-0009"));
    EXPECT_EQ(records[0].value(QStringLiteral("fee")).toString(), QStringLiteral("1.234"));
}

// A number typed over a stored one is taken as typed, also where the field
// showed the stored number as the typed one shows (the fee 0.999 shows
// "1,00 EUR"): the record and its calculations follow what was typed.
TEST_F(CalculatedLoans, AFeeTypedOverAStoredOneThatShowsAlikeIsTakenAsTyped)
{
    Open([](std::map<QString, QByteArray>& members) {
        members[QStringLiteral("defaultData.xml")].replace(
            "<element id=\"fee\">0.5</element>", "<element id=\"fee\">0.999</element>");
    });
    ASSERT_FALSE(HasFatalFailure());
    view->GetNavigator().GoToNextPage();
    auto* fee = dynamic_cast<CTextControl*>(view->FindControlByName(QStringLiteral("fee")));
    ASSERT_NE(fee, nullptr);
    EXPECT_EQ(fee->GetEditText(), QStringLiteral("1,00 EUR"));
    Type("fee", "1");
    EXPECT_EQ(fee->GetEditText(), QStringLiteral("1,00 EUR"));
    EXPECT_EQ(Shown(QStringLiteral("fee")), QStringLiteral("1"));
    EXPECT_EQ(Shown(QStringLiteral("feeTwice")), QStringLiteral("2"));
    host.messages.clear();
    document->Actions().Saver().OnSave();
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    const std::vector<QJsonObject> records = SavedRecords(package);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].value(QStringLiteral("fee")).toString(), QStringLiteral("1"));
    EXPECT_EQ(records[0].value(QStringLiteral("feeTwice")).toString(), QStringLiteral("2"));
    EXPECT_EQ(records[0].value(QStringLiteral("area")).toString(), QStringLiteral("1.5"));
}

// The leave request (a 2.1 form), changed by each test as its form says.
class LeaveRequestChanged : public ControlGallery {
protected:
    // Each change replaces a text of the member that must be there.
    void Open(const std::vector<std::tuple<QString, QByteArray, QByteArray>>& changes)
    {
        package = PackLeaveRequest(dir.path(), dir.filePath(QStringLiteral("leave.pxtp")), 1, {}, {},
            [&changes](const QString& name, QByteArray& bytes) {
                for (const auto& [member, from, to] : changes) {
                    if (member == name) {
                        EXPECT_TRUE(bytes.contains(from)) << from.toStdString();
                        bytes.replace(from, to);
                    }
                }
            });
        ASSERT_FALSE(package.isEmpty());
        ASSERT_TRUE(document->OnOpenDocument(package));
        view->show();
    }
    // Open on a new document and view, for a case of a table.
    void Reopen(const std::vector<std::tuple<QString, QByteArray, QByteArray>>& changes)
    {
        view.reset();
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CGalleryDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
        view->resize(860, 1200);
        Open(changes);
    }
    QString Shown(const QString& element) const
    {
        return document->GetCurrentInstance()->GetDataRow().GetValue(element);
    }
    CTextControl* Field(const char* name) const
    {
        return dynamic_cast<CTextControl*>(view->FindControlByName(QString::fromLatin1(name)));
    }
    QJsonObject Saved() const
    {
        const std::vector<QJsonObject> records = SavedRecords(package);
        return records.size() == 1 ? records[0] : QJsonObject();
    }

    QTemporaryDir dir;
    QString package;
};

const QString kForm = QStringLiteral("form.pxt");
const QString kData = QStringLiteral("defaultData.xml");
const QByteArray kDaysBinding = "<binding dataset=\"leave\" element=\"days\"/>";
const QByteArray kEntitlementEditable = "<binding dataset=\"leave\" element=\"entitlement\"/>\n"
                                        "        <format xsi:type=\"number-format\">\n"
                                        "          <decimal-point>,</decimal-point>\n"
                                        "        </format>\n"
                                        "        <editable invert=\"true\"/>";

// A number typed over a stored one is taken as typed, also where the text
// typed is the text the field showed: the field knows that the person typed.
// Days stored 10.04 show "10,0" (scale 1), 9.6 at scale 0 shows "10"; the
// days that remain follow what was typed.
TEST_F(LeaveRequestChanged, DaysTypedOverStoredDaysThatShowAlikeAreTakenAsTyped)
{
    const struct {
        const char* stored;
        const char* scale;
        const char* shown;
        const char* typed;
        const char* days;
        const char* remaining;
    } cases[] = {
        {"10.04", "1", "10,0", "10", "10", "20"},
        {"10.04", "1", "10,0", "10,0", "10", "20"},
        {"9.6", "0", "10", "10", "10", "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " typed " + c.typed);
        ASSERT_NO_FATAL_FAILURE(Reopen({
            {kData, "<element id=\"days\">10</element>", QByteArray("<element id=\"days\">") + c.stored + "</element>"},
            {kForm, "<precision>3</precision>\n        <scale>1</scale>\n        <min-value>0.5</min-value>",
                QByteArray("<precision>3</precision>\n        <scale>") + c.scale
                    + "</scale>\n        <min-value>0.5</min-value>"},
        }));
        ASSERT_NE(Field("days"), nullptr);
        EXPECT_EQ(Field("days")->GetEditText(), QString::fromLatin1(c.shown));
        Type("days", c.typed);
        EXPECT_EQ(Field("days")->GetEditText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(Shown(QStringLiteral("days")), QString::fromLatin1(c.days));
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QString::fromLatin1(c.remaining));
        host.messages.clear();
        document->Actions().Saver().OnSave();
        EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        EXPECT_EQ(Saved().value(QStringLiteral("days")).toString(), QString::fromLatin1(c.days));
        EXPECT_EQ(Saved().value(QStringLiteral("remaining")).toString(), QString::fromLatin1(c.remaining));
    }
}

// A field entered, typed into and brought back to its text by the person's
// own keys holds what they typed; a field entered and left, or brought back
// by Escape, keeps the stored number.
TEST_F(LeaveRequestChanged, OnlyTheKeysThatEditMakeATypedNumber)
{
    ASSERT_NO_FATAL_FAILURE(
        Open({{kData, "<element id=\"days\">10</element>", "<element id=\"days\">10.04</element>"}}));
    CTextControl* days = Field("days");
    ASSERT_NE(days, nullptr);
    const QPoint centre = view->Canvas().ControlRectToView(days->GetRect()).center() - view->Canvas().ScrollPosition();
    const auto enter = [&] { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre); };
    enter();
    QTest::keyClick(view.get(), Qt::Key_End);
    view->LeaveActiveControl();
    EXPECT_EQ(Shown(QStringLiteral("days")), QStringLiteral("10.04"));
    enter();
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.get(), QStringLiteral("7"));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    view->LeaveActiveControl();
    EXPECT_EQ(Shown(QStringLiteral("days")), QStringLiteral("10.04"));
    enter();
    QTest::keyClick(view.get(), Qt::Key_End);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClicks(view.get(), QStringLiteral("0"));
    EXPECT_EQ(days->GetEditText(), QStringLiteral("10,0"));
    view->LeaveActiveControl();
    EXPECT_EQ(Shown(QStringLiteral("days")), QStringLiteral("10"));
}

// The calculations read the number the record holds, not the one its field
// shows: a record opened and saved without typing agrees with itself. Days
// stored 9.6 at scale 0 show "10"; the days that remain are 30 - 9.6.
TEST_F(LeaveRequestChanged, CalculationsReadTheNumberTheRecordHolds)
{
    ASSERT_NO_FATAL_FAILURE(Open({
        {kData, "<element id=\"days\">10</element>", "<element id=\"days\">9.64</element>"},
        {kForm, "<precision>3</precision>\n        <scale>1</scale>\n        <min-value>0.5</min-value>",
            "<precision>3</precision>\n        <scale>0</scale>\n        <min-value>0.5</min-value>"},
        {kForm, "<expression>=$entitlement - $days</expression>", "<expression>=$days * 10</expression>"},
        {kForm, "<precision>3</precision>\n        <scale>1</scale>\n        <calculation>",
            "<precision>5</precision>\n        <scale>1</scale>\n        <calculation>"},
    }));
    ASSERT_NE(Field("days"), nullptr);
    EXPECT_EQ(Field("days")->GetEditText(), QStringLiteral("10"));
    // 96.4 at the result's own scale of one place.
    EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("96.4"));
    document->SetModifiedFlag(true);
    document->Actions().Saver().OnSave();
    EXPECT_EQ(Saved().value(QStringLiteral("days")).toString(), QStringLiteral("9.64"));
    EXPECT_EQ(Saved().value(QStringLiteral("remaining")).toString(), QStringLiteral("96.4"));
}

// An entitlement typed over its calculation's suggestion and refused (past
// its maximum, or a text that is no number) feeds no calculation: the
// remaining days are reckoned as with the entitlement empty (the suggestion
// of 30 then stands in), and the record keeps what was typed, which its
// field shows marked.
TEST_F(LeaveRequestChanged, AValueTypedOverASuggestionAndRefusedFeedsNoCalculation)
{
    const struct {
        const char* asksEmpty;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"$entitlement.empty", "99", "99,0"},
        {"$entitlement.empty", "abc", "abc"},
        {"$entitlement._empty == 1", "99", "99,0"},
        {"$entitlement._empty == 1", "abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asksEmpty) + " typed " + c.typed);
        ASSERT_NO_FATAL_FAILURE(Reopen({
            {kForm, "<param name=\"denySaveOnError\">true</param>", "<param name=\"denySaveOnError\">false</param>"},
            {kForm, "<default>30</default>",
                QByteArray("<max-value>40</max-value><default>30</default><calculation><expression>if (") + c.asksEmpty
                    + ") { this.value = 30; }</expression></calculation>"},
            {kForm, kEntitlementEditable,
                kEntitlementEditable.left(kEntitlementEditable.indexOf("\n        <editable"))},
        }));
        ASSERT_NE(Field("entitlement"), nullptr);
        ASSERT_TRUE(Field("entitlement")->IsEditable());
        Type("entitlement", "35");
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("25"));
        Type("entitlement", c.typed);
        EXPECT_EQ(Shown(QStringLiteral("entitlement")), QString::fromLatin1(c.typed));
        EXPECT_EQ(Field("entitlement")->GetEditText(), QString::fromLatin1(c.shown));
        EXPECT_FALSE(Field("entitlement")->IsValid());
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("20"));
        Type("days", "12");
        EXPECT_EQ(Shown(QStringLiteral("entitlement")), QString::fromLatin1(c.typed));
        EXPECT_EQ(Field("entitlement")->GetEditText(), QString::fromLatin1(c.shown));
        EXPECT_FALSE(Field("entitlement")->IsValid());
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("18"));
        document->Actions().Saver().OnSave();
        EXPECT_EQ(Saved().value(QStringLiteral("entitlement")).toString(), QString::fromLatin1(c.typed));
        EXPECT_EQ(Saved().value(QStringLiteral("remaining")).toString(), QStringLiteral("18"));
    }
}

// The person empties the entitlement that a suggestion filled: it stays
// empty as the days are typed after it and in the file saved, and the days
// that remain are reckoned without it.
TEST_F(LeaveRequestChanged, AnEntitlementThePersonEmptiedStaysEmpty)
{
    ASSERT_NO_FATAL_FAILURE(Open({
        {kForm, "<default>30</default>",
            "<default>30</default><calculation><expression>"
            "if ($entitlement._empty == 1) { this.value = 30; }</expression></calculation>"},
        {kForm, kEntitlementEditable, kEntitlementEditable.left(kEntitlementEditable.indexOf("\n        <editable"))},
    }));
    ASSERT_NE(Field("entitlement"), nullptr);
    ASSERT_TRUE(Field("entitlement")->IsEditable());
    EXPECT_EQ(Shown(QStringLiteral("entitlement")), QStringLiteral("30"));
    Type("entitlement", "");
    EXPECT_EQ(Shown(QStringLiteral("entitlement")), QString());
    EXPECT_EQ(Field("entitlement")->GetEditText(), QString());
    EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("-10"));
    Type("days", "12");
    EXPECT_EQ(Shown(QStringLiteral("entitlement")), QString());
    EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("-12"));
    document->Actions().Saver().OnSave();
    EXPECT_FALSE(Saved().contains(QStringLiteral("entitlement")));
    EXPECT_EQ(Saved().value(QStringLiteral("days")).toString(), QStringLiteral("12"));
}

// Read-only days of 40 leave the remaining days below their minimum of 0
// as the record is shown, and the days' check fails: nothing the person
// typed made them so, so the save keeps what was typed (the substitute) and
// tells of the values; the calculation beside them reads the remaining days
// as calculated.
TEST_F(LeaveRequestChanged, AValueThatFailedAsTheRecordWasShownHoldsBackNoSave)
{
    ASSERT_NO_FATAL_FAILURE(Open({
        {kData, "<element id=\"days\">10</element>", "<element id=\"days\">40</element>"},
        {kForm, kDaysBinding, kDaysBinding + "<editable invert=\"true\"/>"},
        {kForm, "<expression>=$entitlement - $days</expression>",
            "<expression>=$entitlement - $days</expression></calculation></element>"
            "<element id=\"overdrawn\" xsi:type=\"string-element\"><max-length>3</max-length><calculation>"
            "<expression>=$remaining &lt; 0 ? \"yes\" : \"no\"</expression>"},
        {kForm, "<scale>1</scale>\n        <calculation>", "<scale>1</scale><min-value>0</min-value><calculation>"},
    }));
    ASSERT_NE(Field("remaining"), nullptr);
    EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("-10"));
    EXPECT_FALSE(Field("remaining")->IsValid());
    EXPECT_EQ(Shown(QStringLiteral("overdrawn")), QStringLiteral("yes"));
    Type("substitute", "Max Peters");
    host.messages.clear();
    document->Actions().Saver().OnSave();
    EXPECT_FALSE(document->IsModified());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_KEPT_DESPITE_CHECKS);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("Remaining days")))
        << host.messages[0].text.toStdString();
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("More days are asked for")))
        << host.messages[0].text.toStdString();
    const QJsonObject saved = Saved();
    EXPECT_EQ(saved.value(QStringLiteral("substitute")).toString(), QStringLiteral("Max Peters"));
    EXPECT_EQ(saved.value(QStringLiteral("remaining")).toString(), QStringLiteral("-10"));
    EXPECT_EQ(saved.value(QStringLiteral("overdrawn")).toString(), QStringLiteral("yes"));
}

// A calculation ended past its time leaves the days that remain from before
// the days typed. Each time (the second as the first) the field is marked
// invalid with words of its own, which a reader hears as its description,
// and the person is told which fields were not recalculated; days its
// calculation takes to its end again take the mark away. Stopped for
// good, it stays marked, and the save keeps the record and names the field.
TEST_F(LeaveRequestChanged, ARemainingLeftFromBeforeIsMarkedToldAndNamedAtTheSave)
{
    ASSERT_NO_FATAL_FAILURE(Open({{kForm, "<expression>=$entitlement - $days</expression>",
        "<expression>if ($days &gt; 5) { while (true) {} } return $entitlement - $days;</expression>"}}));
    ASSERT_NE(Field("remaining"), nullptr);
    host.scriptHost.notRecalculated.clear();
    const struct {
        const char* days;
        const char* remaining;
        bool marked;
    } commits[] = {{"5", "25", false}, {"7", "25", true}, {"6", "25", true}, {"3", "27", false}, {"8", "27", true}};
    size_t told = 0;
    for (const auto& commit : commits) {
        SCOPED_TRACE(commit.days);
        Type("days", commit.days);
        EXPECT_EQ(Shown(QStringLiteral("days")), QString::fromLatin1(commit.days));
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QString::fromLatin1(commit.remaining));
        EXPECT_EQ(Field("remaining")->IsValid(), !commit.marked);
        EXPECT_EQ(
            Field("remaining")->Accessibility().description == LoadString(IDS_FIELD_NOT_RECALCULATED), commit.marked);
        told += commit.marked ? 1 : 0;
        ASSERT_EQ(host.scriptHost.notRecalculated.size(), told);
        if (commit.marked) {
            EXPECT_EQ(host.scriptHost.notRecalculated.back(), QStringList {QStringLiteral("remaining")});
        }
    }
    host.messages.clear();
    document->Actions().Saver().OnSave();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_SAVED_NOT_RECALCULATED);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("Remaining days")))
        << host.messages[0].text.toStdString();
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(Saved().value(QStringLiteral("days")).toString(), QStringLiteral("8"));
    EXPECT_EQ(Saved().value(QStringLiteral("remaining")).toString(), QStringLiteral("27"));
    EXPECT_FALSE(Field("remaining")->IsValid());
}

// Whether a calculated value past its bound holds back a save is decided by
// what happened in the record. The days that remain past their minimum as
// the record is shown hold back nothing: (a) in an editable field whose
// calculation takes back whatever is typed into it, (b) fed only by a field
// on a page the form never shows. (c) The days that remain made past their
// maximum by the days typed, through a function of the form's init script,
// hold back the save until the days are mended.
TEST_F(LeaveRequestChanged, ACalculatedValuePastItsBoundHoldsBackASaveWhereTypingMadeIt)
{
    const QByteArray remainingReadOnly
        = "<editable invert=\"true\"/>\n        <param name=\"textToSpeech\">Remaining days";
    const QByteArray scale = "<scale>1</scale>\n        <calculation>";
    const QByteArray hiddenPage = "<page id=\"p2\" title=\"Elsewhere\" type=\"fixed\" width=\"210\" height=\"297\" "
                                  "default-unit=\"mm\"><visible invert=\"true\"/><segment id=\"p2s\" height=\"40\" "
                                  "type=\"body\"><control xsi:type=\"text-control\" id=\"daysElsewhere\"><location "
                                  "x=\"10\" y=\"10\" width=\"25\" height=\"8\" z-order=\"1\"/><binding "
                                  "dataset=\"leave\" element=\"days\"/></control></segment></page>\n</form>";
    const QByteArray initScript = "<script id=\"init:helpers\" language=\"JavaScript\"><body>"
                                  "function load() { return $entitlement - $days; }</body></script>\n  <page id=\"p1\"";
    const struct {
        const char* road;
        std::vector<std::tuple<QString, QByteArray, QByteArray>> changes;
        const char* field;
        const char* typed;
        const char* remaining;
        bool kept;
    } cases[] = {
        {"a: an editable field the calculation takes back",
            {{kData, "<element id=\"days\">10</element>", "<element id=\"days\">40</element>"},
                {kForm, kDaysBinding, kDaysBinding + "<editable invert=\"true\"/>"},
                {kForm, scale, "<scale>1</scale><min-value>0</min-value><calculation>"},
                {kForm, remainingReadOnly, "<param name=\"textToSpeech\">Remaining days"}},
            "remaining", "7", "-10", true},
        {"b: fed only from a page never shown",
            {{kData, "<element id=\"days\">10</element>", "<element id=\"days\">40</element>"},
                {kForm, kDaysBinding, kDaysBinding + "<editable invert=\"true\"/>"},
                {kForm, scale, "<scale>1</scale><min-value>0</min-value><calculation>"},
                {kForm, "</form>", hiddenPage}},
            nullptr, nullptr, "-10", true},
        {"c: made past its bound through an init script's function",
            {{kForm, "<expression>=$entitlement - $days</expression>", "<expression>=load()</expression>"},
                {kForm, "<page id=\"p1\"", initScript},
                {kForm, scale, "<scale>1</scale><max-value>25</max-value><calculation>"}},
            "days", "2", "28", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        ASSERT_NO_FATAL_FAILURE(Reopen(c.changes));
        ASSERT_NE(Field("remaining"), nullptr);
        EXPECT_EQ(Field("remaining")->IsEditable(), c.field && std::string(c.field) == "remaining");
        if (c.field)
            Type(c.field, c.typed);
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QString::fromLatin1(c.remaining));
        EXPECT_FALSE(Field("remaining")->IsValid());
        Type("substitute", "Max Peters");
        host.messages.clear();
        document->Actions().Saver().OnSave();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("Remaining days")))
            << host.messages[0].text.toStdString();
        if (c.kept) {
            EXPECT_EQ(host.messages[0].stringId, IDS_KEPT_DESPITE_CHECKS);
            EXPECT_FALSE(document->IsModified());
            EXPECT_EQ(Saved().value(QStringLiteral("substitute")).toString(), QStringLiteral("Max Peters"));
            EXPECT_EQ(Saved().value(QStringLiteral("remaining")).toString(), QString::fromLatin1(c.remaining));
            continue;
        }
        // Refused; the days mended, the save goes through.
        EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_ERRORS);
        EXPECT_TRUE(document->IsModified());
        EXPECT_EQ(Saved().value(QStringLiteral("substitute")).toString(), QStringLiteral("Ana Çelik"));
        Type("days", "8");
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("22"));
        host.messages.clear();
        document->Actions().Saver().OnSave();
        EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        EXPECT_EQ(Saved().value(QStringLiteral("remaining")).toString(), QStringLiteral("22"));
    }
}

namespace {

// Every number field of the leave request grouped by "." with its decimal
// comma: a stored "40.5" read as that field reads a typed text would be 405.
const std::tuple<QString, QByteArray, QByteArray> kGroupedNumbers {kForm, "<decimal-point>,</decimal-point>",
    "<decimal-point>,</decimal-point><grouping separator=\".\">3</grouping>"};
// The leave request as a register of two: the second record asks for 2.5
// days and keeps the 27.5 that remain as they were calculated.
const std::tuple<QString, QByteArray, QByteArray> kLeaveRegister {kForm, "<param name=\"denySaveOnError\">true</param>",
    "<param name=\"denySaveOnError\">true</param><param name=\"multiInstanceMode\">true</param>"};
const std::tuple<QString, QByteArray, QByteArray> kSecondLeave {kData, "</instance>",
    "</instance><instance><datarow><key>B20345</key><element id=\"employeeId\">B20345</element>"
    "<element id=\"employeeName\">Mia Roth</element><element id=\"firstDay\">01.09.2026</element>"
    "<element id=\"lastDay\">03.09.2026</element><element id=\"days\">2.5</element>"
    "<element id=\"entitlement\">30</element><element id=\"remaining\">27.5</element></datarow></instance>"};
const std::tuple<QString, QByteArray, QByteArray> kRemainingAtMost25 {
    kForm, "<scale>1</scale>\n        <calculation>", "<scale>1</scale><max-value>25</max-value><calculation>"};

// The record saved last whose employee is that one.
QJsonObject SavedLeave(const QString& package, const QString& employeeId)
{
    for (const QJsonObject& record : SavedRecords(package)) {
        if (record.value(QStringLiteral("employeeId")).toString() == employeeId) {
            return record;
        }
    }
    return {};
}

} // namespace

// Days stored 10.04 show "10,0". A close whose No drops the record's
// changes, or the new record, brings the record back as the register holds
// it, whatever field had the keyboard: the record the close writes, or the
// save after a Cancel of the package's question, keeps 10.04. The package
// holds the record's substitute saved before.
TEST_F(LeaveRequestChanged, ACloseThatDropsTheRecordsChangesKeepsTheHeldNumbers)
{
    const struct {
        const char* road;
        bool newRecord;
        MessageAnswer package;
    } roads[] = {
        {"a new record, its days entered; Yes writes the package", true, MessageAnswer::Yes},
        {"a new record, its days entered; Cancel, then a save", true, MessageAnswer::Cancel},
        {"12 typed over the days; Yes writes the package", false, MessageAnswer::Yes},
        {"12 typed over the days; Cancel, then a save", false, MessageAnswer::Cancel},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_NO_FATAL_FAILURE(Reopen(
            {kLeaveRegister, {kData, "<element id=\"days\">10</element>", "<element id=\"days\">10.04</element>"}}));
        Type("substitute", "Max Peters");
        document->Actions().Saver().OnSaveRecord();
        ASSERT_TRUE(document->IsPackageModified());
        ASSERT_FALSE(document->IsModified());
        if (road.newRecord) {
            document->Actions().Records().OnNewRecord();
            ASSERT_EQ(document->GetFormData()->GetInstanceCount(), 2);
            Type("employeeId", "C30456");
            // Entered as Tab enters it: no key.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                view->Canvas().ControlRectToView(Field("days")->GetRect()).center() - view->Canvas().ScrollPosition());
            ASSERT_EQ(view->GetActiveControl(), Field("days"));
            EXPECT_EQ(Field("days")->GetEditText(), QString());
        } else {
            Type("days", "12");
            ASSERT_EQ(view->GetActiveControl(), Field("days"));
        }
        host.messages.clear();
        host.sink.m_answers = {MessageAnswer::No, road.package};
        EXPECT_EQ(document->SaveModified(), road.package == MessageAnswer::Yes);
        ASSERT_EQ(host.messages.size(), 2u);
        EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_CURRENT_INSTANCE);
        EXPECT_EQ(host.messages[1].stringId, IDS_SAVE_FORM_CHANGES);
        EXPECT_EQ(Shown(QStringLiteral("days")), QStringLiteral("10.04"));
        if (road.package == MessageAnswer::Cancel) {
            EXPECT_EQ(Field("days")->GetEditText(), QStringLiteral("10,0"));
            EXPECT_FALSE(document->IsModified());
            document->Actions().Saver().OnSave();
        }
        EXPECT_EQ(Shown(QStringLiteral("days")), QStringLiteral("10.04"));
        const std::vector<QJsonObject> records = SavedRecords(package);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].value(QStringLiteral("employeeId")).toString(), QStringLiteral("A10234"));
        EXPECT_EQ(records[0].value(QStringLiteral("days")).toString(), QStringLiteral("10.04"));
        EXPECT_EQ(records[0].value(QStringLiteral("substitute")).toString(), QStringLiteral("Max Peters"));
    }
}

// Days of 40,5 typed past their maximum of 30 are refused and kept as typed.
// Whatever shows the record's values again (a day chosen in another field's
// calendar, the page's values loaded again, a save that told of the kept
// value) shows "40,5" through the field's format: nothing reads the stored
// "40.5" as a typed text, where "." groups digits, and the record and the
// file keep 40.5. Days typed as a text that is no number ("vier") are
// refused and kept as typed alike: shown again as they stand, marked, and
// read as empty.
TEST_F(LeaveRequestChanged, ARefusedNumberShownAgainIsShownThroughItsFieldsFormat)
{
    const struct {
        const char* typed;
        const char* held;
    } typings[] = {
        {"40,5", "40.5"},
        {"vier", "vier"},
    };
    const struct {
        const char* road;
        std::function<void()> show;
    } roads[] = {
        {"a day chosen in the first day's calendar",
            [this] {
                auto* firstDay = dynamic_cast<CDateField*>(view->FindControlByName(QStringLiteral("firstDay")));
                ASSERT_NE(firstDay, nullptr);
                firstDay->ChooseDate(QDate(2026, 8, 5));
                EXPECT_EQ(Shown(QStringLiteral("firstDay")).left(10), QStringLiteral("05.08.2026"));
            }},
        {"the page's values loaded again", [this] { view->Controls().LoadInstanceValues(); }},
        {"a save that told of the kept value", [this] { document->Actions().Saver().OnSave(); }},
    };
    for (const auto& typing : typings) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(road.road) + " after " + typing.typed);
            ASSERT_NO_FATAL_FAILURE(Reopen({
                kGroupedNumbers,
                {kForm, "<min-value>0.5</min-value>", "<min-value>0.5</min-value><max-value>30</max-value>"},
                {kForm, "<param name=\"denySaveOnError\">true</param>",
                    "<param name=\"denySaveOnError\">false</param>"},
            }));
            Type("days", typing.typed);
            ASSERT_NE(Field("days"), nullptr);
            EXPECT_FALSE(Field("days")->IsValid());
            EXPECT_EQ(Shown(QStringLiteral("days")), QString::fromLatin1(typing.held));
            ASSERT_NO_FATAL_FAILURE(road.show());
            EXPECT_EQ(Field("days")->GetEditText(), QString::fromLatin1(typing.typed));
            EXPECT_FALSE(Field("days")->IsValid());
            EXPECT_EQ(Shown(QStringLiteral("days")), QString::fromLatin1(typing.held));
            // A refused value feeds no calculation: the days that remain read
            // it as empty.
            EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("30"));
            document->SetModifiedFlag(true);
            document->Actions().Saver().OnSave();
            EXPECT_EQ(Saved().value(QStringLiteral("days")).toString(), QString::fromLatin1(typing.held));
        }
    }
}

// Days typed as a text that is no number refuse the save (denySaveOnError)
// as long as they stand: a day chosen in another field's calendar shows the
// record again and leaves them in their field, marked, and Ctrl+S still
// refuses, writing nothing.
TEST_F(LeaveRequestChanged, ATextThatIsNoNumberHoldsBackTheSaveAfterAnotherFieldsChoice)
{
    ASSERT_NO_FATAL_FAILURE(Open({}));
    const QByteArray before = [this] {
        QFile file(package);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    Type("days", "vier");
    auto* firstDay = dynamic_cast<CDateField*>(view->FindControlByName(QStringLiteral("firstDay")));
    ASSERT_NE(firstDay, nullptr);
    firstDay->ChooseDate(QDate(2026, 8, 5));
    ASSERT_NE(Field("days"), nullptr);
    EXPECT_EQ(Field("days")->GetEditText(), QStringLiteral("vier"));
    EXPECT_FALSE(Field("days")->IsValid());
    EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("30"));
    host.messages.clear();
    document->Actions().Saver().OnSave();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_ERRORS) << host.messages[0].text.toStdString();
    EXPECT_TRUE(document->IsModified());
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A box reads as it shows: ticked for "true" in any case, unticked (false)
// for anything else, a box without a value too. The remaining days are
// `$urgent == false ? 0 : 25` and the hint is shown while urgent equals
// false; neither showing the record nor a commit of another field writes
// anything of the box, and the save keeps it as it was written.
TEST_F(LeaveRequestChanged, ABoxReadsAsItShowsEverywhere)
{
    const struct {
        const char* stored;
        bool ticked;
        const char* remaining;
    } cases[] = {
        {nullptr, false, "0"},
        {"false", false, "0"},
        {"FALSE", false, "0"},
        {"true", true, "25"},
        {"True", true, "25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no value");
        const QByteArray stored = c.stored ? QByteArray("<element id=\"urgent\">") + c.stored + "</element>" : "";
        ASSERT_NO_FATAL_FAILURE(Reopen({
            {kData, "<element id=\"urgent\">false</element>", stored},
            {kForm, "<element id=\"urgent\" xsi:type=\"boolean-element\">\n        <default>false</default>",
                "<element id=\"urgent\" xsi:type=\"boolean-element\">"},
            {kForm, "<expression>=$entitlement - $days</expression>",
                "<expression>=$urgent == false ? 0 : 25</expression>"},
            {kForm,
                "operation=\"greater\">\n          <source dataset=\"leave\" element=\"days\"/>\n"
                "          <fixed-value>3</fixed-value>",
                "operation=\"equals\">\n          <source dataset=\"leave\" element=\"urgent\"/>\n"
                "          <fixed-value>false</fixed-value>"},
        }));
        auto* box = dynamic_cast<CCheckBoxControl*>(view->FindControlByName(QStringLiteral("urgent")));
        auto* hint = static_cast<CControl*>(view->FindControlByName(QStringLiteral("substituteHint")));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(hint, nullptr);
        const QString held = c.stored ? QString::fromLatin1(c.stored) : QString();
        for (const char* step : {"shown", "after a commit of another field"}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(box->GetCheck(), c.ticked ? 1 : 0);
            EXPECT_EQ(Shown(QStringLiteral("remaining")), QString::fromLatin1(c.remaining));
            EXPECT_EQ(hint->GetProps()->IsVisible(), !c.ticked);
            EXPECT_EQ(Shown(QStringLiteral("urgent")), held);
            Type("substitute", "Eva Lind");
        }
        document->Actions().Saver().OnSave();
        EXPECT_EQ(Saved().value(QStringLiteral("urgent")).toString(), held);
        EXPECT_EQ(Saved().value(QStringLiteral("remaining")).toString(), QString::fromLatin1(c.remaining));
    }
}

// A record whose calculated days that remain were kept past their maximum
// (27.5 against 25) shows them "27,5" on every road that shows it or shows
// it again, and nothing the person typed made them so: a save keeps what was
// typed and tells of them.
TEST_F(LeaveRequestChanged, ARecordKeptPastABoundShowsItsNumbersThroughTheirFormatOnEveryRoad)
{
    const auto second = [this] { ASSERT_TRUE(document->SelectInstance(2, true)); };
    const struct {
        const char* road;
        std::function<void()> show;
    } roads[] = {
        {"the record box", second},
        {"the next record", [this] { document->Actions().Records().OnNextRecord(); }},
        {"the record before it deleted", [this] { document->Actions().Records().OnDeleteRecord(); }},
        {"its changes discarded",
            [&, this] {
                second();
                Type("substitute", "Ole Berg");
                document->Actions().Records().OnDiscardChanges();
            }},
        {"a save that told of the kept value",
            [&, this] {
                second();
                Type("substitute", "Ole Berg");
                document->Actions().Saver().OnSave();
                EXPECT_EQ(SavedLeave(package, QStringLiteral("B20345")).value(QStringLiteral("substitute")),
                    QStringLiteral("Ole Berg"));
            }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_NO_FATAL_FAILURE(Reopen({kGroupedNumbers, kLeaveRegister, kSecondLeave, kRemainingAtMost25}));
        ASSERT_NO_FATAL_FAILURE(road.show());
        ASSERT_EQ(document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("employeeId")),
            QStringLiteral("B20345"));
        ASSERT_NE(Field("remaining"), nullptr);
        EXPECT_EQ(Field("remaining")->GetEditText(), QStringLiteral("27,5"));
        EXPECT_FALSE(Field("remaining")->IsValid());
        EXPECT_EQ(Field("days")->GetEditText(), QStringLiteral("2,5"));
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("27.5"));
        Type("substitute", "Eva Lind");
        host.messages.clear();
        document->Actions().Saver().OnSave();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_KEPT_DESPITE_CHECKS) << host.messages[0].text.toStdString();
        const QJsonObject saved = SavedLeave(package, QStringLiteral("B20345"));
        EXPECT_EQ(saved.value(QStringLiteral("substitute")).toString(), QStringLiteral("Eva Lind"));
        EXPECT_EQ(saved.value(QStringLiteral("remaining")).toString(), QStringLiteral("27.5"));
        EXPECT_EQ(saved.value(QStringLiteral("days")).toString(), QStringLiteral("2.5"));
    }
}

// Days stored 10.04 show "10,0"; 12345 typed over them is refused (too many
// digits). Discard Changes shows the record as it is held: "10,0", valid,
// and a save after it keeps the record's 10.04 with what is typed next.
TEST_F(LeaveRequestChanged, DiscardAfterARefusedNumberShowsTheHeldNumberThroughItsFormat)
{
    ASSERT_NO_FATAL_FAILURE(
        Open({kGroupedNumbers, {kData, "<element id=\"days\">10</element>", "<element id=\"days\">10.04</element>"}}));
    ASSERT_NE(Field("days"), nullptr);
    EXPECT_EQ(Field("days")->GetEditText(), QStringLiteral("10,0"));
    Type("days", "12345");
    EXPECT_FALSE(Field("days")->IsValid());
    document->Actions().Records().OnDiscardChanges();
    EXPECT_EQ(Shown(QStringLiteral("days")), QStringLiteral("10.04"));
    EXPECT_EQ(Field("days")->GetEditText(), QStringLiteral("10,0"));
    EXPECT_TRUE(Field("days")->IsValid());
    Type("substitute", "Max Peters");
    host.messages.clear();
    document->Actions().Saver().OnSave();
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_EQ(Saved().value(QStringLiteral("days")).toString(), QStringLiteral("10.04"));
    EXPECT_EQ(Saved().value(QStringLiteral("substitute")).toString(), QStringLiteral("Max Peters"));
}

// A record's days are shown through the field's format only where they are
// a number as the data writes it ("." its only point, no grouping): "12.5"
// shows "12,5". Days written otherwise ("1.234.567", "2,5", "1.234,5") are
// shown as they stand and marked, on the page shown and again after the field
// is entered and left: read as if typed, the field's grouping and point would
// make another number of them. The record keeps them as they are, and the
// calculation of the days that remain reads them as no days, as the field
// judges them (not "1.234.567" as 1.234). One rule judges them for both:
// "+12.5" is a number to the field as to the calculation, "12.5 " and "1e1"
// are none to either.
TEST_F(LeaveRequestChanged, DaysTheDataDoesNotWriteAsANumberAreShownAsTheyStand)
{
    const struct {
        const char* stored;
        const char* shown;
        bool valid;
        const char* remaining;
    } cases[] = {
        {"12.5", "12,5", true, "17.5"},
        {"1.234.567", "1.234.567", false, "30"},
        {"2,5", "2,5", false, "30"},
        {"1.234,5", "1.234,5", false, "30"},
        {"+12.5", "12,5", true, "17.5"},
        {"12.5 ", "12.5 ", false, "30"},
        {"1e1", "1e1", false, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_NO_FATAL_FAILURE(Reopen({
            kGroupedNumbers,
            {kData, "<element id=\"days\">10</element>", QByteArray("<element id=\"days\">") + c.stored + "</element>"},
            {kForm, "<precision>3</precision>\n        <scale>1</scale>\n        <min-value>0.5</min-value>",
                "<precision>9</precision>\n        <scale>1</scale>\n        <min-value>0.5</min-value>"},
        }));
        ASSERT_NE(Field("days"), nullptr);
        EXPECT_EQ(Field("days")->GetEditText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(Field("days")->IsValid(), c.valid);
        EXPECT_EQ(Shown(QStringLiteral("days")), QString::fromLatin1(c.stored));
        EXPECT_EQ(Shown(QStringLiteral("remaining")), QString::fromLatin1(c.remaining));
        // Entered and left without a key.
        const QPoint centre
            = view->Canvas().ControlRectToView(Field("days")->GetRect()).center() - view->Canvas().ScrollPosition();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        view->LeaveActiveControl();
        EXPECT_EQ(Field("days")->GetEditText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(Field("days")->IsValid(), c.valid);
        EXPECT_EQ(Shown(QStringLiteral("days")), QString::fromLatin1(c.stored));
    }
}

// A record made by New is judged by itself. The register's days that remain
// are at most 25. (a) Read-only days: the new record's 30 remaining failed
// as it was shown, so an ID and a name typed are kept, and the 30 told.
// (b) Editable days, New from the second record (27.5 remaining, failing as
// shown): 2,5 days typed make the new record's 27.5, past the bound by the
// person's typing, though the record shown before showed the same.
TEST_F(LeaveRequestChanged, ANewRecordIsJudgedByItself)
{
    const QByteArray noMandatory = "<mandatory/>";
    const struct {
        const char* road;
        bool daysReadOnly;
        int from;
        const char* days;
        bool kept;
    } cases[] = {
        {"a: nothing typed made the remaining days fail", true, 1, nullptr, true},
        {"b: the days typed made them fail", false, 2, "2,5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        std::vector<std::tuple<QString, QByteArray, QByteArray>> changes {
            kLeaveRegister, kSecondLeave, kRemainingAtMost25, {kForm, noMandatory, ""}};
        if (c.daysReadOnly) {
            changes.push_back({kForm, kDaysBinding, kDaysBinding + "<editable invert=\"true\"/>"});
        }
        ASSERT_NO_FATAL_FAILURE(Reopen(changes));
        ASSERT_TRUE(document->SelectInstance(c.from, true));
        document->Actions().Records().OnNewRecord();
        ASSERT_EQ(document->GetFormData()->GetInstanceCount(), 3);
        Type("employeeId", "C30456");
        Type("employeeName", "Eva Lind");
        if (c.days) {
            Type("days", c.days);
            EXPECT_EQ(Shown(QStringLiteral("remaining")), QStringLiteral("27.5"));
        }
        EXPECT_FALSE(Field("remaining")->IsValid());
        host.messages.clear();
        document->Actions().Saver().OnSave();
        ASSERT_FALSE(host.messages.empty());
        EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("Remaining days")))
            << host.messages[0].text.toStdString();
        EXPECT_EQ(host.messages[0].stringId, c.kept ? IDS_KEPT_DESPITE_CHECKS : IDS_SAVE_ERRORS)
            << host.messages[0].text.toStdString();
        EXPECT_EQ(SavedLeave(package, QStringLiteral("C30456")).isEmpty(), !c.kept);
    }
}

// Days stored 10.04 show "10,0". Keys that change no text (End then Delete
// at the end, Home then Backspace at the start) and typing undone back to
// the text the field was entered with are no typing: the record and the
// file keep 10.04, and the record is not changed by them.
TEST_F(LeaveRequestChanged, KeysThatChangeNoTextAreNoTyping)
{
    const struct {
        const char* keys;
        std::function<void()> press;
    } cases[] = {
        {"End, Delete",
            [this] {
                QTest::keyClick(view.get(), Qt::Key_End);
                QTest::keyClick(view.get(), Qt::Key_Delete);
            }},
        {"Home, Backspace",
            [this] {
                QTest::keyClick(view.get(), Qt::Key_Home);
                QTest::keyClick(view.get(), Qt::Key_Backspace);
            }},
        {"7 typed over it, undone",
            [this] {
                QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(view.get(), QStringLiteral("7"));
                QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_NO_FATAL_FAILURE(
            Reopen({{kData, "<element id=\"days\">10</element>", "<element id=\"days\">10.04</element>"}}));
        CTextControl* days = Field("days");
        ASSERT_NE(days, nullptr);
        // The keys reach the field as the person's do, through the window
        // that has the keyboard (Home and Undo are the view's commands).
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            view->Canvas().ControlRectToView(days->GetRect()).center() - view->Canvas().ScrollPosition());
        c.press();
        EXPECT_EQ(days->GetEditText(), QStringLiteral("10,0"));
        EXPECT_FALSE(days->HasTyping());
        view->LeaveActiveControl();
        EXPECT_EQ(Shown(QStringLiteral("days")), QStringLiteral("10.04"));
        EXPECT_FALSE(document->IsModified());
        document->SetModifiedFlag(true);
        document->Actions().Saver().OnSave();
        EXPECT_EQ(Saved().value(QStringLiteral("days")).toString(), QStringLiteral("10.04"));
    }
}
