#include "platform/xml/dom.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/text/unicode.h"
#include "testing/peak_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using pxml::Document;
using pxml::DomErrorCode;
using pxml::Node;
using pxml::NodeType;
using pxml::ParseError;

namespace {

DomErrorCode ParseCode(const std::string& text)
{
    try {
        Document::LoadXml(text);
    } catch (const ParseError& error) {
        return error.Code();
    }
    return DomErrorCode::Fail; // parsed: not what the caller expects
}

TEST(Dom, NamesKeepTheirPrefixAndNamespaceDeclarationsReadAsAttributes)
{
    const Document doc = Document::LoadXml(std::string(
        R"(<model:model xmlns:model="urn:m" xmlns="urn:d" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
        R"(xsi:type="Text" id="a"><sql:dataset xmlns:sql="urn:s" sql:name="n"/></model:model>)"));
    const Node root = doc.DocumentElement();
    EXPECT_EQ(root.NodeName(), u"model:model");
    EXPECT_EQ(root.BaseName(), u"model");
    EXPECT_EQ(root.Prefix(), u"model");
    EXPECT_EQ(root.NamespaceUri(), u"urn:m");
    EXPECT_EQ(root.GetAttribute(u"xsi:type"), u"Text");
    EXPECT_EQ(root.GetAttribute(u"id"), u"a");
    EXPECT_EQ(root.GetAttribute(u"xmlns"), u"urn:d");
    EXPECT_EQ(root.GetAttribute(u"xmlns:model"), u"urn:m");
    EXPECT_FALSE(root.GetAttribute(u"type").has_value()); // the prefix is part of the name
    EXPECT_FALSE(root.GetAttribute(u"xmlns:sql").has_value());
    EXPECT_FALSE(root.GetAttribute(u"missing").has_value());
    const Node child = root.FirstChild();
    EXPECT_EQ(child.NodeName(), u"sql:dataset");
    EXPECT_EQ(child.GetAttribute(u"sql:name"), u"n");
    EXPECT_EQ(child.GetAttribute(u"xmlns:sql"), u"urn:s");
    const auto attributes = root.Attributes();
    ASSERT_EQ(attributes.size(), 5u);
    EXPECT_EQ(attributes[0].first, u"xmlns:model");
    EXPECT_EQ(attributes[3].first, u"xsi:type");
}

TEST(Dom, DoctypeAndEntitiesAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
        DomErrorCode code;
    };
    const Case cases[] = {
        {"internal subset", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", DomErrorCode::DoctypeRefused},
        {"external entity",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
            DomErrorCode::DoctypeRefused},
        {"external DTD", "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>", DomErrorCode::DoctypeRefused},
        {"entity growth", "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><a>&b;&b;</a>",
            DomErrorCode::DoctypeRefused},
        {"undeclared entity", "<a>&e;</a>", DomErrorCode::ParseFailed},
        {"not well-formed", "<a><b></a>", DomErrorCode::ParseFailed},
        {"undeclared element prefix", "<p:a/>", DomErrorCode::ParseFailed},
        {"undeclared attribute prefix", "<a xmlns:p=\"urn:p\" q:x=\"1\"/>", DomErrorCode::ParseFailed},
        {"same attribute in one namespace", "<a xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" p:x=\"1\" q:x=\"2\"/>",
            DomErrorCode::ParseFailed},
        {"empty", "", DomErrorCode::ParseFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCode(c.text), c.code) << c.name;
    }
}

TEST(Dom, ParseErrorTellsLineAndReason)
{
    try {
        Document::LoadXml(std::string("<a>\n<b>\n</a>"));
        FAIL() << "parsed";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.Info().line, 3);
        EXPECT_FALSE(error.Info().reason.empty());
        EXPECT_NE(std::string(error.what()).find("line 3"), std::string::npos);
        // The first error, not the consequences the parser reports after it.
        EXPECT_NE(error.Info().reason.find(u"mismatch"), std::u16string::npos) << error.what();
    }
    try {
        Document::LoadXml(std::string("<a>\n<b x=\"<\"/>\n<c/></a>"));
        FAIL() << "parsed";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.Info().line, 2);
        EXPECT_NE(error.Info().reason.find(u"Unescaped '<'"), std::u16string::npos) << error.what();
    }
}

