/*
 * Tests the XML agent in two ways: it builds small element trees, writes them through the agent,
 * reads them back and compares, and it lists the raw tokens of hand-written texts. ReadNode and
 * WriteNode drive the agent the way layout elements do, handling attributes first and then
 * children through ReadChildren or BeginContent and EndElement. Tokens walks a text with
 * NextElement alone and marks text with '#', end tags with '/' and attribute pairs with a leading
 * space, so one vector of strings shows how the reader cuts its input. The reader tests cover
 * entity decoding, logged warnings, the nesting cap, and malformed or random input that must end
 * without failing.
 */
#include "render/document/xml/oxa_xml_agent.h"

#include "render/base/oxa_log.h"
#include "render/base/oxa_settings.h"
#include "render/base/oxa_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A minimal element tree read and written through the agent the way the
// layout elements do it.
struct Node {
    std::string name;
    // Attributes are kept as an ordered list of pairs, so operator== also checks that they come
    // back in the order they were written.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<Node>> children;
    std::string text; // a text node when the name is empty

    // The returned pointer points at the heap node owned by the unique_ptr, so it stays valid when
    // later Add calls grow the vector.
    Node* Add(std::string childName)
    {
        children.push_back(std::make_unique<Node>());
        children.back()->name = std::move(childName);
        return children.back().get();
    }
    // Deep equality: name, attributes in order, text, and every child compared recursively; the
    // round-trip tests depend on it.
    bool operator==(const Node& other) const
    {
        if (name != other.name || attributes != other.attributes || text != other.text
            || children.size() != other.children.size()) {
            return false;
        }
        for (size_t i = 0; i < children.size(); ++i) {
            if (!(*children[i] == *other.children[i])) {
                return false;
            }
        }
        return true;
    }
    // Counts levels including this node: a leaf gives 1, and a root with one leaf child gives 2.
    int Depth() const
    {
        int deepest = 0;
        for (const auto& child : children) {
            deepest = std::max(deepest, child->Depth());
        }
        return deepest + 1;
    }
};

// Reads the attributes of the element the agent stands on. Unless that element closed with '/>',
// it then reads the children up to the matching end tag. A name without a value ends the attribute
// loop.
void ReadNode(OxaXmlAgent& agent, Node& node)
{
    while (const char* name = agent.NextAttributeName()) {
        std::string key = name;
        const char* value = agent.NextAttributeValue();
        if (!value) {
            break;
        }
        node.attributes.emplace_back(key, value);
    }
    if (agent.IsElementEmpty()) {
        return;
    }
    // The callback is called once for each child; true means it consumed the child, and false
    // leaves the child for ReadChildren to skip along with its subtree.
    agent.ReadChildren(node.name.c_str(), [&](const char* name) {
        // Text children become nameless nodes holding the token, which mirrors how WriteNode emits
        // them.
        if (std::string(name) == OxaXmlAgent::kTextName) {
            node.Add("")->text = agent.GetToken();
            return true;
        }
        if (std::string(name) == "unknown") {
            return false; // nobody reads it
        }
        ReadNode(agent, *node.Add(name));
        return true;
    });
}

// A nameless node is written as text between an empty BeginElement and EndElement. A childless
// element other than group closes as '<x/>'. A group always gets separate start and end tags, as
// '<group>\r\n</group>' in the byte-for-byte test shows.
void WriteNode(OxaXmlAgent& agent, const Node& node)
{
    agent.BeginElement(node.name.c_str());
    if (node.name.empty()) {
        agent.WriteText(node.text.c_str());
        agent.EndElement("");
        return;
    }
    for (const auto& [key, value] : node.attributes) {
        agent.WriteAttribute(key.c_str(), value.c_str());
    }
    if (node.children.empty() && node.name != "group") {
        agent.CloseStartTag();
        agent.EndElement(node.name.c_str());
        return;
    }
    agent.BeginContent();
    for (const auto& child : node.children) {
        WriteNode(agent, *child);
    }
    // Marks the element as having content before its end tag is written; the empty group in the
    // byte-for-byte test still comes out with a separate end tag.
    agent.SetElementEmpty(false);
    agent.EndElement(node.name.c_str());
}

