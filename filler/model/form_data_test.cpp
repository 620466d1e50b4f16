/*
 * Tests the data document (CFormData), its records (CInstance), their rows (CDataRow) and
 * CDataChangeBatch, with the claim fixtures loaded through LoadClaimForm1 and LoadFixture. A
 * document is written into an in-memory buffer by WriteDocument and read back by ReadDocument, so
 * most tests compare what goes into the file with what comes out. CFakeOwner stands in for the
 * package document: it records each instance it is asked to show and lets a test set control
 * visibility as a view would. CRecordingObserver turns each DataChange into one text line, so a
 * test checks the whole sequence of notifications against a list. Each TEST_F gets a fresh
 * CFakeModelHost, whose shown messages and wait cursor calls the tests read afterwards.
 */
#include "filler/model/form_data.h"
#include "filler/model/string_table.h"

#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/form_test_support.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/page.h"
#include "filler/model/xml_archive.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/text/unicode.h"

#include <QBuffer>
#include <QCoreApplication>

#include <clocale>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Fixture for the tests that load a form with a host: each test starts with a host that has shown
// nothing, so counts and indexes into Shown() start from zero.
class FormDataTest : public ::testing::Test {
protected:
    // Forms loaded with &m_host report their messages and wait cursor here; the tests read Shown()
    // and m_waitCursor after acting.
    CFakeModelHost m_host;
};

// The package document as the data document sees it.
class CFakeOwner final : public IFormDataOwner {
public:
    // Every number is kept in call order, so a test can compare the full sequence of instances a
    // write showed, including the current one shown again at the end.
    void SelectInstance(int number) override { m_selected.push_back(number); }
    // Passes the most recently selected number to the hook, which lets a test make controls
    // visible or hidden per instance; it reads m_selected.back(), so it expects a SelectInstance
    // call to have come first.
    void EvaluateConditions() override
    {
        if (m_onEvaluate)
            m_onEvaluate(m_selected.back());
    }
    // Returns whatever the test set; the base class's GetScriptErrorTextOf then hands this whole
    // text to its predicate with an empty element name.
    QString GetScriptErrorText() const override { return m_scriptErrors; }

    // Every selection the data document asked for, 1-based, in order.
    std::vector<int> m_selected;
    // Optional hook run on each EvaluateConditions with the instance number last selected.
    std::function<void(int)> m_onEvaluate;
    // Empty means the scripts report no error, which is what lets a commit through in
    // CommitValidatesBeforeSaving.
    QString m_scriptErrors;
};

// Writes the whole data document into a byte array through a QBuffer opened for writing, the same
// path a file save takes but without a file.
QByteArray WriteDocument(CFormData& data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive ar(buffer);
    // The declaration is written here by the caller: WriteXml starts at the root element, and
    // DocumentLayout expects this exact line with its CR LF first.
    ar.WriteString("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
    data.WriteXml(ar);
    // Close lets the archive finish what it still holds before the bytes are returned;
    // FailedWriteShowsTheCurrentInstanceAgain shows the archive buffers text before the device
    // takes it.
    ar.Close();
    return bytes;
}

// Reads bytes back into a new document for the given form (null allowed) with no owner, so the
// read selects nothing in any view.
std::unique_ptr<CFormData> ReadDocument(CForm* form, const QByteArray& bytes)
{
    // No owner: a document read here can be written and compared without any view taking part.
    auto data = std::make_unique<CFormData>(form, nullptr);
    // Parses the bytes as they stand, without copying them, and loads every part from the root
    // element.
    data->Load(CSchemaObject::kLoadAll,
        pxml::Document::LoadXml(std::string_view(bytes.constData(), size_t(bytes.size()))).DocumentElement(), 1);
    return data;
}

// The fixture holds three records; this checks the form name, the document id, that the first
// record is current after the read, and how keys and values come out of the XML text.
TEST_F(FormDataTest, DataDocumentLoadsIntoInstances)
{
    auto form = LoadClaimForm1(&m_host);
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    EXPECT_EQ(data.GetFormName(), u"household-claim");
    EXPECT_EQ(data.GetDocumentId(), u"0f3c2a9e-claims-batch-17");
    ASSERT_EQ(data.GetInstanceCount(), 3);
    // GetCurrentInstanceIndex is 1-based: 1 is the first record.
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 1);

    // Escaped characters in the XML come back as plain text, and a line break in a value is held
    // as the "<br>" marker.
    const CDataRow& first = data.GetInstanceAt(1)->GetDataRow();
    EXPECT_EQ(first.GetKey(), u"CL-2026-0001");
    EXPECT_EQ(first.GetValues().value("holderName"), QString::fromUtf8("Jürgen Weiß"));
    EXPECT_EQ(first.GetValues().value("description"),
        u"A pipe burst in the kitchen.<br>The floor & two cupboards are soaked.<br><br>"
        u"Plumber: Schulz <GmbH>");
    const CDataRow& second = data.GetInstanceAt(2)->GetDataRow();
    // Unlike a value, a key keeps its line break as CR LF rather than a marker.
    EXPECT_EQ(second.GetKey(), u"CL-2026-0002\r\nsecond line");
    // A "<lf>" the document holds is text.
    EXPECT_EQ(CDataRow::ValueText(second.GetValues().value("description"), u"\n"),
        QString::fromUtf8("Bicycle stolen from the locked cellar.<lf> Photo \xF0\x9F\x93\xB7 attached."));
    const CDataRow& third = data.GetInstanceAt(3)->GetDataRow();
    // The third record has no key element of its own; RoundTripThroughTheWriter shows it gets one
    // from its key field when written.
    EXPECT_TRUE(third.GetKey().isEmpty());
    EXPECT_EQ(third.GetValues().value("description"), u"Roof tiles <3> lost & the attic flooded");
    // An element without an id keeps its value under the empty name rather than being dropped.
    EXPECT_EQ(third.GetValues().value(""), u"value without a name");
    // The element is held by its name whatever its text, so an empty element still counts as
    // present.
    EXPECT_TRUE(third.GetValues().contains("estimatedAmount"));
}

// Each spelling of a line break a document may hold becomes one "<br>": CR LF, LF CR, a lone CR or
// LF, their character references, and a reference written out as text. A pair counts as one break,
// so "&#13;&#10;&#13;&#10;" gives two. A "<br>" or "<lf>" that was text in the document is held
// with \x01 after its "<", so it is never read as a break.
TEST_F(FormDataTest, LineBreaksOfStoredValues)
{
    const struct {
        const char* xml;
        const char16_t* value;
    } cases[] = {
        {"a&#x0D;&#x0A;b", u"a<br>b"},
        {"a&#13;&#10;&#13;&#10;b", u"a<br><br>b"},
        {"a\nb", u"a<br>b"},
        {"a&#13;b", u"a<br>b"},
        {"a&#10;&#13;b", u"a<br>b"},
        {"a&amp;#x0D;b", u"a<br>b"}, // the written-out reference of an old writer
        // Markers the document holds are text: its breaks are line breaks.
        {"x&lt;lf&gt;y", u"x<\x01lf>y"},
        {"a &lt;br&gt; b&#10;c",
            u"a <\x01"
            "br> b<br>c"},
    };
    // Each case is wrapped in a single element "v" inside one datarow and read on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // A fresh row per case, so nothing carries over from the case before.
        CDataRow row;
        row.Load(CSchemaObject::kLoadAll,
            ParseXml(std::string("<datarow><element id='v'>") + c.xml + "</element></datarow>"),
            CSchemaObject::kLoadModeForm);
        EXPECT_EQ(row.GetValues().value("v"), QStringView(c.value));
    }
}

// A stored value and key go through every replacement below; the row's
// readers skip the ones that cannot change the text and must come to the
// same result for any mix of line breaks and their written-out forms.
QString ValueByEveryPass(QString value)
{
    // Typed markers are marked first; if this ran after the CR pass, a "<br>" that was text could
    // not be told from one made from a line break. Example: "a<br>\nb" gives "a<\x01br>\rb", then
    // "a<\x01br><br>b".
    value.replace(QStringLiteral("<br>"),
        QStringLiteral("<\x01"
                       "br>"));
    // The same for a typed "<lf>".
    value.replace(QStringLiteral("<lf>"), QStringLiteral("<\x01lf>"));
    // Written-out character references become the characters they stand for, so the break passes
    // below treat them like real CR and LF.
    value.replace(QStringLiteral("&#x0A;"), QStringLiteral("\n"));
    value.replace(QStringLiteral("&#x0D;"), QStringLiteral("\r"));
    // The form without its closing semicolon is also taken as a CR.
    value.replace(QStringLiteral("&#xD"), QStringLiteral("\r"));
    // Pairs collapse before lone characters, so each pair makes one break. Example: "\n\r\n"
    // becomes "\n\r" at this step and "\r" at the next, one "<br>" in the end.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    value.replace(QStringLiteral("\n\r"), QStringLiteral("\r"));
    // Any LF left over is a break of its own.
    value.replace(u'\n', u'\r');
    // Only now does every CR, and so every break, become the marker.
    value.replace(QStringLiteral("\r"), QStringLiteral("<br>"));
    return value;
}

// Keys keep no markers and no references: every break style is normalized to CR LF. Example:
// "a\nb\r" becomes "a\rb\r", then "a\r\nb\r\n".
QString KeyByEveryPass(QString key)
{
    key.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    key.replace(QStringLiteral("\n\r"), QStringLiteral("\r"));
    key.replace(u'\n', u'\r');
    key.replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
    return key;
}

