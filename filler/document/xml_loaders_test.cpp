#include "filler/document/xml_loaders.h"

#include "filler/document/memfile_bytes.h"
#include "filler/document/test_host.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/page.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <QFile>
#include <QHashSeed>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

const QString kSamples = QStringLiteral(TESS_SOURCE_DIR "/../../samples/");

std::unique_ptr<CZipMemFile> MemFile(const QByteArray& bytes)
{
    auto file = NewMemFile();
    AppendToMemFile(*file, bytes);
    return file;
}

std::unique_ptr<CZipMemFile> Sample(const QString& name)
{
    QFile file(kSamples + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return MemFile(file.readAll());
}

class XmlLoaders : public ::testing::Test {
protected:
    XmlLoaders() { host.schemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas"); }

    CTestHost host;
    // The model's messages reach the same sink, as in the program.
    CFakeModelHost modelHost {host.sink};
    CXMLInterface xml {host};
    CFormLoader formLoader {xml, host};
    CInfoLoader infoLoader {xml};
    CExtraXMLLoader extraLoader {xml};
    CDataLoader dataLoader {xml, host};
};

TEST_F(XmlLoaders, FormOfThe21SchemaWithItsPackage)
{
    CForm form(&modelHost);
    int mode = 1;
    ASSERT_TRUE(formLoader.Load(Sample(QStringLiteral("leave-request/form.pxt")).get(), form, mode))
        << xml.GetLastError().toStdString();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(host.serverForm, 0);
    EXPECT_EQ(form.GetTitle(), QStringLiteral("Leave Request"));
    EXPECT_EQ(form.GetPageCount(), 1);

    CExtraXML extra;
    ASSERT_TRUE(extraLoader.Load(Sample(QStringLiteral("leave-request/form-package.xml")).get(), extra, mode));
    EXPECT_TRUE(extra.IsActionPermitted(QStringLiteral("SAVE")));

    CFormData data(&form, nullptr);
    ASSERT_TRUE(dataLoader.LoadFromMemFile(Sample(QStringLiteral("leave-request/defaultData.xml")).get(), data));
    ASSERT_EQ(data.GetInstanceCount(), 1);
    EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValues().value(QStringLiteral("employeeName")),
        QString::fromUtf8("Jürgen Weiß"));
    // The instances hold the values: the parsed tree is not kept beside them.
    EXPECT_FALSE(xml.GetDocument());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(XmlLoaders, FormServerPackageWithItsLayoutMember)
{
    CForm form(&modelHost);
    int mode = 1;
    ASSERT_TRUE(formLoader.Load(Sample(QStringLiteral("vehicle-registration/form.pxt")).get(), form, mode))
        << xml.GetLastError().toStdString();
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(host.serverForm, 1);

    CExtraXML extra;
    ASSERT_TRUE(extraLoader.Load(Sample(QStringLiteral("vehicle-registration/form-package.xml")).get(), extra, mode));
    EXPECT_EQ(extra.GetLayout(), QStringLiteral("registration"));

    // The layout member is not of the 2.1 schema: the first attempt fails
    // quietly and the member is read in mode 2.
    host.serverForm = 0;
    ASSERT_TRUE(
        formLoader.LoadLayout(Sample(QStringLiteral("vehicle-registration/registration.layout")).get(), form, mode));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(host.serverForm, 1);
    ASSERT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(form.GetPage(0)->GetTitle(), QStringLiteral("Vehicle"));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(XmlLoaders, InfoDocumentOfTheInfoSchemaLoadsWithoutAMessage)
{
    CForm form(&modelHost);
    int mode = 1;
    ASSERT_TRUE(formLoader.Load(Sample(QStringLiteral("membership-protected/form.pxt")).get(), form, mode));
    EXPECT_EQ(host.serverForm, 1);
    ASSERT_TRUE(infoLoader.Load(Sample(QStringLiteral("membership-protected/info.xml")).get(), form));
    EXPECT_EQ(form.GetTitle(), QStringLiteral("Membership Application"));
    EXPECT_TRUE(host.messages.empty());

    // A document of neither schema fails once, with one message.
    EXPECT_FALSE(infoLoader.Load(MemFile("<info xmlns='urn:other'/>").get(), form));
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(XmlLoaders, LayoutThatIsNotXmlFailsWithOneMessage)
{
    CForm form(&modelHost);
    int mode = 1;
    EXPECT_FALSE(formLoader.LoadLayout(MemFile("<form xmlns='x'>").get(), form, mode));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(mode, 2);
}

TEST_F(XmlLoaders, FormSchemaChoice)
{
    const struct {
        const char* what;
        const char* document;
        bool loads;
        int mode;
        int serverForm;
        size_t messages;
    } cases[] = {
        {"2.5 namespace in capitals", "<form xmlns='HTTP://SCHEMAS.ORVANE.EXAMPLE/PXT/FORM-2.5.XSD'/>", false, 1, -1,
            1},
        {"2.5 namespace", "<form xmlns='http://schemas.orvane.example/pxt/form-2.5.xsd'/>", true, 1, 1, 0},
        {"2.4 namespace", "<form xmlns='http://schemas.orvane.example/pxt/form-2.4.xsd'/>", true, 1, 1, 0},
        {"3.0 namespace", "<form xmlns='http://schemas.vek.example/vek/3.0/form/form'/>", true, 2, 1, 0},
        {"no namespace", "<form/>", false, 1, -1, 0},
        {"unknown namespace", "<form xmlns='urn:x'/>", false, 1, -1, 0},
        {"3.2 namespace, invalid", "<form xmlns='http://schemas.vek.example/vek/3.2/form/form'><page/></form>", false,
            2, -1, 1},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        host.serverForm = -1;
        CForm form(&modelHost);
        int mode = 1;
        EXPECT_EQ(formLoader.Load(MemFile(c.document).get(), form, mode), c.loads) << c.what;
        EXPECT_EQ(mode, c.mode) << c.what;
        EXPECT_EQ(host.serverForm, c.serverForm) << c.what;
        EXPECT_EQ(host.messages.size(), c.messages) << c.what;
    }
}

TEST_F(XmlLoaders, MissingSchemaFailsWithTheReport)
{
    QTemporaryDir empty;
    host.schemaFolder = empty.path();
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    EXPECT_FALSE(dataLoader.LoadFromMemFile(Sample(QStringLiteral("leave-request/defaultData.xml")).get(), data));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_XML_PARSE_ERROR);
}

TEST_F(XmlLoaders, DataDocumentsInAndOut)
{
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    const QByteArray withBom = QByteArray("\xEF\xBB\xBF<xml-data xmlns='") + pxtns::kData
        + "'><form>f</form><instance><datarow><key>k</key><element id='a'>x\x0Cy</element></datarow></instance>"
          "</xml-data>";
    ASSERT_TRUE(dataLoader.LoadFromMemFile(MemFile(withBom).get(), data)) << xml.GetLastError().toStdString();
    EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValues().value(QStringLiteral("a")), QStringLiteral("xy"));

    const QByteArray written = dataLoader.SaveToBytes(data);
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<xml-data"))
        << written.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.xml"));
    ASSERT_TRUE(dataLoader.SaveToFile(path, data));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_TRUE(onDisk.startsWith("\xEF\xBB\xBF<?xml")) << onDisk.left(10).toHex().toStdString();
    EXPECT_EQ(onDisk.mid(3), written);

    // Read back from disk: the same values.
    CFormData back(&form, nullptr);
    ASSERT_TRUE(dataLoader.LoadFromFile(path, back));
    EXPECT_EQ(back.GetCurrentInstance()->GetDataRow().GetValues(), data.GetCurrentInstance()->GetDataRow().GetValues());
    EXPECT_FALSE(dataLoader.LoadFromFile(dir.filePath(QStringLiteral("missing.xml")), back));
    EXPECT_EQ(back.GetInstanceCount(), 1);

    // A save whose file cannot be created fails with one message.
    const QString blocked = dir.filePath(QStringLiteral("sub"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    host.messages.clear();
    EXPECT_FALSE(dataLoader.SaveToFile(blocked + QStringLiteral("/data.xml"), data));
    EXPECT_EQ(host.messages.size(), 1u);

    // A save that fails while writing (here: the file size limit of the
    // process) leaves the old file whole.
    host.messages.clear();
    {
        ScopedFileSizeLimit limit(16);
        EXPECT_FALSE(dataLoader.SaveToFile(path, data));
    }
    EXPECT_EQ(host.messages.size(), 1u);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), onDisk);
}

// The data document's structure is checked as its records are read: each
// document that does not match it is refused with one message naming the
// line, and the data stay as they were; what it allows (elements and
// attributes of other namespaces, comments, white space) loads.
TEST_F(XmlLoaders, DataDocumentStructure)
{
    const QByteArray ns = QByteArray(" xmlns='") + pxtns::kData + "' xmlns:o='urn:other'";
    const auto doc = [&](const QByteArray& content, const QByteArray& rootAttributes = {}) {
        return "<xml-data" + ns + rootAttributes + ">\n" + content + "</xml-data>";
    };
    const QByteArray row = "<instance><datarow><key>k</key><element id='a'>x</element></datarow></instance>";
    const struct {
        const char* what;
        QByteArray text;
        bool loads;
        long line;
    } cases[] = {
        {"the plain document", doc("<form>f</form>" + row + "<id>i</id>"), true, 0},
        {"other namespaces, comments and white space",
            doc("<o:x a='1'><y/></o:x><!-- c -->\n<instance o:a='1'>\n<o:y/><datarow>\n<o:z/><key o:b='2'>k</key>"
                "<element id='a' o:c='3'>x</element></datarow></instance>",
                " o:r='1'"),
            true, 0},
        {"an empty root", doc(""), true, 0},
        {"a root of no namespace", "<xml-data><form>f</form></xml-data>", false, 1},
        {"a root of another name", QByteArray("<data") + ns + "><form>f</form></data>", false, 1},
        {"an attribute of no namespace on the root", doc("<form>f</form>", " version='1'"), false, 1},
        {"a data row outside an instance", doc("<datarow><key>k</key></datarow>"), false, 2},
        {"an unknown element of the data namespace", doc("<record/>"), false, 2},
        {"text in the root", doc("words" + row), false, 2},
        {"text in an instance", doc("<instance>words</instance>"), false, 2},
        {"text in a data row", doc("<instance>\n<datarow>words</datarow></instance>"), false, 3},
        {"an element inside a value", doc("<instance><datarow>\n<element id='a'><b/></element></datarow></instance>"),
            false, 3},
        {"an element of another namespace inside a key",
            doc("<instance><datarow>\n<key>k<o:b/></key></datarow></instance>"), false, 3},
        {"an element inside the form's name", doc("<form><o:b/></form>"), false, 2},
        {"an attribute of no namespace on a value",
            doc("<instance><datarow>\n<element id='a' name='b'>x</element></datarow></instance>"), false, 3},
        {"an attribute of the data namespace on an instance",
            doc("<instance xmlns:d='" + QByteArray(pxtns::kData) + "' d:x='1'/>"), false, 2},
        {"an id on a key", doc("<instance><datarow>\n<key id='a'>k</key></datarow></instance>"), false, 3},
        {"a late fault after good records", doc(row + "\n" + row + "\n<instance>words</instance>"), false, 4},
        // A record is known by one key; a document that gives it two is
        // refused rather than one of them silently taken.
        {"two keys for one record", doc("<instance><datarow><key>k</key>\n<key>j</key></datarow></instance>"), false,
            3},
        {"a block of another namespace in a data row",
            doc("<instance><datarow><o:x a='1'>text<o:y><z/></o:y><!--c--></o:x><key>k</key>"
                "<element id='a'>x</element></datarow></instance>"),
            true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CForm form(&modelHost);
        CFormData data(&form, nullptr);
        ASSERT_TRUE(dataLoader.LoadFromMemFile(MemFile(doc(row)).get(), data));
        host.messages.clear();
        EXPECT_EQ(dataLoader.LoadFromMemFile(MemFile(c.text).get(), data), c.loads) << xml.GetLastError().toStdString();
        if (c.loads) {
            EXPECT_TRUE(host.messages.empty());
            continue;
        }
        ASSERT_EQ(host.messages.size(), 1u);
        const std::optional<XmlParseFault> fault = xml.LastFault();
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->code, std::uint32_t(pxml::DomErrorCode::ValidationFailed)) << fault->reason.toStdString();
        EXPECT_EQ(fault->line, c.line) << fault->reason.toStdString();
        // The data stay as they were.
        ASSERT_EQ(data.GetInstanceCount(), 1);
        EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("a")), QStringLiteral("x"));
    }
}

