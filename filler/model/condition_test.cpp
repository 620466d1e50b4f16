/*
 * Checks how conditions are built from XML in the two layouts. It covers which kind the factory
 * picks for each "xsi:type", how "enabled" and "invert" are read, and how element conditions take
 * their source, destination and fixed value. It also covers how ReplaceReference matches and
 * renames references through the context and through nested compounds. Most tests go through
 * Build, which calls Create, then SetContext, then Load, in the order a holder uses, so the
 * context is already known while the node is read.
 */
#include "filler/model/condition.h"
#include "filler/model/model_test_support.h"

#include <gtest/gtest.h>

namespace {

// Declared on every root condition so that "xsi:type" on the root and on nested conditions is
// bound to the schema-instance namespace.
const char* const kXsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ";

pxml::Node Parse(const std::string& text)
{
    // Only the root element is handed on; tests reach nested conditions through the loaded
    // objects, not through the node.
    return pxml::Document::LoadXml(text).DocumentElement();
}

std::string ConditionXml(const std::string& attributes, const std::string& children = {})
{
    // Example: ConditionXml("a=\"1\"") gives <condition xmlns:xsi="..." a="1"></condition>;
    // `children` is pasted between the tags as written.
    return "<condition" + std::string(kXsi) + attributes + ">" + children + "</condition>";
}

// Builds and loads a condition as a holder does.
std::unique_ptr<CCondition> Build(
    const std::string& xml, int mode, const QString& contextElement = {}, const QString& contextDataset = {})
{
    const pxml::Node node = Parse(xml);
    // Create gives null for a layout other than 1 and 2; Build then returns null and skips
    // SetContext and Load.
    std::unique_ptr<CCondition> condition = CCondition::Create(node, mode);
    if (condition) {
        // SetContext must come before Load: an element condition compares its source with the
        // context while loading, and folds a source equal to the context into "source is context",
        // as ReplaceReferenceThroughTheContext shows.
        condition->SetContext(contextElement, contextDataset);
        // The factory's result is not loaded yet, so it is loaded here with every bit of the mask.
        condition->Load(CSchemaObject::kLoadAll, node, mode);
    }
    return condition;
}

// Layout 1 takes lower-case hyphenated types and layout 2 CamelCase ones. A type of the other
// layout, a wrong capital or "ref-condition" still yields an object, of kind kNone.
TEST(Condition, FactoryByTypeAndLayout)
{
    struct Case {
        const char* type;
        int mode;
        int kind;
    };
    const Case cases[] = {
        {"element-condition", 1, CCondition::kElement},
        {"ElementCondition", 2, CCondition::kElement},
        {"compound-condition", 1, CCondition::kCompound},
        {"CompoundCondition", 2, CCondition::kCompound},
        {"user-condition", 1, CCondition::kUser},
        {"UserCondition", 2, CCondition::kUser},
        {"custom-condition", 1, CCondition::kCustom},
        {"CustomCondition", 2, CCondition::kCustom},
        {"ref-condition", 1, CCondition::kNone},
        {"compound-Condition", 1, CCondition::kNone},
        {"ElementCondition", 1, CCondition::kNone},
        {"element-condition", 2, CCondition::kNone},
    };
    for (const Case& c : cases) {
        const auto condition
            = CCondition::Create(Parse(ConditionXml(std::string("xsi:type=\"") + c.type + "\"")), c.mode);
        ASSERT_TRUE(condition);
        EXPECT_EQ(condition->GetKind(), c.kind) << c.type << " " << c.mode;
        // A kind-none result from the factory is not inverted, so it stands for a fixed, met
        // condition and reads "True".
        if (c.kind == CCondition::kNone) {
            EXPECT_EQ(condition->IsInverted(), 0);
            EXPECT_EQ(condition->GetFixedValueText(), QStringLiteral("True"));
        }
    }
    // Layout 3 is neither known layout, so the factory gives null even for a plain node without a
    // type.
    EXPECT_EQ(CCondition::Create(Parse(ConditionXml("")), 3), nullptr);
    // Only the constructor over a node knows the reference kind.
    CCondition reference(Parse(ConditionXml("xsi:type=\"ref-condition\"")), 1);
    EXPECT_EQ(reference.GetKind(), CCondition::kReference);
    // A fixedValue of 0 makes the condition inverted, so it stands for a fixed "not met".
    CCondition fixedFalse(pxml::Node(), 0);
    EXPECT_EQ(fixedFalse.IsInverted(), 1);
    EXPECT_EQ(fixedFalse.GetFixedValueText(), QStringLiteral("False"));
}

// Load sets the active flag to 0 when "enabled" is missing, although the member starts at 1. Both
// "true" and "yes" enable the condition. "invert" is compared case-sensitively, so "TRUE" leaves
// the condition not inverted.
TEST(Condition, EnabledAndInvertAttributes)
{
    struct Case {
        const char* attributes;
        int active;
        int invert;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"enabled=\"true\"", 1, 0},
        {"enabled=\"yes\"", 1, 0},
        {"enabled=\"false\"", 0, 0},
        {"enabled=\"true\" invert=\"true\"", 1, 1},
        {"enabled=\"true\" invert=\"TRUE\"", 1, 0},
    };
    for (const Case& c : cases) {
        const auto condition = Build(ConditionXml(std::string("xsi:type=\"element-condition\" ") + c.attributes), 1);
        EXPECT_EQ(condition->IsActive(), c.active) << c.attributes;
        EXPECT_EQ(condition->IsInverted(), c.invert) << c.attributes;
    }
}

