// The element base: the general layout XML reader on small element classes
// of the test's own, child management and copies, resource queries, and the
// element protocol of the KvDF container.
#include "render/document/elements/oxa_element.h"

#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/base/oxa_stream.h"
#include "render/base/oxa_test_support.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using KelvSdf::KvPersistClass;
using KelvSdf::KvSdf;
using KelvSdf::KvSdfProperty;
using KelvSdf::KvSdfPropTable;

namespace {

// Counts TestLine and TestGroup destructions; tests reset it to 0 before they measure. TestText
// and TestBlob do not count.
int g_deleted = 0;

// A leaf: a "line" with an integer, a text and an image id; it records the
// calls the reader makes.
class TestLine : public OxaElement {
public:
    int32_t x = 0;
    OxaString name;
    int32_t imageId = 0;
    // Records each SetAttribute call as "name=value" and each OnReadEnd as "end", in call order.
    std::vector<std::string> calls;

    TestLine() = default;
    // The base copy takes the source's parent pointer. Since a line is a leaf, CopyChildrenFrom
    // only sets the parent again. The recorded calls are not copied.
    TestLine(const TestLine& other)
        : OxaElement(other)
        , x(other.x)
        , name(other.name)
        , imageId(other.imageId)
    {
        CopyChildrenFrom(other);
    }
    // Counts into g_deleted so that tests can see which elements a container deleted.
    ~TestLine() override { ++g_deleted; }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestLine>(*this); }

    const char* GetClassName() const override { return "line"; }
    int32_t GetClassNumber() const override { return kOxaClassLine; }
    // Property numbers are 1 for x and 2 for name. Enumeration values are never asked for, so they
    // answer 0.
    int32_t GetPropertyNumber(const char* property, bool enumeration) override
    {
        if (enumeration) {
            return 0;
        }
        return std::strcmp(property, "x") == 0 ? 1 : std::strcmp(property, "name") == 0 ? 2 : 0;
    }
    bool WriteProperties(KvSdfPropTable& table, KvSdf& sdf, int32_t) override
    {
        sdf.WriteInt(table, "x", 1, x, 0);
        sdf.WriteString(table, "name", 2, name.Get(), "");
        return true;
    }
    // Keys match the numbers from GetPropertyNumber. An unknown key answers false.
    bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* converter) override
    {
        switch (key) {
        case 1:
            sdf.ReadInt(x, type, converter);
            return true;
        case 2:
            sdf.ReadString(name, type, converter);
            return true;
        default:
            return false;
        }
    }

    bool GetAttribute(const char* attribute, OxaString& value) const override
    {
        if (OxaCompareNoCase(attribute, "x") == 0) {
            // The integer is formatted as decimal text for the XML writer.
            value = OxaString(std::string_view(ptext::FormatInt(x)));
            return true;
        }
        if (OxaCompareNoCase(attribute, "name") == 0) {
            value = name;
            return true;
        }
        return false;
    }
    // Only x has a default, "0". The name is therefore always written, even when it is empty.
    bool GetDefaultAttribute(const char* attribute, OxaString& value) const override
    {
        if (OxaCompareNoCase(attribute, "x") == 0) {
            value = "0";
            return true;
        }
        return false;
    }
    bool SetAttribute(const char* attribute, const char* value) override
    {
        // Every call is recorded before the name is matched, so unknown attributes such as
        // "unknown=z" show up in calls too.
        calls.push_back(std::string(attribute) + "=" + value);
        if (OxaCompareNoCase(attribute, "x") == 0) {
            // The text is parsed back to an integer; a negative value written as "-3" reads back
            // as -3.
            x = ptext::Atoi(value);
            return true;
        }
        if (OxaCompareNoCase(attribute, "name") == 0) {
            name = value;
            return true;
        }
        return false;
    }
    void OnReadEnd() override { calls.push_back("end"); }
    bool WriteXml(OxaXmlAgent& writer) override
    {
        writer.BeginElement("line");
        WriteAttribute("x", writer);
        WriteAttribute("name", writer);
        writer.CloseStartTag();
        writer.EndElement("line");
        return true;
    }
    // An imageId of 0 never matches, so a line without an image answers null for every id.
    void* FindImageUse(int32_t id) override { return id != 0 && id == imageId ? this : nullptr; }
};