// A value split by a comment or a processing instruction is read whole,
// and written back whole.
TEST_F(XmlLoaders, ValueWithACommentInsideIsReadWhole)
{
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    const QByteArray text = QByteArray("<xml-data xmlns='") + pxtns::kData
        + "'><form>f</form><instance><datarow><key>k</key>"
          "<element id='employeeName'>J\xC3\xBCr<!-- c -->gen <?pi x?>Wei\xC3\x9F</element>"
          "</datarow></instance></xml-data>";
    ASSERT_TRUE(dataLoader.LoadFromMemFile(MemFile(text).get(), data)) << xml.GetLastError().toStdString();
    const QString whole = QString::fromUtf8("J\xC3\xBCrgen Wei\xC3\x9F");
    EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("employeeName")), whole);
    const QByteArray written = dataLoader.SaveToBytes(data);
    EXPECT_TRUE(written.contains("<element id=\"employeeName\">J\xC3\xBCrgen Wei\xC3\x9F</element>"))
        << written.toStdString();
}

// A block of another namespace, however large, is read past without being
// held: a document whose foreign block has many times the nodes the budget
// allows loads within it, its records whole.
TEST_F(XmlLoaders, BlockOfAnotherNamespaceIsNotHeld)
{
    QByteArray block = "<o:big xmlns:o='urn:other' o:a='1'>";
    for (int i = 0; i < 20000; ++i) {
        block += "<o:n i='1'>t</o:n><!--c-->";
    }
    block += "</o:big>";
    const QByteArray text = QByteArray("<xml-data xmlns='") + pxtns::kData + "'><form>f</form>" + block
        + "<instance><datarow><key>k</key>" + block + "<element id='a'>x</element></datarow></instance>"
        + "<instance><datarow><key>l</key><element id='a'>y</element></datarow></instance></xml-data>";
    CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
    limits[size_t(CDocumentAccount::Line::Nodes)] = 1000;
    CDocumentAccount account(limits);
    const CXMLInterface::CAccountScope scope(xml, account);
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    ASSERT_TRUE(dataLoader.LoadFromMemFile(MemFile(text).get(), data)) << xml.GetLastError().toStdString();
    ASSERT_EQ(data.GetInstanceCount(), 2);
    EXPECT_EQ(data.GetInstanceAt(1)->GetDataRow().GetKey(), QStringLiteral("k"));
    EXPECT_EQ(data.GetInstanceAt(1)->GetDataRow().GetValue(QStringLiteral("a")), QStringLiteral("x"));
    EXPECT_EQ(data.GetInstanceAt(2)->GetDataRow().GetValue(QStringLiteral("a")), QStringLiteral("y"));
    EXPECT_TRUE(host.messages.empty());
}

