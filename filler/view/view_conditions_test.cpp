/*
 * Checks EvaluateViewCondition against a fixture that loads the view's test form and sets amount
 * to "1.0" and name to "Bea" in an instance. Each test builds a condition from an XML fragment:
 * Condition adds the opening tag and loads the fragment in form mode, and ElementCondition writes
 * the attributes and body of an element-condition. The fake document points at the fixture's form
 * and instance, so a test can change a value or clear the instance before it evaluates. Later
 * tests compare the evaluation with the visible state that pages and controls store, and with a
 * control's printability.
 */
#include "filler/view/view_conditions.h"

#include "filler/model/condition.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/text_helpers.h"
#include "filler/view/view_test_support.h"

#include <gtest/gtest.h>

namespace {

// A condition of the 2.x layout, read from its XML.
std::unique_ptr<CCondition> Condition(const std::string& xml, const QString& contextElement = {})
{
    // The caller's fragment supplies the attributes, the body and the closing tag; the prefix
    // declares the xsi namespace that the xsi:type attribute needs.
    const std::string text = "<condition xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " + xml;
    const pxml::Node node = pxml::Document::LoadXml(text).DocumentElement();
    auto condition = CCondition::Create(node, CSchemaObject::kLoadModeForm);
    // The context is set before Load. The context-element test shows that a condition loaded this
    // way ends with empty source names and its context flag set.
    if (!contextElement.isEmpty()) {
        condition->SetContext(contextElement, QStringLiteral("d"));
    }
    condition->Load(CSchemaObject::kLoadAll, node, CSchemaObject::kLoadModeForm);
    return condition;
}

// For example, ("equals", "amount", "1", false, true) gives operation="equals" invert="false"
// enabled="true", a source of dataset d and element amount, and <fixed-value>1</fixed-value>. A
// null fixed value leaves out the fixed-value element, as the "filled" cases need.
std::string ElementCondition(const char* operation, const char* element, const char* fixed, bool invert, bool active)
{
    return std::string("xsi:type=\"element-condition\" operation=\"") + operation + "\" invert=\""
        + (invert ? "true" : "false") + "\" enabled=\"" + (active ? "true" : "false")
        + "\"><source dataset=\"d\" element=\"" + element + "\"/>"
        + (fixed ? std::string("<fixed-value>") + fixed + "</fixed-value>" : std::string()) + "</condition>";
}

class ViewConditions : public ::testing::Test {
protected:
    // The members are built in declaration order, and each initializer here needs the one before
    // it: the form is loaded through modelHost, and the instance is built over the form and its
    // data.
    ViewConditions()
        : form(LoadViewForm(&modelHost))
        , instance(form.get(), form->GetFormData())
    {
        // The fake document only points at these objects; the fixture owns them and outlives every
        // evaluation.
        document.form = form.get();
        document.instance = &instance;
        // The element "code" is never set here, so it reads as empty, which the "filled" cases
        // rely on.
        instance.SetValue(QStringLiteral("amount"), QStringLiteral("1.0"));
        instance.SetValue(QStringLiteral("name"), QStringLiteral("Bea"));
    }
    bool Evaluate(const std::string& xml, const QString& context = {})
    {
        // The temporary unique_ptr lives until the end of the full expression, so the condition
        // outlives the call.
        return EvaluateViewCondition(Condition(xml, context).get(), document);
    }

    // sink has to come before modelHost, which takes it by reference.
    CRecordingMessageSink sink;
    CFakeModelHost modelHost {sink};
    std::unique_ptr<CForm> form;
    CInstance instance;
    CFakeViewDocument document;
};

} // namespace

// amount (a number) holds "1.0", name (a text) "Bea".
TEST_F(ViewConditions, ElementComparisonsByKindOperationTypeInvertAndActive)
{
    // Each row is one element-condition and the result expected for it.
    const struct {
        const char* operation;
        const char* element;
        const char* fixed;
        bool invert;
        bool active;
        bool met;
    } cases[] = {
        {"equals", "amount", "1", false, true, true}, // numbers: 1.0 = 1
        {"equals", "name", "Bea", false, true, true},
        {"equals", "name", "bea", false, true, false}, // text: case counts
        {"equals", "amount", "1", true, true, false}, {"equals", "amount", "7", false, false, true}, // inactive: met
        {"equals", "amount", "7", true, false, true}, // also inverted
        {"less", "amount", "10", false, true, true}, // 1 < 10 as numbers
        {"less", "name", "Ann", false, true, false}, {"less-equal", "amount", "1", false, true, true},
        {"less-equal", "name", "Bea", false, true, true},
        {"greater", "amount", "0,5", false, true, true}, // "0,5" reads as 0
        {"greater", "name", "Ann", false, true, true}, {"greater-equal", "amount", "2", false, true, false},
        {"greater-equal", "name", "Bea", false, true, true}, {"filled", "name", nullptr, false, true, true},
        {"filled", "code", nullptr, false, true, false}, // empty: not filled
        {"filled", "code", nullptr, true, true, true},
        {"unknown", "name", "Bea", false, true, true}, // an unknown word reads as equals
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT_EQ, so the trace names the failing row by its operation,
        // element, fixed value and flags.
        SCOPED_TRACE(testing::Message() << c.operation << " " << c.element << " " << (c.fixed ? c.fixed : "-")
                                        << (c.invert ? " inverted" : "") << (c.active ? "" : " inactive"));
        EXPECT_EQ(Evaluate(ElementCondition(c.operation, c.element, c.fixed, c.invert, c.active)), c.met);
    }
}

