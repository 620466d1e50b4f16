#include "platform/xml/schema_cache.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

using pxml::Document;
using pxml::DomError;
using pxml::DomErrorCode;
using pxml::ParseError;
using pxml::SchemaCache;

namespace {

const std::string kTestData = std::string(TESS_SOURCE_DIR) + "/testdata/";

TEST(SchemaCache, ValidatesAndAddsDefaultAttributes)
{
    SchemaCache cache;
    cache.Add(u"urn:test:simple", kTestData + "simple.xsd");
    EXPECT_TRUE(cache.Has(u"urn:test:simple"));
    const Document doc = Document::LoadXml(
        std::string("<root xmlns=\"urn:test:simple\"><item name=\"a\"/><item name=\"b\" kind=\"fancy\"/></root>"),
        &cache);
    const auto items = doc.DocumentElement().ChildNodes();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].GetAttribute(u"kind"), u"plain");
    EXPECT_EQ(items[1].GetAttribute(u"kind"), u"fancy");
}

TEST(SchemaCache, DefaultsJoinATreeOfShortTexts)
{
    // Short texts are kept inside their nodes; the defaults the validator
    // adds beside them leave every text whole.
    const std::filesystem::path base
        = std::filesystem::temp_directory_path() / ("schema_cache_defaults_" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    std::ofstream(base / "c.xsd")
        << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:c\" xmlns=\"urn:c\""
           " elementFormDefault=\"qualified\"><xs:element name=\"r\"><xs:complexType><xs:sequence>"
           "<xs:element name=\"s\" type=\"xs:string\" maxOccurs=\"unbounded\"/>"
           "<xs:element name=\"d\" type=\"xs:string\" default=\"filled in\"/></xs:sequence>"
           "<xs:attribute name=\"k\" type=\"xs:string\" default=\"x\"/></xs:complexType></xs:element></xs:schema>";
    {
        SchemaCache cache;
        cache.Add(u"urn:c", (base / "c.xsd").string());
        const Document doc = Document::LoadXml(std::string("<r xmlns=\"urn:c\"><s>ab</s><s>fifteen bytes..</s>"
                                                           "<s>a text longer than sixteen bytes</s><d/></r>"),
            &cache);
        const pxml::Node root = doc.DocumentElement();
        EXPECT_EQ(root.GetAttribute(u"k"), u"x");
        std::u16string texts;
        for (const pxml::Node& child : root.ChildNodes()) {
            texts += child.Text() + u"|";
        }
        EXPECT_EQ(texts, u"ab|fifteen bytes..|a text longer than sixteen bytes|filled in|");
    }
    std::filesystem::remove_all(base);
}

TEST(SchemaCache, InvalidDocumentsAreRefused)
{
    SchemaCache cache;
    cache.Add(u"urn:test:simple", kTestData + "simple.xsd");
    const std::string cases[] = {
        "<root xmlns=\"urn:test:simple\"><item/></root>", // required attribute missing
        "<root xmlns=\"urn:test:simple\">\n<item name=\"a\" kind=\"odd\"/></root>", // not in the enumeration
        "<root xmlns=\"urn:test:other\"><item name=\"a\"/></root>", // no schema for the namespace
    };
    for (const std::string& text : cases) {
        try {
            Document::LoadXml(text, &cache);
            ADD_FAILURE() << text;
        } catch (const ParseError& error) {
            EXPECT_EQ(error.Code(), DomErrorCode::ValidationFailed) << text;
            EXPECT_FALSE(error.Info().reason.empty());
        }
    }
}

// A document its schema refuses says why as a reason and the element it is
// about: an element where none is expected, an attribute it may not have or
// lacks, a value not of its kind, a root of another namespace.
TEST(SchemaCache, RefusalsSayWhyAndOfWhichElement)
{
    SchemaCache cache;
    cache.Add(u"urn:test:simple", kTestData + "simple.xsd");
    const struct {
        const char* what;
        const char* text;
        pxml::ParseReason why;
        std::u16string name;
    } cases[] = {
        {"an element not expected", "<root xmlns=\"urn:test:simple\"><other/></root>", pxml::ParseReason::SchemaElement,
            u"other"},
        {"a child missing", "<root xmlns=\"urn:test:simple\"/>", pxml::ParseReason::SchemaElement, u"root"},
        {"an attribute not allowed", "<root xmlns=\"urn:test:simple\"><item name=\"a\" x=\"1\"/></root>",
            pxml::ParseReason::SchemaAttribute, u"item"},
        {"an attribute missing", "<root xmlns=\"urn:test:simple\"><item/></root>", pxml::ParseReason::SchemaAttribute,
            u"item"},
        {"a value not allowed", "<root xmlns=\"urn:test:simple\"><item name=\"a\" kind=\"odd\"/></root>",
            pxml::ParseReason::SchemaValue, u"item"},
        {"another namespace", "<root xmlns=\"urn:test:other\"/>", pxml::ParseReason::SchemaNamespace,
            u"urn:test:other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Document::LoadXml(std::string(c.text), &cache);
            ADD_FAILURE() << "accepted";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.Code(), DomErrorCode::ValidationFailed);
            EXPECT_EQ(int(error.Info().why), int(c.why)) << error.what();
            EXPECT_EQ(error.Info().name, c.name) << error.what();
        }
    }
}

