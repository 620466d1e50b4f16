// The combobox on a form page: stepping, the list's size, choosing with and
// without an id control, the list keys, the opener pressed while the page
// is scrolled, a barcode template filled from a combobox, and the list or
// calendar closing when its field commits.
#include "filler/view/accessibility_test_support.h"
#include "filler/view/barcode_control.h"
#include "filler/view/calendar_accessible.h"
#include "filler/view/combobox_control.h"
#include "filler/view/date_field.h"
#include "filler/view/form_controls.h"
#include "filler/view/pxt_view.h"

#include "filler/document/document_account.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/page_units.h"
#include "filler/model/string_table.h"
#include "filler/view/text_test_support.h"
#include "filler/view/view_fakes.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a form from element and control XML, fills a fake document around it and shows the view
// of its first page. Each test gets a complete page whose controls already hold the instance's
// values.
struct CComboView {
    CComboView(const std::string& elements, const std::string& controls,
        const std::string& styles = "<style attribute=\"font-family\">Arial</style>",
        std::shared_ptr<CDocumentAccount> account = nullptr)
        : form(MakeForm(elements, controls, styles))
        , instance(form.get())
    {
        document.form = form.get();
        document.instance = &instance;
        // The account is optional. A test passes one to change the document's limits, such as the
        // help text budget.
        document.account = std::move(account);
        view = std::make_unique<CPXTView>(document, frame, sink);
        view->resize(700, 300);
        view->SetPage(form->GetPage(0));
        view->Controls().LoadInstanceValues();
        view->show();
        // grab renders the viewport once before the test drives the page.
        view->viewport()->grab();
    }
    // The view lets go of the page before the members go.
    ~CComboView() { view->SetPage(nullptr); }
    CComboboxControl* Combo(const char* id) const
    {
        // The control is first cast to CControl, then to the combobox, so another kind of field
        // gives null and the test's ASSERT_NE stops there.
        return dynamic_cast<CComboboxControl*>(static_cast<CControl*>(view->FindControlByName(QString::fromUtf8(id))));
    }
    // Reads the stored value from the instance's data row, not the text shown in the field.
    QString Value(const char* element) const { return instance.GetDataRow().GetValue(QString::fromUtf8(element)); }
    void Set(const char* element, const char* value)
    {
        instance.SetValue(QString::fromUtf8(element), QString::fromUtf8(value));
        // Reloading makes every field show the value just set, as opening a record would.
        view->Controls().LoadInstanceValues();
    }

    std::unique_ptr<CForm> form;
    CInstance instance;
    CFakeViewDocument document;
    CFakeViewFrame frame;
    CRecordingMessageSink sink;
    std::unique_ptr<CPXTView> view;
};

// A text control two inches wide and 0.3 high at x 0.5, bound to the element, with the select and
// any extra children appended inside it.
std::string Combo(const char* id, const char* element, const std::string& select, const char* y = "0.5",
    const std::string& extra = "")
{
    return std::string("<control xsi:type=\"Text\" id=\"") + id + "\"><location x=\"0.5\" y=\"" + y
        + "\" width=\"2\" height=\"0.3\"/><styleclass>base</styleclass><binding path=\"/d/@" + element + "\"/>" + select
        + extra + "</control>";
}

// Items are the letters from A onward: Validation(3) gives A, B, C in that order, since sorting is
// off.
std::string Validation(int count)
{
    std::string items;
    for (int i = 0; i < count; ++i) {
        items += std::string("<item>") + char('A' + i) + "</item>";
    }
    return "<select xsi:type=\"SimpleSelect\" mode=\"validation\" sort-items=\"false\"><list>" + items
        + "</list></select>";
}

// The select is left open so that each test can append "</select>", or an id-control element
// followed by it.
const std::string kKeyValue = "<select xsi:type=\"SimpleSelect\" mode=\"keyValue\" sort-items=\"false\"><list>"
                              "<item id=\"A\">Alpha</item><item id=\"B\">Beta</item></list>";

class ComboboxControl : public ::testing::Test {
protected:
    // Registration is done once for the whole suite, before any view is made.
    static void SetUpTestSuite() { RegisterFormControls(); }
};

} // namespace

TEST_F(ComboboxControl, UpAndDownStepThroughTheChoices)
{
    CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/>", Combo("c", "c", Validation(3)));
    CComboboxControl* combo = v.Combo("c");
    ASSERT_NE(combo, nullptr);
    struct Case {
        const char* value;
        int direction; // 1 Up, 0 Down
        const char* result;
    };
    // Traced through Step with entries A, B, C: from B, 1 goes to C and 0 to A. From C, 1 clears,
    // and from A, 0 clears. From empty, 1 goes to A and 0 to C. "X" matches no entry and is
    // cleared.
    const Case cases[] = {
        {"B", 1, "C"},
        {"B", 0, "A"},
        {"C", 1, ""},
        {"A", 0, ""},
        {"", 1, "A"},
        {"", 0, "C"},
        {"X", 1, ""},
    };
    for (const Case& c : cases) {
        v.Set("c", c.value);
        combo->Step(c.direction);
        EXPECT_EQ(v.Value("c"), QString::fromUtf8(c.result)) << c.value << " " << c.direction;
        // The shown text must follow the stored value, which Step's reload provides.
        EXPECT_EQ(combo->GetEditText(), QString::fromUtf8(c.result));
    }
    // The keys of the active field do the same.
    v.Set("c", "B");
    combo->Activate();
    // With the field active, Up and Down reach HandleKey, which calls Step with 1 and 0.
    QTest::keyClick(v.view.get(), Qt::Key_Up);
    EXPECT_EQ(v.Value("c"), QStringLiteral("C"));
    QTest::keyClick(v.view.get(), Qt::Key_Down);
    EXPECT_EQ(v.Value("c"), QStringLiteral("B"));
}