// Checks the row's readers, which skip passes that cannot change a given text, against the
// reference functions above on every text of up to four pieces.
TEST(DataRowTexts, SkippedPassesGiveTheSameValuesAndKeys)
{
    // Every text of up to four pieces, so that each piece meets each other
    // one on both sides.
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("&#x0A;"),
        QStringLiteral("&#x0D;"), QStringLiteral("&#xD"), QStringLiteral("<lf>"), QStringLiteral("<br>"),
        QStringLiteral("&"), QStringLiteral("<"), QStringLiteral("l"), QString::fromUtf8("\xC3\xA4\xF0\x9F\x98\x80")};
    // The empty text and one plain value are the starting texts of length zero.
    std::vector<QString> texts {QString(), QStringLiteral("plain value 12.5")};
    // Each round extends only the texts the round before added, by every piece: 2 texts start,
    // then 24, 288, 3456 and 41472 are added, 45242 texts in all.
    for (qsizetype length = 1, begin = 0; length <= 4; ++length) {
        // Texts added by this round are pushed past end, so the loop below sees only the previous
        // round's.
        const qsizetype end = qsizetype(texts.size());
        for (qsizetype i = begin; i < end; ++i)
            for (const QString& piece : pieces)
                texts.push_back(texts[size_t(i)] + piece);
        // The next round extends just what this one added.
        begin = end;
    }
    for (const QString& text : texts) {
        // Each reader works in place, so each gets its own copy of the text.
        QString value = text;
        CDataRow::ValueFromDocument(value);
        EXPECT_EQ(value, ValueByEveryPass(text)) << text.toStdString();
        QString key = text;
        CDataRow::KeyFromDocument(key);
        EXPECT_EQ(key, KeyByEveryPass(text)) << text.toStdString();
    }
}

// Rows read in one load share their element names (CRowNames), so the same name in two records
// points at one character buffer, which constData shows.
TEST_F(FormDataTest, RowsOfOneReadShareTheirNames)
{
    auto form = LoadClaimForm1(&m_host);
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    ASSERT_GE(data.GetInstanceCount(), 2);
    const auto& first = data.GetInstanceAt(1)->GetDataRow().GetValues();
    const auto& second = data.GetInstanceAt(2)->GetDataRow().GetValues();
    const auto one = first.constFind(QStringLiteral("description"));
    const auto two = second.constFind(QStringLiteral("description"));
    ASSERT_TRUE(one != first.cend() && two != second.cend());
    // Same address, not only equal text: the name is stored once for the whole read.
    EXPECT_EQ(one.key().constData(), two.key().constData());
}

// A load runs inside whatever work scope is open; a scope already past its time makes the read
// stop early, and the caller refuses the partial result.
TEST_F(FormDataTest, InstancesStopLoadingWithTheWorkTheyBelongTo)
{
    // Opening is one piece of work: reading many records is charged to it
    // and ends once it is past its time (its owner refuses what was read).
    constexpr int kInstances = 5000;
    // 5000 identical records after the form name, each with a key and one element.
    std::string text = "<xml-data><form>f</form>";
    for (int i = 0; i < kInstances; ++i)
        text += "<instance><datarow><key>k</key><element id=\"a\">1</element></datarow></instance>";
    const pxml::Document document = pxml::Document::LoadXml(text + "</xml-data>");
    // Without form or owner the document only counts and holds the records.
    CFormData untimed(nullptr, nullptr);
    // No work scope is open here, so nothing limits the read and every record arrives.
    untimed.Load(CSchemaObject::kLoadAll, document.DocumentElement(), 1);
    EXPECT_EQ(untimed.GetInstanceCount(), kInstances);
    // A limit of zero milliseconds is already past, so the first time the load checks the work it
    // has to stop.
    const pclock::WorkScope work(std::chrono::milliseconds(0));
    CFormData timed(nullptr, nullptr);
    timed.Load(CSchemaObject::kLoadAll, document.DocumentElement(), 1);
    EXPECT_TRUE(work.PastLimit());
    // Fewer than all the records: the load ended partway rather than finishing.
    EXPECT_LT(timed.GetInstanceCount(), kInstances);
}

// A long value is made a piece at a time, each a step of the work: the
// work's pauses (the window's turns) come while it is made, its text is
// the value's whole, and a work past its time ends the making there. A
// value made the row's tells its growth (its line breaks written out)
// before it grows.
TEST(DataRowTexts, ALongValueIsMadeInStepsOfTheWork)
{
    // One mebibyte in bytes, used to size the test value.
    constexpr size_t kMiB = size_t(1) << 20;
    // Six megabytes of letters in two texts (a comment between), then a key
    // of three line breaks.
    const std::string letters = std::string(4 * kMiB / 2, 'x') + "\xC3\xA4" + std::string(4 * kMiB - 2, 'y');
    // Six mebibytes of letters, split into two text nodes by an empty comment four mebibytes in,
    // so the value's text must be joined across nodes; the key follows with three LF.
    const pxml::Node row = pxml::Document::LoadXml("<datarow><element id='v'>" + letters.substr(0, 4 * kMiB) + "<!---->"
        + letters.substr(4 * kMiB) + "</element><key>a\nb\nc\n</key></datarow>")
                               .DocumentElement();
    // The whole value as it should come out, the two-byte letter included.
    const QString expected = QString::fromUtf8(letters.data(), qsizetype(letters.size()));
    int pauses = 0;
    std::vector<std::uint64_t> held;
    {
        // One hour is far beyond this test, so the work never runs out here and only the pause
        // hook can stop it.
        const pclock::WorkScope work(std::chrono::hours(1));
        // Every reading of the work's clock is the pause's time.
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&pauses] {
            ++pauses;
            return true;
        });
        CRowNames names;
        // The first callback is told how many bytes a value grows by; the second is called to stop
        // the read and must not be called here.
        names.SetBounds([&held](std::uint64_t bytes) { held.push_back(bytes); }, [] { ADD_FAILURE() << "stopped"; });
        CDataRow data;
        data.Load(row, names);
        EXPECT_EQ(data.GetValue(QStringLiteral("v")), expected);
        // Each of the key's three LF becomes CR LF.
        EXPECT_EQ(data.GetKey(), QStringLiteral("a\r\nb\r\nc\r\n"));
    }
    // A value this large is made with pauses along the way, at least six of them.
    EXPECT_GE(pauses, 6);
    // The key's three breaks, each a character more.
    EXPECT_EQ(held, std::vector<std::uint64_t>({6}));
    // A work that ends while the value is made (its third pause stops it)
    // ends the making at its next piece.
    struct CStopped { };
    // Second run: the pause hook returns false on its third call (pauses is then 3), which ends
    // the work.
    pauses = 0;
    const pclock::WorkScope work(std::chrono::hours(1));
    const pclock::WorkPause pause(std::chrono::milliseconds(0), [&pauses] { return ++pauses < 3; });
    CRowNames names;
    // Stopping throws here, so the test sees the load end through this exception.
    names.SetBounds({}, [] { throw CStopped {}; });
    CDataRow data;
    EXPECT_THROW(data.Load(row, names), CStopped);
    // The making stopped right at the third pause; no further pause came.
    EXPECT_EQ(pauses, 3);
}

// What a value made the row's tells it grows by is what it grows: each
// line break written out, each typed "<br>" and "<lf>" kept as text, wherever
// they stand in values short and long (the row reads a value in blocks of a
// few characters, then the rest one by one).
TEST(DataRowTexts, AValueTellsWhatItGrowsByWhereverItsBreaksStand)
{
    // Each case is one element text; the growth told must be two bytes for each character the
    // value has more than the parsed text. Example "x\n": 2 characters read, held as "x<br>" with
    // 5, so 3 more and 6 bytes told.
    const struct {
        const char* what;
        std::string xml; // the element's text as the document holds it
    } cases[] = {
        {"letters only", std::string(37, 'x')},
        {"a break first and last of seventeen", "\n" + std::string(15, 'x') + "\n"},
        {"a break in the eighth place", std::string(7, 'x') + "\n" + std::string(9, 'y')},
        {"a carriage return in the ninth place", std::string(8, 'x') + "&#13;y"},
        {"breaks in a block and in the rest", "ab\ncd&#13;efgh\nij&lt;br>k"},
        {"a typed break across two blocks", std::string(6, 'x') + "&lt;br>" + std::string(8, 'x') + "&lt;lf>"},
        {"every character a break", std::string(19, '\n')},
        {"a letter and a break", "x\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One element "v" holds the case's text.
        const pxml::Node row
            = pxml::Document::LoadXml("<datarow><element id='v'>" + c.xml + "</element></datarow>").DocumentElement();
        std::string text;
        // The element's text exactly as the parser gives it, entities already resolved.
        row.FirstChild().AppendTextUtf8(text);
        // Measured in UTF-16 characters, the unit the row's QString value uses.
        const qsizetype read = QString::fromStdString(text).size();
        std::uint64_t held = 0;
        CRowNames names;
        // Adds up every growth the row tells; the stop callback must not be called.
        names.SetBounds([&held](std::uint64_t bytes) { held += bytes; }, [] { ADD_FAILURE() << "stopped"; });
        CDataRow data;
        data.Load(row, names);
        // Two bytes a character of what the value grew by.
        EXPECT_EQ(held, 2 * std::uint64_t(data.GetValue(QStringLiteral("v")).size() - read));
    }
}

// A record knows where each value came from: the source a writer gives is
// kept while the value stays, a value changed without one is stored, and
// the sources go with the values a record copies.
TEST_F(FormDataTest, ARecordKnowsWhereEachValueCameFrom)
{
    // A record knows where each value came from. A value never set reports Stored.
    CInstance instance;
    EXPECT_EQ(instance.GetDataRow().GetSource("days"), ValueSource::Stored);
    instance.SetValue("days", "10", ValueSource::Typed);
    EXPECT_EQ(instance.GetDataRow().GetSource("days"), ValueSource::Typed);
    // Written again as it is (a field showing it): still typed.
    EXPECT_FALSE(instance.SetValue("days", "10"));
    EXPECT_EQ(instance.GetDataRow().GetSource("days"), ValueSource::Typed);
    // Typed again as it was: the value stays, the source is told.
    instance.SetValue("remaining", "20", ValueSource::Calculated);
    EXPECT_FALSE(instance.SetValue("remaining", "20", ValueSource::Typed));
    EXPECT_EQ(instance.GetDataRow().GetSource("remaining"), ValueSource::Typed);
    // A value that changes takes the source given with it.
    instance.SetValue("remaining", "18", ValueSource::Calculated);
    EXPECT_EQ(instance.GetDataRow().GetSource("remaining"), ValueSource::Calculated);

    // CopyFrom takes the sources along with the values.
    CInstance copy;
    copy.CopyFrom(instance);
    EXPECT_EQ(copy.GetDataRow().GetSource("days"), ValueSource::Typed);
    EXPECT_EQ(copy.GetDataRow().GetSource("remaining"), ValueSource::Calculated);

    // A change without a source makes the value Stored again.
    EXPECT_TRUE(instance.SetValue("days", "12"));
    EXPECT_EQ(instance.GetDataRow().GetSource("days"), ValueSource::Stored);
    // A removed value falls back to Stored as well.
    instance.RemoveValue("remaining");
    EXPECT_EQ(instance.GetDataRow().GetSource("remaining"), ValueSource::Stored);
    // InitDefaults empties values and sources alike, so the copied Typed source is gone.
    copy.InitDefaults();
    EXPECT_EQ(copy.GetDataRow().GetSource("days"), ValueSource::Stored);
}

// Moves through the three records of the fixture and checks the ends of the list.
TEST_F(FormDataTest, Navigation)
{
    auto form = LoadClaimForm1(&m_host);
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    CInstance* a = data.GetInstanceAt(1);
    CInstance* c = data.GetInstanceAt(3);
    // A position past the last gives the last record; the next line shows that position 0 also
    // gives the last.
    EXPECT_EQ(data.GetInstanceAt(7), c);
    EXPECT_EQ(data.GetInstanceAt(0), c);
    EXPECT_FALSE(data.HasPreviousInstance());
    EXPECT_TRUE(data.HasNextInstance());
    // The first Next goes to the second record, the next to the third, and a Next at the end stays
    // on the third.
    data.SelectNextInstance();
    EXPECT_EQ(data.SelectNextInstance(), c);
    EXPECT_EQ(data.SelectNextInstance(), c);
    EXPECT_FALSE(data.CanGoToNextInstance());
    // By number: positions outside the list go to its ends.
    const struct {
        int number;
        int index;
    } byNumber[] = {{2, 2}, {1, 1}, {3, 3}, {0, 1}, {-5, 1}, {4, 3}};
    for (const auto& go : byNumber) {
        EXPECT_EQ(data.SelectInstanceAt(go.number), data.GetInstanceAt(go.index)) << go.number;
        EXPECT_EQ(data.GetCurrentInstanceIndex(), go.index) << go.number;
    }
    // The third record is current here (the table ended on 4); after it is deleted the first
    // record is current.
    data.DeleteCurrentInstance();
    EXPECT_EQ(data.GetCurrentInstance(), a);
    EXPECT_EQ(data.SelectLastInstance(), data.GetInstanceAt(2));
    EXPECT_EQ(data.SelectPreviousInstance(), a);
    // The copy is appended as a third record and made current, with the same values as the one
    // copied.
    data.AddCopyOfInstance(a);
    EXPECT_EQ(data.GetInstanceCount(), 3);
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 3);
    EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValues(), a->GetDataRow().GetValues());
    // With no records nothing is current, every position gives null, the current index is 0, and
    // deleting does nothing.
    data.RemoveAllInstances();
    EXPECT_EQ(data.GetCurrentInstance(), nullptr);
    EXPECT_EQ(data.GetInstanceAt(1), nullptr);
    EXPECT_FALSE(data.HasPreviousInstance());
    EXPECT_FALSE(data.HasNextInstance());
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 0);
    data.DeleteCurrentInstance(); // nothing to delete
}

