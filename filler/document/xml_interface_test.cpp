/*
 * Tests CXMLInterface against a CTestHost whose schema folder is the build's schema directory,
 * checking what LoadDocument returns, what GetLastError holds and which messages the host
 * collected. LoadDocument takes the bytes, whether to validate, a schema name, an expected
 * namespace and, optionally, false for a quiet attempt. The tests cover cleanup of stray input,
 * refusal of document types and entities, the wording and format of errors, quiet loads followed
 * by ReportLastError, each schema with its documents, refusals worded in the program's string
 * table under a CMemberScope, schema names kept to the folder, and ValidateDocument answering as a
 * second validating load would.
 */
#include "filler/document/xml_interface.h"

#include "filler/document/test_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>

namespace {

// The macro and the literal are joined at compile time, so schemas are read from the build
// output's bin/schemas folder.
const QString kSchemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

// Passed as the namespace the document must declare; kData is also spliced into the documents that
// use that namespace.
const char kForm21[] = "http://schemas.orvane.example/pxt/form-2.1.xsd";
const char kData[] = "http://schemas.orvane.example/pxt/xml-data-1.0.xsd";

class XmlInterface : public ::testing::Test {
protected:
    XmlInterface() { host.schemaFolder = kSchemaFolder; }
    CTestHost host;
    // Declared after host, so host already exists when xml is constructed with it.
    CXMLInterface xml {host};
};

TEST_F(XmlInterface, ParsesWithoutValidation)
{
    // Validation is off and both the schema and the namespace are empty, so only well-formedness
    // is checked.
    const pxml::Node root = xml.LoadDocument(QByteArray("<a x='1'><b/></a>"), false, {}, {});
    ASSERT_TRUE(root);
    EXPECT_EQ(root.NodeName(), u"a");
    // A successful load leaves no error text and shows no message.
    EXPECT_TRUE(xml.GetLastError().isEmpty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(XmlInterface, DropsByteOrderMarkStrayBytesAndControlCharacters)
{
    // The bytes are a UTF-8 byte order mark, "junk" before the root, and a form feed and a 0x01
    // inside the text; the load must succeed with all of them dropped.
    const QByteArray text = QByteArray("\xEF\xBB\xBFjunk<xml-data xmlns=\"") + kData
        + "\"><form>a\x0C"
          "b\x01"
          "c</form></xml-data>";
    const pxml::Node root
        = xml.LoadDocument(text, true, QStringLiteral("xml-data-1.0.xsd"), QString::fromLatin1(kData));
    ASSERT_TRUE(root) << xml.GetLastError().toStdString();
    // Only "abc" survives, so both control characters were removed, not replaced.
    EXPECT_EQ(root.FirstChild().Text(), u"abc");
}

// The cases are an external entity pointing at a real local file, an external DTD on a loopback
// port, and entities that expand other entities.
TEST_F(XmlInterface, RefusesDoctypesAndExternalEntities)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("top secret");
    file.close();
    const QByteArray cases[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret.toUtf8() + "\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/x.dtd\"><a/>",
        "<!DOCTYPE a [<!ENTITY x \"xx\"><!ENTITY y \"&x;&x;&x;\">]><a>&y;</a>",
    };
    for (const QByteArray& text : cases) {
        // Cleared for each case so that the size check counts only this load's messages.
        host.messages.clear();
        EXPECT_FALSE(xml.LoadDocument(text, false, {}, {})) << text.toStdString();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_XML_PARSE_ERROR);
        // The file's contents must never reach the error text, even though the entity names the
        // file.
        EXPECT_FALSE(xml.GetLastError().contains(QLatin1String("top secret")));
    }
}

TEST_F(XmlInterface, ReportsParseErrorsInTheSystemsFormat)
{
    EXPECT_FALSE(xml.LoadDocument(QByteArray("<a>\n<b></a>"), false, {}, {}));
    const QString error = xml.GetLastError();
    EXPECT_TRUE(error.startsWith(QLatin1String("Error:\nCode = 0x"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("Source = Line : 2; Char : "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("Error Description = "))) << error.toStdString();
    ASSERT_EQ(host.messages.size(), 1u);
    // The text shown to the person is exactly the one GetLastError returns.
    EXPECT_EQ(host.messages[0].text, error);
    // The next parse starts with a clean slate.
    EXPECT_TRUE(xml.LoadDocument(QByteArray("<a/>"), false, {}, {}));
    EXPECT_TRUE(xml.GetLastError().isEmpty());
}

TEST_F(XmlInterface, QuietAttemptsKeepTheirErrorUntilReported)
{
    // The trailing false makes the attempt quiet: it fails without showing anything but still
    // records its error.
    EXPECT_FALSE(xml.LoadDocument(QByteArray("<a>"), false, {}, {}, false));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(xml.GetLastError().isEmpty());
    xml.ReportLastError();
    ASSERT_EQ(host.messages.size(), 1u);
    // ReportLastError shows the kept error once, with its text unchanged.
    EXPECT_EQ(host.messages[0].text, xml.GetLastError());
}

// Each schema compiles and accepts a small document of its kind, and refuses
// a root it does not declare.
TEST_F(XmlInterface, EverySchemaAcceptsItsDocuments)
{
    const struct {
        const char* schema;
        const char* document;
    } cases[] = {
        {"form-2.1.xsd",
            "<form xmlns='http://schemas.orvane.example/pxt/form-2.1.xsd' "
            "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' id='f'><info><title>T</title></info>"
            "<page id='p1'><segment><control xsi:type='text-control' id='c'/></segment></page>"
            "<unknown-element any='thing'/></form>"},
        {"form-2.1.xsd", "<info xmlns='http://schemas.orvane.example/pxt/form-2.1.xsd'><title>T</title></info>"},
        {"form-2.4.xsd", "<form xmlns='http://schemas.orvane.example/pxt/form-2.4.xsd'/>"},
        {"form-2.5.xsd",
            "<form xmlns='http://schemas.orvane.example/pxt/form-2.5.xsd' "
            "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><model>"
            "<dataset id='d' xsi:type='memory-dataset'><element id='e' xsi:type='number-element'/></dataset>"
            "</model></form>"},
        {"form.xsd", "<form xmlns='http://schemas.vek.example/vek/3.0/form/form'/>"},
        {"form-3.2/form.xsd",
            "<form xmlns='http://schemas.vek.example/vek/3.2/form/form' "
            "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
            "xmlns:model='http://schemas.vek.example/vek/3.2/form/model'><param name='x'>1</param>"
            "<model:model><dataset xsi:type='memory-dataset'><element xsi:type='StringElement'/></dataset>"
            "</model:model><editable xsi:type='ElementCondition'/></form>"},
        {"info-1.0.xsd", "<info xmlns='http://schemas.orvane.example/pxt/info-1.0.xsd'><title>T</title></info>"},
        {"form-package-1.0.xsd",
            "<form-package xmlns='http://schemas.orvane.example/pxt/form-package-1.0.xsd'><header>"
            "<package-creator>Designer 3.2</package-creator></header><options><param name='layout'>x</param>"
            "</options><permission>formPackage:save</permission></form-package>"},
        {"form-3.2/form-bundle.xsd",
            "<form-bundle xmlns='http://schemas.vek.example/vek/3.2/form/form-bundle'><options>"
            "<param name='layout'>claim</param></options></form-bundle>"},
        {"xml-data-1.0.xsd",
            "<xml-data xmlns='http://schemas.orvane.example/pxt/xml-data-1.0.xsd'><form>f</form><instance><datarow>"
            "<key>k</key><element id='a'>1</element><element><![CDATA[<x>]]></element></datarow></instance>"
            "<id>i</id></xml-data>"},
    };
    // The namespace argument is empty, so only the named schema decides whether each document is
    // accepted.
    for (const auto& c : cases) {
        EXPECT_TRUE(xml.LoadDocument(QByteArray(c.document), true, QString::fromLatin1(c.schema), {}))
            << c.schema << ": " << xml.GetLastError().toStdString();
    }
    // No case may show a message, so every case loaded.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(XmlInterface, SchemasRefuseWhatTheModelCannotRead)
{
    const struct {
        const char* what;
        const char* schema;
        const char* document;
    } cases[] = {
        {"another root", "xml-data-1.0.xsd", "<data xmlns='http://schemas.orvane.example/pxt/xml-data-1.0.xsd'/>"},
        {"unknown child of a data row", "xml-data-1.0.xsd",
            "<xml-data xmlns='http://schemas.orvane.example/pxt/xml-data-1.0.xsd'><instance><datarow><value/>"
            "</datarow></instance></xml-data>"},
        {"markup inside a value", "xml-data-1.0.xsd",
            "<xml-data xmlns='http://schemas.orvane.example/pxt/xml-data-1.0.xsd'><instance><datarow>"
            "<element id='a'>x<b/></element></datarow></instance></xml-data>"},
        {"another namespace", "form-2.4.xsd", "<form xmlns='http://schemas.orvane.example/pxt/form-2.5.xsd'/>"},
        {"page without id", "form-2.1.xsd",
            "<form xmlns='http://schemas.orvane.example/pxt/form-2.1.xsd'><page/></form>"},
        {"unknown control kind", "form-2.1.xsd",
            "<form xmlns='http://schemas.orvane.example/pxt/form-2.1.xsd' "
            "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><control xsi:type='text'/></form>"},
    };
    for (const auto& c : cases) {
        // Quiet loads, so a case that is refused leaves no message behind; what names it only in
        // the failure output.
        EXPECT_FALSE(xml.LoadDocument(QByteArray(c.document), true, QString::fromLatin1(c.schema), {}, false))
            << c.what;
    }
}

TEST_F(XmlInterface, InfoDocumentsFailAgainstTheFormSchemaNamingTheirNamespace)
{
    const QByteArray info = "<info xmlns='http://schemas.orvane.example/pxt/info-1.0.xsd'/>";
    // The info document is checked against the form schema while the form namespace is expected.
    EXPECT_FALSE(xml.LoadDocument(info, true, QStringLiteral("form-2.1.xsd"), QString::fromLatin1(kForm21), false));
    // The lower-cased error must name info-1.0.xsd; CInfoLoader::Load looks for exactly this to
    // retry with the info schema.
    EXPECT_TRUE(xml.GetLastError().toLower().contains(QLatin1String("info-1.0.xsd")))
        << xml.GetLastError().toStdString();
}

// Why a member is refused reaches the person in the program's own words
// (which the string table translates), with none of the XML reader's: a
// document nested too deep, one with a text too long for the reader, a
// document type, too many nodes for the budget, too many attributes on one
// element, a wrong end tag.
TEST_F(XmlInterface, RefusalsAreToldInTheProgramsWords)
{
    // Lowers the node budget to 1000, so the 2001 elements of many are past it and the setting's
    // name appears in the reason.
    host.settings[QStringLiteral("Package/MaxDocumentNodes")] = 1000;
    QByteArray deep;
    // 300 open tags go past the depth of 256 that the expected reason gives.
    for (int i = 0; i < 300; ++i) {
        deep += "<a>";
    }
    QByteArray crowded = "<a";
    // 20000 attributes on one element, far above the 1000 that the expected reason names.
    for (int i = 0; i < 20000; ++i) {
        crowded += " a" + QByteArray::number(i) + "=\"1\"";
    }
    crowded += "/>";
    QByteArray many = "<a>";
    for (int i = 0; i < 2000; ++i) {
        many += "<b/>";
    }
    many += "</a>";
    const struct {
        const char* what;
        QByteArray text;
        int reason;
        QStringList arguments;
    } cases[] = {
        {"nested too deep", deep, IDS_XML_REASON_TOO_DEEP, {QStringLiteral("256")}},
        {"a text too long", "<a>" + QByteArray(11 << 20, 'x') + "</a>", IDS_XML_REASON_TOO_LONG, {}},
        {"a document type", "<!DOCTYPE a><a/>", IDS_XML_REASON_DOCTYPE, {}},
        {"too many nodes", many, IDS_XML_REASON_NODE_BUDGET,
            {QStringLiteral("1000"), QStringLiteral("Package/MaxDocumentNodes")}},
        {"too many attributes", crowded, IDS_XML_REASON_CROWDED_TAG, {QStringLiteral("1000")}},
        {"a wrong end tag", "<a></b>", IDS_XML_REASON_TAG_MISMATCH, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        // Names the member for this iteration only; the scope ends with the loop body.
        const CXMLInterface::CMemberScope member(xml, QStringLiteral("form.pxt"));
        EXPECT_FALSE(xml.LoadDocument(c.text, false, {}, {}));
        ASSERT_EQ(host.messages.size(), 1u);
        const QString shown = host.messages[0].text;
        // The program's reason, formatted with its arguments, must be the last line of the shown
        // message.
        EXPECT_TRUE(shown.endsWith(u'\n' + FormatString(c.reason, c.arguments))) << shown.toStdString();
        for (const char* reader :
            {"XML_PARSE_HUGE", "Excessive", "Huge input", "internal error", "Opening and", "DOCTYPE", "budget of"}) {
            EXPECT_FALSE(shown.contains(QLatin1String(reader), Qt::CaseInsensitive)) << shown.toStdString();
        }
    }
    // The schema's refusal names the element in the program's words.
    host.messages.clear();
    const CXMLInterface::CMemberScope member(xml, QStringLiteral("defaultData.xml"));
    // A datarow holding value breaks the data schema, and the refusal must name value in the
    // program's words.
    EXPECT_FALSE(xml.LoadDocument(
        QByteArray("<xml-data xmlns='") + kData + "'><instance><datarow><value/></datarow></instance></xml-data>", true,
        QStringLiteral("xml-data-1.0.xsd"), QString::fromLatin1(kData)));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(
        host.messages[0].text.endsWith(u'\n' + FormatString(IDS_XML_REASON_SCHEMA_ELEMENT, {QStringLiteral("value")})))
        << host.messages[0].text.toStdString();
    EXPECT_FALSE(host.messages[0].text.contains(QLatin1String("This element is not expected")));
}

TEST_F(XmlInterface, SchemasComeOnlyFromTheSchemaFolder)
{
    const char* names[]
        = {"../schemas/form-2.1.xsd", "/etc/passwd", "form-3.2/../form.xsd", "C:\\form.xsd", "missing.xsd", ""};
    for (const char* name : names) {
        host.messages.clear();
        EXPECT_FALSE(xml.LoadDocument(QByteArray("<form/>"), true, QString::fromLatin1(name), {})) << name;
        EXPECT_EQ(host.messages.size(), 1u) << name;
    }
    // With no schema folder at all, even a schema that exists elsewhere is refused.
    host.schemaFolder.clear();
    EXPECT_FALSE(xml.LoadDocument(QByteArray("<form/>"), true, QStringLiteral("form-2.1.xsd"), {}));
}

// Validating the tree that a load without validation parsed answers as
// loading the same bytes again with validation does: the same root or
// error, and the account holding the tree's nodes once (a budget that holds
// one parse holds it), or nothing where it is refused.
TEST(XmlInterfaceValidate, AnswersAsASecondLoadWithValidation)
{
    const QByteArray valid = "<form xmlns='http://schemas.orvane.example/pxt/form-2.1.xsd' id='f'>\n"
                             "<page id='p1'/>\n<page id='p2'/>\n</form>";
    const QByteArray invalid = "<form xmlns='http://schemas.orvane.example/pxt/form-2.1.xsd'>\n<page/>\n</form>";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* schema;
        std::uint64_t budget; // 0: none shared
        bool otherBytes; // validated: a copy of the bytes parsed
        bool loads;
    } cases[] = {
        {"valid", valid, "form-2.1.xsd", 1000, false, true},
        {"valid, a budget of its own", valid, "form-2.1.xsd", 0, false, true},
        {"valid, the budget holds one parse", valid, "form-2.1.xsd", 15, false, true},
        {"not valid", invalid, "form-2.1.xsd", 1000, false, false},
        {"no such schema", valid, "missing.xsd", 1000, false, false},
        {"other bytes", valid, "form-2.1.xsd", 1000, true, true},
    };
    // Everything a run can leave behind, compared whole by the defaulted equality.
    struct Outcome {
        bool loaded = false;
        QString error;
        bool pastBudget = false;
        std::uint64_t used = 0;
        bool spent = false;
        size_t messages = 0;
        bool operator==(const Outcome&) const = default;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With again true the bytes are loaded a second time with validation; otherwise the tree
        // from the first load is validated.
        const auto run = [&](bool again) {
            CTestHost host;
            host.schemaFolder = kSchemaFolder;
            CXMLInterface xml(host);
            // The first limit is the node budget; a zero budget means the interface is given no
            // shared account.
            CDocumentAccount account({c.budget, 0, 0});
            const pxml::NodeBudget& budget = account.Nodes();
            std::optional<CXMLInterface::CAccountScope> scope;
            if (c.budget != 0) {
                // The scope shares the account with the interface only while it exists, that is
                // for the whole run.
                scope.emplace(xml, account);
            }
            // The first, unvalidated load fills the tree that ValidateDocument then checks.
            EXPECT_TRUE(xml.LoadDocument(c.bytes, false, {}, {}));
            // This constructor copies the bytes into a new buffer, so the other-bytes case
            // validates a buffer different from the one parsed.
            const QByteArray copy(c.bytes.constData(), c.bytes.size());
            const QByteArray& bytes = c.otherBytes ? copy : c.bytes;
            const QString schema = QString::fromLatin1(c.schema);
            const pxml::Node root
                = again ? xml.LoadDocument(bytes, true, schema, {}) : xml.ValidateDocument(bytes, schema, {});
            // The document the interface holds must agree with the returned root: kept on success,
            // gone on refusal.
            EXPECT_EQ(bool(xml.GetDocument()), bool(root));
            return Outcome {bool(root), xml.GetLastError(), xml.LastParsePastBudget(), budget.Used(), budget.Spent(),
                host.messages.size()};
        };
        // Both runs start from fresh objects, so their order cannot affect either outcome.
        const Outcome loadedAgain = run(true);
        const Outcome validated = run(false);
        EXPECT_EQ(validated.loaded, c.loads) << validated.error.toStdString();
        // Equality covers the error text, the past-budget flag, the nodes used and spent, and the
        // message count.
        EXPECT_TRUE(validated == loadedAgain)
            << validated.error.toStdString() << " / " << loadedAgain.error.toStdString() << " / " << validated.used
            << " / " << loadedAgain.used;
    }
}

} // namespace