// A text line inside a group.
class TestText : public OxaElement {
public:
    // The implicit copy constructor copies content; the element has no children to copy.
    OxaString content;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestText>(*this); }
    bool SetAttribute(const char* attribute, const char* value) override
    {
        // Only the attribute name that ReadXml uses for a text node is accepted, matched with
        // case.
        if (std::strcmp(attribute, "content") != 0) {
            return false;
        }
        content = value;
        return true;
    }
    bool WriteXml(OxaXmlAgent& writer) override
    {
        // Writes with an empty element name so that the writer emits the content as a bare text
        // node.
        writer.BeginElement("");
        writer.WriteText(content.c_str());
        writer.EndElement("");
        return true;
    }
};

// An element whose attribute "data" asks for the element's text content.
class TestBlob : public OxaElement {
public:
    OxaMemoryStream data;

    // A clone is a fresh, empty blob; the data that was read is not copied.
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestBlob>(); }
    bool SetAttribute(const char* attribute, const char* value) override
    {
        (void)value;
        if (OxaCompareNoCase(attribute, "data") != 0) {
            return false;
        }
        // Asks the reader to send this element's text content into data. The group that creates
        // the blob must set m_reader first, or this call has no reader.
        m_reader->SetPendingContent(&data);
        return true;
    }
    OxaXmlAgent* m_reader = nullptr;
};

// A container: a "group" of groups, lines, texts and blobs.
class TestGroup : public OxaElement {
public:
    int32_t id = 0;
    int ends = 0;
    bool writeAsList = false; // children of one class as one list
    // CreateChild passes this on to each group and blob it makes, so that blobs at any depth can
    // register content targets.
    OxaXmlAgent* reader = nullptr; // handed to the blobs it creates

    TestGroup() = default;
    // Only id is copied. ends, writeAsList and reader start at their defaults, and the children
    // come from CopyChildrenFrom.
    TestGroup(const TestGroup& other)
        : OxaElement(other)
        , id(other.id)
    {
        CopyChildrenFrom(other);
    }
    ~TestGroup() override { ++g_deleted; }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestGroup>(*this); }

    OxaList* GetChildren() override { return &m_children; }

    const char* GetClassName() const override { return "group"; }
    int32_t GetClassNumber() const override { return kOxaClassGroup; }
    // The id is property 1 and the child list is property 20.
    int32_t GetPropertyNumber(const char* property, bool enumeration) override
    {
        if (enumeration) {
            return 0;
        }
        return std::strcmp(property, "id") == 0 ? 1 : std::strcmp(property, "children") == 0 ? 20 : 0;
    }
    // Accepts only groups and lines. Any other class, an oval for example, answers 0, so
    // CreateChildOfClass refuses it.
    int32_t GetChildClassNumber(const char* className) override
    {
        const int32_t number = OxaElementClassNumber(className);
        return number == kOxaClassGroup || number == kOxaClassLine ? number : 0;
    }
    bool CreateChildByClassNumber(int32_t key, KvPersistClass*& child) override
    {
        return CreateChildOfClass(key, child);
    }
    // With writeAsList false, each child is written as an object of its own class; otherwise all
    // of them go out as one list.
    bool WriteProperties(KvSdfPropTable& table, KvSdf& sdf, int32_t flag) override
    {
        sdf.WriteInt(table, "id", 1, id, 0);
        WriteChildElements(table, sdf, "children", 20, !writeAsList, flag);
        return true;
    }
    bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* converter) override
    {
        switch (key) {
        case 1:
            sdf.ReadInt(id, type, converter);
            return true;
        case 20:
            // The children property is handed to the container reader with this group as the
            // parent.
            sdf.ReadChildren(*this, type, converter);
            return true;
        default:
            return false;
        }
    }

    bool GetAttribute(const char* attribute, OxaString& value) const override
    {
        if (OxaCompareNoCase(attribute, "id") != 0) {
            return false;
        }
        value = OxaString(std::string_view(ptext::FormatInt(id)));
        return true;
    }
    bool SetAttribute(const char* attribute, const char* value) override
    {
        if (OxaCompareNoCase(attribute, "id") != 0) {
            return false;
        }
        id = ptext::Atoi(value);
        return true;
    }
    // Names are matched with ASCII case ignored. Each accepted child is appended here first and
    // then read into. An unknown name answers null, so the reader skips that tag.
    OxaElement* CreateChild(const char* name) override
    {
        if (OxaCompareNoCase(name, "group") == 0) {
            TestGroup* group = AppendNew<TestGroup>();
            group->reader = reader;
            return group;
        }
        if (OxaCompareNoCase(name, "line") == 0) {
            return AppendNew<TestLine>();
        }
        if (OxaXmlAgent::IsTextName(name)) {
            return AppendNew<TestText>();
        }
        if (OxaCompareNoCase(name, "blob") == 0) {
            TestBlob* blob = AppendNew<TestBlob>();
            blob->m_reader = reader;
            return blob;
        }
        return nullptr;
    }
    // Counts OnReadEnd calls; a complete read of a group answers 1.
    void OnReadEnd() override { ++ends; }
    bool WriteXml(OxaXmlAgent& writer) override
    {
        writer.BeginElement("group");
        WriteAttribute("id", writer);
        writer.BeginContent();
        // The base writes the children in list order between the start and end tags.
        OxaElement::WriteXml(writer);
        writer.SetElementEmpty(false);
        writer.EndElement("group");
        return true;
    }