// A refused text says why as a reason a caller can put in its own words:
// the parser's errors sorted by what is wrong (with the depth for one
// nested too deep, and the text too long for the parser that libxml2 calls
// an internal error), and this library's own refusals.
TEST(Dom, RefusalsSayWhyAsAReason)
{
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<a>";
    }
    const std::string longText = "<a>" + std::string(11 << 20, 'x') + "</a>";
    const std::string longName = "<a " + std::string(11 << 20, 'n') + "=\"1\"/>";
    std::string crowded = "<a";
    for (int i = 0; i < 20000; ++i) {
        crowded += " a" + std::to_string(i) + "=\"1\"";
    }
    crowded += "/>";
    const struct {
        const char* what;
        std::string text;
        pxml::ParseReason why;
        long long number; // -1: any
    } cases[] = {
        {"nested too deep", deep, pxml::ParseReason::TooDeep, 256},
        {"a text too long", longText, pxml::ParseReason::TooLong, -1},
        {"a name too long", longName, pxml::ParseReason::TooLong, -1},
        {"nothing", " ", pxml::ParseReason::Empty, -1},
        {"two roots", "<a/><b/>", pxml::ParseReason::ExtraContent, -1},
        {"a bad character", std::string("<a>\x01</a>"), pxml::ParseReason::BadCharacter, -1},
        {"a bad reference", "<a>&#0;</a>", pxml::ParseReason::BadCharacter, -1},
        {"an unknown entity", "<a>&nbsp;</a>", pxml::ParseReason::Entity, -1},
        {"an attribute without quotes", "<a x=1/>", pxml::ParseReason::Attribute, -1},
        {"an attribute twice", "<a x=\"1\" x=\"2\"/>", pxml::ParseReason::Attribute, -1},
        {"'<' in an attribute", "<a x=\"<\"/>", pxml::ParseReason::Attribute, -1},
        {"a wrong end tag", "<a></b>", pxml::ParseReason::TagMismatch, -1},
        {"an unclosed comment", "<a><!-- x", pxml::ParseReason::Unfinished, -1},
        {"an unclosed element", "<a><b>text", pxml::ParseReason::Unfinished, -1},
        {"a tag without its end", "<a><b", pxml::ParseReason::Markup, -1},
        {"an undeclared prefix", "<p:a/>", pxml::ParseReason::Namespace, -1},
        {"a document type", "<!DOCTYPE a><a/>", pxml::ParseReason::Doctype, -1},
        {"too many attributes", crowded, pxml::ParseReason::CrowdedTag, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Document::LoadXml(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ParseError& error) {
            EXPECT_EQ(int(error.Info().why), int(c.why)) << ptext::Utf16ToUtf8(error.Info().reason);
            if (c.number >= 0) {
                EXPECT_EQ(error.Info().number, c.number);
            }
        }
    }
    // A budget's refusal names the budget.
    pxml::NodeBudget budget(10);
    try {
        Document::LoadXml(std::string("<a><b/><b/><b/><b/><b/><b/><b/><b/><b/><b/><b/></a>"), nullptr, &budget);
        ADD_FAILURE() << "accepted";
    } catch (const ParseError& error) {
        EXPECT_EQ(int(error.Info().why), int(pxml::ParseReason::NodeBudget));
        EXPECT_EQ(error.Info().number, 10);
    }
}

