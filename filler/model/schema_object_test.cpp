/*
 * These tests check how CSchemaObject reads a parsed XML element: bool, int, double and text
 * attributes, the decoded text of a node, and a walk over its child elements. They also cover
 * which node wins when one is given both at construction and at load, and what reading without a
 * node throws. CProbe is the only subclass, and its Load shows the expected order: attach, read,
 * detach. Two CSchemaMap tests collect repeated child elements into plain and localized entries
 * from a probe parent. The last test ties the length of a child walk to the pclock work scope
 * around it.
 */
#include "filler/model/model_test_support.h"
#include "filler/model/schema_object.h"
#include "platform/clock/work_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every case reads the root element of a document built from its own text.
pxml::Node Parse(const std::string& text)
{
    return pxml::Document::LoadXml(text).DocumentElement();
}

// Reads the names of its child elements the way every model class does.
class CProbe : public CSchemaObject {
public:
    using CSchemaObject::CSchemaObject;

    // The first and last arguments are ignored. The child walk relies on the node attached just
    // before it. DetachNode afterwards is what leaves HasNode false, which the child-walk test
    // checks.
    bool Load(uint32_t, const pxml::Node& node, int) override
    {
        AttachNode(node);
        GetAttribute(QStringLiteral("name"), m_name);
        QString childName;
        for (pxml::Node child = GetFirstChild(childName); child; child = GetNextChild(childName)) {
            m_children.push_back(childName);
        }
        DetachNode();
        return true;
    }
    QString GetNameText() const override { return m_name; }

    QString m_name;
    std::vector<QString> m_children;
};

// value starts at 5 in every case. So an expected 5 with a true result ("TRUE", empty, "1") means
// the attribute was found but the value was left alone. Only an absent attribute returns false,
// and it sets value to 0.
TEST(SchemaObject, BoolAttribute)
{
    struct Case {
        const char* attribute;
        int value;
        bool result;
    };
    const Case cases[] = {
        {R"(x="true")", 1, true},
        {R"(x="false")", 0, true},
        {R"(x="TRUE")", 5, true},
        {R"(x="")", 5, true},
        {R"(x="1")", 5, true},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        CProbe probe(Parse(std::string("<a ") + c.attribute + "/>"));
        int value = 5;
        EXPECT_EQ(probe.GetBoolAttribute(QStringLiteral("x"), value), c.result) << c.attribute;
        EXPECT_EQ(value, c.value) << c.attribute;
    }
}

// Both outputs start at 99. So the absent case, which returns false yet expects 0 and 0.0, shows a
// miss still overwrites them. "12.5mm" reads its leading number. "-7.9" gives -7 as an int.
// "1e300" gives the int maximum, 2147483647.
TEST(SchemaObject, NumberAttributes)
{
    struct Case {
        const char* attribute;
        int intValue;
        double doubleValue;
        bool result;
    };
    const Case cases[] = {
        {R"(x="7.9")", 7, 7.9, true},
        {R"(x="-7.9")", -7, -7.9, true},
        {R"(x="12.5mm")", 12, 12.5, true},
        {R"(x=" 3e2")", 300, 300.0, true},
        {R"(x="1,5")", 1, 1.0, true}, // the decimal point is ".", whatever the locale
        {R"(x="abc")", 0, 0.0, true},
        {R"(x="")", 0, 0.0, true},
        {R"(x="1e300")", 2147483647, 1e300, true},
        {"", 0, 0.0, false},
    };
    for (const Case& c : cases) {
        CProbe probe(Parse(std::string("<a ") + c.attribute + "/>"));
        int intValue = 99;
        double doubleValue = 99.0;
        EXPECT_EQ(probe.GetIntAttribute(QStringLiteral("x"), intValue), c.result) << c.attribute;
        EXPECT_EQ(probe.GetDoubleAttribute(QStringLiteral("x"), doubleValue), c.result) << c.attribute;
        EXPECT_EQ(intValue, c.intValue) << c.attribute;
        EXPECT_DOUBLE_EQ(doubleValue, c.doubleValue) << c.attribute;
    }
}