private:
    OxaChildList m_children;
};

// A factory of "polygon" children, standing in for a reader's fallback.
class TestFallback : public TestGroup {
public:
    // Makes a TestLine for "polygon" and appends it to the fallback itself, not to the group being
    // read.
    OxaElement* CreateChild(const char* name) override
    {
        return OxaCompareNoCase(name, "polygon") == 0 ? AppendNew<TestLine>() : nullptr;
    }
};

// The tree as text: group(id)[children], line(x,name), "text", blob.
std::string Describe(const OxaElement* element)
{
    if (!element) {
        return "null";
    }
    // dynamic_cast needs a non-const pointer; the element is only read.
    auto* e = const_cast<OxaElement*>(element);
    if (auto* line = dynamic_cast<TestLine*>(e)) {
        return "line(" + std::to_string(line->x) + "," + line->name.Str() + ")";
    }
    if (auto* text = dynamic_cast<TestText*>(e)) {
        return "\"" + text->content.Str() + "\"";
    }
    if (auto* blob = dynamic_cast<TestBlob*>(e)) {
        return "blob:" + std::string(blob->data.GetText());
    }
    // Anything that is not a line, a text or a blob is treated as a group.
    std::string out = "group(" + std::to_string(static_cast<TestGroup*>(e)->id) + ")[";
    bool first = true;
    for (const OxaElement* child : *element->GetChildList()) {
        out += first ? "" : ",";
        out += Describe(child);
        first = false;
    }
    return out + "]";
}

// Every child's parent is its container.
bool ParentsHold(OxaElement* element)
{
    // Recursive: each child must point to its container, and each subtree must hold too.
    if (const OxaList* children = element->GetChildren()) {
        for (OxaElement* child : *children) {
            if (child->GetParent() != element || !ParentsHold(child)) {
                return false;
            }
        }
    }
    return true;
}

// Reads a "group" root from text into the group; false when the root is
// missing.
bool ReadGroup(const std::string& text, TestGroup& root, OxaElement* fallback = nullptr)
{
    // The stream reads directly from the caller's string, which outlives the reader.
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    OxaXmlAgent reader;
    reader.SetInputStream(&in);
    reader.SetFallbackFactory(fallback);
    // The root hands this reader on to the groups and blobs it creates during the read.
    root.reader = &reader;
    // Positions the reader on the root "group" tag; answers false when there is none.
    const bool found = reader.begin("group");
    if (found) {
        root.ReadXml(reader);
    }
    // Cleared so that the root keeps no pointer to the local reader after it goes.
    root.reader = nullptr;
    return found;
}

std::string WriteGroup(TestGroup& root)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    // The written text starts with a prolog naming "group" as the document type.
    writer.SetDocumentTypeName("group");
    writer.WriteProlog();
    root.WriteXml(writer);
    return std::string(out.GetText());
}

// --- the general XML reader ---------------------------------------------------