TEST_F(ViewConditions, KindsWithoutElementAndMissingData)
{
    // A null condition counts as met.
    EXPECT_TRUE(EvaluateViewCondition(nullptr, document));
    // A user condition with the user id "x" is not met against this document, and its inverted
    // form is met, so invert flips the result for this kind.
    EXPECT_FALSE(Evaluate("xsi:type=\"user-condition\" enabled=\"true\"><user-id>x</user-id></condition>"));
    EXPECT_TRUE(
        Evaluate("xsi:type=\"user-condition\" enabled=\"true\" invert=\"true\"><user-id>x</user-id></condition>"));
    // A custom condition that names an implementation class is not met.
    EXPECT_FALSE(Evaluate("xsi:type=\"custom-condition\" enabled=\"true\" implementation-class=\"c\"/>"));
    // A condition that is not enabled is met.
    EXPECT_TRUE(Evaluate("xsi:type=\"user-condition\"><user-id>x</user-id></condition>"));
    // Without an instance the value is empty and compared as text.
    document.instance = nullptr;
    EXPECT_FALSE(Evaluate(ElementCondition("filled", "name", nullptr, false, true)));
    // An empty fixed value equals the empty value that a missing instance gives.
    EXPECT_TRUE(Evaluate(ElementCondition("equals", "name", "", false, true)));
}