// Values that are awkward in XML go through a write and a read: a character outside the basic
// plane, the CDATA end sequence, a control character and an element the model does not know.
TEST_F(FormDataTest, RoundTripThroughTheWriter)
{
    auto form = LoadClaimForm1(&m_host);
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    CInstance* first = data.GetInstanceAt(1);
    first->SetValue("city", QString::fromUtf8("K\xC3\xB6ln \xF0\x9D\x84\x9E")); // a character outside the basic plane
    first->SetValue("street", "a ]]> b");
    // The backspace character is dropped by the writer, so this value reads back as "backspace".
    first->SetValue("place", QString("back") + QChar(0x08) + "space");
    first->SetValue("zzUnknown", "kept <b>&</b>");

    // The first write is checked for valid UTF-8, the declaration, the namespace and element
    // order.
    const QByteArray bytes = WriteDocument(data);
    EXPECT_TRUE(ptext::IsValidUtf8(std::string_view(bytes.constData(), size_t(bytes.size()))));
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<xml-data xmlns=\""));
    EXPECT_FALSE(bytes.contains("\xED\xA0")); // no surrogate written as its own sequence
    // The model's element order, then the names it does not know.
    const qsizetype claimId = bytes.indexOf("id=\"claimId\"");
    EXPECT_LT(claimId, bytes.indexOf("id=\"policyNumber\""));
    EXPECT_LT(bytes.indexOf("id=\"policyNumber\""), bytes.indexOf("id=\"holderName\""));
    EXPECT_LT(bytes.indexOf("id=\"consent\""), bytes.indexOf("id=\"zzUnknown\""));
    // Writing twice gives identical bytes, so writing changes nothing in the document.
    EXPECT_EQ(WriteDocument(data), bytes);

    auto back = ReadDocument(form.get(), bytes);
    EXPECT_EQ(back->GetFormName(), data.GetFormName());
    EXPECT_EQ(back->GetDocumentId(), data.GetDocumentId());
    ASSERT_EQ(back->GetInstanceCount(), 3);
    // Each record read back must hold the written values, minus empty ones, which are not written.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        QHash<QString, QString> expected = data.GetInstanceAt(i)->GetDataRow().GetValues();
        // Empty values are removed from the expected set because the writer leaves them out (see
        // DocumentLayout).
        for (auto it = expected.begin(); it != expected.end();)
            it = it.value().isEmpty() ? expected.erase(it) : std::next(it);
        // The first record's value lost its backspace on the way through.
        if (i == 1)
            expected["place"] = "backspace";
        EXPECT_EQ(back->GetInstanceAt(i)->GetDataRow().GetValues(), expected);
        // The key read back is the record key the writer computed, not necessarily the key the
        // record was read with.
        EXPECT_EQ(back->GetInstanceAt(i)->GetDataRow().GetKey(), data.GetInstanceAt(i)->GetDataRow().GetRecordKey());
    }
    // The record read without a key is written with its key element's.
    EXPECT_EQ(back->GetInstanceAt(3)->GetDataRow().GetKey(), u"CL-2026-0003");
}

// A record made here (New, Copy) is written with the key its key elements
// give; so is one read with a key whose key element changed since.
TEST_F(FormDataTest, NewRecordIsWrittenWithItsKeyElements)
{
    // A record added here has no key until its key field has a value; a read record whose key
    // field changes is written with the new key.
    auto form = LoadClaimForm1(&m_host);
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    // AddInstance appends the record and makes it current.
    data.AddInstance(std::make_unique<CInstance>(form.get()));
    CInstance* made = data.GetCurrentInstance();
    EXPECT_TRUE(made->GetDataRow().GetRecordKey().isEmpty()); // no key element value yet
    made->SetValue("claimId", "EX-0002");
    // This changes the key field of a record that was read with its own key.
    data.GetInstanceAt(1)->SetValue("claimId", "EX-0001");

    // Round trip: 3 records read plus the one added.
    auto back = ReadDocument(form.get(), WriteDocument(data));
    ASSERT_EQ(back->GetInstanceCount(), 4);
    EXPECT_EQ(back->GetInstanceAt(4)->GetDataRow().GetKey(), u"EX-0002");
    // A record read with a key takes the key its field holds now.
    EXPECT_EQ(back->GetInstanceAt(1)->GetDataRow().GetKey(), u"EX-0001");
}

// The exact bytes: tab indents, CR LF line ends, the form name first and the document id last.
TEST_F(FormDataTest, DocumentLayout)
{
    CFormData data(nullptr, nullptr);
    data.SetFormName("f");
    // With no records and no document id, only the form element is written.
    EXPECT_EQ(WriteDocument(data).toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<xml-data xmlns=\"" + std::string(kDataNamespace)
            + "\">\r\n\t<form>f</form>\r\n</xml-data>");
    auto instance = std::make_unique<CInstance>();
    // SetKey goes straight to the row; it is not a value and tells nobody.
    instance->GetDataRow().SetKey("k");
    instance->SetValue("v", "a<br>b");
    // An empty value is not written; the layout below has no element for it.
    instance->SetValue("empty", "");
    data.AddInstance(std::move(instance));
    data.SetDocumentId("doc");
    // The "<br>" in the value is written as CR LF, and the id element follows the records.
    EXPECT_EQ(WriteDocument(data).toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<xml-data xmlns=\"" + std::string(kDataNamespace)
            + "\">\r\n\t<form>f</form>\r\n\t<instance>\r\n\t\t<datarow>\r\n\t\t\t<key>k</key>\r\n"
              "\t\t\t<element id=\"v\">a\r\nb</element>\r\n\t\t</datarow>\r\n\t</instance>\r\n"
              "\t<id>doc</id>\r\n</xml-data>");
}

// What a person typed is written as typed and read back so: a line break
// is CR LF in the document, a "<br>" or "<lf>" typed is text.
TEST_F(FormDataTest, TypedBreakMarkersAreTextThroughTheDocument)
{
    // Each case is the value held, the element text it must be written as, and what reads back
    // (null: the held value again).
    const struct {
        const char16_t* held; // the row's value
        const char* written; // the element's text
        const char16_t* readBack;
    } cases[] = {
        {u"A <\x01"
         "br> B <\x01lf> C",
            "A &lt;br&gt; B &lt;lf&gt; C", nullptr},
        {u"a<br>b", "a\r\nb", nullptr},
        {u"a<lf>b", "ab", u"ab"},
        {u"<\x01"
         "br><br><\x01lf>",
            "&lt;br&gt;\r\n&lt;lf&gt;", nullptr},
    };
    // One document with one record per case, written and read again without a form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        CFormData data(nullptr, nullptr);
        data.SetFormName("f");
        auto instance = std::make_unique<CInstance>();
        instance->SetValue("v", QString::fromUtf16(c.held));
        data.AddInstance(std::move(instance));
        const QByteArray bytes = WriteDocument(data);
        // The element must appear with exactly this text.
        EXPECT_TRUE(bytes.contains("<element id=\"v\">" + QByteArray(c.written) + "</element>")) << bytes.toStdString();
        auto back = ReadDocument(nullptr, bytes);
        ASSERT_EQ(back->GetInstanceCount(), 1);
        EXPECT_EQ(
            back->GetInstanceAt(1)->GetDataRow().GetValue("v"), QString::fromUtf16(c.readBack ? c.readBack : c.held));
    }
}