// A document read a child of the root at a time hands over every child,
// validated (with its defaults), and keeps only the root, whose nodes are
// all it holds of the budget once read (each child's go with it); a fault
// far into it is found as a whole parse finds it, with its line, taking
// nothing.
TEST(SchemaCache, ChildrenAreHandedOverAsTheyAreRead)
{
    SchemaCache cache;
    cache.Add(u"urn:test:simple", kTestData + "simple.xsd");
    constexpr int kItems = 40000; // several pieces of the parse
    const auto text = [](int bad) {
        std::string out = "<root xmlns=\"urn:test:simple\">";
        for (int i = 0; i < kItems; ++i)
            out += i == bad ? "\n<item/>" : "\n<item name=\"n" + std::to_string(i) + "\"/>";
        return out + "</root>";
    };
    pxml::NodeBudget whole(10000000);
    const Document all = Document::LoadXml(text(-1), &cache, &whole);
    pxml::NodeBudget budget(10000000);
    int items = 0;
    bool defaults = true;
    const Document root = Document::LoadXmlEachChild(text(-1), &cache, &budget, [&](const pxml::Node& child) {
        if (child.Type() == pxml::NodeType::Element) {
            std::u16string name = u"n";
            for (const char c : std::to_string(items++))
                name += char16_t(c);
            defaults = defaults && child.GetAttribute(u"name") == name && child.GetAttribute(u"kind") == u"plain";
        }
    });
    EXPECT_EQ(items, kItems);
    EXPECT_TRUE(defaults);
    EXPECT_FALSE(root.DocumentElement().FirstChild());
    EXPECT_GT(whole.Used(), std::uint64_t(kItems));
    EXPECT_EQ(budget.Used(), 2u); // the root and its namespace declaration
    // A budget smaller than the whole, larger than what one piece of the
    // parse holds, reads it.
    pxml::NodeBudget atOnce(whole.Used() / 2);
    EXPECT_NO_THROW(Document::LoadXmlEachChild(text(-1), &cache, &atOnce, [](const pxml::Node&) {}));
    EXPECT_EQ(atOnce.Used(), 2u);
    EXPECT_THROW(Document::LoadXml(text(-1), &cache, &atOnce), ParseError);

    const int bad = kItems - 10;
    for (const bool eachChild : {false, true}) {
        pxml::NodeBudget refused(10000000);
        try {
            if (eachChild)
                Document::LoadXmlEachChild(text(bad), &cache, &refused, [](const pxml::Node&) {});
            else
                Document::LoadXml(text(bad), &cache, &refused);
            ADD_FAILURE() << eachChild;
        } catch (const ParseError& error) {
            EXPECT_EQ(error.Code(), DomErrorCode::ValidationFailed) << eachChild;
            EXPECT_EQ(error.Info().line, bad + 2) << eachChild;
        }
        EXPECT_EQ(refused.Used(), 0u) << eachChild;
    }
    pxml::NodeBudget cut(10000000);
    const std::string truncated = text(-1).substr(0, 500000);
    EXPECT_THROW(Document::LoadXmlEachChild(truncated, &cache, &cut, [](const pxml::Node&) {}), ParseError);
    EXPECT_EQ(cut.Used(), 0u);
}