TEST(OxaElementXml, NestedGroupsReadBackAsWritten)
{
    TestGroup root;
    root.id = 1;
    auto* a = root.AppendNew<TestGroup>();
    a->id = 2;
    // An empty group nested inside a group checks that the inner group's end tag does not end the
    // outer one.
    a->AppendNew<TestGroup>()->id = 3; // an empty group inside a group
    auto* b = a->AppendNew<TestGroup>();
    b->id = 4;
    auto* line = b->AppendNew<TestLine>();
    line->x = 7;
    // Markup characters in an attribute check that writing escapes them and reading restores them.
    line->name = "a<b & \"c\"";
    // The middle group keeps id 0, which is written as id="0", since groups give no default for
    // id.
    b->AppendNew<TestGroup>()->AppendNew<TestGroup>()->id = 6;
    root.AppendNew<TestLine>()->x = -3;
    auto* text = root.AppendNew<TestText>();
    text->content = "two words";

    const std::string written = WriteGroup(root);
    TestGroup copy;
    ASSERT_TRUE(ReadGroup(written, copy)) << written;
    EXPECT_EQ(Describe(&copy), Describe(&root)) << written;
    EXPECT_EQ(Describe(&copy),
        "group(1)[group(2)[group(3)[],group(4)[line(7,a<b & \"c\"),group(0)[group(6)[]]]],line(-3,),\"two "
        "words\"]");
    EXPECT_TRUE(ParentsHold(&copy));
    // Writing what was read gives back the same text, byte for byte.
    EXPECT_EQ(WriteGroup(copy), written);
}

TEST(OxaElementXml, ContainerEndsOnlyAtItsOwnEndTag)
{
    struct Case {
        const char* text;
        const char* tree;
    };
    // Each case pairs an input with the tree it must read into; every case must read fully, so the
    // root gets exactly one OnReadEnd.
    const Case cases[] = {
        // A group whose only content is an empty group nests it.
        {"<group id=\"1\"><group id=\"2\"/></group>", "group(1)[group(2)[]]"},
        {"<group id=\"1\"><group id=\"2\"></group></group>", "group(1)[group(2)[]]"},
        {"<GROUP id=\"1\"><Group id=\"2\"><line x=\"1\"/></group><line x=\"2\"/></Group>",
            "group(1)[group(2)[line(1,)],line(2,)]"},
        // Stray end tags of other names are passed over.
        {"<group id=\"1\"></line><line x=\"1\"/></box></group>", "group(1)[line(1,)]"},
        // A child tag that nobody creates is skipped with all its content,
        // nested tags of its own name included.
        {"<group id=\"1\"><foo><foo><line x=\"9\"/></foo><line x=\"8\"/></foo><line x=\"1\"/></group>",
            "group(1)[line(1,)]"},
        {"<group id=\"1\"><foo a=\"1\"/><line x=\"1\"/></group>", "group(1)[line(1,)]"},
        // Text lines become text children; comments are passed over.
        {"<group id=\"1\">hello\n<!-- <line x=\"5\"/> --><line/>world</group>",
            "group(1)[\"hello\",line(0,),\"world\"]"},
    };
    for (const Case& c : cases) {
        TestGroup root;
        ASSERT_TRUE(ReadGroup(c.text, root)) << c.text;
        EXPECT_EQ(Describe(&root), c.tree) << c.text;
        // The root's end tag is reached exactly once in every case, whatever stray or unknown tags
        // come before it.
        EXPECT_EQ(root.ends, 1) << c.text;
        EXPECT_TRUE(ParentsHold(&root));
    }
}

TEST(OxaElementXml, EmptyTagGivesOneSetAttributePerAttributeThenTheEnd)
{
    TestGroup root;
    // The first line is self-closing; the second has a separate end tag. Both must end the same
    // way.
    ASSERT_TRUE(ReadGroup("<group><line x=\"4\" name=\"a b\" unknown=\"z\"/><line x=\"5\"></line></group>", root));
    ASSERT_EQ(root.GetChildren()->GetCount(), 2);
    auto* first = static_cast<TestLine*>(root.GetFirstChild());
    // Unknown attributes are still passed to SetAttribute in document order, and OnReadEnd follows
    // the last of them.
    EXPECT_EQ(first->calls, (std::vector<std::string> {"x=4", "name=a b", "unknown=z", "end"}));
    auto* second = static_cast<TestLine*>(root.GetChildren()->Last()->value);
    EXPECT_EQ(second->calls, (std::vector<std::string> {"x=5", "end"}));
}

TEST(OxaElementXml, UnacceptedTagsGoToTheFallbackFactory)
{
    TestFallback fallback;
    TestGroup root;
    // polygon is created by the fallback, line by the root, and oval by neither, so it is skipped.
    ASSERT_TRUE(ReadGroup("<group><polygon x=\"3\"/><line x=\"1\"/><oval/></group>", root, &fallback));
    EXPECT_EQ(Describe(&root), "group(0)[line(1,)]");
    EXPECT_EQ(Describe(&fallback), "group(0)[line(3,)]");
}