TEST(Dom, EncodingDeclarationIsIgnoredForUtf8Text)
{
    const Document doc
        = Document::LoadXml(std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA4</a>"));
    EXPECT_EQ(doc.DocumentElement().Text(), u"\u00e4");
    const Document wide = Document::LoadXml(std::u16string(u"<a b=\"\u20ac\">\U0001F600</a>"));
    EXPECT_EQ(wide.DocumentElement().Text(), u"\U0001F600");
    EXPECT_EQ(wide.DocumentElement().GetAttribute(u"b"), u"\u20ac");
}

TEST(Dom, NodeKeepsItsDocumentAlive)
{
    Node kept;
    {
        Document doc = Document::LoadXml(std::string("<a><b x=\"1\">text</b></a>"));
        kept = doc.DocumentElement().FirstChild();
    }
    EXPECT_EQ(kept.NodeName(), u"b");
    EXPECT_EQ(kept.Text(), u"text");
    EXPECT_EQ(kept.ParentNode().NodeName(), u"a");
}

TEST(Dom, LineEndsArriveAsLineFeeds)
{
    const Document doc = Document::LoadXml(std::string("<a>one\r\ntwo\rthree&#13;four</a>"));
    EXPECT_EQ(doc.DocumentElement().Text(), u"one\ntwo\nthree\rfour");
}

TEST(Dom, XmlIsBuiltFromTheTree)
{
    const std::string text = "<a xmlns:p=\"urn:p\" p:x=\"1 &lt; 2 &amp; &quot;q&quot;\" y='&gt;'>"
                             "\xC3\xA4 &amp; &lt;b&gt; <e/><!--c--><?pi data?><![CDATA[<raw>]]></a>";
    const Document doc = Document::LoadXml(text);
    const std::u16string xml = doc.DocumentElement().Xml();
    EXPECT_EQ(xml,
        u"<a xmlns:p=\"urn:p\" p:x=\"1 &lt; 2 &amp; &quot;q&quot;\" y=\"&gt;\">"
        u"\u00e4 &amp; &lt;b&gt; <e/><!--c--><?pi data?><![CDATA[<raw>]]></a>");
    // The written form reads back to the same tree.
    EXPECT_EQ(Document::LoadXml(xml).DocumentElement().Xml(), xml);
    EXPECT_EQ(doc.DocumentElement().Text(), u"\u00e4 & <b> <raw>");
}

TEST(Dom, ChildWalkSeesEveryNodeType)
{
    const Document doc = Document::LoadXml(std::string("<a>\n  <!--c--><?p d?><b/>t<![CDATA[x]]></a>"));
    std::vector<NodeType> types;
    for (const Node& child : doc.DocumentElement().ChildNodes()) {
        types.push_back(child.Type());
    }
    const std::vector<NodeType> expected = {NodeType::Text, NodeType::Comment, NodeType::ProcessingInstruction,
        NodeType::Element, NodeType::Text, NodeType::CData};
    EXPECT_EQ(types, expected);
    const Node b = doc.DocumentElement().SelectSingleNode(u"b");
    EXPECT_EQ(b.PreviousSibling().Type(), NodeType::ProcessingInstruction);
    EXPECT_EQ(b.NextSibling().Text(), u"t");
    EXPECT_EQ(doc.DocumentElement().LastChild().Type(), NodeType::CData);
    EXPECT_EQ(doc.AsNode().FirstChild(), doc.DocumentElement());
}

TEST(Dom, Utf8ReadersReadTheSameTexts)
{
    const Document doc = Document::LoadXml(
        std::string("<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1 &lt; 2 &amp; &#228;\" y='' z='\xC3\xA4'>"
                    "one &amp; two<b>\xE2\x82\xAC</b><!--c--><?pi d?><![CDATA[<raw>]]></p:a>"));
    const Node a = doc.DocumentElement();
    std::string storage;
    // Names: compared without being built, and read.
    EXPECT_TRUE(a.HasName("p:a"));
    for (const char* other : {"a", "p:", "p:ab", "q:a", ":a", "p:a:"}) {
        EXPECT_FALSE(a.HasName(other)) << other;
    }
    EXPECT_EQ(a.NodeNameUtf8(storage), "p:a");
    const Node b = a.FirstChild().NextSibling();
    EXPECT_TRUE(b.HasName("b"));
    EXPECT_FALSE(b.HasName("p:b"));
    EXPECT_EQ(b.NodeNameUtf8(storage), "b");
    EXPECT_TRUE(a.FirstChild().HasName("#text"));
    // Attributes, the namespace declarations among them.
    const struct {
        const char* name;
        std::optional<std::string> value;
    } attributes[] = {
        {"p:x", "1 < 2 & \xC3\xA4"},
        {"y", ""},
        {"z", "\xC3\xA4"},
        {"xmlns", "urn:d"},
        {"xmlns:p", "urn:p"},
        {"x", std::nullopt},
        {"q:x", std::nullopt},
        {"xmlns:q", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& attribute : attributes) {
        const std::optional<std::string_view> value = a.GetAttributeUtf8(attribute.name, storage);
        EXPECT_EQ(value.has_value(), attribute.value.has_value()) << attribute.name;
        if (value && attribute.value) {
            EXPECT_EQ(*value, *attribute.value) << attribute.name;
        }
        EXPECT_EQ(
            a.GetAttribute(std::u16string(attribute.name, attribute.name + std::strlen(attribute.name))).has_value(),
            attribute.value.has_value())
            << attribute.name;
    }
    // Texts: every node's own, and all of an element's.
    std::string text;
    a.AppendTextUtf8(text);
    EXPECT_EQ(text, "one & two\xE2\x82\xAC<raw>");
    EXPECT_EQ(a.Text(), u"one & two\u20ac<raw>");
    const std::vector<std::string> contents = {"one & two", "", "c", "d", "<raw>"};
    const std::vector<Node> children = a.ChildNodes();
    ASSERT_EQ(children.size(), contents.size());
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i].ContentUtf8(), contents[i]) << i;
    }
    text.clear();
    b.AppendTextUtf8(text);
    EXPECT_EQ(text, "\xE2\x82\xAC");
    EXPECT_TRUE(pxml::IsWhitespaceOnly(std::string_view(" \t\r\n")));
    EXPECT_FALSE(pxml::IsWhitespaceOnly(std::string_view(" \xC2\xA0")));
}