TEST_F(ComboboxControl, ListSizeFollowsTheEntriesAndLines)
{
    struct Case {
        int items;
        const char* params;
        int rows;
        bool scrollBar;
    };
    // Rows are min(lines, items + 1) + 1. Three items with 7 lines give min(7, 4) + 1 = 5, ten
    // items give 8, and ten items with 3 lines give 4.
    const Case cases[] = {
        {3, "", 5, false},
        {10, "", 8, true},
        {10, "<param name=\"selectbox.lines\">3</param>", 4, true},
    };
    for (const Case& c : cases) {
        CComboView v(
            "<element id=\"c\" xsi:type=\"StringElement\"/>", Combo("c", "c", Validation(c.items), "0.5", c.params));
        CComboboxControl* combo = v.Combo("c");
        ASSERT_NE(combo, nullptr);
        combo->OpenList();
        ASSERT_TRUE(combo->IsListOpen());
        QListWidget* list = combo->List();
        const int itemHeight = list->sizeHintForRow(0);
        EXPECT_EQ(list->height(), c.rows * itemHeight) << c.items;
        EXPECT_EQ(list->count(), c.items + 1);
        const QRect field = v.view->Canvas().ControlRectToView(combo->GetRect());
        EXPECT_EQ(list->x(), field.x());
        EXPECT_EQ(list->y(), field.y() + field.height());
        // Without a width from the form, the list is at least the field plus 16 pixels.
        EXPECT_GE(list->width(), field.width() + 16);
        (void)c.scrollBar;
    }
    // A width given in centimetres, its integer part.
    CComboView w("<element id=\"c\" xsi:type=\"StringElement\"/>",
        Combo("c", "c", Validation(3), "0.5", "<param name=\"selectbox.width\">2.5cm</param>"));
    w.Combo("c")->OpenList();
    // Only the integer part of "2.5cm" counts, so the list is exactly two centimetres at 96 dpi.
    EXPECT_EQ(w.Combo("c")->List()->width(), LengthToDevice(kUnitCentimetre, 2, 96, 96));
}

// The form's entries of half a million letters or of 100,000 lines are
// listed as a message carries them, the list as wide as what it shows; a
// choice takes its whole entry.
TEST_F(ComboboxControl, LongEntriesAreListedCutAndChosenWhole)
{
    const struct {
        const char* what;
        std::string item;
        QString entry;
        QString shown;
    } cases[] = {
        {"500,000 letters", std::string(500000, 'x'), QString(500000, u'x'),
            QString(kMostArgumentCharacters, u'x') + QStringLiteral("...")},
        {"100,000 lines", QByteArray("line&#10;").repeated(100000).toStdString(),
            QStringLiteral("line\n").repeated(100000),
            QStringLiteral("line\n").repeated(kMostArgumentLines - 1) + QStringLiteral("line...")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Entry 1 is the short "A" and entry 2 the long one, after the empty entry at 0.
        const std::string select = "<select xsi:type=\"SimpleSelect\" mode=\"validation\" sort-items=\"false\"><list>"
                                   "<item>A</item><item>"
            + c.item + "</item></list></select>";
        CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/>", Combo("c", "c", select));
        CComboboxControl* combo = v.Combo("c");
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->EntryTexts().value(2), c.entry);
        combo->OpenList();
        QListWidget* list = combo->List();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("A"));
        EXPECT_TRUE(list->item(2)->text() == c.shown) << list->item(2)->text().left(100).toStdString();
        // The list's width follows the shown text, not the full entry, with a little room for the
        // margins and the scroll bar.
        EXPECT_LE(list->width(), list->fontMetrics().horizontalAdvance(c.shown) + 100);
        combo->Choose(2);
        // The stored value is the whole entry, read by row from EntryTexts, not the cut text the
        // list showed.
        EXPECT_TRUE(v.Value("c") == c.entry);
    }
}

TEST_F(ComboboxControl, KeyValueChoicesWithAndWithoutIdControl)
{
    {
        CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/>", Combo("c", "c", kKeyValue + "</select>"));
        CComboboxControl* combo = v.Combo("c");
        ASSERT_NE(combo, nullptr);
        // Without an id control, kind 0 lists each item as key and text after the empty entry.
        EXPECT_EQ(combo->EntryTexts(), QStringList({"", "A -- Alpha", "B -- Beta"}));
        combo->OpenList();
        combo->Choose(2);
        EXPECT_FALSE(combo->IsListOpen());
        // Without an id control, the key B is stored, not the text Beta.
        EXPECT_EQ(v.Value("c"), QStringLiteral("B"));
        // Up and Down walk the entries as choosing them would.
        combo->Step(0);
        EXPECT_EQ(v.Value("c"), QStringLiteral("A"));
        // The empty entry clears.
        combo->OpenList();
        combo->Choose(0);
        EXPECT_EQ(v.Value("c"), QString());
    }
    CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/><element id=\"k\" xsi:type=\"StringElement\"/>",
        Combo("c", "c", kKeyValue + "<id-control>k</id-control></select>")
            + TextControlXml("k", "k", "", "x=\"3\" y=\"0.5\" width=\"1\" height=\"0.3\""));
    CComboboxControl* combo = v.Combo("c");
    ASSERT_NE(combo, nullptr);
    combo->OpenList();
    combo->Choose(2);
    // With an id control the field takes the text and the id control's field takes the key.
    EXPECT_EQ(v.Value("c"), QStringLiteral("Beta"));
    EXPECT_EQ(v.Value("k"), QStringLiteral("B"));
    combo->OpenList();
    // The empty entry clears both fields: Apply passes the empty key on to the id control.
    combo->Choose(0);
    EXPECT_EQ(v.Value("c"), QString());
    EXPECT_EQ(v.Value("k"), QString());
}

