#include "filler/model/form_data.h"

#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/form_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/page.h"
#include "filler/model/xml_archive.h"
#include "platform/text/unicode.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

class FormDataTest : public ::testing::Test {
protected:
    CFakeModelHost m_host;
    ScopedModelHost m_scope {m_host};
};

// The package document as the data document sees it.
class CFakeOwner final : public IFormDataOwner {
public:
    void SelectInstance(int number) override { m_selected.push_back(number); }
    void EvaluateConditions() override
    {
        if (m_onEvaluate)
            m_onEvaluate(m_selected.back());
    }
    QString GetScriptErrorText() const override { return m_scriptErrors; }

    std::vector<int> m_selected;
    std::function<void(int)> m_onEvaluate;
    QString m_scriptErrors;
};

QByteArray WriteDocument(CFormData& data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive ar(buffer);
    ar.WriteString("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
    data.WriteXml(ar);
    ar.Close();
    return bytes;
}

std::unique_ptr<CFormData> ReadDocument(CForm* form, const QByteArray& bytes)
{
    auto data = std::make_unique<CFormData>(form, nullptr);
    data->Load(0xFFFF,
        pxml::Document::LoadXml(std::string_view(bytes.constData(), size_t(bytes.size()))).DocumentElement(), 1);
    return data;
}

TEST_F(FormDataTest, DataDocumentLoadsIntoInstances)
{
    auto form = LoadClaimForm1();
    CFormData data(form.get(), nullptr);
    data.Load(0xFFFF, LoadFixture("claim-data.xml"), 1);
    EXPECT_EQ(data.GetFormName(), u"household-claim");
    EXPECT_EQ(data.GetDocumentId(), u"0f3c2a9e-claims-batch-17");
    ASSERT_EQ(data.GetInstanceCount(), 3);
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 1);

    const CDataRow& first = data.GetInstanceAt(1)->GetDataRow();
    EXPECT_EQ(first.GetKey(), u"CL-2026-0001");
    EXPECT_EQ(first.GetValues().value("holderName"), QString::fromUtf8("Jürgen Weiß"));
    EXPECT_EQ(first.GetValues().value("description"),
        u"A pipe burst in the kitchen.<br>The floor & two cupboards are soaked.<br><br>"
        u"Plumber: Schulz <GmbH>");
    const CDataRow& second = data.GetInstanceAt(2)->GetDataRow();
    EXPECT_EQ(second.GetKey(), u"CL-2026-0002\r\nsecond line");
    EXPECT_EQ(second.GetValues().value("description"),
        QString::fromUtf8("Bicycle stolen from the locked cellar. Photo \xF0\x9F\x93\xB7 attached."));
    const CDataRow& third = data.GetInstanceAt(3)->GetDataRow();
    EXPECT_TRUE(third.GetKey().isEmpty());
    EXPECT_EQ(third.GetValues().value("description"), u"Roof tiles <3> lost & the attic flooded");
    EXPECT_EQ(third.GetValues().value(""), u"value without a name");
    EXPECT_TRUE(third.GetValues().contains("estimatedAmount"));
}

TEST_F(FormDataTest, LineBreaksOfStoredValues)
{
    const struct {
        const char* xml;
        const char16_t* value;
    } cases[] = {
        {"a&#x0D;&#x0A;b", u"a<br>b"}, {"a&#13;&#10;&#13;&#10;b", u"a<br><br>b"}, {"a\nb", u"a<br>b"},
        {"a&#13;b", u"a<br>b"}, {"a&#10;&#13;b", u"a<br>b"}, {"x&lt;lf&gt;y", u"xy"},
        {"a&amp;#x0D;b", u"a<br>b"}, // the written-out reference of an old writer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        CDataRow row;
        row.Load(0xFFFF, ParseXml(std::string("<datarow><element id='v'>") + c.xml + "</element></datarow>"), 1);
        EXPECT_EQ(row.GetValues().value("v"), QStringView(c.value));
    }
}