// Layout 1 reads the attributes of <source> and <destination> and ignores <fixed-value>. Layout 2
// splits a "/dataset/@element" path, e.g. "/primary/@amount" into "primary" and "amount", and
// takes the entity-decoded <fixed-value> text. An operation text of the other layout falls back to
// kEquals. Without a source, the source is the context. Without a destination, layout 2 reports
// none, while layout 1 still reports one.
TEST(Condition, ElementConditionInBothLayouts)
{
    struct Case {
        int mode;
        std::string xml;
        int operation;
        const char* sourceDataset;
        const char* sourceElement;
        int sourceIsContext;
        int hasDestination;
        const char* destinationDataset;
        const char* destinationElement;
        int hasFixed;
        const char* fixedValue;
    };
    const Case cases[] = {
        {1,
            ConditionXml("xsi:type=\"element-condition\" operation=\"less-equal\"",
                "<source dataset=\"primary\" element=\"a\"/><destination dataset=\"primary\" element=\"b\"/>"),
            CElementCondition::kLessEqual, "primary", "a", 0, 1, "primary", "b", 0, ""},
        {2,
            ConditionXml("xsi:type=\"ElementCondition\" operation=\"greaterEqual\"",
                "<source-path>/primary/@amount</source-path><fixed-value>10 &amp; more</fixed-value>"),
            CElementCondition::kGreaterEqual, "primary", "amount", 0, 0, "", "", 1, "10 & more"},
        {2, ConditionXml("xsi:type=\"ElementCondition\" operation=\"less-equal\"", "<fixed-value>1</fixed-value>"),
            CElementCondition::kEquals, "", "", 1, 0, "", "", 1, "1"},
        {1, ConditionXml("xsi:type=\"element-condition\" operation=\"lessEqual\"", ""), CElementCondition::kEquals, "",
            "", 1, 1, "", "", 0, ""},
        {1,
            ConditionXml("xsi:type=\"element-condition\" operation=\"filled\"",
                "<source element=\"x\"/><fixed-value>f</fixed-value><destination element=\"y\"/>"),
            CElementCondition::kFilled, "", "x", 0, 1, "", "y", 0, ""},
        {2,
            ConditionXml("xsi:type=\"ElementCondition\" operation=\"greater\"",
                "<destination-path>/other/@b</destination-path>"),
            CElementCondition::kGreater, "", "", 1, 1, "other", "b", 0, ""},
    };
    for (const Case& c : cases) {
        const auto condition = Build(c.xml, c.mode);
        ASSERT_EQ(condition->GetKind(), CCondition::kElement) << c.xml;
        // The downcast holds because the kind was asserted just before.
        const auto& e = static_cast<const CElementCondition&>(*condition);
        EXPECT_EQ(e.GetOperation(), c.operation) << c.xml;
        EXPECT_EQ(e.GetSourceDataset(), QString::fromUtf8(c.sourceDataset)) << c.xml;
        EXPECT_EQ(e.GetSourceElement(), QString::fromUtf8(c.sourceElement)) << c.xml;
        EXPECT_EQ(e.IsSourceContext(), c.sourceIsContext) << c.xml;
        EXPECT_EQ(e.HasDestination(), c.hasDestination) << c.xml;
        EXPECT_EQ(e.GetDestinationDataset(), QString::fromUtf8(c.destinationDataset)) << c.xml;
        EXPECT_EQ(e.GetDestinationElement(), QString::fromUtf8(c.destinationElement)) << c.xml;
        EXPECT_EQ(e.HasFixedValue(), c.hasFixed) << c.xml;
        EXPECT_EQ(e.GetFixedValue(), QString::fromUtf8(c.fixedValue)) << c.xml;
    }
}