TEST_F(ComboboxControl, AltDownEnterAndEscape)
{
    CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/>", Combo("c", "c", Validation(3)));
    CComboboxControl* combo = v.Combo("c");
    ASSERT_NE(combo, nullptr);
    v.Set("c", "A");
    combo->Activate();
    QTest::keyClick(v.view.get(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo->IsListOpen());
    QListWidget* list = combo->List();
    // The field holds A, so the list opens with row 1 current.
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    // Down moves to row 2, and Enter chooses it, which stores B.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(v.Value("c"), QStringLiteral("B"));
    // Choosing keeps the document on the same instance; the record is changed in place.
    EXPECT_TRUE(v.document.instance == &v.instance);

    combo->Activate();
    QTest::keyClick(v.view.get(), Qt::Key_F4);
    ASSERT_TRUE(combo->IsListOpen());
    QTest::keyClick(combo->List(), Qt::Key_Down);
    // Esc closes without storing the row Down moved to, so B stays.
    QTest::keyClick(combo->List(), Qt::Key_Escape);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(v.Value("c"), QStringLiteral("B"));

    // A click on an entry chooses it; a second press on the opener closes
    // the list unchanged.
    combo->OnOpenerPressed();
    ASSERT_TRUE(combo->IsListOpen());
    list = combo->List();
    list->show();
    // The list is shown again so that its items have real rectangles, and the click lands on row
    // 3, C.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    EXPECT_EQ(v.Value("c"), QStringLiteral("C"));
    combo->OnOpenerPressed();
    // The first press opens the list again and the second closes it without choosing.
    combo->OnOpenerPressed();
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(v.Value("c"), QStringLiteral("C"));
}

TEST_F(ComboboxControl, OpenerPressedWhileScrolledActivatesNothingElse)
{
    // A field at the page's top-left and a combobox far below it.
    CComboView v("<element id=\"t\" xsi:type=\"StringElement\"/><element id=\"c\" xsi:type=\"StringElement\"/>",
        TextControlXml("t", "t", "", "x=\"0\" y=\"0\" width=\"2\" height=\"0.5\"")
            + Combo("c", "c", Validation(3), "3.0"));
    CComboboxControl* combo = v.Combo("c");
    ASSERT_NE(combo, nullptr);
    // Scrolling 200 pixels moves the combobox's field into view and tests the opener's position
    // under scroll.
    v.view->verticalScrollBar()->setValue(200);
    QWidget* opener = combo->Opener();
    ASSERT_NE(opener, nullptr);
    const QRect field
        = v.view->Canvas().ControlRectToView(combo->GetRect()).translated(-v.view->Canvas().ScrollPosition());
    // The opener's geometry must sit inside the field as it is shown after the scroll, not where
    // it would be unscrolled.
    EXPECT_TRUE(field.contains(opener->geometry()));
    QTest::mouseClick(opener, Qt::LeftButton, {}, QPoint(2, 2));
    // The press makes the combobox the active control, not the text field at the top-left that the
    // unscrolled position would hit.
    EXPECT_EQ(v.view->GetActiveControl(), combo);
    EXPECT_TRUE(combo->IsListOpen());
}

TEST_F(ComboboxControl, BarcodeTemplatesTakeComboboxValues)
{
    CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/>",
        Combo("c", "c", Validation(3))
            + "<control xsi:type=\"Image\" id=\"qr\"><location x=\"3\" y=\"1\" width=\"1\" height=\"1\"/>"
              "<param name=\"barcodeCode\">QR-Code</param><param name=\"barcodeData\">pick "
              "${value:c}</param></control>");
    v.Set("c", "B");
    auto* qr = dynamic_cast<CBarcodeControl*>(static_cast<CControl*>(v.view->FindControlByName(QStringLiteral("qr"))));
    ASSERT_NE(qr, nullptr);
    // The barcode template's "${value:c}" is filled from the combobox's stored value once the
    // barcode controls are refreshed.
    v.view->Controls().RefreshBarcodeControls();
    EXPECT_EQ(qr->GetValue(), QStringLiteral("pick B"));
}