// Without a form no name is known, so every element is written in QString's order, which compares
// UTF-16 code units: "B" before "a", "field12" before "field2", and the emoji, stored as a
// surrogate pair, before U+FFFD.
TEST_F(FormDataTest, NamesTheModelDoesNotKnowAreWrittenInQStringOrder)
{
    const QStringList names
        = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("ab"), QStringLiteral("a b"),
            QString::fromUtf8("\xC3\xA4"), QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBF\xBD"),
            QStringLiteral("field12"), QStringLiteral("field2"), QStringLiteral("field1")};
    CFormData data(nullptr, nullptr);
    auto instance = std::make_unique<CInstance>();
    // All values are the same; only the names matter here.
    for (const QString& name : names)
        instance->SetValue(name, QStringLiteral("v"));
    data.AddInstance(std::move(instance));
    const QString written = QString::fromUtf8(WriteDocument(data));
    QStringList order;
    // Collects the value of each id attribute in the order they were written.
    for (qsizetype at = written.indexOf(u"id=\""); at >= 0; at = written.indexOf(u"id=\"", at + 1)) {
        const qsizetype begin = at + 4;
        order.push_back(written.mid(begin, written.indexOf(u'"', begin) - begin));
    }
    QStringList expected = names;
    // The expected order is a plain sort of the same names.
    std::sort(expected.begin(), expected.end()); // QString's own order
    EXPECT_EQ(order, expected);
}

// The data document writes every instance whatever window is active, and
// also when no document is active at all.
TEST_F(FormDataTest, InstancesAreWrittenWithoutAnActiveDocument)
{
    // Writing goes through every record even with no owner, and leaves the current record as it
    // was.
    auto form = LoadClaimForm1(&m_host);
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    data.SelectNextInstance();
    auto back = ReadDocument(form.get(), WriteDocument(data));
    EXPECT_EQ(back->GetInstanceCount(), 3);
    // Writing did not change which record is current.
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 2);
    // The data document reaches the program only through its form's host.
    EXPECT_EQ(m_host.m_waitCursor, (std::vector<bool> {true, false}));
}

// When the form clears the values of invisible controls, each record is shown through the owner
// while it is written, and a value whose control is hidden is left out of the file.
TEST_F(FormDataTest, ClearIfInvisibleFollowsEachInstanceOfTheOwningDocument)
{
    auto form = LoadClaimForm1(&m_host);
    // The control whose visibility the hook below sets per record.
    CControlProps* reference = Control(*form, "policeReference");
    CFakeOwner owner;
    CFormData data(form.get(), &owner);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    // The second record is current before writing.
    data.SelectNextInstance();
    // The owning document shows the police reference only where a report was
    // made, as the view would after evaluating the instance's conditions.
    owner.m_onEvaluate = [&](int number) {
        const QString reported = data.GetInstanceAt(number)->GetDataRow().GetValues().value("policeReported");
        reference->SetVisibleState(reported == u"true" ? 1 : 0);
    };
    auto back = ReadDocument(form.get(), WriteDocument(data));
    // Records 1, 2 and 3 shown for writing, then 2, the current one, shown again.
    EXPECT_EQ(owner.m_selected, (std::vector<int> {1, 2, 3, 2}));
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 2);
    // The first record had no report, so its reference is not in the file.
    EXPECT_FALSE(back->GetInstanceAt(1)->GetDataRow().GetValues().contains("policeReference"));
    EXPECT_EQ(back->GetInstanceAt(2)->GetDataRow().GetValues().value("policeReference"), u"HH-PD 2026/118877");
    // Left out of the file, kept in the document.
    EXPECT_EQ(data.GetInstanceAt(1)->GetDataRow().GetValue("policeReference"), u"none needed");
}

// A write that fails partway still shows the current record again and keeps it current.
TEST_F(FormDataTest, FailedWriteShowsTheCurrentInstanceAgain)
{
    auto form = LoadClaimForm1(&m_host);
    CFakeOwner owner;
    CFormData data(form.get(), &owner);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    // The second instance fills the archive's buffer; the device refuses it.
    data.GetInstanceAt(2)->SetValue("description", QString(100000, u'x'));
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    // A device opened only for reading refuses every write, so WriteXml throws.
    readOnly.open(QIODevice::ReadOnly);
    CXMLArchive ar(readOnly);
    EXPECT_THROW(data.WriteXml(ar), CXMLWriteError);
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 1);
    ASSERT_FALSE(owner.m_selected.empty());
    // The last selection the owner saw is the current record, 1.
    EXPECT_EQ(owner.m_selected.back(), 1);
}

// An element is left out only when every control bound to it is hidden; a text field and a
// checkbox are bound to "e" here.
TEST_F(FormDataTest, ClearIfInvisibleAskesEveryBoundControl)
{
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll,
        ParseXml("<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><model><dataset id='d' "
                 "usage='primary'><element id='e' xsi:type='string-element'><param "
                 "name='clearIfInvisible'>True</param></element></dataset></model><page id='p'>"
                 "<segment id='s' height='10'><control xsi:type='text-control' id='t'><binding "
                 "dataset='d' element='e'/></control><control xsi:type='checkbox-control' id='c'>"
                 "<binding dataset='d' element='e'/></control></segment></page></form>"),
        1);
    CSegment* segment = form.GetPage(0)->GetSegment(0);
    CInstance instance(&form);
    instance.SetValue("e", "x");
    // Asks the form whether any control bound to the element is visible.
    const ElementShownFn shown = [&form](const QString& id) { return form.Walks().IsElementShown(id); };
    // Writes just the row with the given shown-function and returns the bytes.
    auto write = [&](const ElementShownFn& isShown) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        CXMLArchive ar(buffer);
        instance.GetDataRow().WriteXml(ar, isShown);
        ar.Close();
        return bytes;
    };
    EXPECT_TRUE(form.Walks().IsElementShown("e"));
    // Element names are matched case-sensitively, so "E" has no visible control.
    EXPECT_FALSE(form.Walks().IsElementShown("E")); // names are case-sensitive
    segment->GetControlByOrder(0)->SetVisibleState(0);
    // Only the text field is hidden; the checkbox still shows "e", so it is written.
    EXPECT_TRUE(write(shown).contains("id=\"e\"")); // still shown by the checkbox
    segment->GetControlByOrder(1)->SetVisibleState(0);
    // Both controls hidden: "e" is left out.
    EXPECT_FALSE(write(shown).contains("id=\"e\""));
    // Left out of the row written, kept in the instance; without anyone to
    // say what is shown nothing is left out.
    EXPECT_EQ(instance.GetDataRow().GetValue("e"), u"x");
    // An empty shown-function means nothing is left out.
    EXPECT_TRUE(write({}).contains("id=\"e\""));
}

// Each element's clearIfInvisible setting is kept on its own, so a later element saying false does
// not cancel an earlier true.
TEST_F(FormDataTest, ClearIfInvisibleOfOneElementIsNotUndoneByALaterOne)
{
    // "e" is cleared where its control is hidden; "f" after it does not ask.
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll,
        ParseXml("<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><model><dataset id='d' "
                 "usage='primary'><element id='e' xsi:type='string-element'><param "
                 "name='clearIfInvisible'>true</param></element><element id='f' xsi:type='string-element'>"
                 "<param name='clearIfInvisible'>false</param></element></dataset></model><page id='p'>"
                 "<segment id='s' height='10'><control xsi:type='text-control' id='t'><binding "
                 "dataset='d' element='e'/></control></segment></page></form>"),
        1);
    CControlProps* control = form.GetPage(0)->GetSegment(0)->GetControlByOrder(0);
    CFakeOwner owner;
    CFormData data(&form, &owner);
    // Two records, each with a value for "e".
    for (const char* value : {"hidden here", "shown here"}) {
        auto instance = std::make_unique<CInstance>(&form);
        instance->SetValue("e", value);
        data.AddInstance(std::move(instance));
    }
    // The first record is current before writing.
    data.SelectFirstInstance();
    // The view shows "e" in the second instance only.
    control->SetVisibleState(0);
    // The view shows "e" only in the second record.
    owner.m_onEvaluate = [&](int number) { control->SetVisibleState(number == 2 ? 1 : 0); };
    auto back = ReadDocument(&form, WriteDocument(data));
    ASSERT_EQ(back->GetInstanceCount(), 2);
    // The hidden value is left out of the first record's element list, whatever "f" says.
    EXPECT_FALSE(back->GetInstanceAt(1)->GetDataRow().GetValues().contains("e"));
    EXPECT_EQ(back->GetInstanceAt(2)->GetDataRow().GetValues().value("e"), u"shown here");
}

// InitDefaults drops values that are not defaults ("stale") and fills each default of the form's
// model, so the expected set is exact.
TEST_F(FormDataTest, DefaultsWithAFixedClock)
{
    auto form = LoadClaimForm1(&m_host);
    CInstance instance(form.get());
    instance.SetValue("stale", "x");
    // The "stale" value must be gone after this.
    instance.InitDefaults();
    const QHash<QString, QString> expected = {
        {"country", "Germany"},
        {"riskAddress", ", Germany"},
        {"newsletter", "false"},
        {"damageType", "water"},
        {"policeReported", "false"},
        {"deductible", "150.00"},
        {"signDate", "15.06.2026"},
        {"formRelease", "PXT Rerori 3.7.3"},
    };
    EXPECT_EQ(instance.GetDataRow().GetValues(), expected);
}

