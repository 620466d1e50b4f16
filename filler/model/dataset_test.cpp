/*
 * Tests model loading from XML snippets placed in a "model" element that declares the xsi, sql and
 * ldap prefixes. The fixture loads each snippet into a fresh CModel wired to a fake host that
 * records every shown message, so a test can check what the user was told. The cases cover the
 * choice of primary dataset, the refusal of linked datasets, kind detection, attributes, keys,
 * elements and row filters, both SQL/LDAP layouts, resolution of binding paths, and a
 * server-layout model read from a test data file.
 */
#include "filler/model/dataset.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/model_test_support.h"
#include "filler/model/string_table.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Declares, on the wrapping model element, the xsi, sql and ldap prefixes that the snippets use.
const std::string kNamespaces = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:sql=\"urn:sql\" "
                                "xmlns:ldap=\"urn:ldap\" ";

class DatasetTest : public testing::Test {
protected:
    // The defaults are mode 1, which reads the direct layout, and mask 0xffff, which sets both bit
    // 0x1 and bit 0x400. The model is returned whatever Load gives, so Load's result goes to
    // `result` when one is passed.
    std::unique_ptr<CModel> LoadModel(
        const std::string& datasets, int mode = 1, uint32_t mask = 0xffff, bool* result = nullptr)
    {
        const pxml::Document doc = pxml::Document::LoadXml("<model" + kNamespaces + ">" + datasets + "</model>");
        auto model = std::make_unique<CModel>();
        model->SetHost(&m_host);
        const bool loaded = model->Load(mask, doc.DocumentElement(), mode);
        if (result) {
            *result = loaded;
        }
        return model;
    }

    // Each test has one host, so messages from all its LoadModel calls accumulate in Shown().
    CFakeModelHost m_host;
};

TEST_F(DatasetTest, PrimaryDataset)
{
    struct Case {
        const char* datasets;
        const char* primary;
    };
    // A lone dataset is primary by fallback. With no "primary" usage, the last dataset (B) is
    // returned. Of two "primary" datasets the first (P) wins over Q and the last one, C. "Primary"
    // differs in case, so B is returned.
    const Case cases[] = {
        {"<dataset id=\"only\"/>", "only"},
        {"<dataset id=\"A\" usage=\"secondary\"/><dataset id=\"B\"/>", "B"},
        {"<dataset id=\"A\"/><dataset id=\"P\" usage=\"primary\"/><dataset id=\"Q\" usage=\"primary\"/>"
         "<dataset id=\"C\"/>",
            "P"},
        {"<dataset id=\"A\" usage=\"Primary\"/><dataset id=\"B\"/>", "B"},
    };
    for (const Case& c : cases) {
        const auto model = LoadModel(c.datasets);
        ASSERT_TRUE(model->GetPrimaryDataset()) << c.datasets;
        EXPECT_EQ(model->GetPrimaryDataset()->GetId(), QString::fromUtf8(c.primary)) << c.datasets;
    }
    // An empty model gives null, and none of these loads shows a message.
    EXPECT_EQ(LoadModel("")->GetPrimaryDataset(), nullptr);
    EXPECT_TRUE(m_host.Shown().empty());
}