// A field whose check passes again shows the help text its view gave it:
// without the note of a mandatory field, which stands only before the
// first check, and nothing of a help text the document's budget left out,
// for a text field and a combobox alike.
TEST_F(ComboboxControl, AFieldWhoseCheckPassesGivesBackTheHelpItsViewGaveIt)
{
    // 22 characters repeated 4 times make 88, more than the 40 the account allows. "Your full
    // name" and "Pick one" fit.
    const QString longHelp = QStringLiteral("Colour of the parcel. ").repeated(4);
    CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
    // Room for the short help texts, not for the long one.
    limits[size_t(CDocumentAccount::Line::HelpCharacters)] = 40;
    const std::string help = "<help><tooltip>Your full name</tooltip></help>";
    CComboView v("<element id=\"n\" xsi:type=\"NumberElement\"/><element id=\"c\" xsi:type=\"StringElement\"/>"
                 "<element id=\"m\" xsi:type=\"StringElement\"/>",
        TextControlXml("n", "n", help + "<mandatory/>", "x=\"0.5\" y=\"1.5\" width=\"2\" height=\"0.3\"")
            + Combo("m", "m", Validation(3).insert(Validation(3).find("<list>"), "<mandatory/>"), "1",
                "<help><tooltip>Pick one</tooltip></help><mandatory/>")
            + Combo("c", "c", Validation(3).insert(Validation(3).find("<list>"), "<mandatory/>"), "0.5",
                "<help><tooltip>" + longHelp.toStdString() + "</tooltip></help>"),
        "<style attribute=\"font-family\">Arial</style>", std::make_shared<CDocumentAccount>(limits));
    // A mandatory field's first tooltip starts with this note and a line break before its help
    // text.
    const QString mandatory = LoadString(IDS_MANDATORY_FIELD) + QStringLiteral("\r\n");
    const struct {
        const char* id;
        const char* refused;
        const char* taken;
        QString first; // the tooltip the view gave
        QString passed; // after a passing check
    } cases[] = {
        {"n", "x1", "12", mandatory + QStringLiteral("Your full name"), QStringLiteral("Your full name")},
        {"m", "Z", "A", mandatory + QStringLiteral("Pick one"), QStringLiteral("Pick one")},
        {"c", "Z", "B", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto* field = dynamic_cast<CTextControl*>(static_cast<CControl*>(v.view->FindControlByName(c.id)));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetTooltipText(), c.first);
        field->Activate();
        field->SetEditText(QString::fromLatin1(c.refused));
        // Committing a refused value fails the check and changes the tooltip, so the passing
        // commit below must change it back.
        field->Commit();
        ASSERT_FALSE(field->IsValid());
        EXPECT_NE(field->GetTooltipText(), c.first);
        field->Activate();
        field->SetEditText(QString::fromLatin1(c.taken));
        field->Commit();
        ASSERT_TRUE(field->IsValid());
        // After a pass, the tooltip is the help text alone, without the mandatory note that stood
        // before the first check.
        EXPECT_EQ(field->GetTooltipText(), c.passed);
    }
}

// ---- the date picker ------------------------------------------------------------

namespace {

// A date element for the field and a string element for the text field beside it, which tests
// activate or click.
const std::string kDateElement
    = "<element id=\"day\" xsi:type=\"DateElement\"/><element id=\"t\" xsi:type=\"StringElement\"/>";

std::string DateField(const char* params)
{
    // A date-formatted text field 1.5 inches wide with the given params, followed by a text
    // control "t" three inches across.
    return std::string("<control xsi:type=\"Text\" id=\"day\"><location x=\"0.5\" y=\"0.5\" width=\"1.5\" "
                       "height=\"0.3\"/><styleclass>base</styleclass><binding path=\"/d/@day\"/>"
                       "<format xsi:type=\"DateFormat\"/>")
        + params + "</control>" + TextControlXml("t", "t", "", "x=\"3\" y=\"0.5\" width=\"1\" height=\"0.3\"");
}

} // namespace