// Writes the prolog with document type s-oxa, then the tree, into a memory stream. Layout mode 0
// adds no indentation; modes 1 and 2 indent with tabs, as IndentedLayouts checks.
std::string WriteDocument(const Node& root, int layoutMode = 0)
{
    OxaMemoryStream out;
    OxaXmlAgent agent;
    agent.SetOutputStream(&out);
    agent.SetDocumentTypeName("s-oxa");
    agent.SetLayoutMode(layoutMode);
    EXPECT_TRUE(agent.WriteProlog());
    WriteNode(agent, root);
    return std::string(out.GetText());
}

// Returns null when begin does not find a root named rootName; otherwise the root node receives
// the root's attributes and children.
std::unique_ptr<Node> ReadDocument(const std::string& text, const char* rootName = "s-oxa")
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    OxaXmlAgent agent;
    agent.SetInputStream(&in);
    if (!agent.begin(rootName)) {
        return nullptr;
    }
    auto root = std::make_unique<Node>();
    root->name = rootName;
    ReadNode(agent, *root);
    return root;
}

// Reads every token of a text, as a reader that knows no element would.
std::vector<std::string> Tokens(const std::string& text)
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    OxaXmlAgent agent;
    agent.SetInputStream(&in);
    std::vector<std::string> tokens;
    while (const char* name = agent.NextElement()) {
        // Text tokens show their content after '#', and other tokens show their name; end tags get
        // a leading '/' on top of that.
        std::string token = name == std::string(OxaXmlAgent::kTextName) ? "#" + std::string(agent.GetToken()) : name;
        if (agent.IsEndTag()) {
            token = "/" + token;
        }
        tokens.push_back(token);
        // Attributes are read only for start tags. A name whose value is missing is listed as
        // '(none)' and ends the loop, which is what single-quoted values produce.
        if (name != std::string(OxaXmlAgent::kTextName) && !agent.IsEndTag()) {
            while (const char* key = agent.NextAttributeName()) {
                std::string pair = std::string(" ") + key + "=";
                const char* value = agent.NextAttributeValue();
                tokens.push_back(pair + (value ? value : "(none)"));
                if (!value) {
                    break;
                }
            }
        }
    }
    return tokens;
}

// ---------------------------------------------------------------------------

TEST(OxaXmlWriter, DocumentTextByteForByte)
{
    Node root;
    root.name = "s-oxa";
    root.attributes = {{"version", "1.0"}};
    Node* page = root.Add("page");
    page->attributes = {{"width", "210.0,mm"}, {"height", "297.0,mm"}};
    Node* box = page->Add("box");
    box->attributes = {{"x", "1.0,mm"}};
    Node* label = page->Add("label");
    label->Add("")->text = "Caf\xC3\xA9 \"A\" & 'B' <C>";
    root.Add("group"); // a container without children

    // Exact bytes: CRLF line ends, a blank line after the DOCTYPE, '/>' for a childless element,
    // and a line break after text before its end tag. Quotes are escaped crosswise, so a double
    // quote becomes &apos; and a single quote becomes &quot;.
    EXPECT_EQ(WriteDocument(root),
        "<?xml version=\"1.0\"?>\r\n"
        "<!DOCTYPE s-oxa SYSTEM \"s-oxa.dtd\">\r\n"
        "\r\n"
        "<s-oxa version=\"1.0\">\r\n"
        "<page width=\"210.0,mm\" height=\"297.0,mm\">\r\n"
        "<box x=\"1.0,mm\"/>\r\n"
        "<label>Caf\xC3\xA9 &apos;A&apos; &amp; &quot;B&quot; &lt;C&gt;\r\n"
        "</label>\r\n"
        "</page>\r\n"
        "<group>\r\n"
        "</group>\r\n"
        "</s-oxa>");
}