// Source element and dataset equal the context, so Load marks the source as context and empties
// its element. A match on "amount" then comes through the context. Element names compare
// case-sensitively, and an element match also needs the right dataset.
TEST(Condition, ReplaceReferenceThroughTheContext)
{
    const auto condition = Build(ConditionXml("xsi:type=\"element-condition\" enabled=\"true\"",
                                     "<source dataset=\"primary\" element=\"amount\"/>"
                                     "<destination dataset=\"primary\" element=\"limit\"/>"),
        1, QStringLiteral("amount"), QStringLiteral("primary"));
    const auto& e = static_cast<const CElementCondition&>(*condition);
    EXPECT_EQ(e.IsSourceContext(), 1);
    EXPECT_EQ(e.GetSourceElement(), QString());

    struct Case {
        const char* name;
        bool byElement;
        const char* dataset;
        bool match;
    };
    const Case cases[] = {
        {"amount", true, "primary", true}, // through the context
        {"limit", true, "primary", true},
        {"limit", true, "other", false},
        {"Amount", true, "primary", false},
        {"primary", false, "", true},
        {"other", false, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(condition->ReplaceReference(
                      QString::fromUtf8(c.name), c.byElement, false, QString(), QString::fromUtf8(c.dataset)),
            c.match)
            << c.name;
    }
    // With `replace` true the matching destination element "limit" is renamed and the call still
    // reports the match.
    EXPECT_TRUE(condition->ReplaceReference(
        QStringLiteral("limit"), true, true, QStringLiteral("max"), QStringLiteral("primary")));
    EXPECT_EQ(e.GetDestinationElement(), QStringLiteral("max"));
    // Renaming the dataset by name alone needs no dataset argument; both destination and source
    // datasets take the new name.
    EXPECT_TRUE(condition->ReplaceReference(QStringLiteral("primary"), false, true, QStringLiteral("main"), {}));
    EXPECT_EQ(e.GetDestinationDataset(), QStringLiteral("main"));
    EXPECT_EQ(e.GetSourceDataset(), QStringLiteral("main")); // the match came through the context
}

// The compound skips the XML comment and the <other/> element, keeping its four condition children
// in document order. Its "or" operation reads as 1. The context given to the compound reaches each
// element part.
TEST(Condition, CompoundUserAndCustom)
{
    const std::string xml = ConditionXml("xsi:type=\"compound-condition\" operation=\"or\" enabled=\"true\"",
        "<!-- parts -->"
        "<condition xsi:type=\"user-condition\" operation=\"group-member\" enabled=\"true\">"
        "<user-id>a</user-id><group-id>g1</group-id><group-id>g2</group-id></condition>"
        "<condition xsi:type=\"element-condition\"><source dataset=\"d\" element=\"x\"/></condition>"
        "<other/>"
        "<condition xsi:type=\"custom-condition\" implementation-class=\"com.Impl\">"
        "<param name=\"p\">1</param><param name=\"p\">2</param><param>3</param></condition>"
        "<condition xsi:type=\"compound-condition\" operation=\"OR\">"
        "<condition xsi:type=\"element-condition\"><destination dataset=\"d\" element=\"x\"/></condition>"
        "</condition>");
    // Context element "ctx" and dataset "d" are set on the compound and handed on to every part
    // before they load.
    const auto condition = Build(xml, 1, QStringLiteral("ctx"), QStringLiteral("d"));
    const auto& compound = static_cast<const CCompoundCondition&>(*condition);
    EXPECT_EQ(compound.GetOperation(), 1);
    ASSERT_EQ(compound.GetConditions().size(), 4u);
    const auto& user = static_cast<const CUserCondition&>(*compound.GetConditions()[0]);
    EXPECT_EQ(user.GetOperation(), 1);
    // With "group-member" only the group ids are kept; the <user-id> text is not among them.
    EXPECT_EQ(user.GetIds(), QStringList({"g1", "g2"}));
    EXPECT_EQ(user.IsActive(), 1);
    const auto& element = static_cast<const CElementCondition&>(*compound.GetConditions()[1]);
    EXPECT_EQ(element.GetContextElement(), QStringLiteral("ctx"));
    const auto& custom = static_cast<const CCustomCondition&>(*compound.GetConditions()[2]);
    EXPECT_EQ(custom.GetImplementationClass(), QStringLiteral("com.Impl"));
    // Two params share the name "p" and the later value "2" wins; a param without a name is stored
    // under the empty key with "3".
    EXPECT_EQ(custom.GetParameters().value(QStringLiteral("p")), QStringLiteral("2"));
    EXPECT_EQ(custom.GetParameters().value(QString()), QStringLiteral("3"));
    const auto& inner = static_cast<const CCompoundCondition&>(*compound.GetConditions()[3]);
    EXPECT_EQ(inner.GetOperation(), 0); // "OR" is not "or"

    // Every matching reference takes the new name: the element condition and
    // the one inside the inner compound.
    EXPECT_TRUE(condition->ReplaceReference(QStringLiteral("x"), true, true, QStringLiteral("y"), QStringLiteral("d")));
    EXPECT_EQ(element.GetSourceElement(), QStringLiteral("y"));
    EXPECT_EQ(
        static_cast<const CElementCondition&>(*inner.GetConditions()[0]).GetDestinationElement(), QStringLiteral("y"));
    // A user condition holds no element reference, so it reports no match for "x".
    EXPECT_FALSE(
        compound.GetConditions()[0]->ReplaceReference(QStringLiteral("x"), true, false, {}, QStringLiteral("d")));
}

} // namespace