TEST(OxaElementXml, InputEndingEarlyStopsEveryLevelWithoutTheEnd)
{
    TestGroup root;
    // The input stops before any end tag, so neither open group reaches its end.
    ASSERT_TRUE(ReadGroup("<group id=\"1\"><group id=\"2\"><line x=\"1\"/>", root));
    EXPECT_EQ(Describe(&root), "group(1)[group(2)[line(1,)]]");
    EXPECT_EQ(root.ends, 0);
    EXPECT_EQ(static_cast<TestGroup*>(root.GetFirstChild())->ends, 0);
    auto* line = static_cast<TestLine*>(root.GetFirstChild()->GetFirstChild());
    // The self-closing line was complete, so it still got OnReadEnd.
    EXPECT_EQ(line->calls.back(), "end"); // its own tag was complete
}

TEST(OxaElementXml, MalformedInputNeverCrashes)
{
    // Covers truncated tags and values, bad entities, stray brackets, empty end tags, unclosed
    // nesting, and content targets left open at the end of input.
    const char* inputs[] = {
        "<group",
        "<group id=\"1",
        "<group id=\"1\"",
        "<group id=\"1\"><line x=\"",
        "<group>&",
        "<group>&#",
        "<group>&#99999999999999999999;&amp",
        "<group id=\"&#65;&\"><line name=\"&&&&;&lt\"/>&&</group>",
        "<group><<<<>>>></></group>",
        "<group></></group>",
        "<group><line/ x=\"1\"></group>",
        "<group>\n\n\r\n</group>",
        "<group><group><group></group>",
        "<group><blob data=\"1\">",
        "<group><blob data=\"1\"/>",
    };
    for (const char* input : inputs) {
        TestGroup root;
        // The result is ignored; only the absence of a crash and intact parent links are checked.
        ReadGroup(input, root);
        EXPECT_TRUE(ParentsHold(&root)) << input;
    }
}

TEST(OxaElementXml, NestingIsBoundedAndDeeperSubtreesAreSkippedAndLogged)
{
    // 600 nested groups, far more than the reader accepts, each with its own id.
    const int depth = 600;
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<group id=\"" + std::to_string(i + 1) + "\">";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</group>";
        // After 599 end tags only the outermost group is still open, so this line becomes a direct
        // child of the root.
        if (i == depth - 2) {
            text += "<line x=\"77\"/>"; // sibling of the outermost group's child
        }
    }
    TestGroup root;
    CapturedLog log;
    ASSERT_TRUE(ReadGroup(text, root));
    int levels = 1;
    const OxaElement* deepest = &root;
    while (const OxaElement* child = deepest->GetFirstChild()) {
        deepest = child;
        ++levels;
    }
    // The root plus kMaxNesting levels below it are built; everything deeper is skipped.
    EXPECT_EQ(levels, OxaXmlAgent::kMaxNesting + 1);
    // The skipped subtree was consumed as a whole: the line after it is read.
    ASSERT_EQ(root.GetChildren()->GetCount(), 2);
    EXPECT_EQ(Describe(root.GetChildren()->Last()->value), "line(77,)");
    EXPECT_EQ(root.ends, 1);
    // The skip is reported in the log, which is captured for this test.
    EXPECT_NE(log.Text().find("nested too deeply"), std::string::npos) << log.Text();
}

TEST(OxaElementXml, ContentTargetOfAnEmptyElementDoesNotCatchLaterContent)
{
    TestGroup root;
    // The first blob is self-closing, so its pending target is dropped. "XYZ" therefore becomes a
    // text child of group 2, and the second blob gets its own content.
    ASSERT_TRUE(ReadGroup("<group><blob data=\"1\"/><group id=\"2\">XYZ\n<line/></group><blob data=\"2\">QUJD</blob>"
                          "</group>",
        root));
    EXPECT_EQ(Describe(&root), "group(0)[blob:,group(2)[\"XYZ\",line(0,)],blob:QUJD]");
}