TEST_F(DatasetTest, LinkedDatasetsAreRefusedThroughTheHost)
{
    bool result = true;
    // Two datasets, one of them "linked": Load returns false, m_linked is 1, and exactly one error
    // message with the linked-datasets string is recorded, its text taken from the string table.
    const auto model
        = LoadModel("<dataset id=\"A\" usage=\"primary\"/><dataset id=\"B\" usage=\"linked\"/>", 1, 0xffff, &result);
    EXPECT_FALSE(result);
    EXPECT_EQ(model->IsLinked(), 1);
    ASSERT_EQ(m_host.Shown().size(), 1u);
    EXPECT_EQ(m_host.Shown()[0].stringId, IDS_LINKED_DATASETS);
    EXPECT_EQ(m_host.Shown()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(m_host.Shown()[0].text.startsWith(QStringLiteral("This form contains linked datasets")));

    // A lone "linked" dataset skips the check, so Load succeeds and the count stays at the one
    // message from the first load.
    const auto single = LoadModel("<dataset id=\"A\" usage=\"linked\"/>", 1, 0xffff, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(m_host.Shown().size(), 1u);
}

TEST_F(DatasetTest, KindsFromTypeAndChildren)
{
    // Expected kinds: "a" keeps its "ldap-dataset" type despite the SQL child, "b" gets SQL from
    // its child, "c" gets LDAP from its last child, and "d" is memory by type. "e" has an unknown
    // type and ends as memory with the text "memory-dataset". The second "a" leaves the count at
    // 5.
    const auto model = LoadModel("<dataset id=\"a\" xsi:type=\"ldap-dataset\"><sql:dataset/></dataset>"
                                 "<dataset id=\"b\"><sql:dataset/></dataset>"
                                 "<dataset id=\"c\"><sql:dataset/><ldap:dataset/></dataset>"
                                 "<dataset id=\"d\" xsi:type=\"memory-dataset\"/>"
                                 "<dataset id=\"e\" xsi:type=\"other\"/>"
                                 "<dataset id=\"a\" xsi:type=\"sql-dataset\"/>"); // a second "a" is discarded
    const auto& datasets = model->GetDatasets();
    ASSERT_EQ(datasets.GetCount(), 5);
    struct Case {
        const char* id;
        int kind;
        const char* kindText;
    };
    const Case cases[] = {
        {"a", CDataset::kLdap, "ldap-dataset"},
        {"b", CDataset::kSql, "sql-dataset"},
        {"c", CDataset::kLdap, "ldap-dataset"},
        {"d", CDataset::kMemory, "memory-dataset"},
        {"e", CDataset::kMemory, "memory-dataset"},
    };
    for (const Case& c : cases) {
        const CDataset* dataset = datasets.Lookup(QString::fromUtf8(c.id));
        ASSERT_TRUE(dataset) << c.id;
        EXPECT_EQ(dataset->GetKindCode(), c.kind) << c.id;
        EXPECT_EQ(dataset->GetKindText(), QString::fromUtf8(c.kindText)) << c.id;
    }
    // Without bit 0x400 the datasets stay as they are.
    const auto untouched = LoadModel("<dataset id=\"x\"/>", 1, 0x1);
    EXPECT_EQ(untouched->GetDatasets().GetCount(), 0);
}

TEST_F(DatasetTest, AttributesKeysElementsAndFilters)
{
    // "&#10;" puts a line feed in the description, which loading turns into CR LF. The key text
    // yields an empty name from its blank piece. The row filter has no "enabled" attribute, so it
    // is on.
    const auto model
        = LoadModel("<dataset id=\"p\" usage=\"primary\" readonly=\"true\" description=\"one&#10;two\">"
                    "<key>a; ;b;;c</key>"
                    "<row-filter>x &gt; 1\ny</row-filter>"
                    "<param name=\"p1\">v1</param><param name=\"p2\"></param>"
                    "<custom-validator onStore=\"false\">check()</custom-validator>"
                    "<element xsi:type=\"string-element\" id=\"a\"/>"
                    "<element xsi:type=\"number-element\" id=\"b\"><transaction>repeating</transaction></element>"
                    "<element xsi:type=\"unknown\" id=\"u\"/>"
                    "<element xsi:type=\"date-element\" id=\"d\"/>"
                    "<element xsi:type=\"boolean-element\" id=\"a\"/>"
                    "</dataset>");
    const CDataset* dataset = model->GetPrimaryDataset();
    ASSERT_TRUE(dataset);
    EXPECT_EQ(dataset->IsReadOnly(), 1);
    EXPECT_EQ(dataset->GetDescription(), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(dataset->GetKeyNames(), QStringList({"a", "", "b", "c"}));
    EXPECT_EQ(dataset->IsRowFilterEnabled(), 1);
    EXPECT_EQ(dataset->GetRowFilter(), QStringLiteral("x > 1\r\ny"));
    // The two "param" children give one parameter entry; the second one has empty text.
    EXPECT_EQ(dataset->GetParameters().size(), 1);
    EXPECT_EQ(dataset->HasCustomValidator(), 1);
    EXPECT_EQ(dataset->GetCustomValidator().m_onStore, 0);
    EXPECT_EQ(dataset->GetCustomValidator().m_onChange, 0); // absent reads as 0
    EXPECT_EQ(dataset->GetCustomValidator().m_script, QStringLiteral("check()"));

    const auto& elements = dataset->GetElementMap();
    // Map order follows the document: a, b, d. "u" has an unknown type, and the boolean "a"
    // repeats a name.
    ASSERT_EQ(elements.GetCount(), 3); // the unknown kind is skipped, the second "a" discarded
    EXPECT_EQ(elements.GetKeyAt(2), QStringLiteral("d"));
    EXPECT_EQ(dataset->FindElement(QStringLiteral("a"))->GetTypeCode(), CElement::kString);
    // "a" is a key because the key text names it. The surviving "a" is the first, string element.
    EXPECT_EQ(dataset->FindElement(QStringLiteral("a"))->IsKey(), 1);
    // The plain element has occurrence 1, while "b" with a "repeating" transaction has 2.
    EXPECT_EQ(dataset->FindElement(QStringLiteral("a"))->GetOccurrence(), 1);
    EXPECT_EQ(dataset->FindElement(QStringLiteral("b"))->GetOccurrence(), 2);
    EXPECT_EQ(dataset->FindElement(QStringLiteral("d"))->IsKey(), 0);
    // Each element points back at the dataset that loaded it.
    EXPECT_EQ(dataset->FindElement(QStringLiteral("a"))->GetDataset(), dataset);

    struct Case {
        const char* filter;
        int enabled;
    };
    // "maybe" matches neither "true" nor "false", so the flag keeps the 0 of a new dataset.
    const Case cases[] = {{"<row-filter enabled=\"false\"/>", 0}, {"<row-filter enabled=\"maybe\"/>", 0},
        {"<row-filter enabled=\"true\"/>", 1}};
    for (const Case& c : cases) {
        const auto other = LoadModel(std::string("<dataset id=\"f\">") + c.filter + "</dataset>");
        EXPECT_EQ(other->GetPrimaryDataset()->IsRowFilterEnabled(), c.enabled) << c.filter;
    }
}

TEST_F(DatasetTest, SqlAndLdapDescriptionsInBothLayouts)
{
    // In mode 1 the description sits in the dataset's own children. The filter follows the select,
    // so m_query ends as 1. The select's line feed becomes CR LF, and with no "datasource" child
    // the data source stays "default".
    const auto layout1
        = LoadModel("<dataset id=\"s\" xsi:type=\"sql-dataset\"><table>T</table><select>select *\nfrom T</select>"
                    "<filter>x=1</filter><select-before-update>true</select-before-update></dataset>"
                    "<dataset id=\"l\" xsi:type=\"ldap-dataset\"><connector>C</connector>"
                    "<matching-attribute attribute=\"uid\"/></dataset>");
    const auto* sql = static_cast<const CSqlDataset*>(layout1->GetDatasets().Lookup(QStringLiteral("s")));
    EXPECT_EQ(sql->m_table, QStringLiteral("T"));
    EXPECT_EQ(sql->m_select, QStringLiteral("select *\r\nfrom T"));
    EXPECT_EQ(sql->m_query, 1); // the filter came last
    EXPECT_EQ(sql->m_selectBeforeUpdate, 1);
    EXPECT_EQ(sql->m_dataSource, QStringLiteral("default"));
    const auto* ldap = static_cast<const CLdapDataset*>(layout1->GetDatasets().Lookup(QStringLiteral("l")));
    EXPECT_EQ(ldap->m_connector, QStringLiteral("C"));
    EXPECT_EQ(ldap->m_matchingAttribute, QStringLiteral("uid"));

    // Mode 2 reads only the "sql:" children of "sql:dataset". The SQL kind comes from that child,
    // since there is no "xsi:type". The plain "table" is ignored, and the lone select sets m_query
    // to 0.
    const auto layout2
        = LoadModel("<dataset id=\"s\"><sql:dataset><sql:table>T2</sql:table><sql:select>q</sql:select></sql:dataset>"
                    "<table>ignored</table></dataset>",
            2);
    const auto* sql2 = static_cast<const CSqlDataset*>(layout2->GetDatasets().Lookup(QStringLiteral("s")));
    ASSERT_EQ(sql2->GetKindCode(), CDataset::kSql);
    EXPECT_EQ(sql2->m_table, QStringLiteral("T2"));
    EXPECT_EQ(sql2->m_query, 0);
}

TEST_F(DatasetTest, BindingResolvesThroughTheModel)
{
    const auto model
        = LoadModel("<dataset id=\"primary\"><element xsi:type=\"string-element\" id=\"name\"/></dataset>");
    struct Case {
        const char* path;
        bool bound;
        const char* elementName;
    };
    // Paths have the form "/dataset/@element". "name" in its exact case under "primary" resolves.
    // "Name", or an unknown dataset, fails while the element name is still taken from the path. A
    // path without "@" gives no element name.
    const Case cases[] = {
        {"/primary/@name", true, "name"},
        {"/primary/@Name", false, "Name"},
        {"/other/@name", false, "name"},
        {"/primary", false, ""},
    };
    for (const Case& c : cases) {
        const pxml::Document doc = pxml::Document::LoadXml(std::string("<binding path=\"") + c.path + "\"/>");
        CBinding binding;
        binding.Load(1, doc.DocumentElement(), 2);
        EXPECT_EQ(binding.Resolve(*model), c.bound) << c.path;
        EXPECT_EQ(binding.GetElement() != nullptr, c.bound) << c.path;
        EXPECT_EQ(binding.GetElementName(), QString::fromUtf8(c.elementName)) << c.path;
    }
    // A successful Resolve leaves the element marked as bound.
    EXPECT_EQ(model->GetPrimaryDataset()->FindElement(QStringLiteral("name"))->IsBound(), 1);
    CBinding binding;
    // A binding with a null element reports an empty element name.
    binding.SetElement(nullptr);
    EXPECT_EQ(binding.GetElementName(), QString());
}

} // namespace

namespace {

TEST_F(DatasetTest, ServerLayoutModelFromFile)
{
    // The file is read from the testdata directory under TESS_SOURCE_DIR and loaded with kLoadAll
    // in mode 2, the server layout.
    QFile file(QStringLiteral(TESS_SOURCE_DIR "/testdata/server-model.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pxml::Document doc = pxml::Document::LoadXml(file.readAll().toStdString());
    CModel model;
    model.SetHost(&m_host);
    ASSERT_TRUE(model.Load(CSchemaObject::kLoadAll, doc.DocumentElement(), 2));

    const CDataset* primary = model.GetPrimaryDataset();
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->GetId(), QStringLiteral("primary"));
    // The ASSERT ends the test before the cast to CSqlDataset when the kind is not SQL.
    ASSERT_EQ(primary->GetKindCode(), CDataset::kSql);
    const auto* sql = static_cast<const CSqlDataset*>(primary);
    EXPECT_EQ(sql->m_table, QStringLiteral("ORDERS"));
    EXPECT_EQ(sql->m_select, QStringLiteral("select *\r\nfrom ORDERS"));

    const auto& elements = primary->GetElementMap();
    ASSERT_EQ(elements.GetCount(), 4);
    EXPECT_EQ(primary->FindElement(QStringLiteral("orderId"))->IsKey(), 1);
    // The first element in map order is a string element whose maximum length reads as "10".
    EXPECT_EQ(static_cast<const CStringElement*>(elements.GetAt(0))->GetMaxLength(), QStringLiteral("10"));
    CElement* net = primary->FindElement(QStringLiteral("net"));
    EXPECT_EQ(net->GetDefaultKind(), CElement::kDefaultPlain);
    EXPECT_EQ(net->GetDefaultText(), QStringLiteral("0"));

    const CElement* gross = primary->FindElement(QStringLiteral("gross"));
    // The calculation comes back wrapped in a function with CR LF line breaks, followed by an
    // assignment of its result to the element's value.
    EXPECT_EQ(gross->GetCalculation().GetExpression(),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event;\r\nreturn(datarow.elements['net'].value * 1.19);"
                       "\r\n}\r\ndatarow.elements[\"gross\"].value = wrappedJS();\r\n"));
    // The active condition is a "filled" test on "net".
    const auto* active = static_cast<const CElementCondition*>(gross->GetCalculation().GetActiveCondition());
    EXPECT_EQ(active->GetOperation(), CElementCondition::kFilled);
    EXPECT_EQ(active->GetSourceElement(), QStringLiteral("net"));
    // The text inside the message stays as written.
    EXPECT_EQ(gross->GetValidationScript(),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event;\r\nif (datarow.elements[\"gross\"].value < 0) "
                       "datarow.elements[\"gross\"].errorMsg =  \"The amount must not be negative (this is "
                       "checked).\"\r\n}\r\nwrappedJS();\r\n"));

    const auto* due = static_cast<const CDateElement*>(primary->FindElement(QStringLiteral("due")));
    EXPECT_EQ(due->GetMinValue(), QStringLiteral("31.01.2000"));
    EXPECT_EQ(due->GetMaxValue(), QStringLiteral("31.12.2099"));
    // The whole load shows no message.
    EXPECT_TRUE(m_host.Shown().empty());
}

} // namespace