TEST_F(ComboboxControl, CalendarDayClickStoresTheDate)
{
    CComboView plain(kDateElement, DateField(""));
    // Without the datePicker param, the same field is made as a plain text control, not a date
    // field.
    EXPECT_EQ(dynamic_cast<CDateField*>(static_cast<CControl*>(plain.view->FindControlByName(QStringLiteral("day")))),
        nullptr);

    CComboView v(kDateElement, DateField("<param name=\"datePicker\">true</param>"));
    auto* field = dynamic_cast<CDateField*>(static_cast<CControl*>(v.view->FindControlByName(QStringLiteral("day"))));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->Opener(), nullptr);
    // Another field is being edited when the opener is pressed.
    auto* other = static_cast<CControl*>(v.view->FindControlByName(QStringLiteral("t")));
    other->Activate();
    // The opener is pressed while "t" is being edited, and must make the date field the active
    // one.
    QTest::mouseClick(field->Opener(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(v.view->GetActiveControl(), field);
    ASSERT_TRUE(field->IsPopupOpen());
    QCalendarWidget* calendar = field->Popup();
    calendar->setCurrentPage(2024, 3);
    auto* grid = calendar->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    QModelIndex day5;
    // Row 0 holds the day names, so the search starts below it. The days of the previous month
    // shown before March are that month's last ones, so the first "5" found is March 5.
    for (int row = 0; row < grid->model()->rowCount() && !day5.isValid(); ++row) {
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            const QModelIndex index = grid->model()->index(row, column);
            if (row > 0 && grid->model()->data(index).toString() == u"5") {
                day5 = index;
                break;
            }
        }
    }
    ASSERT_TRUE(day5.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(day5).center());
    EXPECT_FALSE(field->IsPopupOpen());
    // Stored as a typed date is: day first, with its time.
    EXPECT_EQ(v.Value("day"), QStringLiteral("05.03.2024 00:00:00"));
    EXPECT_EQ(field->GetEditText(), QStringLiteral("05.03.2024"));

    // Alt+Down opens it on the stored date; Esc closes unchanged; F4 and
    // Enter choose the selected day.
    field->Activate();
    QTest::keyClick(v.view.get(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(field->IsPopupOpen());
    // Alt+Down opens the calendar on the date the field holds.
    EXPECT_EQ(field->Popup()->selectedDate(), QDate(2024, 3, 5));
    QTest::keyClick(field->Popup(), Qt::Key_Escape);
    EXPECT_FALSE(field->IsPopupOpen());
    EXPECT_EQ(v.Value("day"), QStringLiteral("05.03.2024 00:00:00"));
    field->Activate();
    QTest::keyClick(v.view.get(), Qt::Key_F4);
    ASSERT_TRUE(field->IsPopupOpen());
    field->Popup()->setSelectedDate(QDate(2024, 3, 7));
    // Enter chooses the selected day even when it was set in code rather than by a key.
    QTest::keyClick(field->Popup(), Qt::Key_Return);
    EXPECT_FALSE(field->IsPopupOpen());
    EXPECT_EQ(v.Value("day"), QStringLiteral("07.03.2024 00:00:00"));
}

TEST_F(ComboboxControl, AnOpenListOrCalendarClosesUnchangedWhenItsFieldCommits)
{
    // Enter in the field, Tab, and a click on another field each end the
    // editing; the list or calendar closes and the value stays.
    struct Way {
        const char* name;
        void (*end)(CComboView& v);
    };
    // Each way ends the field's editing by a different route: Enter and Tab through the view, and
    // a click on the text field "t".
    const Way ways[] = {
        {"Enter", [](CComboView& v) { QTest::keyClick(v.view.get(), Qt::Key_Return); }},
        {"Tab", [](CComboView& v) { QTest::keyClick(v.view.get(), Qt::Key_Tab); }},
        {"click elsewhere",
            [](CComboView& v) {
                auto* other = static_cast<CControl*>(v.view->FindControlByName(QStringLiteral("t")));
                const QRect r = v.view->Canvas()
                                    .ControlRectToView(other->GetRect())
                                    .translated(-v.view->Canvas().ScrollPosition());
                QTest::mouseClick(v.view->viewport(), Qt::LeftButton, {}, r.center());
            }},
    };
    for (const Way& way : ways) {
        CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/><element id=\"t\" xsi:type=\"StringElement\"/>",
            Combo("c", "c", Validation(3))
                + TextControlXml("t", "t", "", "x=\"3\" y=\"0.5\" width=\"1\" height=\"0.3\""));
        CComboboxControl* combo = v.Combo("c");
        ASSERT_NE(combo, nullptr);
        v.Set("c", "B");
        combo->OnOpenerPressed();
        ASSERT_TRUE(combo->IsListOpen()) << way.name;
        // Row 3 is made current without being chosen, so a value other than B would show that the
        // list stored it.
        combo->List()->setCurrentRow(3);
        way.end(v);
        EXPECT_FALSE(combo->IsListOpen()) << way.name;
        EXPECT_EQ(v.Value("c"), QStringLiteral("B")) << way.name;
        EXPECT_EQ(combo->GetEditText(), QStringLiteral("B")) << way.name;

        CComboView d(kDateElement, DateField("<param name=\"datePicker\">true</param>"));
        auto* field
            = dynamic_cast<CDateField*>(static_cast<CControl*>(d.view->FindControlByName(QStringLiteral("day"))));
        ASSERT_NE(field, nullptr);
        d.Set("day", "05.03.2024");
        const QString stored = d.Value("day");
        field->OnOpenerPressed();
        ASSERT_TRUE(field->IsPopupOpen()) << way.name;
        // While the calendar is open its opener is disabled, and it must be enabled again after
        // the calendar closes.
        EXPECT_FALSE(field->Opener()->isEnabled());
        field->Popup()->setSelectedDate(QDate(2024, 3, 7));
        way.end(d);
        EXPECT_FALSE(field->IsPopupOpen()) << way.name;
        EXPECT_TRUE(field->Opener()->isEnabled()) << way.name;
        // The 7th selected in the calendar is never stored; the value stays as set.
        EXPECT_EQ(d.Value("day"), stored) << way.name;
    }
}

// ---- keys and readers in an open list or calendar --------------------------------

namespace {

// The last focus event a reader got.
const QAccessibleInterface* LastFocus(const std::vector<CAccessibilityRecorder::Event>& events)
{
    // Walks backwards so the most recent focus event wins, which is what a reader would speak
    // last.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->type == QAccessible::Focus) {
            return it->target;
        }
    }
    return nullptr;
}

// The control's interface among the page's children, as a reader finds it.
QAccessibleInterface* ReaderNode(const CComboView& v, const CControl* control)
{
    const auto& controls = v.view->Controls().GetControls();
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(v.view->viewport());
    for (size_t i = 0; page && i < controls.size(); ++i) {
        if (controls[i].get() == control) {
            // The page's children are counted in the order of the view's controls, so the
            // control's position in that list is its child index.
            return page->child(int(i));
        }
    }
    return nullptr;
}

// The field's caret where a reader reads it.
int Caret(const CControl* control)
{
    // A control without accessible text reads as a default ControlAccessibleText, whose caret the
    // tests compare.
    return control->AccessibleText().value_or(ControlAccessibleText()).caret;
}

} // namespace