TEST(OxaElementXml, WriteAttributeLeavesOutDefaultsOnlyWhenAsked)
{
    struct Case {
        int32_t x;
        bool skipDefaults;
        const char* written;
    };
    // A zero x is left out only when the writer skips defaults; the name has no default and is
    // always written.
    const Case cases[] = {
        {0, true, "<line name=\"\"/>"},
        {0, false, "<line x=\"0\" name=\"\"/>"},
        {12, true, "<line x=\"12\" name=\"\"/>"},
    };
    for (const Case& c : cases) {
        TestLine line;
        line.x = c.x;
        OxaMemoryStream out;
        OxaXmlAgent writer;
        writer.SetOutputStream(&out);
        writer.SetSkipDefaults(c.skipDefaults);
        line.WriteXml(writer);
        std::string text(out.GetText());
        // Removes the prolog or whitespace before the first tag so that only the element is
        // compared.
        text.erase(0, text.find('<'));
        EXPECT_EQ(text, c.written);
    }
    TestLine line;
    OxaXmlAgent writer;
    // An attribute the line does not have gives false, and nothing is written.
    EXPECT_FALSE(line.WriteAttribute("colour", writer));
}

// --- children, parents and copies -----------------------------------------

TEST(OxaElementTree, LeafAnswersFalseAndNullAndDeletesWhatItIsGiven)
{
    TestLine leaf;
    leaf.imageId = 5;
    g_deleted = 0;
    // The refused element is still deleted, since AppendChild owned it.
    EXPECT_FALSE(leaf.AppendChild(std::make_unique<TestLine>()));
    EXPECT_EQ(g_deleted, 1); // the refused element does not leak
    EXPECT_FALSE(leaf.AppendChild(nullptr));
    EXPECT_EQ(leaf.AppendNew<TestLine>(), nullptr);
    TestLine other;
    EXPECT_EQ(leaf.AppendClone(&other), nullptr);
    EXPECT_EQ(leaf.GetFirstChild(), nullptr);
    EXPECT_FALSE(leaf.RemoveChild(&other));
    // The line's own override answers for its image id; font use falls back to the base, which has
    // no children to search.
    EXPECT_EQ(leaf.FindImageUse(5), &leaf);
    EXPECT_EQ(leaf.FindImageUse(6), nullptr);
    EXPECT_EQ(leaf.FindFontUse(5), nullptr);
    EXPECT_EQ(leaf.AsElement(), &leaf);
    EXPECT_EQ(leaf.AsGraphic(), nullptr);
    EXPECT_EQ(leaf.AsDocument(), nullptr);
}

TEST(OxaElementTree, RemoveChildDeletesOnlyItsOwnChildren)
{
    TestGroup root;
    auto* a = root.AppendNew<TestLine>();
    auto* b = root.AppendNew<TestGroup>();
    auto* c = b->AppendNew<TestLine>();
    g_deleted = 0;
    // RemoveChild searches only direct children, so this fails without deleting anything.
    EXPECT_FALSE(root.RemoveChild(c)); // a grandchild is not a child
    EXPECT_FALSE(root.RemoveChild(nullptr));
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(root.GetChildren()->GetCount(), 2);

    // b and its own child c are both deleted, giving a count of 2.
    EXPECT_TRUE(root.RemoveChild(b)); // with its own child
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(root.GetChildren()->GetCount(), 1);
    EXPECT_EQ(root.GetFirstChild(), a);

    // Only a was left, so the total becomes 3.
    root.DeleteChildren();
    EXPECT_EQ(g_deleted, 3);
    EXPECT_EQ(root.GetFirstChild(), nullptr);
}

TEST(OxaElementTree, FindQueriesAnswerTheFirstUseInListOrder)
{
    TestGroup root;
    root.AppendNew<TestLine>()->imageId = 1;
    auto* group = root.AppendNew<TestGroup>();
    auto* deep = group->AppendNew<TestGroup>()->AppendNew<TestLine>();
    deep->imageId = 2;
    auto* later = root.AppendNew<TestLine>();
    later->imageId = 2;
    // deep comes before later in a depth-first walk in list order, so it is the one answered.
    EXPECT_EQ(root.FindImageUse(2), deep);
    EXPECT_EQ(root.FindImageUse(3), nullptr);
    EXPECT_EQ(root.FindColorUse(2), nullptr);
    EXPECT_EQ(root.FindOverlayUse(1), nullptr);
}