// A record is charged by its elements and values, not by the indentation
// between them: a record of 500 values, laid out a value to a line as a
// save writes it, reads within a budget its values fit (the 500 runs of
// white space would pass it); a value of white space is kept.
TEST_F(XmlLoaders, IndentationBetweenARecordsElementsIsNotHeld)
{
    QByteArray text = QByteArray("<xml-data xmlns='") + pxtns::kData
        + "'>\r\n\t<form>f</form>\r\n\t<instance>\r\n\t\t<datarow>"
        + "\r\n\t\t\t<key>k</key>\r\n\t\t\t<element id='blank'> </element>";
    for (int value = 0; value < 500; ++value) {
        text += "\r\n\t\t\t<element id='e" + QByteArray::number(value) + "'>v</element>";
    }
    text += "\r\n\t\t</datarow>\r\n\t</instance>\r\n</xml-data>";
    // Each value: its element, attribute and attribute value, and its text.
    CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
    limits[size_t(CDocumentAccount::Line::Nodes)] = 4 * 501 + 100;
    CDocumentAccount account(limits);
    const CXMLInterface::CAccountScope scope(xml, account);
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    ASSERT_TRUE(dataLoader.LoadFromMemFile(MemFile(text).get(), data)) << xml.GetLastError().toStdString();
    ASSERT_EQ(data.GetInstanceCount(), 1);
    const CDataRow& row = data.GetInstanceAt(1)->GetDataRow();
    EXPECT_EQ(row.GetValues().size(), 501);
    EXPECT_EQ(row.GetValue(QStringLiteral("blank")), QStringLiteral(" "));
    EXPECT_EQ(row.GetValue(QStringLiteral("e499")), QStringLiteral("v"));
    EXPECT_EQ(row.GetKey(), QStringLiteral("k"));
}