// A date default written year first, as the field shows it, starts a
// record as the data document writes dates (day first), so the scripts
// read it as every other date; another text is kept as written, and so is
// a text element's default.
TEST_F(FormDataTest, ADateDefaultWrittenYearFirstIsStoredDayFirst)
{
    // Each case is an element type, the default as written in the form and the value the record
    // holds.
    const struct {
        const char* type;
        const char* written;
        const char* stored;
    } cases[] = {
        {"date-element", "2026-12-17", "17.12.2026"},
        {"date-element", " 2026-03-05 ", "05.03.2026"},
        {"date-element", "2026-12-17T08:30:00", "17.12.2026 08:30:00"},
        {"date-element", "17.12.2026", "17.12.2026"},
        {"date-element", "2026-02-30", "2026-02-30"},
        {"date-element", "today", "today"},
        {"string-element", "2026-12-17", "2026-12-17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.written);
        // A fresh form per case with one element "day" of the case's type.
        CForm form(&m_host);
        form.Load(CSchemaObject::kLoadAll,
            ParseXml(std::string("<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' id='f'><model>"
                                 "<dataset id='d' xsi:type='memory-dataset' usage='primary'><element id='day' "
                                 "xsi:type='")
                + c.type + "'><default>" + c.written + "</default></element></dataset></model></form>"),
            1);
        CInstance instance(&form);
        instance.InitDefaults();
        EXPECT_EQ(instance.GetDataRow().GetValues().value("day"), QString::fromUtf8(c.stored));
    }
}

// A default written over two lines is held with "<br>", a default referring to it takes its breaks
// along, and the writer turns them into CR LF that read back the same.
TEST_F(FormDataTest, MultiLineDefaultKeepsItsLineBreaksThroughTheWriter)
{
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll,
        ParseXml(R"(<form xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" id="f"><model>
        <dataset id="d" xsi:type="memory-dataset" usage="primary">
          <element id="a" xsi:type="string-element"><default>Line 1
Line 2</default></element>
          <element id="b" xsi:type="string-element"><default>${value:a}
Line 3</default></element>
        </dataset></model></form>)"),
        1);
    CInstance instance(&form);
    instance.InitDefaults();
    const CDataRow& row = instance.GetDataRow();
    EXPECT_EQ(row.GetValues().value("a"), u"Line 1<br>Line 2");
    // "b" expands "${value:a}" and adds its own break: two breaks in all.
    EXPECT_EQ(row.GetValues().value("b"), u"Line 1<br>Line 2<br>Line 3");

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive ar(buffer);
    // Writes just the row with nothing left out.
    row.WriteXml(ar, {});
    ar.Close();
    EXPECT_TRUE(bytes.contains("Line 1\r\nLine 2")) << bytes.constData();
    CDataRow back(&form);
    // A row read back from those bytes holds exactly the same values.
    back.Load(CSchemaObject::kLoadAll, ParseXml(bytes.toStdString()), CSchemaObject::kLoadModeForm);
    EXPECT_EQ(back.GetValues(), row.GetValues());
}

// References to values present are replaced by the value, references that resolve to nothing are
// cut, and text without a complete reference is left as it is.
TEST_F(FormDataTest, ExpandDefault)
{
    CInstance instance;
    // Values A and B are what the references below resolve to.
    instance.SetValue("A", "x");
    instance.SetValue("B", "y");
    const CDataRow& row = instance.GetDataRow();
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"${value:A} and ${value:B}", "x and y"},
        {"${value:A} then ${value:C}.", "x then ."},
        {"a } b ${value:C}", "a } b ${value:C}"},
        {"${value:C", "${value:C"},
        {"${x}${y}z", "z"},
    };
    // Each case is checked against the row's expansion.
    for (const auto& c : cases)
        EXPECT_EQ(row.ExpandDefault(c.text), QString::fromUtf8(c.expected)) << c.text;

    CInstance other;
    other.SetValue("a", "1");
    other.SetValue("b", "2");
    other.SetValue("c", "3");
    other.GetDataRow().SetKey("kept");
    CInstance two;
    two.SetValue("x", "1");
    two.SetValue("y", "2");
    // CopyFrom replaces every value, so a, b and c are gone, while the key stays with the record.
    other.CopyFrom(two);
    EXPECT_EQ(other.GetDataRow().GetValues(), two.GetDataRow().GetValues());
    EXPECT_EQ(other.GetDataRow().GetValues().size(), 2);
    EXPECT_EQ(other.GetDataRow().GetKey(), u"kept");
}

// The cut of unresolved references exactly as described: again and again
// from the first "${" through the first "}".
QString CutUnresolvedStepByStep(QString text)
{
    // Each round takes the first "${" and the first "}" anywhere in the text; if either is missing
    // or the "}" comes first, the text is done. Example "${v}.": open 0, close 3, left ".".
    for (;;) {
        const qsizetype open = text.indexOf(u"${");
        const qsizetype close = text.indexOf(u'}');
        if (open < 0 || close < 0 || close < open)
            return text;
        // Keeps what is before the "${" and after the "}".
        text = text.left(open) + text.mid(close + 1);
    }
}

// Checks the row's one-pass cut against the loop above on 3000 random texts of four characters,
// generated from a fixed seed so every run tests the same texts.
TEST_F(FormDataTest, ExpandDefaultCutsLikeTheStepByStepLoop)
{
    CInstance instance;
    instance.SetValue("A", "x");
    const CDataRow& row = instance.GetDataRow();
    const char alphabet[] = {'$', '{', '}', 'a'};
    uint32_t seed = 12345;
    for (int n = 0; n < 3000; ++n) {
        QString text;
        // Lengths from 1 to 14, repeating.
        const int length = 1 + n % 14;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The bits above bit 15 pick one of the four characters.
            text += QChar(alphabet[(seed >> 16) % 4]);
        }
        ASSERT_EQ(row.ExpandDefault(text), CutUnresolvedStepByStep(text)) << text.toStdString();
    }
    // Nested and repeated references.
    EXPECT_EQ(row.ExpandDefault("${value:${value:A}}!"), u"!");
    // Only the complete reference is replaced; the stray "$" and "{b}" stay as text.
    EXPECT_EQ(row.ExpandDefault("$${value:A}{b}c"), u"$x{b}c");
    // The last reference has no "}", so it is kept as written.
    EXPECT_EQ(row.ExpandDefault("${value:A}${value:A}${value:A"), u"xx${value:A");
}

// Defaults that refer to each other are bounded in total: e0 is "ab" and each later default is its
// predecessor twice, so e1 has 4 characters, e2 8, e3 16, and all values together never exceed
// kMaxDefaultsLength.
TEST_F(FormDataTest, DefaultsReferringToEachOtherStayBounded)
{
    // Each default doubles the one before it: 40 elements would ask for 2^40
    // characters.
    std::string xml = R"(<form xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" id="f"><model>)"
                      R"(<dataset id="d" xsi:type="memory-dataset" usage="primary">)"
                      R"(<element id="e0" xsi:type="string-element"><default>ab</default></element>)";
    // Elements e1 to e39 each repeat the reference to the element before.
    for (int i = 1; i < 40; ++i) {
        const std::string before = "${value:e" + std::to_string(i - 1) + "}";
        xml += "<element id=\"e" + std::to_string(i) + "\" xsi:type=\"string-element\"><default>" + before + before
            + "</default></element>";
    }
    xml += "</dataset></model></form>";
    CForm form(&m_host);
    form.Load(CSchemaObject::kLoadAll, ParseXml(xml), CSchemaObject::kLoadModeForm);
    CInstance instance(&form);
    instance.InitDefaults();
    const CDataRow& row = instance.GetDataRow();
    // e3 is "ab" four times, 16 characters: built here as 16 "a" with every "aa" turned into "ab".
    EXPECT_EQ(row.GetValues().value("e3"), QString(16, u'a').replace("aa", "ab"));
    qsizetype total = 0;
    for (const QString& value : row.GetValues())
        total += value.size();
    // The sum of all values stays within the limit however far the doubling would go.
    EXPECT_LE(total, CDataRow::kMaxDefaultsLength);

    // Many unresolved references are cut in one pass.
    QString many;
    // 300000 empty references and then "end": every reference is cut.
    for (int i = 0; i < 300000; ++i)
        many += u"${}";
    many += u"end";
    EXPECT_EQ(row.ExpandDefault(many), u"end");
}

// A refused commit lists its failing fields, the first ten of them and then
// how many more, every line in the person's language (a page that stands
// for its unnamed fields as well).
TEST_F(FormDataTest, RefusedCommitListsTenTranslatedLines)
{
    // Builds a form with one mandatory field on a page "Notes" and 60 mandatory fields on a page
    // "Applicant", with saving denied on error.
    std::string elements;
    std::string fields;
    for (int i = 1; i <= 60; ++i) {
        const std::string id = "f" + std::to_string(i);
        elements += "<element id='" + id + "' xsi:type='string-element'/>";
        // Each field is mandatory and gets a spoken name "Field n", which the message uses for it.
        fields += "<control xsi:type='text-control' id='" + id + "'><location x='1' y='" + std::to_string(i)
            + "' width='20' height='1'/><binding dataset='d' element='" + id
            + "'/><mandatory/><param name='textToSpeech'>Field " + std::to_string(i) + "</param></control>";
    }
    const std::string text = "<form xmlns='http://schemas.orvane.example/pxt/form-2.1.xsd' "
                             "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' id='many'>"
                             "<info><param name='denySaveOnError'>true</param></info>"
                             "<model><dataset id='d' xsi:type='memory-dataset' usage='primary'>"
        + elements
        + "<element id='note' xsi:type='string-element'/></dataset></model>"
          "<page id='p0' title='Notes' width='210' height='297'><segment id='s0' height='100'>"
          "<control xsi:type='text-control' id='note'><location x='1' y='1' width='20' height='1'/>"
          "<binding dataset='d' element='note'/><mandatory/></control></segment></page>"
          "<page id='p1' title='Applicant' width='210' height='297'><segment id='s1' height='100'>"
        + fields + "</segment></page></form>";
    CForm form(&m_host);
    ASSERT_TRUE(form.Load(CSchemaObject::kLoadAll, ParseXml(text), CSchemaObject::kLoadModeForm));
    // The working copy is empty, so all 61 mandatory fields fail.
    CFormData data(&form, nullptr);
    CInstance working(&form);

    // The C locale is saved before the application object is made and restored after, since
    // creating a QCoreApplication may change it.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    {
        int argc = 1;
        char name[] = "filler_model_test";
        char* argv[] = {name, nullptr};
        // Translators can only be installed while an application object exists.
        QCoreApplication app(argc, argv);
        // Each translated line comes out with "~" before it, which shows that every line of the
        // message went through translation.
        CBracketTranslator translator(QStringLiteral("~"), QString());
        QCoreApplication::installTranslator(&translator);
        // Refused: nothing is written and the message is shown once.
        EXPECT_FALSE(data.CommitInstance(false, &working));
        QCoreApplication::removeTranslator(&translator);
    }
    std::setlocale(LC_ALL, locale.c_str());

    ASSERT_EQ(m_host.Shown().size(), 1u);
    // The header, then the Notes line and nine Applicant lines: ten failing fields listed.
    QString lines = QStringLiteral("~Please correct all errors of the pages:\n~Notes (mandatory field)\n");
    for (int i = 1; i <= 9; ++i) {
        lines += QStringLiteral("~Applicant: Field %1 (mandatory field)\n").arg(i);
    }
    // The rest: 61 failing fields minus the 10 listed is 51.
    lines += QStringLiteral("~and 51 more\n");
    // The second argument of the shown message is the list of lines.
    ASSERT_EQ(m_host.Shown()[0].arguments.size(), 2);
    EXPECT_EQ(m_host.Shown()[0].arguments[1], lines);
}