TEST_F(ComboboxControl, KeysInAnOpenListOrCalendarNeverReachTheFieldBehindIt)
{
    // Keys the list has no use for where it stands: at its ends.
    struct Case {
        const char* name;
        const char* value;
        int row;
        Qt::Key key;
    };
    // Each key has nothing to move to in the list: Down at C, the last row, and Up or Home at the
    // empty row 0.
    const Case cases[] = {
        {"Down at the last entry", "C", 3, Qt::Key_Down},
        {"Up at the empty entry", "A", 0, Qt::Key_Up},
        {"Home at the empty entry", "B", 0, Qt::Key_Home},
    };
    for (const Case& c : cases) {
        CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/>", Combo("c", "c", Validation(3)));
        CComboboxControl* combo = v.Combo("c");
        ASSERT_NE(combo, nullptr);
        v.Set("c", c.value);
        combo->Activate();
        v.view->viewport()->grab();
        // End puts the caret after the single-letter value, at 1, which the list's keys must not
        // move.
        QTest::keyClick(v.view.get(), Qt::Key_End);
        const int caret = Caret(combo);
        ASSERT_EQ(caret, 1) << c.name;
        QTest::keyClick(v.view.get(), Qt::Key_F4);
        ASSERT_TRUE(combo->IsListOpen()) << c.name;
        combo->List()->setCurrentRow(c.row);
        QTest::keyClick(combo->List(), c.key);
        EXPECT_TRUE(combo->IsListOpen()) << c.name;
        EXPECT_EQ(combo->List()->currentRow(), c.row) << c.name;
        EXPECT_EQ(v.Value("c"), QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(combo->GetEditText(), QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(Caret(combo), caret) << c.name;
        // Only a choice changes the field.
        QTest::keyClick(combo->List(), Qt::Key_Return);
        // Enter chooses the row that was current. Row 0 stores the empty entry, rows 3 and 0 give
        // "C" and "".
        EXPECT_EQ(v.Value("c"), combo->EntryTexts()[c.row]) << c.name;
    }

    // The calendar's moves between days (Home on the first day of the
    // month moves none) leave the field's caret where it was.
    CComboView d(kDateElement, DateField("<param name=\"datePicker\">true</param>"));
    auto* field = dynamic_cast<CDateField*>(static_cast<CControl*>(d.view->FindControlByName(QStringLiteral("day"))));
    ASSERT_NE(field, nullptr);
    d.Set("day", "01.03.2024");
    field->Activate();
    d.view->viewport()->grab();
    QTest::keyClick(d.view.get(), Qt::Key_End);
    const int caret = Caret(field);
    // End leaves the caret after "01.03.2024", ten characters.
    ASSERT_EQ(caret, 10);
    QTest::keyClick(d.view.get(), Qt::Key_F4);
    ASSERT_TRUE(field->IsPopupOpen());
    auto* grid = field->Popup()->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    const struct {
        Qt::Key key;
        QDate selected;
    } moves[]
        = {{Qt::Key_Home, QDate(2024, 3, 1)}, {Qt::Key_Left, QDate(2024, 2, 29)}, {Qt::Key_Up, QDate(2024, 2, 22)}};
    for (const auto& move : moves) {
        QTest::keyClick(grid, move.key);
        EXPECT_TRUE(field->IsPopupOpen()) << move.key;
        EXPECT_EQ(field->Popup()->selectedDate(), move.selected) << move.key;
        EXPECT_EQ(Caret(field), caret) << move.key;
    }
    // No move in the calendar changes the field's text; only a choice would.
    EXPECT_EQ(field->GetEditText(), QStringLiteral("01.03.2024"));
}

TEST_F(ComboboxControl, ReadersFindTheOpenListHearItsEntriesAndTheFieldAfterIt)
{
    CAccessibilityRecorder recorder;
    CComboView v("<element id=\"c\" xsi:type=\"StringElement\"/>",
        Combo("c", "c", Validation(3), "0.5", "<param name=\"textToSpeech\">Colour</param>"));
    v.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.view.get()));
    CComboboxControl* combo = v.Combo("c");
    ASSERT_NE(combo, nullptr);
    v.Set("c", "B");
    combo->Activate();
    QCoreApplication::processEvents();
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(v.view->viewport());
    QAccessibleInterface* field = ReaderNode(v, combo);
    ASSERT_NE(field, nullptr);
    // The number of the page's children without the list, against which the open list adds one.
    const int controls = page->childCount();

    // Open, the list is one of the page's children, named by its field; its
    // empty entry has a name, and the reader hears the entry chosen so far.
    recorder.Clear();
    QTest::keyClick(v.view.get(), Qt::Key_F4);
    ASSERT_TRUE(combo->IsListOpen());
    QCoreApplication::processEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(combo->List());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(page->childCount(), controls + 1);
    // The open list is added last among the page's children, and its parent is the page itself,
    // not the field.
    EXPECT_EQ(page->child(controls), list);
    EXPECT_EQ(page->indexOfChild(list), controls);
    EXPECT_EQ(list->parent(), page);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Colour"));
    ASSERT_EQ(list->childCount(), 4);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QCoreApplication::translate("CComboboxControl", "(empty)"));
    EXPECT_FALSE(list->child(0)->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), QStringLiteral("B"));
    // OpenList's focus event names child 2, the entry of the value B the field holds.
    EXPECT_EQ(LastFocus(recorder.TakeAll()), list->child(2));
    // The field is not heard as focused while the list holds the focus.
    EXPECT_FALSE(field->state().focused);

    QTest::keyClick(combo->List(), Qt::Key_Down);
    EXPECT_EQ(LastFocus(recorder.TakeAll()), list->child(3));

    // Closed with Esc, the list leaves the page and the reader hears the
    // field again, last.
    QTest::keyClick(combo->List(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(page->childCount(), controls);
    // After Esc the last focus the reader hears is the field, and it is focused again.
    EXPECT_EQ(LastFocus(recorder.TakeAll()), field);
    EXPECT_TRUE(field->state().focused);

    // Chosen with Enter: the field is heard with its new value.
    QTest::keyClick(v.view.get(), Qt::Key_F4);
    ASSERT_TRUE(combo->IsListOpen());
    // Up from B moves to row 1, A, and Enter chooses it.
    QTest::keyClick(combo->List(), Qt::Key_Up);
    recorder.Clear();
    QTest::keyClick(combo->List(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.Value("c"), QStringLiteral("A"));
    EXPECT_EQ(LastFocus(recorder.TakeAll()), field);
    // The reader gets the field's new value from its Value text.
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("A"));
}

TEST_F(ComboboxControl, ReadersHearCalendarDaysAsWholeDatesInTheFormsLanguage)
{
    CAccessibilityRecorder recorder;
    CComboView v(kDateElement,
        DateField("<param name=\"datePicker\">true</param><param name=\"textToSpeech\">Delivery date</param>"));
    // The form is shown in English; the program runs in German.
    v.view->SetFormLanguages(v.document);
    v.document.formLanguage = kFormLanguageEnglish;
    v.document.formLocale = QStringLiteral("en_EN");
    v.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.view.get()));
    auto* field = dynamic_cast<CDateField*>(static_cast<CControl*>(v.view->FindControlByName(QStringLiteral("day"))));
    ASSERT_NE(field, nullptr);
    v.Set("day", "05.03.2024");
    field->Activate();
    QCoreApplication::processEvents();
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(v.view->viewport());
    QAccessibleInterface* node = ReaderNode(v, field);
    ASSERT_NE(node, nullptr);
    const int controls = page->childCount();

    recorder.Clear();
    QTest::keyClick(v.view.get(), Qt::Key_F4);
    ASSERT_TRUE(field->IsPopupOpen());
    QCoreApplication::processEvents();
    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(field->Popup());
    EXPECT_EQ(page->childCount(), controls + 1);
    EXPECT_EQ(page->child(controls), calendar);
    EXPECT_EQ(calendar->parent(), page);
    auto* grid = field->Popup()->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Delivery date"));
    // The table's description is the shown month in the form's language.
    EXPECT_EQ(table->text(QAccessible::Description), QStringLiteral("March 2024"));
    const auto opened = recorder.TakeAll();
    const QAccessibleInterface* day = LastFocus(opened);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->role(), QAccessible::Cell);
    // The day is named as a whole date in the form's locale, not as the bare "5".
    EXPECT_EQ(day->text(QAccessible::Name), QStringLiteral("Tuesday, March 5, 2024"));
    // Only the day is told (not the grid before it), and no other day
    // was announced while the calendar was made (the names as the events
    // carried them).
    EXPECT_EQ(
        std::count_if(opened.begin(), opened.end(), [](const auto& e) { return e.type == QAccessible::Focus; }), 1);
    for (const auto& e : opened) {
        if (e.type == QAccessible::Focus && e.target && e.target->role() == QAccessible::Cell) {
            EXPECT_EQ(e.target, day) << e.name.toStdString();
        }
    }
    EXPECT_EQ(day->parent(), table);
    // The day is a child of the table, and the table reports it as its focused child.
    EXPECT_EQ(table->focusChild(), day);

    // A step across the month's end names the next month's day.
    field->Popup()->setSelectedDate(QDate(2024, 3, 31));
    recorder.Clear();
    QTest::keyClick(grid, Qt::Key_Right);
    day = LastFocus(recorder.TakeAll());
    ASSERT_NE(day, nullptr);
    // Right from March 31 turns the page, and the reader hears the day of the next month by its
    // whole date.
    EXPECT_EQ(day->text(QAccessible::Name), QStringLiteral("Monday, April 1, 2024"));

    // Esc: the calendar leaves the page, the field is heard again.
    QTest::keyClick(grid, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->IsPopupOpen());
    EXPECT_EQ(page->childCount(), controls);
    // The calendar leaves the page's children, and the last focus the reader hears is the field.
    EXPECT_EQ(LastFocus(recorder.TakeAll()), node);
}