// Entity and character references are decoded. A prefixed name is found only by its full
// "xsi:type" text, never by "type" alone. A miss replaces "old" with an empty string.
TEST(SchemaObject, TextAttributeWithPrefixAndNamespace)
{
    CProbe probe(Parse(R"(<a xmlns="urn:f" xmlns:xsi="urn:x" xsi:type="Text" v="a &amp; &lt;b&gt; &#228;"/>)"));
    QString text = QStringLiteral("old");
    EXPECT_TRUE(probe.GetAttribute(QStringLiteral("v"), text));
    EXPECT_EQ(text, QStringLiteral("a & <b> \u00e4"));
    EXPECT_TRUE(probe.GetAttribute(QStringLiteral("xsi:type"), text));
    EXPECT_EQ(text, QStringLiteral("Text"));
    EXPECT_TRUE(probe.GetAttribute(QStringLiteral("xmlns"), text));
    EXPECT_EQ(text, QStringLiteral("urn:f"));
    EXPECT_FALSE(probe.GetAttribute(QStringLiteral("type"), text));
    EXPECT_EQ(text, QString());
}

// Names of every length and script find their attribute: short ASCII
// names, names past 64 characters, and names beyond ASCII.
TEST(SchemaObject, AttributeNamesOfEveryKindAreFound)
{
    const std::string longName(70, 'n');
    const std::string longest(64, 'm');
    const std::string xml
        = "<a gr\u00f6\u00dfe=\"1\" " + longName + "=\"2\" " + longest + "=\"3\" \u540d=\"4\" b=\"5\"/>";
    CProbe probe(Parse(xml));
    const struct {
        QString name;
        const char* value; // nullptr: absent
    } cases[] = {
        {QString::fromUtf8("gr\u00f6\u00dfe"), "1"},
        {QString::fromStdString(longName), "2"},
        {QString::fromStdString(longest), "3"},
        {QString::fromUtf8("\u540d"), "4"},
        {QStringLiteral("b"), "5"},
        {QString::fromUtf8("gr\u00f6sse"), nullptr},
        {QString::fromStdString(longName + "n"), nullptr},
        {QString(), nullptr},
    };
    for (const auto& c : cases) {
        QString text;
        EXPECT_EQ(probe.GetAttribute(c.name, text), c.value != nullptr) << c.name.toStdString();
        EXPECT_EQ(text, c.value ? QString::fromLatin1(c.value) : QString()) << c.name.toStdString();
    }
}

// GetNodeText is static and takes a node directly. On a false result, text goes from "old" to
// empty. A CR LF pair inside text becomes LF, and a lone line break becomes a single space.
// Whitespace before a child element, as in the indentation case, counts as no text.
TEST(SchemaObject, NodeText)
{
    struct Case {
        const char* xml;
        const char16_t* text;
        bool result;
    };
    const Case cases[] = {
        {"<a>a &amp; b</a>", u"a & b", true},
        {"<a>&amp;lt;</a>", u"&lt;", true}, // decoded once
        {"<a>&#228;&quot;&apos;</a>", u"\u00e4\"'", true},
        {"<a><![CDATA[<b>x</b> & y]]></a>", u"<b>x</b> & y", true},
        {"<a>one <b>two</b> three</a>", u"one ", true},
        {"<a>one > two <b/></a>", u"one > two ", true},
        // A comment or a processing instruction inside the text is passed
        // over; the text goes on after it, up to a child element.
        {"<a>before<!--c-->after</a>", u"beforeafter", true},
        {"<a>J\xC3\xBCr<!-- c -->gen Wei\xC3\x9F</a>", u"J\u00fcrgen Wei\u00df", true},
        {"<a><!--c-->x<?pi y?>z<b/>w</a>", u"xz", true},
        {"<a>x<!--c--><![CDATA[<y>]]></a>", u"x<y>", true},
        {"<a><!--only--></a>", u"", false},
        {"<a></a>", u"", false},
        {"<a/>", u"", false},
        {"<a>\r\n</a>", u" ", true},
        {"<a>\n</a>", u" ", true},
        {"<a>  </a>", u"  ", true},
        {"<a>\n  <b>x</b>\n</a>", u"", false}, // indentation only
        {"<a>line 1\r\nline 2</a>", u"line 1\nline 2", true},
        {"<a>\xE2\x82\xAC \xF0\x9F\x98\x80</a>", u"\u20ac \U0001F600", true},
    };
    for (const Case& c : cases) {
        QString text = QStringLiteral("old");
        EXPECT_EQ(CSchemaObject::GetNodeText(Parse(c.xml), text), c.result) << c.xml;
        EXPECT_EQ(text, QString::fromUtf16(c.text)) << c.xml;
    }
}

TEST(SchemaObject, ChildWalkPassesOverCommentsAndWhitespace)
{
    struct Case {
        const char* xml;
        std::vector<QString> children;
    };
    const Case cases[] = {
        {"<a><!--first--><b/><c/></a>", {"b", "c"}},
        {"<a>\n  <b/>\n  <!-- note -->\n  <c/>\n  <?pi x?>\n  <d/>\n</a>", {"b", "c", "d"}},
        {"<a>text<b/>more<c/></a>", {"b", "c"}},
        {"<a><m:b xmlns:m=\"urn:m\"/></a>", {"m:b"}},
        {"<a>only text</a>", {}},
        {"<a><xml/><b><c/><d/></b></a>", {"c", "d"}},
    };
    // Each case uses a probe built without a node, so Load attaches the parsed one.
    for (const Case& c : cases) {
        CProbe probe;
        EXPECT_TRUE(probe.Load(CSchemaObject::kLoadAll, Parse(c.xml), 1));
        EXPECT_EQ(probe.m_children, c.children) << c.xml;
        EXPECT_FALSE(probe.HasNode());
    }
}

// GetChild(false) moves a cursor forward; GetChild(true) restarts at the first child and stores
// its name. FindChild also moves the cursor: after it stops on "d", the next GetChild(false) finds
// nothing. The call after that starts again from "b".
TEST(SchemaObject, GetChildAndFindChild)
{
    CProbe probe(Parse("<a><b/><!--x--><c/><d/></a>"));
    QString name = QStringLiteral("unchanged");
    EXPECT_EQ(probe.GetChild(false, name).NodeName(), u"b");
    EXPECT_EQ(probe.GetChild(false, name).NodeName(), u"c");
    EXPECT_EQ(probe.GetChild(true, name).NodeName(), u"b");
    EXPECT_EQ(name, QStringLiteral("b"));
    EXPECT_EQ(probe.FindChild(QStringLiteral("d")).NodeName(), u"d");
    EXPECT_FALSE(probe.GetChild(false, name));
    EXPECT_EQ(name, QStringLiteral("b")); // unchanged at the end
    EXPECT_FALSE(probe.FindChild(QStringLiteral("D"))); // names compare case-sensitively
    EXPECT_EQ(probe.GetChild(false, name).NodeName(), u"b"); // empty cursor starts again
}

// The node given at construction blocks AttachNode, which returns false, so Load reads
// "constructed" and not "given". Load's DetachNode still drops that node, and HasNode ends false.
TEST(SchemaObject, NodeGivenAtConstructionWins)
{
    CProbe probe(Parse(R"(<a name="constructed"/>)"));
    EXPECT_FALSE(probe.IsBuiltWithoutNode());
    EXPECT_FALSE(probe.AttachNode(Parse(R"(<a name="other"/>)")));
    probe.Load(CSchemaObject::kLoadAll, Parse(R"(<a name="given"/>)"), 1);
    EXPECT_EQ(probe.m_name, QStringLiteral("constructed"));
    EXPECT_FALSE(probe.HasNode());
    CProbe empty;
    EXPECT_TRUE(empty.IsBuiltWithoutNode());
}

// Each reading call throws pxml::DomError while no node is attached. Load with a null node throws
// the Pointer code.
TEST(SchemaObject, ReadingWithoutNodeThrows)
{
    CProbe probe;
    QString text;
    int value = 0;
    EXPECT_THROW(probe.GetAttribute(QStringLiteral("x"), text), pxml::DomError);
    EXPECT_THROW(probe.GetBoolAttribute(QStringLiteral("x"), value), pxml::DomError);
    EXPECT_THROW(probe.GetText(text), pxml::DomError);
    EXPECT_THROW(probe.GetFirstChild(text), pxml::DomError);
    try {
        probe.Load(CSchemaObject::kLoadAll, pxml::Node(), 1);
        FAIL() << "loaded without node";
    } catch (const pxml::DomError& error) {
        EXPECT_EQ(error.Code(), pxml::DomErrorCode::Pointer);
    }
}

// With no key attribute, plain entries are keyed "0", "1" in order, skipping the localized one;
// "doc" is the third extension but its key is "1". The localized entry is keyed "de::1" and keeps
// its locale. The <other> element and the comment are ignored.
TEST(SchemaMap, CollectsPlainAndLocalizedEntries)
{
    CProbe parent(Parse("<p><extension>pdf</extension><!--c--><extension locale=\"de\">tif</extension>"
                        "<other>x</other><extension>doc</extension></p>"));
    CSchemaMap map;
    map.Configure(QStringLiteral("extension"), nullptr, QString());
    EXPECT_TRUE(map.Load(&parent));
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetKeyAt(0), QStringLiteral("0"));
    EXPECT_EQ(map.Lookup(QStringLiteral("0")), QStringLiteral("pdf"));
    EXPECT_EQ(map.Lookup(QStringLiteral("1")), QStringLiteral("doc"));
    ASSERT_EQ(map.GetLocalized().GetCount(), 1);
    EXPECT_EQ(map.GetLocalized().GetKeyAt(0), QStringLiteral("de::1"));
    EXPECT_EQ(map.GetLocalized().GetAt(0)->locale, QStringLiteral("de"));
    EXPECT_EQ(map.LookupLocalized(QStringLiteral("de"), QStringLiteral("1")), QStringLiteral("tif"));
}

// With a configured parent, Load(nullptr) reads that parent's children through its cursor. The
// parent's own walk then goes on from where it stood. A repeated plain key takes the later value
// and moves to the end, so "k2" ends up at index 0. A repeated localized key keeps its first
// value.
TEST(SchemaMap, KeyAttributeRepeatedKeysAndParentCursor)
{
    CProbe parent(Parse("<p><b/><text key=\"k1\">one</text><text key=\"k2\">two</text><text key=\"k1\">again</text>"
                        "<text key=\"k2\" locale=\"fr\">deux</text><text key=\"k2\" locale=\"fr\">zwei</text></p>"));
    QString name;
    parent.GetFirstChild(name); // the parent stands on its first child
    CSchemaMap map;
    map.Configure(QStringLiteral("text"), &parent, QStringLiteral("key"));
    map.Load(nullptr);
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetKeyAt(0), QStringLiteral("k2")); // a repeated key moves to the end
    EXPECT_EQ(map.Lookup(QStringLiteral("k1")), QStringLiteral("again"));
    EXPECT_EQ(map.LookupLocalized(QStringLiteral("fr"), QStringLiteral("k2")), QStringLiteral("deux")); // first kept
    EXPECT_EQ(parent.GetNextChild(name).NodeName(), u"text"); // its walk goes on
    map.RemoveLocalized();
    EXPECT_TRUE(map.GetLocalized().IsEmpty());
}

// The first load runs before any WorkScope exists and reads all 20000 children. The second runs
// inside a scope of 0 ms, so PastLimit is already true and the walk stops short.
TEST(SchemaObject, WalkEndsWithTheWorkItBelongsTo)
{
    // A load is a step of the thread's piece of work per element: a work
    // past its time ends the walk early; untimed, the walk reaches all.
    constexpr int kChildren = 20000;
    std::string text = "<p>";
    for (int i = 0; i < kChildren; ++i)
        text += "<c/>\n";
    const pxml::Document document = pxml::Document::LoadXml(text + "</p>");
    CProbe untimed;
    untimed.Load(0, document.DocumentElement(), 1);
    EXPECT_EQ(untimed.m_children.size(), size_t(kChildren));
    const pclock::WorkScope work(std::chrono::milliseconds(0));
    CProbe timed;
    timed.Load(0, document.DocumentElement(), 1);
    EXPECT_TRUE(work.PastLimit());
    EXPECT_LT(timed.m_children.size(), size_t(kChildren));
}

} // namespace