// A condition without kind is a fixed value, whether it is enabled or not:
// the view's evaluation, a page's rule and a control's rule give the same
// answer, so that a page and a control under the same condition are shown
// or hidden alike.
TEST_F(ViewConditions, AFixedValueIsTheSameForPagesAndControls)
{
    // Each set of attributes goes, without any xsi:type, both onto a bare condition and onto the
    // visible element of a page and of a control.
    const struct {
        const char* attributes;
        bool met;
    } cases[] = {
        {"", true},
        {"invert=\"true\"", false},
        {"invert=\"true\" enabled=\"true\"", false},
        {"invert=\"true\" enabled=\"false\"", false},
        {"enabled=\"false\"", true},
        {"invert=\"false\" enabled=\"true\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(Evaluate(std::string(c.attributes) + "/>"), c.met);

        // The same attributes appear on the page and on the control, so the two rules read
        // identical input.
        const std::string visible = std::string("<visible ") + c.attributes + "/>";
        const std::string xml = "<form xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"f\">"
                                "<page id=\"p\" width=\"100\" height=\"100\" default-unit=\"mm\">"
            + visible + "<segment id=\"s\" height=\"100\"><control xsi:type=\"label-control\" id=\"l\">"
            + "<location x=\"1\" y=\"1\" width=\"10\" height=\"5\"/>" + visible + "</control></segment></page></form>";
        // A separate form is loaded for each case, built on the fixture's model host, so no state
        // carries over between cases.
        CForm fixedForm(&modelHost);
        fixedForm.Load(
            CSchemaObject::kLoadAll, pxml::Document::LoadXml(xml).DocumentElement(), CSchemaObject::kLoadModeForm);
        CPage* page = fixedForm.GetPage(0);
        ASSERT_NE(page, nullptr);
        CControlProps* props = page->GetSegments().GetAt(0)->GetControlList().FindById(QStringLiteral("l"));
        ASSERT_NE(props, nullptr);
        // The view's passes store what the evaluation gives.
        const bool pageEvaluated = EvaluateViewCondition(page->GetVisibleCondition(), document);
        page->SetVisibleState(pageEvaluated ? 1 : 0);
        props->SetVisibleState(EvaluateViewCondition(props->GetVisibleCondition(), document) ? 1 : 0);
        EXPECT_EQ(pageEvaluated, c.met);
        // IsVisible reads back the stored state, so a page and a control agree only if storing and
        // reading both keep the evaluation's answer.
        EXPECT_EQ(page->IsVisible(), c.met);
        EXPECT_EQ(props->IsVisible(), c.met);
    }
}

TEST_F(ViewConditions, CompoundsStopAtTheDecidingResult)
{
    // name holds "Bea", so this sub-condition is met; code is empty, so the next one is not.
    const std::string met
        = "<condition xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\"><source dataset=\"d\" "
          "element=\"name\"/></condition>";
    const std::string notMet
        = "<condition xsi:type=\"element-condition\" enabled=\"true\" operation=\"filled\"><source dataset=\"d\" "
          "element=\"code\"/></condition>";
    // On its own this inverted user condition is met (see the user-condition test), so a false
    // result below can only come from its being skipped.
    const std::string user
        = "<condition xsi:type=\"user-condition\" enabled=\"true\" invert=\"true\"><user-id>x</user-id></condition>";
    // "or" is met whichever side holds the met sub-condition; "and" needs both sides to be met.
    EXPECT_TRUE(
        Evaluate("xsi:type=\"compound-condition\" enabled=\"true\" operation=\"or\">" + met + notMet + "</condition>"));
    EXPECT_TRUE(
        Evaluate("xsi:type=\"compound-condition\" enabled=\"true\" operation=\"or\">" + notMet + met + "</condition>"));
    EXPECT_FALSE(Evaluate(
        "xsi:type=\"compound-condition\" enabled=\"true\" operation=\"and\">" + met + notMet + "</condition>"));
    EXPECT_TRUE(
        Evaluate("xsi:type=\"compound-condition\" enabled=\"true\" operation=\"and\">" + met + met + "</condition>"));
    // Sub-conditions of other kinds are skipped: an "and" with none left is
    // not met.
    EXPECT_FALSE(
        Evaluate("xsi:type=\"compound-condition\" enabled=\"true\" operation=\"and\">" + user + "</condition>"));
    EXPECT_FALSE(Evaluate("xsi:type=\"compound-condition\" enabled=\"true\" operation=\"and\"></condition>"));
    // Invert applies to the empty compound's result, turning the unmet "and" into met.
    EXPECT_TRUE(
        Evaluate("xsi:type=\"compound-condition\" enabled=\"true\" operation=\"and\" invert=\"true\"></condition>"));
}

TEST_F(ViewConditions, SystemValuesIgnoreOperationAndInvert)
{
    const QString engine = ResolveSystemVariable(QStringLiteral("${system:engine}"));
    ASSERT_FALSE(engine.isEmpty());
    // The stored value is the engine name in upper case, and the fixed value spells "System" with
    // a capital S. The four cases below check that a match holds for either operation and either
    // invert.
    instance.SetValue(QStringLiteral("code"), engine.toUpper());
    for (const char* operation : {"equals", "greater"}) {
        for (bool invert : {false, true}) {
            SCOPED_TRACE(testing::Message() << operation << (invert ? " inverted" : ""));
            EXPECT_TRUE(Evaluate(ElementCondition(operation, "code", "${System:engine}", invert, true)));
        }
    }
    instance.SetValue(QStringLiteral("code"), QStringLiteral("other"));
    // An inverted "equals" against "other" is not met, so invert is not applied to a system value
    // here.
    EXPECT_FALSE(Evaluate(ElementCondition("equals", "code", "${system:engine}", true, true)));
}

TEST_F(ViewConditions, AConditionOnItsOwnElementComparesTheContextElement)
{
    // Loaded for the element "amount", the source names are emptied and the
    // context names the element.
    auto condition = Condition(ElementCondition("greater", "amount", "0.5", false, true), QStringLiteral("amount"));
    // The cast confirms that the loaded condition is an element condition, so its source accessors
    // can be checked.
    auto* element = dynamic_cast<CElementCondition*>(condition.get());
    ASSERT_NE(element, nullptr);
    ASSERT_TRUE(element->IsSourceContext());
    ASSERT_TRUE(element->GetSourceElement().isEmpty());
    EXPECT_TRUE(EvaluateViewCondition(condition.get(), document)); // 1.0 > 0.5 as numbers
    instance.SetValue(QStringLiteral("amount"), QStringLiteral("0.25"));
    // 0.25 is not greater than 0.5, so the result follows the element's current value.
    EXPECT_FALSE(EvaluateViewCondition(condition.get(), document));
}

TEST_F(ViewConditions, StrictPrintabilityNeedsTheVisibleConditionToo)
{
    // A control printable by its own condition but hidden by its visible
    // one: a form of the 2.x layout requires both.
    CControlProps* props = nullptr;
    // Every segment of the first page is searched for the control; if the id appeared more than
    // once, the last match would be kept.
    for (const auto& segment : form->GetPage(0)->GetSegments()) {
        if (CControlProps* found = segment->GetControlList().FindById(QStringLiteral("hiddenName"))) {
            props = found;
        }
    }
    ASSERT_NE(props, nullptr);
    // IsPrintable evaluates each of the control's conditions through this lambda, that is, through
    // the view's evaluation against the fixture's document.
    auto evaluate = [this](CCondition* condition) { return EvaluateViewCondition(condition, document); };
    // With flag unset the control is hidden and so is not printable. Setting flag to "true" makes
    // it printable, which shows that the visible condition gates printing.
    EXPECT_FALSE(props->IsPrintable(evaluate));
    instance.SetValue(QStringLiteral("flag"), QStringLiteral("true"));
    EXPECT_TRUE(props->IsPrintable(evaluate));
}