TEST_F(FormDataTest, Navigation)
{
    auto form = LoadClaimForm1();
    CFormData data(form.get(), nullptr);
    data.Load(0xFFFF, LoadFixture("claim-data.xml"), 1);
    CInstance* a = data.GetInstanceAt(1);
    CInstance* c = data.GetInstanceAt(3);
    EXPECT_EQ(data.GetInstanceAt(7), c);
    EXPECT_EQ(data.GetInstanceAt(0), c);
    EXPECT_FALSE(data.HasPreviousInstance());
    EXPECT_TRUE(data.HasNextInstance());
    data.SelectNextInstance();
    EXPECT_EQ(data.SelectNextInstance(), c);
    EXPECT_EQ(data.SelectNextInstance(), c);
    EXPECT_FALSE(data.CanGoToNextInstance());
    data.DeleteCurrentInstance();
    EXPECT_EQ(data.GetCurrentInstance(), a);
    EXPECT_EQ(data.SelectLastInstance(), data.GetInstanceAt(2));
    EXPECT_EQ(data.SelectPreviousInstance(), a);
    data.AddCopyOfInstance(a);
    EXPECT_EQ(data.GetInstanceCount(), 3);
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 3);
    EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValues(), a->GetDataRow().GetValues());
    data.RemoveAllInstances();
    EXPECT_EQ(data.GetCurrentInstance(), nullptr);
    EXPECT_EQ(data.GetInstanceAt(1), nullptr);
    EXPECT_FALSE(data.HasPreviousInstance());
    EXPECT_FALSE(data.HasNextInstance());
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 0);
    data.DeleteCurrentInstance(); // nothing to delete
}

TEST_F(FormDataTest, RoundTripThroughTheWriter)
{
    auto form = LoadClaimForm1();
    CFormData data(form.get(), nullptr);
    data.Load(0xFFFF, LoadFixture("claim-data.xml"), 1);
    auto& values = data.GetInstanceAt(1)->GetDataRow().GetValues();
    values["city"] = QString::fromUtf8("K\xC3\xB6ln \xF0\x9D\x84\x9E"); // a character outside the basic plane
    values["street"] = "a ]]> b";
    values["place"] = QString("back") + QChar(0x08) + "space";
    values["zzUnknown"] = "kept <b>&</b>";

    const QByteArray bytes = WriteDocument(data);
    EXPECT_TRUE(ptext::IsValidUtf8(std::string_view(bytes.constData(), size_t(bytes.size()))));
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<xml-data xmlns=\""));
    EXPECT_FALSE(bytes.contains("\xED\xA0")); // no surrogate written as its own sequence
    // The model's element order, then the names it does not know.
    const qsizetype claimId = bytes.indexOf("id=\"claimId\"");
    EXPECT_LT(claimId, bytes.indexOf("id=\"policyNumber\""));
    EXPECT_LT(bytes.indexOf("id=\"policyNumber\""), bytes.indexOf("id=\"holderName\""));
    EXPECT_LT(bytes.indexOf("id=\"consent\""), bytes.indexOf("id=\"zzUnknown\""));
    EXPECT_EQ(WriteDocument(data), bytes);

    auto back = ReadDocument(form.get(), bytes);
    EXPECT_EQ(back->GetFormName(), data.GetFormName());
    EXPECT_EQ(back->GetDocumentId(), data.GetDocumentId());
    ASSERT_EQ(back->GetInstanceCount(), 3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        QHash<QString, QString> expected = data.GetInstanceAt(i)->GetDataRow().GetValues();
        for (auto it = expected.begin(); it != expected.end();)
            it = it.value().isEmpty() ? expected.erase(it) : std::next(it);
        if (i == 1)
            expected["place"] = "backspace";
        EXPECT_EQ(back->GetInstanceAt(i)->GetDataRow().GetValues(), expected);
        EXPECT_EQ(back->GetInstanceAt(i)->GetDataRow().GetKey(), data.GetInstanceAt(i)->GetDataRow().GetKey());
    }
}