TEST(Dom, XPathSelection)
{
    Document doc = Document::LoadXml(std::string(
        "<f xmlns=\"urn:form\" xmlns:m=\"urn:model\"><m:model><m:dataset name=\"a\"/><m:dataset name=\"b\"/>"
        "</m:model><page id=\"p1\"/></f>"));
    doc.SetSelectionNamespace(u"m", u"urn:model");
    doc.SetSelectionNamespace(u"f", u"urn:form");
    const Node root = doc.DocumentElement();
    const auto sets = root.SelectNodes(u"m:model/m:dataset");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].GetAttribute(u"name"), u"b");
    EXPECT_EQ(root.SelectSingleNode(u"//f:page/@id").Text(), u"p1");
    EXPECT_EQ(root.SelectSingleNode(u"//f:page/@id").Type(), NodeType::Attribute);
    EXPECT_FALSE(root.SelectSingleNode(u"page")); // unprefixed names have no namespace
    EXPECT_TRUE(root.SelectNodes(u"count(*)").empty());
    try {
        root.SelectNodes(u"m:model[");
        FAIL() << "compiled";
    } catch (const pxml::DomError& error) {
        EXPECT_EQ(error.Code(), DomErrorCode::InvalidArg);
    }
}

// Each attribute of a start tag is checked against all the earlier ones, so a
// tag with very many attributes would take quadratic time: such a tag is
// refused before parsing, also where the parser would only reach it after an
// error. Text with many assignments is not mistaken for one.
TEST(Dom, TagWithTooManyAttributesIsRefused)
{
    auto attributes = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += " a" + std::to_string(i) + "=''";
        }
        return text;
    };
    auto assignments = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += "x" + std::to_string(i) + " = 1; ";
        }
        return text;
    };
    const std::string crowded = "<y" + attributes(1001) + "/>";
    const std::string refused[] = {
        "<r>" + crowded + "</r>",
        "<r><? " + crowded + "?></r>", // a processing instruction without target
        "<r><![CDATA[\x01" + crowded + "]]></r>", // a CDATA section the parser leaves early
    };
    for (const std::string& text : refused) {
        try {
            Document::LoadXml(text);
            ADD_FAILURE() << text.substr(0, 40);
        } catch (const ParseError& error) {
            EXPECT_EQ(error.Code(), DomErrorCode::ParseFailed);
            EXPECT_EQ(error.Info().reason, u"An element has more than 1000 attributes.") << text.substr(0, 40);
        }
    }
    // The line told is the one of the tag's "<", whatever text, quoted values
    // and line ends come before it.
    const struct {
        std::string text;
        long line;
    } lines[] = {
        {"<r>\n\n" + crowded, 3},
        {"<r a='x\ny' b=\"\n\">\n<z c=\"<\n\"/>\n" + crowded, 6},
        {"<r><![CDATA[a\nb]]>\n<!--\n-->" + crowded, 4},
        {"<r>\n<y\n" + attributes(1001).replace(0, 1, "\n") + "/>", 2},
        {"<r>\n" + attributes(3) + "\n<y a=\"\n\n\"" + attributes(1001) + "/>", 3},
    };
    for (const auto& c : lines) {
        try {
            Document::LoadXml(c.text);
            ADD_FAILURE() << c.text.substr(0, 40);
        } catch (const ParseError& error) {
            EXPECT_EQ(error.Info().line, c.line) << c.text.substr(0, 40);
        }
    }
    EXPECT_EQ(
        Document::LoadXml("<r><y" + attributes(1000) + "/></r>").DocumentElement().FirstChild().Attributes().size(),
        1000u);
    const std::string script
        = "<r><![CDATA[if (a<b) { " + assignments(1500) + "}]]><!-- " + attributes(1500) + " --></r>";
    EXPECT_NO_THROW(Document::LoadXml(script));
}

} // namespace