// What the records of a register are charged is what they take in memory,
// as the allocator counts it (a register of the leave request, of records
// of one short value, of records of 350 values): never much less, so that a
// stranger's register cannot hold more than its budget, and never much
// more, so that an honest register opens as far as memory allows.
TEST_F(XmlLoaders, RecordsAreChargedWhatTheyTakeInMemory)
{
    // What a record's table of values takes depends on how their names
    // spread over it, and so on the hash seed, which each process draws
    // anew: a record of 350 values takes from 34,600 to 39,300 bytes, one
    // process to the next (the test failed in some). The measurement is
    // made under one fixed seed, and the program's random seed comes back
    // after it.
    QHashSeed::setDeterministicGlobalSeed();
    const auto randomSeedAgain = qScopeGuard([] { QHashSeed::resetRandomGlobalSeed(); });
    const QByteArray leave = "<key>A10234</key><element id='employeeId'>A10234</element>"
                             "<element id='employeeName'>J\xC3\xBCrgen Wei\xC3\x9F</element>"
                             "<element id='department'>Sales</element><element id='firstDay'>03.08.2026</element>"
                             "<element id='lastDay'>14.08.2026</element><element id='days'>10</element>"
                             "<element id='entitlement'>30</element><element id='substitute'>Ana \xC3\x87"
                             "elik</element><element id='urgent'>false</element>";
    QByteArray many;
    for (int value = 0; value < 350; ++value) {
        many += "<element id='calc" + QByteArray::number(value) + "'>" + QByteArray::number(value * 7) + "</element>";
    }
    // The records the default budget must hold at least (an office's
    // register), or may hold at most (a stranger's 7.5 MB package).
    const struct {
        const char* what;
        QByteArray row;
        int records;
        int fitting;
        int refused;
    } cases[] = {
        {"the leave request", leave, 20000, 100000, 0},
        {"one short value", "<element id='employeeId'>R000001</element>", 60000, 0, 600000},
        {"350 values", many, 400, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = QByteArray("<xml-data xmlns='") + pxtns::kData + "'><form>leave-request</form>";
        for (int record = 0; record < c.records; ++record) {
            text += "<instance><datarow>" + c.row + "</datarow></instance>";
        }
        text += "</xml-data>";
        CForm form(&modelHost);
        auto data = std::make_unique<CFormData>(&form, nullptr);
        const auto file = MemFile(text);
        const std::size_t before = mallinfo2().uordblks;
        ASSERT_TRUE(dataLoader.LoadFromMemFile(file.get(), *data)) << xml.GetLastError().toStdString();
        const std::size_t after = mallinfo2().uordblks;
        const CAccountCharge held = dataLoader.TakeHeld();
        ASSERT_EQ(data->GetInstanceCount(), c.records);
        const std::uint64_t limit = CDocumentAccount::DefaultLimits()[size_t(CDocumentAccount::Line::Data)];
        EXPECT_LE(held.Amount() / std::uint64_t(c.records) * std::uint64_t(c.fitting), limit);
        if (c.refused > 0) {
            EXPECT_GT(held.Amount() / std::uint64_t(c.records) * std::uint64_t(c.refused), limit);
        }
        if (after <= before) {
            GTEST_SKIP() << "the allocator does not count what is allocated";
        }
        const double measured = double(after - before);
        const double charged = double(held.Amount());
        EXPECT_GE(charged, 0.9 * measured)
            << charged / c.records << " charged a record, " << measured / c.records << " measured";
        EXPECT_LE(charged, 1.25 * measured)
            << charged / c.records << " charged a record, " << measured / c.records << " measured";
    }
}

// A register of records of many values saves and reads back within what
// the data may hold, and one past it is refused naming the setting; the
// check of a save reads the bytes as the load does and keeps nothing. While
// the records are read, the document's bytes are held beside them: a limit
// the records alone would fit is not enough.
TEST_F(XmlLoaders, RegisterIsChargedByWhatItsRecordsHold)
{
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    QByteArray text = QByteArray("<xml-data xmlns='") + pxtns::kData + "'><form>register</form>";
    for (int record = 0; record < 200; ++record) {
        text += "<instance><datarow><key>r" + QByteArray::number(record) + "</key>";
        // A tenth of them edited: every calculated value saved with them.
        const int values = record % 10 == 0 ? 350 : 10;
        for (int value = 0; value < values; ++value) {
            text += "<element id='e" + QByteArray::number(value) + "'>" + QByteArray::number(record * 1000 + value)
                + "</element>";
        }
        text += "</datarow></instance>";
    }
    text += "</xml-data>";
    ASSERT_TRUE(dataLoader.LoadFromMemFile(MemFile(text).get(), data)) << xml.GetLastError().toStdString();
    ASSERT_EQ(data.GetInstanceCount(), 200);
    const CAccountCharge held = dataLoader.TakeHeld();
    std::uint64_t sum = 0;
    for (int i = 1; i <= data.GetInstanceCount(); ++i) {
        sum += data.GetInstanceAt(i)->HeldBytes();
    }
    EXPECT_EQ(held.Amount(), sum);
    EXPECT_GT(sum, std::uint64_t(text.size()));

    const QByteArray written = dataLoader.SaveToBytes(data);
    const struct {
        std::uint64_t limit;
        bool readable;
    } cases[] = {{sum + written.size(), true}, {sum + written.size() - 1, false}, {sum, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
        limits[size_t(CDocumentAccount::Line::Data)] = c.limit;
        CDocumentAccount account(limits);
        host.messages.clear();
        EXPECT_EQ(dataLoader.IsReadableBack(written, &form, account), c.readable);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(account.Held(CDocumentAccount::Line::Data), 0u);
        if (!c.readable) {
            EXPECT_TRUE(xml.GetLastError().contains(QStringLiteral("Package/MaxDataMiB")))
                << xml.GetLastError().toStdString();
        }
    }
    CFormData back(&form, nullptr);
    ASSERT_TRUE(dataLoader.LoadFromMemFile(written, back));
    ASSERT_EQ(back.GetInstanceCount(), 200);
    for (int i = 1; i <= 200; ++i) {
        EXPECT_EQ(back.GetInstanceAt(i)->GetDataRow().GetValues(), data.GetInstanceAt(i)->GetDataRow().GetValues());
    }
    EXPECT_EQ(dataLoader.TakeHeld().Amount(), sum);
}

// A register refused past the data's budget lets go of what its reading
// held before the refusal is told: the message waits for the person, and
// neither the records read up to the bound nor the document's charge are
// kept while it shows. The refusal is told once, naming the setting, and
// the data stay as they were.
TEST_F(XmlLoaders, RefusedRegisterHoldsNothingWhileItsRefusalIsTold)
{
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    QByteArray text = QByteArray("<xml-data xmlns='") + pxtns::kData + "'><form>register</form>";
    const QByteArray value(4000, 'v');
    for (int record = 0; record < 400; ++record) {
        text += "<instance><datarow><key>r" + QByteArray::number(record) + "</key><element id='a'>" + value
            + "</element></datarow></instance>";
    }
    text += "</xml-data>";
    // About half of the records fit beside the document's bytes.
    CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
    limits[size_t(CDocumentAccount::Line::Data)] = std::uint64_t(text.size()) + 200 * 2 * std::uint64_t(value.size());
    CDocumentAccount account(limits);
    const CXMLInterface::CAccountScope scope(xml, account);
    std::vector<std::uint64_t> heldWhenTold;
    host.sink.m_answerBy = [&](const UserMessage&) -> std::optional<MessageAnswer> {
        heldWhenTold.push_back(account.Held(CDocumentAccount::Line::Data));
        return std::nullopt;
    };
    const auto restore = qScopeGuard([this] { host.sink.m_answerBy = {}; });
    host.messages.clear();
    EXPECT_FALSE(dataLoader.LoadFromMemFile(MemFile(text).get(), data));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_XML_PARSE_ERROR);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("Package/MaxDataMiB")))
        << host.messages[0].text.toStdString();
    ASSERT_EQ(heldWhenTold.size(), 1u);
    EXPECT_EQ(heldWhenTold[0], 0u);
    EXPECT_EQ(account.Held(CDocumentAccount::Line::Data), 0u);
    EXPECT_EQ(data.GetInstanceCount(), 0);
}