TEST(SchemaCache, MissingOrEscapingSchemasFail)
{
    // A schema may include files of its own folder only: a valid include one
    // level up and a network address are both refused.
    const std::filesystem::path base
        = std::filesystem::temp_directory_path() / ("schema_cache_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "inner");
    const std::string head = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\">";
    std::ofstream(base / "types.xsd") << head << "<xs:simpleType name=\"k\"><xs:restriction base=\"xs:string\"/>"
                                      << "</xs:simpleType></xs:schema>";
    std::ofstream(base / "inner" / "up.xsd") << head << "<xs:include schemaLocation=\"../types.xsd\"/></xs:schema>";
    std::ofstream(base / "inner" / "net.xsd") << head << "<xs:include schemaLocation=\"http://127.0.0.1:9/t.xsd\"/>"
                                              << "</xs:schema>";
    std::ofstream(base / "inner" / "ok.xsd") << head << "<xs:element name=\"r\" type=\"xs:string\"/></xs:schema>";

    SchemaCache cache;
    cache.Add(u"urn:ok", (base / "inner" / "ok.xsd").string());
    const std::string paths[]
        = {kTestData + "missing.xsd", (base / "inner" / "up.xsd").string(), (base / "inner" / "net.xsd").string()};
    for (const std::string& path : paths) {
        try {
            cache.Add(u"urn:t", path);
            ADD_FAILURE() << path;
        } catch (const DomError& error) {
            EXPECT_EQ(error.Code(), DomErrorCode::SchemaFailed) << path;
        }
    }
    EXPECT_FALSE(cache.Has(u"urn:t"));
    std::filesystem::remove_all(base);
}

TEST(SchemaCache, RelativeSchemaPathAllowsOnlyItsOwnFolder)
{
    // A schema given by a relative path opens its own folder to includes,
    // not the whole file system.
    const std::filesystem::path base
        = std::filesystem::temp_directory_path() / ("schema_cache_rel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "inner");
    const std::string head = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\">";
    std::ofstream(base / "types.xsd") << head << "<xs:simpleType name=\"k\"><xs:restriction base=\"xs:string\"/>"
                                      << "</xs:simpleType></xs:schema>";
    std::ofstream(base / "inner" / "ok.xsd") << head << "<xs:element name=\"r\" type=\"xs:string\"/></xs:schema>";
    std::ofstream(base / "inner" / "up.xsd")
        << head << "<xs:include schemaLocation=\"" << (base / "types.xsd").string() << "\"/></xs:schema>";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(base / "inner");
    SchemaCache cache;
    EXPECT_NO_THROW(cache.Add(u"urn:ok", "ok.xsd"));
    EXPECT_THROW(cache.Add(u"urn:t", "up.xsd"), DomError);
    std::filesystem::current_path(before);
    EXPECT_TRUE(cache.Has(u"urn:ok"));
    EXPECT_FALSE(cache.Has(u"urn:t"));
    std::filesystem::remove_all(base);
}

TEST(SchemaCache, IncludesWorkInFoldersWithSpacesAndNonAsciiNames)
{
    // The parser escapes such folder names in the locations it asks for; an
    // escaped way out of the folder stays refused.
    const std::filesystem::path base
        = std::filesystem::temp_directory_path() / ("schema_cache_names_" + std::to_string(::getpid()));
    const std::filesystem::path folder = base / "my Sch\xC3\xA9mas 50%41";
    std::filesystem::create_directories(folder / "%2e%2e");
    const std::string head
        = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:t=\"urn:t\" targetNamespace=\"urn:t\">";
    const std::string type = "<xs:simpleType name=\"k\"><xs:restriction base=\"xs:string\"/></xs:simpleType>";
    std::ofstream(folder / "types.xsd") << head << type << "</xs:schema>";
    std::ofstream(base / "outside.xsd") << head << type << "</xs:schema>";
    std::ofstream(folder / "main.xsd") << head << "<xs:include schemaLocation=\"types.xsd\"/>"
                                       << "<xs:element name=\"r\" type=\"t:k\"/></xs:schema>";
    std::ofstream(folder / "up.xsd") << head << "<xs:include schemaLocation=\"%252e%252e/outside.xsd\"/></xs:schema>";
    SchemaCache cache;
    EXPECT_NO_THROW(cache.Add(u"urn:t", (folder / "main.xsd").string()));
    EXPECT_NO_THROW(Document::LoadXml(std::string("<r xmlns=\"urn:t\">x</r>"), &cache));
    EXPECT_THROW(cache.Add(u"urn:up", (folder / "up.xsd").string()), DomError);
    std::filesystem::remove_all(base);
}

// A schema whose content is open: every element may hold any elements.
class OpenSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_base);
        std::ofstream(m_base / "open.xsd")
            << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:open\""
               " xmlns=\"urn:open\" elementFormDefault=\"qualified\"><xs:complexType name=\"open\" mixed=\"true\">"
               "<xs:sequence><xs:any minOccurs=\"0\" maxOccurs=\"unbounded\" namespace=\"##any\""
               " processContents=\"lax\"/></xs:sequence><xs:anyAttribute namespace=\"##any\""
               " processContents=\"lax\"/></xs:complexType><xs:element name=\"form\" type=\"open\"/></xs:schema>";
        m_cache.Add(u"urn:open", (m_base / "open.xsd").string());
    }
    void TearDown() override { std::filesystem::remove_all(m_base); }

    // A form whose second line holds a control of `children` repeated.
    static std::string FormWith(std::uint64_t count, const std::string& child)
    {
        std::string text = "<form xmlns=\"urn:open\" xmlns:p=\"urn:open\">\n<p:control id=\"c\">";
        text.reserve(text.size() + count * child.size() + 40);
        for (std::uint64_t i = 0; i < count; ++i) {
            text += child;
        }
        return text + "</p:control></form>";
    }

    const std::filesystem::path m_base
        = std::filesystem::temp_directory_path() / ("schema_cache_open_" + std::to_string(::getpid()));
    SchemaCache m_cache;
};