namespace {

// The nodes of a tree, walked: each element, namespace declaration,
// attribute and attribute value, text, CDATA section, comment and
// processing instruction.
std::uint64_t TreeNodes(const Node& node)
{
    std::uint64_t count = 0;
    for (Node child = node.FirstChild(); child; child = child.NextSibling()) {
        count += 1;
        if (child.Type() == NodeType::Element) {
            // Attributes() gives the namespace declarations as well.
            for (const auto& attribute : child.Attributes()) {
                count += attribute.first.starts_with(u"xmlns") ? 1 : 2;
            }
            count += TreeNodes(child);
        }
    }
    return count;
}

// A root of `count` empty elements.
std::string ManyEmptyElements(int count)
{
    std::string text = "<r>";
    for (int i = 0; i < count; ++i) {
        text += "<a/>";
    }
    return text + "</r>";
}

} // namespace

// A parse takes from its budget what its tree holds, counted here by a walk
// of the tree, and counting without a tree takes the same; one node less
// and the parse stops with the budget's error, building nothing.
TEST(Dom, NodeBudgetCountsWhatTheTreeHolds)
{
    const std::string longText(100000, 'x');
    const std::string cases[] = {
        "<r/>",
        "<r><a/><a/><a/></r>",
        "<r a='1' b='2'><c d=''/></r>",
        "<r xmlns='urn:a' xmlns:p='urn:b'><p:e/></r>",
        "<r>\n  <a>text</a>\n  <b>" + longText + "</b>\n</r>",
        "<r><![CDATA[a<b]]><!-- note --><?pi data?>tail</r>",
        "<?pi before?><!-- c --><r>a&amp;b&#65;c</r>",
    };
    for (const std::string& text : cases) {
        pxml::NodeBudget budget(1000);
        const Document document = Document::LoadXml(text, nullptr, &budget);
        const std::uint64_t nodes = TreeNodes(document.AsNode());
        EXPECT_EQ(budget.Used(), nodes) << text.substr(0, 60);
        EXPECT_FALSE(budget.Spent());

        pxml::NodeBudget counting(1000);
        EXPECT_EQ(Document::CountNodes(text, counting), nodes) << text.substr(0, 60);

        pxml::NodeBudget tooSmall(nodes - 1);
        try {
            Document::LoadXml(text, nullptr, &tooSmall);
            ADD_FAILURE() << text.substr(0, 60);
        } catch (const ParseError& error) {
            EXPECT_EQ(error.Code(), DomErrorCode::NodeBudget) << text.substr(0, 60);
        }
        EXPECT_TRUE(tooSmall.Spent());
        EXPECT_EQ(tooSmall.Used(), 0u);
        pxml::NodeBudget countingTooSmall(nodes - 1);
        EXPECT_THROW(Document::CountNodes(text, countingTooSmall), ParseError);
        EXPECT_EQ(countingTooSmall.Used(), 0u);
    }
}

// A text that could pass what is left of its budget is counted before its
// tree is built: sixteen MiB of empty elements, four times a budget of a
// million nodes, is refused without the memory of a million nodes (about
// 120 MiB) ever being taken; one a node within it is built whole.
TEST(Dom, ATextPastItsBudgetIsRefusedBeforeItsTreeIsBuilt)
{
    const std::string many = ManyEmptyElements(4000000);
    pxml::NodeBudget budget(1000000);
    const bool peakKnown = tesstest::RestartPeakMemory();
    const std::int64_t before = tesstest::PeakMemoryBytes();
    try {
        Document::LoadXml(many, nullptr, &budget);
        ADD_FAILURE() << "built past its budget";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.Code(), DomErrorCode::NodeBudget);
    }
    if (peakKnown && before > 0) {
        EXPECT_LT(tesstest::PeakMemoryBytes() - before, std::int64_t(40) << 20);
    }
    EXPECT_EQ(budget.Used(), 0u);

    const std::string fits = ManyEmptyElements(999999);
    pxml::NodeBudget exact(1000000);
    const Document document = Document::LoadXml(fits, nullptr, &exact);
    EXPECT_EQ(exact.Used(), 1000000u);
    EXPECT_EQ(TreeNodes(document.AsNode()), 1000000u);
}