TEST(OxaElementTree, CloneIsDeepAndParentedToTheCopy)
{
    TestGroup outer;
    auto* root = outer.AppendNew<TestGroup>();
    root->id = 1;
    root->AppendNew<TestGroup>()->AppendNew<TestLine>()->x = 3;
    root->AppendNew<TestLine>()->name = "n";

    std::unique_ptr<OxaElement> copy = root->Clone();
    EXPECT_EQ(Describe(copy.get()), Describe(root));
    // Before the clone is appended, its parent pointer still names the source's container.
    EXPECT_EQ(copy->GetParent(), &outer); // the source's parent, meanwhile
    EXPECT_TRUE(ParentsHold(copy.get()));
    EXPECT_NE(copy->GetFirstChild(), root->GetFirstChild());

    // A copy appended anywhere, also below its own source.
    OxaElement* appended = root->GetFirstChild()->AppendClone(root);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->GetParent(), root->GetFirstChild());
    EXPECT_EQ(Describe(root), "group(1)[group(0)[line(3,),group(1)[group(0)[line(3,)],line(0,n)]],line(0,n)]");
    EXPECT_TRUE(ParentsHold(&outer));
}

// Copies the children of another element into an existing one, the way an
// element's copy assignment would.
class Reassignable : public TestGroup {
public:
    // Gives the test access to the protected CopyChildrenFrom.
    void CopyFrom(const OxaElement& source) { CopyChildrenFrom(source); }
};

TEST(OxaElementTree, CopyChildrenFromASubtreeOfItsOwn)
{
    Reassignable root;
    auto* inner = root.AppendNew<TestGroup>();
    inner->id = 5;
    inner->AppendNew<TestLine>()->x = 1;
    inner->AppendNew<TestLine>()->x = 2;
    // The source is deleted with the old children; the copies come first.
    root.CopyFrom(*inner);
    EXPECT_EQ(Describe(&root), "group(0)[line(1,),line(2,)]");
    EXPECT_TRUE(ParentsHold(&root));
    // Copying from itself returns at once and leaves the children as they were.
    root.CopyFrom(root); // itself: nothing
    EXPECT_EQ(Describe(&root), "group(0)[line(1,),line(2,)]");
}

TEST(OxaElementTree, SetParentDeepRepairsTheSubtree)
{
    TestGroup root;
    auto* a = root.AppendNew<TestGroup>();
    auto* b = a->AppendNew<TestLine>();
    // Breaks two links on purpose so that SetParentDeep has something to repair.
    a->SetParent(nullptr);
    b->SetParent(&root);
    EXPECT_FALSE(ParentsHold(&root));
    TestGroup holder;
    // Answers true because the last child's result is true.
    EXPECT_TRUE(root.SetParentDeep(&holder));
    EXPECT_EQ(root.GetParent(), &holder);
    EXPECT_TRUE(ParentsHold(&root));
}

TEST(OxaElementClasses, NamesAndNumbersMatchBothWays)
{
    int named = 0;
    // The range from -1 to 69 covers every enum value and several unlisted ones.
    for (int32_t number = -1; number < 70; ++number) {
        const char* name = OxaElementClassName(number);
        if (name) {
            ++named;
            EXPECT_EQ(OxaElementClassNumber(name), number) << name;
        }
    }
    EXPECT_EQ(named, 42);
    EXPECT_STREQ(OxaElementClassName(kOxaClassCharacters), "characters");
    EXPECT_STREQ(OxaElementClassName(kOxaClassImageDataTable), "imagetable");
    EXPECT_STREQ(OxaElementClassName(kOxaClassTypeResource), "typeface");
    // An exact-case mismatch gives 0, unlike the tag matching in CreateChild, which ignores case.
    EXPECT_EQ(OxaElementClassNumber("Group"), 0); // class names are exact
    EXPECT_EQ(OxaElementClassNumber(nullptr), 0);
    EXPECT_EQ(OxaElementClassName(14), nullptr);
}

// --- the KvDF protocol ------------------------------------------------------------

std::vector<uint8_t> WriteKvdf(OxaElement& element, std::string* error = nullptr)
{
    OxaMemoryStream out;
    KvSdf sdf;
    EXPECT_TRUE(sdf.CreateOnStream(&out, 0x60002));
    // WriteObject answers a positive object number when it succeeds.
    const int32_t number = sdf.WriteObject(&element, 0);
    const bool committed = sdf.Commit();
    // With an error pointer, failures are handed back instead of asserted, for tests that expect
    // the write to fail.
    if (error) {
        *error = sdf.GetLastError();
    } else {
        EXPECT_GT(number, 0) << sdf.GetLastError();
        EXPECT_TRUE(committed) << sdf.GetLastError();
    }
    sdf.Close();
    return {out.GetBytes().begin(), out.GetBytes().end()};
}