TEST(OxaXmlWriter, IndentedLayouts)
{
    Node root;
    root.name = "s-oxa";
    Node* box = root.Add("box");
    box->attributes = {{"x", "1"}, {"y", "2"}};
    // Mode 1 puts each child on its own tab-indented line. Mode 2 also moves every attribute after
    // the first onto its own line, one tab deeper.
    EXPECT_EQ(WriteDocument(root, 1).substr(WriteDocument(root, 1).find("<s-oxa")),
        "<s-oxa>\r\n\t<box x=\"1\" y=\"2\"/>\r\n</s-oxa>");
    const std::string mode2 = WriteDocument(root, 2);
    EXPECT_EQ(mode2.substr(mode2.find("<s-oxa")), "<s-oxa>\r\n\t<box x=\"1\"\r\n\t\ty=\"2\"/>\r\n</s-oxa>");
    // Indentation reads back as text lines of tabs; the attributes survive.
    const auto back = ReadDocument(mode2);
    ASSERT_TRUE(back);
    // The tab before <box> reads back as a text child, so the box is the second child.
    ASSERT_EQ(back->children.size(), 2u);
    EXPECT_EQ(back->children[0]->text, "\t");
    EXPECT_EQ(*back->children[1], *box);
}

// Without an output stream the prolog fails, and the later calls leave the agent reporting bad
// output.
TEST(OxaXmlWriter, NoOutputStreamWritesNothing)
{
    OxaXmlAgent agent;
    EXPECT_FALSE(agent.WriteProlog());
    agent.BeginElement("x");
    agent.WriteAttribute("a", "b");
    agent.CloseStartTag();
    agent.EndElement("x");
    EXPECT_FALSE(agent.IsOutputGood());
}

TEST(OxaXmlRoundTrip, NestedGroupsReadBackAsWritten)
{
    Node root;
    root.name = "s-oxa";
    Node* outer = root.Add("group");
    outer->attributes = {{"id", "outer"}};
    Node* inner = outer->Add("group");
    inner->attributes = {{"id", "inner"}};
    inner->Add("box")->attributes = {{"x", "1"}};
    Node* innermost = inner->Add("group");
    innermost->Add("line");
    outer->Add("box")->attributes = {{"x", "2"}}; // after the inner group: still in the outer one
    root.Add("box")->attributes = {{"x", "3"}};

    // The round trip must keep the box that follows a nested group inside the outer group; closing
    // a group too early would move it up a level.
    const auto back = ReadDocument(WriteDocument(root));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, root);
}

TEST(OxaXmlRoundTrip, AttributeValuesWithEveryMarkupCharacter)
{
    Node root;
    root.name = "s-oxa";
    const std::string nasty = "a\"b'c<d>e&f;&amp;/=x y";
    root.Add("text")->attributes = {{"value", nasty},
        {"name",
            "Gr\xC3\xBC\xC3\x9F"
            "e \xF0\x9F\x98\x80"}};
    const std::string written = WriteDocument(root);
    // Each markup character is replaced, and the already escaped '&amp;' is escaped once more, so
    // it reads back exactly as written.
    EXPECT_NE(written.find("value=\"a&apos;b&quot;c&lt;d&gt;e&amp;f;&amp;amp;/=x y\""), std::string::npos);
    const auto back = ReadDocument(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, root);
}

TEST(OxaXmlRoundTrip, TextNodeSpecialsComeBack)
{
    Node root;
    root.name = "s-oxa";
    root.Add("label")->Add("")->text = "1 < 2 & \"quoted\" 'single'";
    EXPECT_EQ(*ReadDocument(WriteDocument(root)), root);
}

// ---------------------------------------------------------------------------

TEST(OxaXmlReader, Entities)
{
    // Each case puts the written form in an attribute value and expects the decoded value. Named
    // entities match regardless of case, and decimal references become UTF-8 of any length. Hex
    // references, zero, surrogates, unknown names and a lone '&' stay as written.
    struct Case {
        const char* written;
        const char* read;
    } cases[] = {
        {"&amp;", "&"},
        {"&LT;&gt;", "<>"},
        {"&apos;", "\""}, // crosswise, as the format stores them
        {"&quot;", "'"},
        {"&#65;", "A"},
        {"&#233;", "\xC3\xA9"}, // the character, as UTF-8
        {"&#256;", "\xC4\x80"}, // not only its low byte
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&nbsp;", "&nbsp;"}, // unknown: stays as written
        {"&#x41;", "&#x41;"},
        {"&#0;", "&#0;"},
        {"&#55296;", "&#55296;"}, // a surrogate is no character
        {"&a12;", "&a12;"},
        {"x & y;", "x & y;"},
        {"&&amp;", "&&"},
    };
    for (const Case& c : cases) {
        const auto tokens = Tokens(std::string("<t v=\"") + c.written + "\"/>");
        ASSERT_EQ(tokens.size(), 2u) << c.written;
        EXPECT_EQ(tokens[1], std::string(" v=") + c.read) << c.written;
    }
}