// A commit is refused while mandatory fields are empty or the scripts report errors; once it goes
// through, the record is appended with its own copy of the attachments.
TEST_F(FormDataTest, CommitValidatesBeforeSaving)
{
    auto form = LoadClaimForm1(&m_host); // denySaveOnError
    CFakeOwner owner;
    CFormData data(form.get(), &owner);
    CInstance working(form.get());
    working.SetAttachment("att/photo.jpg", QByteArray("\xFF\xD8 jpeg bytes"));
    // An attachment with no bytes; the committed record turns out not to have it.
    working.SetAttachment("att/empty.txt", QByteArray());

    // The working copy shows no record and fails validation, so no record is made.
    EXPECT_FALSE(data.CommitInstance(false, &working));
    ASSERT_EQ(m_host.Shown().size(), 1u);
    EXPECT_EQ(m_host.Shown()[0].text,
        u"The following errors occured:\n\nPlease correct all errors of the pages:\n"
        u"Policy holder: The number printed on your policy schedule (mandatory field)\n"
        u"Policy holder (mandatory field)\nLoss details (mandatory field)\n");
    EXPECT_EQ(data.GetInstanceCount(), 0);

    working.SetValue("policyNumber", "12345678");
    working.SetValue("holderName", "A");
    working.SetValue("dateOfLoss", "01.01.2026");
    // Mandatory fields filled, but the owner reports a script error, which refuses the commit on
    // its own.
    owner.m_scriptErrors = "Amount too high";
    EXPECT_FALSE(data.CommitInstance(false, &working));
    EXPECT_EQ(m_host.Shown().back().text, u"The following errors occured:\n\r\nAmount too high\n");

    owner.m_scriptErrors.clear();
    // No errors left: a record is appended and made current.
    EXPECT_TRUE(data.CommitInstance(false, &working));
    ASSERT_EQ(data.GetInstanceCount(), 1);
    CInstance* committed = data.GetCurrentInstance();
    EXPECT_EQ(committed->GetDataRow().GetValues(), working.GetDataRow().GetValues());
    // Only the attachment with bytes is copied to the record.
    EXPECT_EQ(committed->GetAttachments().keys(), QStringList {"att/photo.jpg"});
    QByteArray changed = working.GetAttachments().value("att/photo.jpg");
    changed[0] = 'X';
    // Changing and removing the working copy's attachments leaves the record's bytes as they were.
    working.SetAttachment("att/photo.jpg", changed);
    working.RemoveAttachment("att/photo.jpg");
    working.RemoveAttachment("att/empty.txt");
    EXPECT_EQ(committed->GetAttachments().value("att/photo.jpg"), QByteArray("\xFF\xD8 jpeg bytes"));

    // Copy back discards the working instance's edits.
    working.SetValue("holderName", "changed");
    // The working copy takes the record's values again, discarding its edit.
    EXPECT_TRUE(data.CommitInstance(true, &working));
    EXPECT_EQ(working.GetDataRow().GetValues().value("holderName"), u"A");
    EXPECT_TRUE(data.CommitInstance(false, nullptr));
}

// A working copy writes into the record it shows, whatever position that
// record has come to and whichever record is current; a key another record
// holds is refused, naming that record; a working copy whose record went has
// nowhere to go and writes nothing.
TEST_F(FormDataTest, ACommitWritesIntoTheRecordItShows)
{
    // A working copy made from the second record is committed after the first record was deleted
    // and the last made current.
    auto form = LoadClaimForm1(&m_host); // denySaveOnError
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    ASSERT_EQ(data.GetInstanceCount(), 3);
    CInstance* second = data.GetInstanceAt(2);
    // Every record has a nonzero identity of its own.
    const std::uint64_t id = second->GetRecordId();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, data.GetInstanceAt(1)->GetRecordId());
    CInstance working(form.get());
    working.CopyFrom(*second);
    // The working copy now shows the second record by its identity, not by its position.
    working.SetShownRecordId(id);
    for (const auto& [element, value] : {std::pair {"policyNumber", "12345678"}, {"holderName", "A"},
             {"dateOfLoss", "01.01.2026"}, {"claimId", "EX-0009"}}) {
        working.SetValue(element, value);
    }
    // The first record goes, the last is current: the second is written.
    data.SelectFirstInstance();
    data.DeleteCurrentInstance();
    data.SelectLastInstance();
    // The second record, now first in the list, takes the values; the current last record is
    // untouched.
    ASSERT_TRUE(data.CommitInstance(false, &working));
    EXPECT_EQ(data.GetInstanceCount(), 2);
    EXPECT_EQ(data.FindRecord(id), second);
    EXPECT_EQ(data.GetRecordPosition(id), 1);
    EXPECT_EQ(second->GetDataRow().GetValue("claimId"), u"EX-0009");
    EXPECT_EQ(second->GetDataRow().GetRecordKey(), u"EX-0009");
    EXPECT_EQ(data.GetInstanceAt(2)->GetDataRow().GetValue("claimId"), u"CL-2026-0003");

    // The key of the record now at position 2.
    const size_t shown = m_host.Shown().size();
    // A key the record now at position 2 holds.
    working.SetValue("claimId", "CL-2026-0003");
    EXPECT_FALSE(data.CommitInstance(false, &working));
    ASSERT_EQ(m_host.Shown().size(), shown + 1);
    EXPECT_EQ(m_host.Shown().back().stringId, IDS_KEY_HELD_BY_RECORD);
    // The message names the key and the 1-based position of the record that holds it.
    EXPECT_EQ(m_host.Shown().back().arguments, (QStringList {"CL-2026-0003", "2"}));
    // The refused commit left the record's value as it was.
    EXPECT_EQ(second->GetDataRow().GetValue("claimId"), u"EX-0009");

    // The record goes: nothing is written anywhere, nothing is added.
    EXPECT_TRUE(data.DeleteRecord(id));
    EXPECT_EQ(data.FindRecord(id), nullptr);
    working.SetValue("claimId", "EX-0010");
    // Nowhere to write: false, and no record is added in its place.
    EXPECT_FALSE(data.CommitInstance(false, &working));
    EXPECT_EQ(data.GetInstanceCount(), 1);
    EXPECT_EQ(data.GetInstanceAt(1)->GetDataRow().GetValue("claimId"), u"CL-2026-0003");
    // Copied back, it shows the current record.
    EXPECT_TRUE(data.CommitInstance(true, &working));
    EXPECT_EQ(working.GetShownRecordId(), data.GetCurrentInstance()->GetRecordId());
    EXPECT_EQ(working.GetDataRow().GetValue("claimId"), u"CL-2026-0003");
}

// A working copy that shows no record (identity 0) writes into no record,
// whichever is current: it makes a record of its own, appended and current,
// and shows that one from then on.
TEST_F(FormDataTest, AWorkingCopyThatShowsNoRecordMakesOneOfItsOwn)
{
    // A working copy that shows no record appends a record of its own, leaving every existing
    // record and the current one's values as they were.
    auto form = LoadClaimForm1(&m_host); // denySaveOnError
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    ASSERT_EQ(data.GetInstanceCount(), 3);
    std::vector<QHash<QString, QString>> before;
    for (int i = 1; i <= 3; ++i)
        before.push_back(data.GetInstanceAt(i)->GetDataRow().GetValues());
    // The second record is current, yet the commit must not write into it.
    data.SelectInstanceAt(2);
    CInstance working(form.get());
    for (const auto& [element, value] : {std::pair {"policyNumber", "12345678"}, {"holderName", "A"},
             {"dateOfLoss", "01.01.2026"}, {"claimId", "EX-0100"}}) {
        working.SetValue(element, value);
    }
    // Never shown a record: identity 0.
    ASSERT_EQ(working.GetShownRecordId(), 0u);
    ASSERT_TRUE(data.CommitInstance(false, &working));
    ASSERT_EQ(data.GetInstanceCount(), 4);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(data.GetInstanceAt(i)->GetDataRow().GetValues(), before[size_t(i - 1)]) << i;
    CInstance* made = data.GetInstanceAt(4);
    EXPECT_EQ(data.GetCurrentInstance(), made);
    EXPECT_EQ(made->GetDataRow().GetValue("claimId"), u"EX-0100");
    // From now on the working copy shows the record it made.
    EXPECT_EQ(working.GetShownRecordId(), made->GetRecordId());
    // Kept again, it writes into its own record.
    working.SetValue("holderName", "B");
    // Another record is made current before the next commit.
    data.SelectFirstInstance();
    ASSERT_TRUE(data.CommitInstance(false, &working));
    // The second commit writes into the record it made; nothing more is added.
    EXPECT_EQ(data.GetInstanceCount(), 4);
    EXPECT_EQ(made->GetDataRow().GetValue("holderName"), u"B");
    EXPECT_EQ(data.GetInstanceAt(1)->GetDataRow().GetValues(), before[0]);
}

// --- observing the data document --------------------------------------------

// Records what it is told, as one line per change: the flags, the instance
// (by the name the test gave it, "#n" for a listed one it did not name, "-"
// for none) and the element or attachment.
class CRecordingObserver final : public IFormDataObserver {
public:
    // Keeps references to the document and the test's names, so both must outlive the observer.
    CRecordingObserver(const CFormData& data, const std::map<const CInstance*, std::string>& names)
        : m_data(data)
        , m_names(names)
    {
    }