// One budget serves several parses: what each that succeeds made stays
// taken until it is given back, and the parse that would pass the budget's
// end fails at once, keeping and taking nothing, as does one that is not
// well-formed; without a budget nothing is counted.
// A record reader names the elements of its vocabulary that hold elements
// only: the white space between their children is never built, while a
// value of white space, and every text of a parse that names none, is.
TEST(Dom, WhiteSpaceBetweenElementsOnlyIsNotBuilt)
{
    const std::string text = "<d xmlns='urn:d'>\n <r>\n  <row>\n   <v> </v>\n   <w>a b</w>\n  </row>\n </r>\n"
                             " <r><row><v>a</v></row></r>\n</d>";
    // The nodes below a node that are not elements.
    const auto textsBelow = [](const Node& node) {
        int count = 0;
        std::vector<Node> open {node};
        while (!open.empty()) {
            const Node at = open.back();
            open.pop_back();
            for (Node child = at.FirstChild(); child; child = child.NextSibling()) {
                if (child.Type() == NodeType::Element) {
                    open.push_back(child);
                } else {
                    ++count;
                }
            }
        }
        return count;
    };
    static constexpr std::string_view kElementOnly[] = {"d", "r", "row"};
    for (const bool named : {true, false}) {
        std::vector<int> texts;
        std::vector<std::string> values;
        int rootChildren = 0;
        Document::LoadXmlEachChild(
            text, nullptr, nullptr,
            [&](const Node& child) {
                ++rootChildren;
                if (child.Type() != NodeType::Element) {
                    return;
                }
                texts.push_back(textsBelow(child));
                for (Node row = child.FirstChild(); row; row = row.NextSibling()) {
                    for (Node value = row.FirstChild(); value; value = value.NextSibling()) {
                        if (value.LocalNameUtf8() == "v") {
                            values.emplace_back(value.FirstChild() ? value.FirstChild().ContentUtf8() : "");
                        }
                    }
                }
            },
            "urn:d", named ? std::span<const std::string_view>(kElementOnly) : std::span<const std::string_view>());
        EXPECT_EQ(texts, (named ? std::vector<int> {2, 1} : std::vector<int> {7, 1})) << named;
        EXPECT_EQ(values, (std::vector<std::string> {" ", "a"})) << named;
        EXPECT_EQ(rootChildren, named ? 2 : 5) << named;
    }
}

// A record reader reads none of the attributes of another namespace: an
// element it keeps is built without them (a tag of a thousand of them would
// cost their square to build), while those of no namespace and of its own
// stay, and elements of another namespace stand empty as before.
TEST(Dom, KeptElementsAreBuiltWithoutAttributesOfOtherNamespaces)
{
    const std::string text = "<d xmlns='urn:d' xmlns:o='urn:o' xmlns:k='urn:d' o:top='1'>"
                             "<r o:a='1' id='x' o:b='2' k:own='3'><v o:c='4'>t</v><o:e o:f='5'/></r></d>";
    std::vector<std::string> attributes;
    const auto list = [&attributes](const Node& element) {
        element.VisitAttributes([&](std::string_view uri, std::string_view name) {
            attributes.push_back(
                std::string(element.LocalNameUtf8()) + " " + std::string(uri) + " " + std::string(name));
            return true;
        });
    };
    const Document root = Document::LoadXmlEachChild(
        text, nullptr, nullptr,
        [&](const Node& child) {
            list(child);
            for (Node inside = child.FirstChild(); inside; inside = inside.NextSibling()) {
                list(inside);
            }
        },
        "urn:d");
    EXPECT_EQ(attributes, (std::vector<std::string> {"r  id", "r urn:d own"}));
    // The root keeps what it holds.
    attributes.clear();
    list(root.DocumentElement());
    EXPECT_EQ(attributes, (std::vector<std::string> {"d urn:o top"}));
}

TEST(Dom, NodeBudgetIsSharedByItsParses)
{
    const std::string many = ManyEmptyElements(100000);
    pxml::NodeBudget budget(150000);
    EXPECT_TRUE(Document::LoadXml(many, nullptr, &budget));
    EXPECT_EQ(budget.Used(), 100001u);
    try {
        Document::LoadXml(many, nullptr, &budget);
        ADD_FAILURE();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.Code(), DomErrorCode::NodeBudget);
        EXPECT_EQ(error.Info().reason, u"The document has more nodes than the budget of 150000 nodes allows.");
        EXPECT_EQ(error.Info().line, 1);
    }
    EXPECT_TRUE(budget.Spent());
    EXPECT_EQ(budget.Used(), 100001u);
    EXPECT_THROW(Document::LoadXml(many.substr(0, many.size() - 1), nullptr, &budget), ParseError);
    EXPECT_EQ(budget.Used(), 100001u);
    budget.Give(100001);
    EXPECT_TRUE(Document::LoadXml(many, nullptr, &budget));
    EXPECT_EQ(budget.Used(), 100001u);
    EXPECT_TRUE(Document::LoadXml(many));
}