TEST(OxaXmlReader, PendingAmpersandNeverReachesIntoANewToken)
{
    // A long value ends with a stray '&'; the next, short token holds a ';'.
    const std::string text = "<t a=\"" + std::string(500, 'x') + "&\" b=\"1;\"/>\r\n<u v=\"z;\"/>";
    // A stray '&' at the end of one value must not join a ';' in a later token to form an entity,
    // so both later values keep their ';'.
    const auto tokens = Tokens(text);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[1], " a=" + std::string(500, 'x') + "&");
    EXPECT_EQ(tokens[2], " b=1;");
    EXPECT_EQ(tokens[4], " v=z;");
}

TEST(OxaXmlReader, TokenRules)
{
    // The DOCTYPE loses its first two characters. Comments vanish, including one ending in three
    // hyphens, and a line break inside a start tag turns the name into text. A '>' inside text is
    // dropped, and '<>' and '</>' give no token.
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE s-oxa SYSTEM \"s-oxa.dtd\">\r\n", {"?xml", " version=1.0", "OCTYPE"}},
        {"<a><!-- a comment <b/> --><c/></a>", {"a", "c", "/a"}},
        {"<!-- ends with three hyphens --->still comment --><d/>", {"d"}},
        {"<!x-y/>", {"-y"}}, // '!' and the next character are lost
        {"<![CDATA[x]]>", {"CDATA[x]]"}},
        {"<?pi data?>", {"?pi"}},
        {"<label>Line one\r\nLine two\r\n</label>", {"label", "#Line one", "#Line two", "/label"}},
        {"<name\r\nx=\"1\"/>", {"#name"}},
        {"<t v='single'/><u/>", {"t", " v=(none)", "u"}},
        {"<a>text > more</a>", {"a", "#text  more", "/a"}},
        {"<>x</>", {"#x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
    }
}

TEST(OxaXmlReader, EmptyFlagAfterAttributes)
{
    // IsElementEmpty reports the '/>' of the tag whose attributes were read to the end, so it is
    // asked only after the attribute loop finishes.
    const std::string text = "<a x=\"1\"/><b y=\"2\">";
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    OxaXmlAgent agent;
    agent.SetInputStream(&in);
    EXPECT_STREQ(agent.NextElement(), "a");
    while (agent.NextAttributeName() && agent.NextAttributeValue()) { }
    EXPECT_TRUE(agent.IsElementEmpty());
    EXPECT_FALSE(agent.IsEndTag());
    EXPECT_STREQ(agent.NextElement(), "b");
    while (agent.NextAttributeName() && agent.NextAttributeValue()) { }
    EXPECT_FALSE(agent.IsElementEmpty());
}

TEST(OxaXmlReader, LongTokenKeepsEveryByte)
{
    std::string value;
    // A 25000-byte value cycling through a..z must come back byte for byte.
    for (int i = 0; i < 25000; ++i) {
        value += static_cast<char>('a' + i % 26);
    }
    const auto tokens = Tokens("<t v=\"" + value + "\"/>");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1], " v=" + value);
}

TEST(OxaXmlReader, UnknownElementsAreSkippedWithTheirNestedNamesakes)
{
    // The callback refuses 'unknown', so the agent skips that element with its whole subtree,
    // including nested namesakes and the boxes inside them. Only the last box, x=1, remains.
    const std::string text = "<s-oxa><unknown a=\"1\"><unknown><box x=\"9\"/></unknown><unknown/><box x=\"8\"/>"
                             "</unknown><box x=\"1\"/></s-oxa>";
    const auto root = ReadDocument(text);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, "box");
    EXPECT_EQ(root->children[0]->attributes[0].second, "1");
}