    // Records the change first, then runs the hook, so a change the hook makes is recorded after
    // this one.
    void OnDataChanged(const DataChange& change) override
    {
        m_seen.push_back(Describe(change));
        // The hook lets a test act inside a notification, for example set another value.
        if (m_then)
            m_then(change);
    }

    // Builds one line: the flag names joined by "|" in the table's order, then the instance, then
    // the element for Value and the path for Attachment.
    std::string Describe(const DataChange& change) const
    {
        static const std::pair<uint32_t, const char*> flagNames[] = {
            {DataChange::Value, "Value"},
            {DataChange::Values, "Values"},
            {DataChange::InstanceAdded, "InstanceAdded"},
            {DataChange::InstanceRemoved, "InstanceRemoved"},
            {DataChange::InstanceSelected, "InstanceSelected"},
            {DataChange::Attachment, "Attachment"},
            {DataChange::Loaded, "Loaded"},
        };
        std::string text;
        for (const auto& [flag, name] : flagNames)
            if (change.flags & flag)
                text += (text.empty() ? "" : "|") + std::string(name);
        // A named instance prints its name, null prints "-", any other its list position.
        const auto named = m_names.find(change.instance);
        if (!change.instance)
            text += " -";
        else if (named != m_names.end())
            text += " " + named->second;
        else
            text += " #" + std::to_string(Position(change.instance));
        if (change.flags & DataChange::Value)
            text += " " + change.elementId.toStdString();
        if (change.flags & DataChange::Attachment)
            text += " " + change.attachmentPath.toStdString();
        return text;
    }

    std::vector<std::string> m_seen;
    std::function<void(const DataChange&)> m_then;

private:
    // 1-based position in the document, or 0 for an instance that reports to it but is not listed,
    // which prints as "#0".
    int Position(const CInstance* instance) const
    {
        for (int n = 1; n <= m_data.GetInstanceCount(); ++n)
            if (m_data.GetInstanceAt(n) == instance)
                return n;
        return 0;
    }

    const CFormData& m_data;
    const std::map<const CInstance*, std::string>& m_names;
};

// Each case runs on a freshly loaded document and checks the exact lines told, including cases
// where nothing may be told.
TEST_F(FormDataTest, EveryChangeIsToldOnceWithWhatChanged)
{
    using Strings = std::vector<std::string>;
    // The claim data: instances A, B and C, A current. W is a working copy
    // made for the document, L one made for none.
    struct Fixture {
        CForm& form;
        CFormData& data;
        CInstance *a, *b, *c;
        CInstance& w;
        CInstance& l;
    };
    const struct {
        const char* what;
        std::function<void(Fixture&)> act;
        Strings told;
    } cases[] = {
        {"a new value", [](Fixture& f) { f.b->SetValue("holderName", "Nina"); }, {"Value B holderName"}},
        {"the same value again", [](Fixture& f) { f.a->SetValue("holderName", QString::fromUtf8("Jürgen Weiß")); }, {}},
        {"set twice",
            [](Fixture& f) {
                f.a->SetValue("city", "Bonn");
                // The second setting of the same value is no change, so one line.
                f.a->SetValue("city", "Bonn");
            },
            {"Value A city"}},
        {"an empty value where none was", [](Fixture& f) { f.a->SetValue("newsletter", ""); }, {"Value A newsletter"}},
        {"an element without a name", [](Fixture& f) { f.c->SetValue("", "x"); }, {"Value C "}},
        {"remove a value", [](Fixture& f) { f.a->RemoveValue("holderName"); }, {"Value A holderName"}},
        {"remove a value that is not there", [](Fixture& f) { f.a->RemoveValue("noSuchElement"); }, {}},
        {"defaults", [](Fixture& f) { f.a->InitDefaults(); }, {"Values A"}},
        {"defaults twice",
            [](Fixture& f) {
                f.a->InitDefaults();
                // The second InitDefaults leaves the values equal, so it tells nothing.
                f.a->InitDefaults();
            },
            {"Values A"}},
        {"copy from another instance", [](Fixture& f) { f.a->CopyFrom(*f.b); }, {"Values A"}},
        {"copy of equal values", [](Fixture& f) { f.c->CopyFrom(*f.c); }, {}},
        {"an instance read again",
            [](Fixture& f) {
                // Reading an instance again is told as one Values change, not one per element.
                f.a->Load(
                    0xFFFF, ParseXml("<instance><datarow><element id='city'>Ulm</element></datarow></instance>"), 1);
            },
            {"Values A"}},
        {"select the next instance", [](Fixture& f) { f.data.SelectNextInstance(); }, {"InstanceSelected B"}},
        {"select the first, which is current", [](Fixture& f) { f.data.SelectFirstInstance(); }, {}},
        {"go to the third by number", [](Fixture& f) { f.data.SelectInstanceAt(3); }, {"InstanceSelected C"}},
        {"go to the current one by number", [](Fixture& f) { f.data.SelectInstanceAt(1); }, {}},
        {"go past the last by number", [](Fixture& f) { f.data.SelectInstanceAt(9); }, {"InstanceSelected C"}},
        {"select before the first", [](Fixture& f) { f.data.SelectPreviousInstance(); }, {}},
        {"select the last twice",
            [](Fixture& f) {
                f.data.SelectLastInstance();
                // Next from the last record does not move, so only the first call tells.
                f.data.SelectNextInstance();
            },
            {"InstanceSelected C"}},
        {"add an instance", [](Fixture& f) { f.data.AddInstance(std::make_unique<CInstance>(&f.form)); },
            {"InstanceAdded|InstanceSelected #4"}},
        {"add a copy", [](Fixture& f) { f.data.AddCopyOfInstance(f.b); }, {"InstanceAdded|InstanceSelected #4"}},
        {"delete the current instance", [](Fixture& f) { f.data.DeleteCurrentInstance(); },
            {"InstanceRemoved|InstanceSelected A"}},
        {"remove all instances",
            [](Fixture& f) {
                f.data.RemoveAllInstances();
                // Removing from an empty list tells nothing.
                f.data.RemoveAllInstances();
            },
            {"InstanceRemoved|InstanceSelected -"}},
        {"read more instances",
            [](Fixture& f) {
                f.data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
            },
            {"Loaded -"}},
        {"an attachment",
            [](Fixture& f) {
                f.b->SetAttachment("att/a.txt", "x");
                // The same bytes again tell nothing; the next line's new bytes do.
                f.b->SetAttachment("att/a.txt", "x");
                f.b->SetAttachment("att/a.txt", "y");
                f.b->RemoveAttachment("att/a.txt");
                // Removing an attachment that is already gone tells nothing.
                f.b->RemoveAttachment("att/a.txt");
            },
            {"Attachment B att/a.txt", "Attachment B att/a.txt", "Attachment B att/a.txt"}},
        {"the working copy", [](Fixture& f) { f.w.SetValue("holderName", "Nina"); }, {"Value W holderName"}},
        {"the working copy takes the current values back",
            [](Fixture& f) { EXPECT_TRUE(f.data.CommitInstance(true, &f.w)); }, {"Values W"}},
        {"an instance of no document",
            [](Fixture& f) {
                // L reports to no document, so neither of its changes reaches the observer.
                f.l.SetValue("holderName", "Nina");
                f.l.InitDefaults();
            },
            {}},
        {"an instance made for the document joins it",
            [](Fixture& f) {
                auto instance = std::make_unique<CInstance>(&f.form, &f.data);
                // Made for the document but not yet listed: it reports, and the recorder prints
                // its position as "#0".
                instance->SetValue("city", "Ulm");
                f.data.AddInstance(std::move(instance));
                // Once listed it is the fourth record and is told with that position.
                f.data.GetInstanceAt(4)->SetValue("city", "Linz");
            },
            {"Value #0 city", "InstanceAdded|InstanceSelected #4", "Value #4 city"}},
        {"writing the document, its cleared values too", [](Fixture& f) { WriteDocument(f.data); }, {}},
        // A batch tells each instance's values once, when it closes, and only
        // where they differ from what they were before.
        {"emptied and filled with the same values in a batch",
            [](Fixture& f) {
                // A copy made for no document, so copying into it tells nothing.
                CInstance kept(&f.form);
                kept.CopyFrom(*f.a);
                const CDataChangeBatch batch(&f.data);
                f.a->InitDefaults();
                // The values end where they were before the batch's first change, so closing tells
                // nothing.
                f.a->CopyFrom(kept);
            },
            {}},
        {"a value set and set back in a batch",
            [](Fixture& f) {
                const QString city = f.a->GetDataRow().GetValue("city");
                const CDataChangeBatch batch(&f.data);
                f.a->SetValue("city", "Ulm");
                // The intermediate removal is not told on its own either.
                f.a->RemoveValue("city");
                f.a->SetValue("city", city);
            },
            {}},
        {"emptied and filled with other values in a batch",
            [](Fixture& f) {
                const CDataChangeBatch batch(&f.data);
                f.a->InitDefaults();
                f.a->CopyFrom(*f.b);
                // The values end different from before, so closing tells one Values line.
                f.a->SetValue("city", "Ulm");
            },
            {"Values A"}},
        {"nested batches tell when the outermost closes",
            [](Fixture& f) {
                const CDataChangeBatch outer(&f.data);
                {
                    // The inner batch closes without telling; only the outer one tells.
                    const CDataChangeBatch inner(&f.data);
                    f.b->SetValue("city", "Ulm");
                }
                // W reports to this document, so its change is held by the batch too and told
                // after B's, in the order of their first changes.
                f.w.SetValue("city", "Linz");
                f.b->SetValue("city", "Graz");
                // The values change at once; only the telling waits for the batch.
                EXPECT_EQ(f.b->GetDataRow().GetValue("city"), u"Graz");
            },
            {"Values B", "Values W"}},
        {"instances and attachments are told as they happen in a batch",
            [](Fixture& f) {
                const CDataChangeBatch batch(&f.data);
                f.a->SetValue("city", "Ulm");
                f.b->SetAttachment("att/a.txt", "x");
                // Attachment and removal are told at once; no Values line for A follows at close,
                // as A was deleted within the batch.
                f.data.DeleteCurrentInstance();
            },
            {"Attachment B att/a.txt", "InstanceRemoved|InstanceSelected A"}},
        {"a batch of no document holds nothing",
            [](Fixture& f) {
                // A batch made with null holds nothing, so the value is told immediately.
                const CDataChangeBatch batch(nullptr);
                f.a->SetValue("city", "Ulm");
            },
            {"Value A city"}},
    };
    auto form = LoadClaimForm1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFormData data(form.get(), nullptr);
        data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
        // A working copy made for this document: it reports here without being listed.
        CInstance working(form.get(), &data);
        CInstance loose(form.get());
        Fixture f {*form, data, data.GetInstanceAt(1), data.GetInstanceAt(2), data.GetInstanceAt(3), working, loose};
        const std::map<const CInstance*, std::string> names
            = {{f.a, "A"}, {f.b, "B"}, {f.c, "C"}, {&working, "W"}, {&loose, "L"}};
        // Added after the load, so the read itself is not recorded.
        CRecordingObserver observer(data, names);
        data.AddObserver(&observer);
        c.act(f);
        EXPECT_EQ(observer.m_seen, c.told);
        // Observers are borrowed; this one is removed before it goes out of scope.
        data.RemoveObserver(&observer);
    }
}