// The validator keeps what it matched of an element's content until the
// element ends: an element with more children than may be validated is
// refused before the validator sees it, naming the element and its line;
// texts and comments between the children do not count.
TEST_F(OpenSchema, AnElementWithTooManyChildrenIsRefusedBeforeItIsValidated)
{
    constexpr std::uint64_t most = SchemaCache::kMaxValidatedChildren;
    const struct {
        const char* what;
        std::uint64_t count;
        std::string child;
        bool refused;
    } cases[] = {
        {"as many as may be", most, "<x/>", false},
        {"one more", most + 1, "<x/>", true},
        {"one more, each with a child", most + 1, "<x><y/></x>", true},
        {"as many with texts and comments between", most, "<x/> <!---->", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Document doc = Document::LoadXml(FormWith(c.count, c.child));
        try {
            m_cache.Validate(doc);
            EXPECT_FALSE(c.refused);
        } catch (const ParseError& error) {
            ASSERT_TRUE(c.refused) << error.what();
            EXPECT_EQ(error.Code(), DomErrorCode::ValidationFailed);
            EXPECT_EQ(int(error.Info().why), int(pxml::ParseReason::CrowdedElement));
            EXPECT_EQ(error.Info().name, u"p:control");
            EXPECT_EQ(error.Info().line, 2);
            EXPECT_EQ(error.Info().number, static_cast<long long>(most));
        }
    }
}

// Each node of the tree is a step of the work before the validator sees
// it: the work's pause comes while a large tree is looked at, and a work
// past its time validates nothing.
TEST_F(OpenSchema, TheTreeIsLookedAtInStepsOfTheWork)
{
    const Document doc = Document::LoadXml(FormWith(5000, "<x a=\"1\"/>"));
    {
        const pclock::WorkScope work(std::chrono::hours(1));
        int pauses = 0;
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&pauses] {
            ++pauses;
            return true;
        });
        m_cache.Validate(doc);
        EXPECT_GT(pauses, 0);
    }
    {
        const pclock::WorkScope work(std::chrono::hours(1));
        pclock::StopWork();
        std::optional<pxml::ParseErrorInfo> refused;
        try {
            m_cache.Validate(doc);
        } catch (const ParseError& error) {
            refused = error.Info();
        }
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->code, DomErrorCode::WorkLimit);
        EXPECT_EQ(int(refused->why), int(pxml::ParseReason::WorkLimit));
    }
}

} // namespace