TEST(OxaXmlReader, ContentIntoAMemoryStream)
{
    // ReadContent appends the element's raw content to the target, dropping line breaks and
    // leaving entities undecoded. It stops before the end tag, and a second call with a null
    // target returns false.
    const std::string text = "<data id=\"1\">\r\nQUJD\r\nREVG&amp;\r\n</data><next/>";
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    OxaXmlAgent agent;
    agent.SetInputStream(&in);
    EXPECT_STREQ(agent.NextElement(), "data");
    while (agent.NextAttributeName() && agent.NextAttributeValue()) { }
    OxaMemoryStream target;
    target.WriteString("=");
    EXPECT_TRUE(agent.ReadContent(&target));
    EXPECT_EQ(target.GetText(), "=QUJDREVG&amp;"); // entities are left alone
    EXPECT_FALSE(agent.ReadContent(nullptr));
    EXPECT_STREQ(agent.NextElement(), "data");
    EXPECT_TRUE(agent.IsEndTag());
    EXPECT_STREQ(agent.NextElement(), "next");
}

TEST(OxaXmlReader, BeginFindsTheRootOrFails)
{
    // The root name is matched regardless of case after a prolog; a different name or a leading
    // end tag fails.
    EXPECT_TRUE(ReadDocument("<?xml version=\"1.0\"?>\r\n<S-OXA a=\"1\"/>"));
    EXPECT_FALSE(ReadDocument("<other/>"));
    EXPECT_FALSE(ReadDocument("</s-oxa>"));

    OxaXmlAgent agent;
    EXPECT_FALSE(agent.begin("s-oxa")); // no input
    CapturedLog log;
    // The file stream is never opened, so it is not good; begin logs the error and fails.
    OxaFileInStream closed; // never opened: not good
    agent.SetInputStream(&closed);
    EXPECT_FALSE(agent.begin("s-oxa"));
    EXPECT_EQ(log.Text(), "OxaXmlAgent::begin -> Bad input stream!\r\n");
}

TEST(OxaXmlReader, LessThanInsideATagIsLoggedAsAWarning)
{
    CapturedLog log;
    const auto tokens = Tokens("<ab<cd/>");
    EXPECT_EQ(tokens, (std::vector<std::string> {"#ab", "cd"}));
    // The second '<' in "<ab<cd/>" stands at index 3; it turns "ab" into text and starts the tag
    // "cd".
    EXPECT_EQ(log.Text(), "OXA XML parser: symbol < unexpected at offset 3\r\n");
    EXPECT_EQ(log.Log().GetSeverity(), kOxaSeverityWarning);
}

TEST(OxaXmlReader, DeepNestingIsCutAndTheRestStillReads)
{
    CapturedLog log;
    // Nesting 1000 groups exceeds kMaxNesting, and the reader cuts the excess. The tree is
    // therefore kMaxNesting+1 levels deep counting the root, yet the box after the closing tags is
    // still the root's second child.
    std::string text = "<s-oxa>";
    for (int i = 0; i < 1000; ++i) {
        text += "<group>";
    }
    for (int i = 0; i < 1000; ++i) {
        text += "</group>";
    }
    text += "<box x=\"after\"/></s-oxa>";
    const auto root = ReadDocument(text);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Depth(), OxaXmlAgent::kMaxNesting + 1);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[1]->attributes[0].second, "after");
    EXPECT_NE(log.Text().find("nested too deeply"), std::string::npos);
}

TEST(OxaXmlReader, MalformedInputEndsCleanly)
{
    const char* inputs[] = {
        "<s-oxa><box x=\"1",
        "<s-oxa><box x=\"1\"",
        "<s-oxa><group><group>",
        "<s-oxa>&&&;;;&#;&#99999999999;&#-5;",
        "<s-oxa><!-- never closed",
        "<s-oxa><box x=\"1\"></s-oxa>",
        "<s-oxa></",
        "<s-oxa><<<<>>>>",
        "<s-oxa x=",
        "",
    };
    // Each input stops inside a value, tag, comment or reference; every read must still return.
    for (const char* input : inputs) {
        ReadDocument(input); // no crash, no hang; sanitizers watch the rest
    }
    // Random bytes drawn from the markup alphabet.
    std::mt19937 random(12345);
    const std::string alphabet = "<>/=\"'&;#!-?abc s-oxa\r\n0123456789\xC3\xE9";
    for (int round = 0; round < 300; ++round) {
        std::string text = "<s-oxa>";
        const int length = static_cast<int>(random() % 400);
        for (int i = 0; i < length; ++i) {
            text += alphabet[random() % alphabet.size()];
        }
        ReadDocument(text);
        Tokens(text);
    }
}

} // namespace