// A whole read is told as a single Loaded change with no instance.
TEST_F(FormDataTest, AReadIsOneChange)
{
    auto form = LoadClaimForm1();
    CFormData data(form.get(), nullptr);
    const std::map<const CInstance*, std::string> names;
    CRecordingObserver observer(data, names);
    // Added before the load this time, so the read is recorded.
    data.AddObserver(&observer);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    EXPECT_EQ(observer.m_seen, std::vector<std::string> {"Loaded -"});
    EXPECT_EQ(data.GetInstanceCount(), 3);
    // What an observer of the read finds: the first instance current, its
    // values in place.
    ASSERT_EQ(data.GetCurrentInstance(), data.GetInstanceAt(1));
    EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValue("policeReference"), u"none needed");
}

// Told once, it takes itself and another observer out of the document and
// is destroyed by its owner, all while the change is being told.
class CLeavingObserver final : public IFormDataObserver {
public:
    // Holds a reference to the unique_ptr that owns it, so resetting that pointer destroys this
    // observer.
    CLeavingObserver(
        CFormData& data, IFormDataObserver& other, std::unique_ptr<CLeavingObserver>& owner, std::vector<QString>& seen)
        : m_data(data)
        , m_other(other)
        , m_owner(owner)
        , m_seen(seen)
    {
    }
    // Removes itself and the other observer while the change is being told, then destroys itself;
    // no member is touched after the reset.
    void OnDataChanged(const DataChange& change) override
    {
        m_seen.push_back(change.elementId);
        m_data.RemoveObserver(this);
        m_data.RemoveObserver(&m_other);
        m_owner.reset(); // the last thing it does
    }

private:
    CFormData& m_data;
    IFormDataObserver& m_other;
    std::unique_ptr<CLeavingObserver>& m_owner;
    std::vector<QString>& m_seen;
};

// Observers may leave, remove others and change the data while a change is being told; a change
// made inside a notification is told to everyone still registered before the outer one goes on.
TEST_F(FormDataTest, ObserversMayLeaveAndChangeDataWhileTold)
{
    auto form = LoadClaimForm1();
    CFormData data(form.get(), nullptr);
    data.Load(CSchemaObject::kLoadAll, LoadFixture("claim-data.xml"), CSchemaObject::kLoadModeForm);
    CInstance* a = data.GetInstanceAt(1);
    const std::map<const CInstance*, std::string> names = {{a, "A"}};
    CRecordingObserver removedByAnother(data, names);
    CRecordingObserver calculation(data, names);
    CRecordingObserver watching(data, names);
    std::vector<QString> seenByTheLeavingOne;
    std::unique_ptr<CLeavingObserver> leaving;
    // The pointer is assigned first, then handed to the observer it owns.
    leaving = std::make_unique<CLeavingObserver>(data, removedByAnother, leaving, seenByTheLeavingOne);
    // The calculation computes "total" from "amount": a change of its own,
    // told to everyone still there while the first change is being told.
    calculation.m_then = [&](const DataChange& change) {
        if (change.elementId == u"amount")
            a->SetValue("total", a->GetDataRow().GetValue("amount") + "0");
    };
    data.AddObserver(leaving.get());
    data.AddObserver(&removedByAnother);
    data.AddObserver(&calculation);
    data.AddObserver(&watching);
    // Adding the same observer again does nothing.
    data.AddObserver(&watching); // once is enough

    // Order of telling: the leaving one removes itself and removedByAnother, so that one is never
    // told; calculation sees "amount" and sets "total", which is told to calculation and watching
    // first; only then does watching get "amount".
    a->SetValue("amount", "12");
    // The leaving observer was destroyed by its own notification.
    EXPECT_EQ(leaving, nullptr);
    EXPECT_EQ(seenByTheLeavingOne, std::vector<QString> {"amount"});
    EXPECT_TRUE(removedByAnother.m_seen.empty());
    EXPECT_EQ(calculation.m_seen, (std::vector<std::string> {"Value A amount", "Value A total"}));
    EXPECT_EQ(watching.m_seen, (std::vector<std::string> {"Value A total", "Value A amount"}));
    EXPECT_EQ(a->GetDataRow().GetValue("total"), u"120");

    data.RemoveObserver(&calculation);
    // Removing one that is gone, and adding or removing null, change nothing.
    data.RemoveObserver(&calculation); // not there any more: nothing happens
    data.RemoveObserver(nullptr);
    data.AddObserver(nullptr);
    // Only watching is left to be told.
    a->RemoveValue("total");
    EXPECT_EQ(calculation.m_seen.size(), 2u);
    EXPECT_EQ(watching.m_seen, (std::vector<std::string> {"Value A total", "Value A amount", "Value A total"}));
}

// An instance that reports to a document is let go when the document is destroyed first, and an
// instance added to another document reports to that one.
TEST_F(FormDataTest, AWorkingCopyOutlivesItsDocument)
{
    auto form = LoadClaimForm1();
    auto data = std::make_unique<CFormData>(form.get(), nullptr);
    CInstance working(form.get(), data.get());
    // Made for the document and then listed in it.
    auto listed = std::make_unique<CInstance>(form.get(), data.get());
    CInstance* const listedSeen = listed.get();
    data->AddInstance(std::move(listed));
    EXPECT_EQ(working.GetFormData(), data.get());
    EXPECT_EQ(listedSeen->GetFormData(), data.get());
    // Destroying the document clears the working copy's link.
    data.reset();
    EXPECT_EQ(working.GetFormData(), nullptr);
    // The change is still made and returns true; with no document nobody is told.
    EXPECT_TRUE(working.SetValue("holderName", "Nina")); // told to nobody, and no dangling document

    // An instance handed to another document reports to that one only.
    CFormData first(form.get(), nullptr);
    CFormData second(form.get(), nullptr);
    const std::map<const CInstance*, std::string> names;
    CRecordingObserver atFirst(first, names);
    CRecordingObserver atSecond(second, names);
    first.AddObserver(&atFirst);
    second.AddObserver(&atSecond);
    // Made for the first document but added to the second.
    auto moving = std::make_unique<CInstance>(form.get(), &first);
    CInstance* const moved = moving.get();
    second.AddInstance(std::move(moving));
    moved->SetValue("city", "Ulm");
    EXPECT_TRUE(atFirst.m_seen.empty());
    // The second document tells the add and the later value; the first hears nothing.
    EXPECT_EQ(atSecond.m_seen, (std::vector<std::string> {"InstanceAdded|InstanceSelected #1", "Value #1 city"}));
}

} // namespace

// An attachment left in its source is listed and counted without being
// read, read once when the attachments are asked for; one that cannot be
// read stays in its source (listed, never dropped) until it is replaced or
// removed.
TEST(InstanceAttachments, UnreadAttachmentsAreReadOnceWhenAskedFor)
{
    // A source that counts reads; with fails set it refuses every read.
    struct CCountingSource final : IAttachmentSource {
        QByteArray bytes;
        bool fails = false;
        // Mutable, since ReadBytes is const.
        mutable int reads = 0;
        bool ReadBytes(QByteArray& out) const override
        {
            ++reads;
            if (fails)
                return false;
            out = bytes;
            return true;
        }
    };
    CInstance instance;
    auto good = std::make_shared<CCountingSource>();
    good->bytes = "scan";
    auto bad = std::make_shared<CCountingSource>();
    bad->fails = true;
    // One attachment with bytes at hand and two left in sources, one that reads and one that
    // fails.
    instance.SetAttachment("att/a.txt", "a");
    instance.SetAttachmentSource("att/b.bin", good);
    instance.SetAttachmentSource("att/c.bin", bad);
    // All three paths are listed in the order they came, without any read.
    EXPECT_EQ(instance.GetAttachmentPaths(), (QStringList {"att/a.txt", "att/b.bin", "att/c.bin"}));
    EXPECT_TRUE(instance.HasAttachments());
    EXPECT_EQ(good->reads, 0);

    // Asking for the attachments reads the good source once; the failing one is left out here.
    EXPECT_EQ(instance.GetAttachments().keys(), (QStringList {"att/a.txt", "att/b.bin"}));
    EXPECT_EQ(instance.GetAttachments().value("att/b.bin"), QByteArray("scan"));
    EXPECT_EQ(good->reads, 1);
    // The failing attachment stays in its source and is still listed.
    EXPECT_EQ(instance.GetUnreadAttachments().keys(), QStringList {"att/c.bin"});
    EXPECT_EQ(instance.GetAttachmentPaths().size(), 3);

    // Setting bytes at that path replaces its source.
    instance.SetAttachment("att/c.bin", "new");
    EXPECT_TRUE(instance.GetUnreadAttachments().isEmpty());
    EXPECT_EQ(instance.GetAttachments().value("att/c.bin"), QByteArray("new"));
    instance.SetAttachmentSource("att/d.bin", bad);
    // An attachment still in its source can be removed without being read.
    EXPECT_TRUE(instance.RemoveAttachment("att/d.bin"));
    EXPECT_EQ(instance.GetAttachmentPaths(), (QStringList {"att/a.txt", "att/b.bin", "att/c.bin"}));
}