// A refused register hands its bytes back to the caller to let go of before
// the refusal is told, whatever refused it; a register that loads keeps
// them where they are.
TEST_F(XmlLoaders, RefusedRegisterLetsItsBytesGoBeforeItsRefusalIsTold)
{
    QByteArray records = QByteArray("<xml-data xmlns='") + pxtns::kData + "'><form>register</form>";
    for (int record = 0; record < 50; ++record) {
        records += "<instance><datarow><key>r" + QByteArray::number(record) + "</key><element id='a'>"
            + QByteArray(4000, 'v') + "</element></datarow></instance>";
    }
    const QByteArray whole = records + "</xml-data>";
    const struct {
        const char* what;
        QByteArray text;
        std::uint64_t dataLimit; // 0: the default
        bool loads;
    } cases[] = {
        {"past the data's budget", whole, std::uint64_t(whole.size()) + 20 * 2 * 4000, false},
        {"not well-formed", records + "<instance>", 0, false},
        {"within the budget", whole, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CForm form(&modelHost);
        CFormData data(&form, nullptr);
        CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
        if (c.dataLimit > 0) {
            limits[size_t(CDocumentAccount::Line::Data)] = c.dataLimit;
        }
        CDocumentAccount account(limits);
        const CXMLInterface::CAccountScope scope(xml, account);
        // The caller's bytes: a copy of its own, which the reading views.
        QByteArray bytes(c.text.constData(), c.text.size());
        int letGo = 0;
        std::vector<qsizetype> heldWhenTold;
        host.sink.m_answerBy = [&](const UserMessage&) -> std::optional<MessageAnswer> {
            heldWhenTold.push_back(bytes.size());
            return std::nullopt;
        };
        const auto restore = qScopeGuard([this] { host.sink.m_answerBy = {}; });
        host.messages.clear();
        EXPECT_EQ(dataLoader.LoadFromMemFile(bytes, data, {},
                      [&] {
                          ++letGo;
                          bytes = QByteArray();
                      }),
            c.loads);
        if (c.loads) {
            EXPECT_EQ(letGo, 0);
            EXPECT_EQ(bytes, c.text);
            EXPECT_EQ(data.GetInstanceCount(), 50);
            EXPECT_TRUE(host.messages.empty());
            continue;
        }
        EXPECT_EQ(letGo, 1);
        ASSERT_EQ(heldWhenTold.size(), 1u);
        EXPECT_EQ(heldWhenTold[0], 0);
        EXPECT_EQ(data.GetInstanceCount(), 0);
    }
}

TEST_F(XmlLoaders, DataDocumentWithADoctypeIsRefused)
{
    CForm form(&modelHost);
    CFormData data(&form, nullptr);
    const QByteArray evil = QByteArray("<!DOCTYPE xml-data [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><xml-data xmlns='")
        + pxtns::kData + "'><form>&e;</form></xml-data>";
    EXPECT_FALSE(dataLoader.LoadFromMemFile(MemFile(evil).get(), data));
    EXPECT_EQ(data.GetFormName(), QString());
}

} // namespace