TEST_F(ComboboxControl, CalendarCellsNameTheDayAClickOnThemChooses)
{
    CAccessibilityRecorder recorder;
    InstallCalendarAccessibility();
    QCalendarWidget calendar;
    // ISO week numbers give the table a column of headers, and the French locale makes names and
    // dates differ from the defaults.
    calendar.setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    calendar.setLocale(QLocale(QLocale::French));
    calendar.show();
    auto* grid = calendar.findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    QDate clicked;
    QObject::connect(&calendar, &QCalendarWidget::clicked, [&clicked](QDate date) { clicked = date; });
    // Months whose first day falls on the week's first day, in its middle
    // and on its last; a February of four whole weeks; both first days.
    const struct {
        int year;
        int month;
        Qt::DayOfWeek first;
    } pages[] = {{2024, 1, Qt::Monday}, {2024, 3, Qt::Monday}, {2024, 9, Qt::Monday}, {2021, 2, Qt::Monday},
        {2024, 12, Qt::Monday}, {2023, 10, Qt::Sunday}, {2026, 2, Qt::Sunday}};
    for (const auto& shown : pages) {
        calendar.setFirstDayOfWeek(shown.first);
        const QAbstractItemModel* model = grid->model();
        // Row and column 0 are the headers and are skipped; every other cell holds a day.
        for (int row = 1; row < model->rowCount(); ++row) {
            for (int column = 1; column < model->columnCount(); ++column) {
                // The page is set again before each cell, as a click on a day of another month can
                // leave a different month shown.
                calendar.setCurrentPage(shown.year, shown.month);
                const QModelIndex index = model->index(row, column);
                const QPoint centre = grid->visualRect(index).center();
                // The cell is looked up by screen point, as a reader finds it, not by the model
                // index.
                QAccessibleInterface* cell = table->childAt(
                    grid->viewport()->mapToGlobal(centre).x(), grid->viewport()->mapToGlobal(centre).y());
                ASSERT_NE(cell, nullptr);
                const QString name = cell->text(QAccessible::Name);
                const QDate date = CalendarCellDate(calendar, index);
                clicked = QDate();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
                ASSERT_TRUE(clicked.isValid()) << shown.year << "-" << shown.month << " " << row << "," << column;
                // The date CalendarCellDate gives, the date the click chooses and the cell's
                // spoken name must all agree.
                EXPECT_EQ(date, clicked) << row << "," << column;
                EXPECT_EQ(name, QLocale(QLocale::French).toString(clicked, QLocale::LongFormat))
                    << shown.year << "-" << shown.month << " " << row << "," << column;
            }
        }
    }
    // The header row names the days of the week, the first column the weeks.
    calendar.setFirstDayOfWeek(Qt::Monday);
    calendar.setCurrentPage(2024, 3);
    // The table's indexes count one more column and row than the model. Child 1 * columns + 2
    // stands for the model's row 0, column 1, the name of Monday. Child 2 * columns + 1 stands for
    // row 1, column 0, the first row's week number. In March 2024 that row's week is 9.
    const int columns = grid->model()->columnCount() + 1;
    EXPECT_EQ(table->child(1 * columns + 2)->text(QAccessible::Name), QStringLiteral("lundi"));
    EXPECT_EQ(table->child(1 * columns + 2)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(table->child(2 * columns + 1)->role(), QAccessible::RowHeader);
    EXPECT_TRUE(table->child(2 * columns + 1)->text(QAccessible::Name).endsWith(u" 9"));
}

namespace {

// The pixels of the viewport as the screen shows them, its child windows
// (the opener) included.
QImage Screen(CPXTView& view)
{
    // grab includes the viewport's child windows, so the opener is in the image. RGB32 makes
    // pixels compare by value alone.
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The opener of a select list and of a date field stands inside its
// field's right end at every zoom, also in a field lower than itself:
// nothing of it is drawn over the field set 1 mm beside it, and the field's
// right-aligned text keeps clear of it.
TEST_F(ComboboxControl, OpenerStaysInsideItsField)
{
    const struct {
        const char* what;
        const char* element; // of "q"
        std::string children; // of the control "q"
        const char* value;
    } kinds[] = {
        {"select list", "StringElement", Validation(3), "396,00"},
        {"date field", "DateElement",
            "<format xsi:type=\"DateFormat\"><mask>d.M.yy</mask></format><param name=\"datePicker\">true</param>",
            "05.03.2024"},
    };
    const struct {
        const char* height; // inches
        double zoom;
    } cases[] = {{"0.3", 1.0}, {"0.3", 0.5}, {"0.3", 2.0}, {"0.12", 1.0}, {"0.12", 0.5}};
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.what << ", " << c.height << " in at " << c.zoom);
            const std::string height = c.height;
            // Quantity and mass, side by side 1 mm (0.04 in) apart.
            CComboView v(std::string("<element id=\"q\" xsi:type=\"") + kind.element
                    + "\"/><element id=\"m\" xsi:type=\"StringElement\"/>",
                "<control xsi:type=\"Text\" id=\"q\"><location x=\"0.5\" y=\"0.5\" width=\"0.8\" height=\"" + height
                    + "\"/><styleclass>base</styleclass><binding path=\"/d/@q\"/>" + kind.children + "</control>"
                    + TextControlXml("m", "m", "", "x=\"1.34\" y=\"0.5\" width=\"0.8\" height=\"" + height + "\""),
                "<style attribute=\"font-family\">Arial</style><style attribute=\"font-size\">8pt</style>"
                "<style attribute=\"text-align\">right</style>");
            v.view->SetScaleFactors(c.zoom);
            // The page is set again after the zoom changes, so the fields and the opener are laid
            // out at the new scale.
            v.view->SetPage(v.form->GetPage(0));
            v.Set("q", kind.value);
            // A long right-aligned value in "m" puts ink close to its left edge, where an opener
            // too wide would cover it.
            v.Set("m", "600,451");
            auto* control = static_cast<CControl*>(v.view->FindControlByName(QStringLiteral("q")));
            ASSERT_NE(control, nullptr);
            QWidget* opener = nullptr;
            if (auto* combo = dynamic_cast<CComboboxControl*>(control)) {
                opener = combo->Opener();
            } else if (auto* date = dynamic_cast<CDateField*>(control)) {
                opener = date->Opener();
            }
            ASSERT_NE(opener, nullptr);
            ASSERT_TRUE(opener->isVisible());
            EXPECT_FALSE(opener->geometry().isEmpty());
            const QPoint scroll = v.view->Canvas().ScrollPosition();
            const QRect field = v.view->Canvas().ControlRectToView(control->GetRect()).translated(-scroll);
            EXPECT_TRUE(field.contains(opener->geometry()));

            const QImage with = Screen(*v.view);
            opener->hide();
            // The opener is hidden for the second image. Pixels that differ between the two are
            // what the opener draws.
            const QImage without = Screen(*v.view);
            opener->show();
            ASSERT_EQ(with.size(), without.size());
            QRect drawn;
            bool inkUnder = false;
            for (int y = 0; y < with.height(); ++y) {
                for (int x = 0; x < with.width(); ++x) {
                    if (with.pixel(x, y) != without.pixel(x, y)) {
                        drawn |= QRect(x, y, 1, 1);
                    }
                    // A dark pixel under the opener in the image without it would be field text
                    // reaching under the opener.
                    if (opener->geometry().contains(x, y) && qGray(without.pixel(x, y)) < 128) {
                        inkUnder = true;
                    }
                }
            }
            EXPECT_FALSE(drawn.isEmpty());
            // Everything the opener draws must stay within its field's rectangle, so nothing
            // spills onto the field beside it.
            EXPECT_TRUE(field.contains(drawn))
                << "drawn " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height() << " in "
                << field.x() << "," << field.y() << " " << field.width() << "x" << field.height();
            EXPECT_FALSE(inkUnder);
        }
    }
}