// A parse is a step of the thread's piece of work: once the work is past
// its time, a parse stops with the work's error and takes nothing.
TEST(Dom, ParseStopsWithItsWork)
{
    const std::string many = ManyEmptyElements(100000);
    pxml::NodeBudget budget(1000000);
    {
        const pclock::WorkScope work;
        pclock::StopWork();
        for (const bool build : {true, false}) {
            try {
                if (build) {
                    Document::LoadXml(many, nullptr, &budget);
                } else {
                    Document::CountNodes(many, budget);
                }
                ADD_FAILURE() << build;
            } catch (const ParseError& error) {
                EXPECT_EQ(error.Code(), DomErrorCode::WorkLimit) << build;
            }
            EXPECT_EQ(budget.Used(), 0u) << build;
        }
    }
    EXPECT_TRUE(Document::LoadXml(many, nullptr, &budget));
}

// A long text is read in steps of the work: the work's pauses (in which the
// window takes its turn) come while a text of megabytes is read, as they
// come between elements.
TEST(Dom, ALongTextIsReadInStepsOfTheWork)
{
    const std::string text = "<r><v>" + std::string(8 << 20, 'a') + "</v></r>";
    int pauses = 0;
    {
        const pclock::WorkScope work(std::chrono::hours(1));
        // Every reading of the work's clock is the pause's time.
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&pauses] {
            ++pauses;
            return true;
        });
        pxml::NodeBudget budget(1000);
        size_t read = 0;
        Document::LoadXmlEachChild(
            text, nullptr, &budget, [&read](const Node& child) { read += child.FirstChild().ContentUtf8().size(); });
        EXPECT_EQ(read, size_t(8) << 20);
    }
    // Read at least every megabyte.
    EXPECT_GE(pauses, 8);
}

// The namespace of a prefixed attribute is looked up through every
// declaration in scope: the lookups of one tag are steps of the work, so
// that the work's pauses come inside a tag of many such attributes below
// many declarations (one tag that took seconds before). The tag is built
// as it would be at once: its attributes in order, each of its namespace.
TEST(Dom, NamespaceLookupsOfOneTagAreStepsOfTheWork)
{
    constexpr int kLevels = 40;
    constexpr int kDeclarations = 200;
    constexpr int kAttributes = 900;
    const auto text = [](bool prefixed) {
        std::string text = "<r>";
        for (int level = 0; level < kLevels; ++level) {
            text += "<e";
            for (int i = 0; i < kDeclarations; ++i) {
                const std::string number = std::to_string(level * kDeclarations + i);
                text += " xmlns:p" + number + "='urn:" + number + "'";
            }
            text += ">";
        }
        // Prefixes declared on the outermost element: each lookup goes
        // through every declaration.
        text += "<t";
        for (int i = 0; i < kAttributes; ++i) {
            const std::string number = std::to_string(i);
            text += std::string(" ") + (prefixed ? "p" + std::to_string(i % kDeclarations) + ":" : "") + "a" + number
                + "='" + number + "'";
        }
        text += "/>";
        for (int level = 0; level < kLevels; ++level) {
            text += "</e>";
        }
        return text + "</r>";
    };
    const auto pausesOf = [](const std::string& text, std::vector<std::string>& attributes) {
        int pauses = 0;
        const pclock::WorkScope work(std::chrono::hours(1));
        // Every reading of the work's clock is the pause's time.
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&pauses] {
            ++pauses;
            return true;
        });
        pxml::NodeBudget budget(1000000);
        Document::LoadXmlEachChild(text, nullptr, &budget, [&attributes](const Node& child) {
            Node tag = child;
            while (tag.FirstChild()) {
                tag = tag.FirstChild();
            }
            tag.VisitAttributes([&attributes](std::string_view uri, std::string_view name) {
                attributes.push_back(std::string(uri) + " " + std::string(name));
                return true;
            });
        });
        return pauses;
    };
    std::vector<std::string> plain;
    std::vector<std::string> prefixed;
    const int plainPauses = pausesOf(text(false), plain);
    const int prefixedPauses = pausesOf(text(true), prefixed);
    ASSERT_EQ(prefixed.size(), size_t(kAttributes));
    for (int i = 0; i < kAttributes; ++i) {
        EXPECT_EQ(prefixed[size_t(i)], "urn:" + std::to_string(i % kDeclarations) + " a" + std::to_string(i));
        EXPECT_EQ(plain[size_t(i)], " a" + std::to_string(i));
    }
    // 900 lookups through 8,000 declarations each: some thirty readings of
    // the clock more than the same tag without prefixes.
    EXPECT_GE(prefixedPauses, plainPauses + 20) << plainPauses;
}