TEST_F(FormDataTest, DocumentLayout)
{
    CFormData data(nullptr, nullptr);
    data.SetFormName("f");
    EXPECT_EQ(WriteDocument(data).toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<xml-data xmlns=\"" + std::string(kDataNamespace)
            + "\">\r\n\t<form>f</form>\r\n</xml-data>");
    auto instance = std::make_unique<CInstance>();
    instance->GetDataRow().SetKey("k");
    instance->GetDataRow().GetValues()["v"] = "a<br>b";
    instance->GetDataRow().GetValues()["empty"] = "";
    data.AddInstance(std::move(instance));
    data.SetDocumentId("doc");
    EXPECT_EQ(WriteDocument(data).toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<xml-data xmlns=\"" + std::string(kDataNamespace)
            + "\">\r\n\t<form>f</form>\r\n\t<instance>\r\n\t\t<datarow>\r\n\t\t\t<key>k</key>\r\n"
              "\t\t\t<element id=\"v\">a\r\nb</element>\r\n\t\t</datarow>\r\n\t</instance>\r\n"
              "\t<id>doc</id>\r\n</xml-data>");
}

// The data document writes its instances whatever window is active, also
// when no document is active at all.
TEST_F(FormDataTest, InstancesAreWrittenWithoutAnActiveDocument)
{
    auto form = LoadClaimForm1();
    m_host.m_hasDocument = false;
    CFormData data(form.get(), nullptr);
    data.Load(0xFFFF, LoadFixture("claim-data.xml"), 1);
    data.SelectNextInstance();
    auto back = ReadDocument(form.get(), WriteDocument(data));
    EXPECT_EQ(back->GetInstanceCount(), 3);
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 2);
    EXPECT_TRUE(m_host.m_selectedInstances.empty());
}

TEST_F(FormDataTest, ClearIfInvisibleFollowsEachInstanceOfTheOwningDocument)
{
    auto form = LoadClaimForm1();
    CControlProps* reference = Control(*form, "policeReference");
    CFakeOwner owner;
    CFormData data(form.get(), &owner);
    data.Load(0xFFFF, LoadFixture("claim-data.xml"), 1);
    data.SelectNextInstance();
    // The owning document shows the police reference only where a report was
    // made, as the view would after evaluating the instance's conditions.
    owner.m_onEvaluate = [&](int number) {
        const QString reported = data.GetInstanceAt(number)->GetDataRow().GetValues().value("policeReported");
        reference->SetVisibleState(reported == u"true" ? 1 : 0);
    };
    auto back = ReadDocument(form.get(), WriteDocument(data));
    EXPECT_EQ(owner.m_selected, (std::vector<int> {1, 2, 3, 2}));
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 2);
    EXPECT_FALSE(back->GetInstanceAt(1)->GetDataRow().GetValues().contains("policeReference"));
    EXPECT_EQ(back->GetInstanceAt(2)->GetDataRow().GetValues().value("policeReference"), u"HH-PD 2026/118877");
    // The active document (another window) is never asked.
    EXPECT_TRUE(m_host.m_selectedInstances.empty());
}

TEST_F(FormDataTest, FailedWriteShowsTheCurrentInstanceAgain)
{
    auto form = LoadClaimForm1();
    CFakeOwner owner;
    CFormData data(form.get(), &owner);
    data.Load(0xFFFF, LoadFixture("claim-data.xml"), 1);
    // The second instance fills the archive's buffer; the device refuses it.
    data.GetInstanceAt(2)->GetDataRow().GetValues()["description"] = QString(6000, u'x');
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    CXMLArchive ar(readOnly);
    EXPECT_THROW(data.WriteXml(ar), CXMLWriteError);
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 1);
    ASSERT_FALSE(owner.m_selected.empty());
    EXPECT_EQ(owner.m_selected.back(), 1);
}

TEST_F(FormDataTest, ClearIfInvisibleAskesEveryBoundControl)
{
    CForm form;
    form.Load(0xFFFF,
        ParseXml("<form xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><model><dataset id='d' "
                 "usage='primary'><element id='e' xsi:type='string-element'><param "
                 "name='clearIfInvisible'>True</param></element></dataset></model><page id='p'>"
                 "<segment id='s' height='10'><control xsi:type='text-control' id='t'><binding "
                 "dataset='d' element='e'/></control><control xsi:type='checkbox-control' id='c'>"
                 "<binding dataset='d' element='e'/></control></segment></page></form>"),
        1);
    CSegment* segment = form.GetPage(0)->GetSegment(0);
    CDataRow row(&form);
    row.GetValues()["e"] = "x";
    auto write = [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        CXMLArchive ar(buffer);
        row.WriteXml(ar);
        ar.Close();
        return bytes;
    };
    segment->GetControlByOrder(0)->SetVisibleState(0);
    EXPECT_TRUE(write().contains("id=\"e\"")); // still shown by the checkbox
    segment->GetControlByOrder(1)->SetVisibleState(0);
    EXPECT_FALSE(write().contains("id=\"e\""));
}