bool ReadKvdf(const std::vector<uint8_t>& bytes, OxaElement& element, std::string* error = nullptr)
{
    OxaMemoryStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
    KvSdf sdf;
    if (!sdf.OpenOnStream(&in)) {
        return false;
    }
    // The root is read as the object stored under its own class name and number.
    const bool read = sdf.ReadNamedObject(element.GetClassName(), element.GetClassNumber(), element);
    if (error) {
        *error = sdf.GetLastError();
    }
    return read;
}

TEST(OxaElementKvdf, MixedNestedChildrenRoundTrip)
{
    TestGroup root;
    root.id = 1;
    auto* a = root.AppendNew<TestGroup>();
    a->id = 2;
    a->AppendNew<TestLine>()->x = 5;
    a->AppendNew<TestGroup>()->id = 3;
    // A non-ASCII byte in a string property must survive the round trip.
    a->AppendNew<TestLine>()->name = "Caf\xe9";
    root.AppendNew<TestLine>()->x = -9;
    root.AppendNew<TestGroup>();

    TestGroup copy;
    std::string error;
    ASSERT_TRUE(ReadKvdf(WriteKvdf(root), copy, &error)) << error;
    EXPECT_EQ(Describe(&copy), Describe(&root));
    EXPECT_TRUE(ParentsHold(&copy));
}

TEST(OxaElementKvdf, ChildrenOfOneClassRoundTripAsAList)
{
    TestGroup root;
    root.writeAsList = true;
    // The list form must keep the order 3, 1, 2 rather than sort the children.
    for (int32_t x : {3, 1, 2}) {
        root.AppendNew<TestLine>()->x = x;
    }
    TestGroup copy;
    std::string error;
    ASSERT_TRUE(ReadKvdf(WriteKvdf(root), copy, &error)) << error;
    EXPECT_EQ(Describe(&copy), "group(0)[line(3,),line(1,),line(2,)]");
    EXPECT_TRUE(ParentsHold(&copy));
}

TEST(OxaElementKvdf, XmlThroughKvdfBackToTheSameXml)
{
    // The &amp; entity checks that escaping survives XML to KvDF and back to XML.
    const std::string text = "<group id=\"1\"><group id=\"2\"><group id=\"3\"/><line x=\"4\" name=\"&amp;\"/>"
                             "</group><line x=\"5\"/></group>";
    TestGroup fromXml;
    ASSERT_TRUE(ReadGroup(text, fromXml));
    TestGroup fromKvdf;
    ASSERT_TRUE(ReadKvdf(WriteKvdf(fromXml), fromKvdf));
    EXPECT_EQ(WriteGroup(fromKvdf), WriteGroup(fromXml));
}

// A line stored under the oval class, which TestGroup's GetChildClassNumber refuses.
class TestOval : public TestLine {
public:
    const char* GetClassName() const override { return "oval"; }
    int32_t GetClassNumber() const override { return kOxaClassOval; }
};

TEST(OxaElementKvdf, ChildrenOfClassesTheParentDoesNotCreateAreSkipped)
{
    TestGroup root;
    root.AppendNew<TestLine>()->x = 1;
    root.AppendNew<TestOval>()->x = 2;
    auto* inner = root.AppendNew<TestGroup>();
    inner->AppendNew<TestOval>()->x = 3;
    inner->AppendNew<TestLine>()->x = 4;

    TestGroup copy;
    ASSERT_TRUE(ReadKvdf(WriteKvdf(root), copy));
    // Ovals are dropped at both levels; lines and the inner group remain.
    EXPECT_EQ(Describe(&copy), "group(0)[line(1,),group(0)[line(4,)]]");
}

TEST(OxaElementKvdf, TooDeepTreesFailWithAMessageNotACrash)
{
    TestGroup root;
    TestGroup* at = &root;
    // 200 nested groups, too deep for the KvDF writer to accept.
    for (int i = 0; i < 200; ++i) {
        at = at->AppendNew<TestGroup>();
    }
    std::string error;
    WriteKvdf(root, &error);
    // The write fails with an error message that mentions the nesting, instead of crashing.
    EXPECT_NE(error.find("nest"), std::string::npos) << error;
}

} // namespace