// A reading the parser ends early is never taken for the end of the text.
// Children read one at a time (a register's records) take a value longer
// than the parser's own limit of a text whole, with the children after it;
// where the parser's limits stay (no budget to count with), such a text is
// refused as too long, never handed over cut. The depth stays bounded.
TEST(Dom, AChildReadingNeverEndsWhereTheParserStops)
{
    const std::string value(10001000, 'a');
    const std::string text = "<r><v>" + value + "</v><v>b</v><v>c</v></r>";
    std::string deep = "<r>";
    for (int i = 0; i < 300; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < 300; ++i) {
        deep += "</a>";
    }
    deep += "</r>";
    const struct {
        const char* what;
        std::string text;
        bool counted;
        std::vector<size_t> read; // empty: refused
        pxml::ParseReason why;
        long long number;
    } cases[] = {
        {"counted", text, true, {value.size(), 1, 1}, pxml::ParseReason::Empty, 0},
        {"not counted", text, false, {}, pxml::ParseReason::TooLong, -1},
        {"counted, an attribute past the parser's look ahead", "<r><v a='" + std::string(12 << 20, 'b') + "'/></r>",
            true, {}, pxml::ParseReason::TooLong, -1},
        // No name is longer where the parser's limits are lifted than where
        // they stay: past it, the parser's own refusal.
        {"counted, an element's name past any name", "<r><v><" + std::string(50001, 'n') + "/></v></r>", true, {},
            pxml::ParseReason::TooLong, -1},
        {"counted, an attribute's name past any name", "<r><v " + std::string(50001, 'n') + "='1'/></r>", true, {},
            pxml::ParseReason::TooLong, -1},
        {"counted, a prefix past any name",
            "<r><v xmlns:" + std::string(50001, 'p') + "='urn:p' " + std::string(50001, 'p') + ":a='1'/></r>", true, {},
            pxml::ParseReason::TooLong, -1},
        {"counted, names of the parser's own limit", "<r><" + std::string(50000, 'n') + "/></r>", true, {0},
            pxml::ParseReason::Empty, 0},
        {"counted, too deep", deep, true, {}, pxml::ParseReason::TooDeep, 256},
        {"not counted, too deep", deep, false, {}, pxml::ParseReason::TooDeep, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pxml::NodeBudget budget(1000);
        std::vector<size_t> read;
        try {
            Document::LoadXmlEachChild(c.text, nullptr, c.counted ? &budget : nullptr, [&read](const Node& child) {
                std::string value;
                child.AppendTextUtf8(value);
                read.push_back(value.size());
            });
            EXPECT_EQ(read, c.read);
            EXPECT_FALSE(c.read.empty()) << "accepted";
        } catch (const ParseError& error) {
            EXPECT_TRUE(c.read.empty()) << ptext::Utf16ToUtf8(error.Info().reason);
            EXPECT_EQ(int(error.Info().why), int(c.why)) << ptext::Utf16ToUtf8(error.Info().reason);
            if (c.number >= 0) {
                EXPECT_EQ(error.Info().number, c.number);
            }
        }
        // A refused reading gives back what it took; a whole one keeps its root.
        EXPECT_EQ(budget.Used(), c.read.empty() ? 0u : 1u);
    }
}

// A count reads on where a parse would stop: past a document type
// declaration and past errors, every node of the text is counted.
TEST(Dom, NodeCountReadsPastDeclarationsAndErrors)
{
    const std::string elements = "<a/><a/><a/><a/><a/><a/>";
    const std::string texts[] = {
        "<!DOCTYPE r SYSTEM \"r.dtd\">\n<r>" + elements + "</r>",
        "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;" + elements + "</r>",
        "<r>&undeclared;" + elements + "</r>",
        "<r><b></c>" + elements + "</r>",
        "<r>" + elements,
    };
    for (const std::string& text : texts) {
        pxml::NodeBudget budget(1000);
        EXPECT_GE(Document::CountNodes(text, budget), 7u) << text;
        pxml::NodeBudget small(6);
        EXPECT_THROW(Document::CountNodes(text, small), ParseError) << text;
    }
}