TEST_F(FormDataTest, ClearIfInvisibleOfOneElementIsNotUndoneByALaterOne)
{
    // "e" is cleared where its control is hidden; "f" after it does not ask.
    CForm form;
    form.Load(0xFFFF,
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
    for (const char* value : {"hidden here", "shown here"}) {
        auto instance = std::make_unique<CInstance>(&form);
        instance->GetDataRow().GetValues()["e"] = value;
        data.AddInstance(std::move(instance));
    }
    data.SelectFirstInstance();
    // The view shows "e" in the second instance only.
    control->SetVisibleState(0);
    owner.m_onEvaluate = [&](int number) { control->SetVisibleState(number == 2 ? 1 : 0); };
    auto back = ReadDocument(&form, WriteDocument(data));
    ASSERT_EQ(back->GetInstanceCount(), 2);
    EXPECT_FALSE(back->GetInstanceAt(1)->GetDataRow().GetValues().contains("e"));
    EXPECT_EQ(back->GetInstanceAt(2)->GetDataRow().GetValues().value("e"), u"shown here");
}

TEST_F(FormDataTest, DefaultsWithAFixedClock)
{
    auto form = LoadClaimForm1();
    CDataRow row(form.get());
    row.GetValues()["stale"] = "x";
    row.InitDefaults();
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
    EXPECT_EQ(row.GetValues(), expected);
}

TEST_F(FormDataTest, MultiLineDefaultKeepsItsLineBreaksThroughTheWriter)
{
    CForm form;
    form.Load(0xFFFF, ParseXml(R"(<form xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" id="f"><model>
        <dataset id="d" xsi:type="memory-dataset" usage="primary">
          <element id="a" xsi:type="string-element"><default>Line 1
Line 2</default></element>
          <element id="b" xsi:type="string-element"><default>${value:a}
Line 3</default></element>
        </dataset></model></form>)"),
        1);
    CDataRow row(&form);
    row.InitDefaults();
    EXPECT_EQ(row.GetValues().value("a"), u"Line 1<br>Line 2");
    EXPECT_EQ(row.GetValues().value("b"), u"Line 1<br>Line 2<br>Line 3");

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive ar(buffer);
    row.WriteXml(ar);
    ar.Close();
    EXPECT_TRUE(bytes.contains("Line 1\r\nLine 2")) << bytes.constData();
    CDataRow back(&form);
    back.Load(0xFFFF, ParseXml(bytes.toStdString()), 1);
    EXPECT_EQ(back.GetValues(), row.GetValues());
}

TEST_F(FormDataTest, ExpandDefault)
{
    CDataRow row;
    row.GetValues()["A"] = "x";
    row.GetValues()["B"] = "y";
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
    for (const auto& c : cases)
        EXPECT_EQ(row.ExpandDefault(c.text), QString::fromUtf8(c.expected)) << c.text;

    CDataRow other;
    other.GetValues() = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    other.SetKey("kept");
    CDataRow two;
    two.GetValues() = {{"x", "1"}, {"y", "2"}};
    other.CopyValues(two);
    EXPECT_EQ(other.GetValues(), two.GetValues());
    EXPECT_EQ(other.GetKey(), u"kept");
}

// The cut of unresolved references exactly as described: again and again
// from the first "${" through the first "}".
QString CutUnresolvedStepByStep(QString text)
{
    for (;;) {
        const qsizetype open = text.indexOf(u"${");
        const qsizetype close = text.indexOf(u'}');
        if (open < 0 || close < 0 || close < open)
            return text;
        text = text.left(open) + text.mid(close + 1);
    }
}

TEST_F(FormDataTest, ExpandDefaultCutsLikeTheStepByStepLoop)
{
    CDataRow row;
    row.GetValues()["A"] = "x";
    const char alphabet[] = {'$', '{', '}', 'a'};
    uint32_t seed = 12345;
    for (int n = 0; n < 3000; ++n) {
        QString text;
        const int length = 1 + n % 14;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += QChar(alphabet[(seed >> 16) % 4]);
        }
        ASSERT_EQ(row.ExpandDefault(text), CutUnresolvedStepByStep(text)) << text.toStdString();
    }
    // Nested and repeated references.
    EXPECT_EQ(row.ExpandDefault("${value:${value:A}}!"), u"!");
    EXPECT_EQ(row.ExpandDefault("$${value:A}{b}c"), u"$x{b}c");
    EXPECT_EQ(row.ExpandDefault("${value:A}${value:A}${value:A"), u"xx${value:A");
}

TEST_F(FormDataTest, DefaultsReferringToEachOtherStayBounded)
{
    // Each default doubles the one before it: 40 elements would ask for 2^40
    // characters.
    std::string xml = R"(<form xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" id="f"><model>)"
                      R"(<dataset id="d" xsi:type="memory-dataset" usage="primary">)"
                      R"(<element id="e0" xsi:type="string-element"><default>ab</default></element>)";
    for (int i = 1; i < 40; ++i) {
        const std::string before = "${value:e" + std::to_string(i - 1) + "}";
        xml += "<element id=\"e" + std::to_string(i) + "\" xsi:type=\"string-element\"><default>" + before + before
            + "</default></element>";
    }
    xml += "</dataset></model></form>";
    CForm form;
    form.Load(0xFFFF, ParseXml(xml), 1);
    CDataRow row(&form);
    row.InitDefaults();
    EXPECT_EQ(row.GetValues().value("e3"), QString(16, u'a').replace("aa", "ab"));
    qsizetype total = 0;
    for (const QString& value : row.GetValues())
        total += value.size();
    EXPECT_LE(total, CDataRow::kMaxDefaultsLength);

    // Many unresolved references are cut in one pass.
    QString many;
    for (int i = 0; i < 300000; ++i)
        many += u"${}";
    many += u"end";
    EXPECT_EQ(row.ExpandDefault(many), u"end");
}

TEST_F(FormDataTest, CommitValidatesBeforeSaving)
{
    auto form = LoadClaimForm1(); // denySaveOnError
    CFakeOwner owner;
    CFormData data(form.get(), &owner);
    CInstance working(form.get());
    working.GetAttachments()["att/photo.jpg"] = QByteArray("\xFF\xD8 jpeg bytes");
    working.GetAttachments()["att/empty.txt"] = QByteArray();

    EXPECT_FALSE(data.CommitInstance(false, &working));
    ASSERT_EQ(m_host.Messages().size(), 1u);
    EXPECT_EQ(m_host.Messages()[0].text,
        u"The following errors occured:\n\nPlease correct all errors of the pages:\n"
        u"Policy holder (mandatory field)\nLoss details (mandatory field)\n");
    EXPECT_EQ(data.GetInstanceCount(), 0);

    auto& values = working.GetDataRow().GetValues();
    values["policyNumber"] = "12345678";
    values["holderName"] = "A";
    values["dateOfLoss"] = "01.01.2026";
    owner.m_scriptErrors = "Amount too high";
    EXPECT_FALSE(data.CommitInstance(false, &working));
    EXPECT_EQ(m_host.Messages().back().text, u"The following errors occured:\n\r\nAmount too high\n");

    owner.m_scriptErrors.clear();
    EXPECT_TRUE(data.CommitInstance(false, &working));
    ASSERT_EQ(data.GetInstanceCount(), 1);
    CInstance* committed = data.GetCurrentInstance();
    EXPECT_EQ(committed->GetDataRow().GetValues(), values);
    EXPECT_EQ(committed->GetAttachments().keys(), QStringList {"att/photo.jpg"});
    working.GetAttachments()["att/photo.jpg"][0] = 'X';
    working.GetAttachments().clear();
    EXPECT_EQ(committed->GetAttachments().value("att/photo.jpg"), QByteArray("\xFF\xD8 jpeg bytes"));

    // Copy back discards the working instance's edits.
    values["holderName"] = "changed";
    EXPECT_TRUE(data.CommitInstance(true, &working));
    EXPECT_EQ(working.GetDataRow().GetValues().value("holderName"), u"A");
    EXPECT_TRUE(data.CommitInstance(false, nullptr));
}

} // namespace
