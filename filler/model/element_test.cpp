/*
 * Tests of how elements and bindings load from small XML snippets. One helper builds an "element"
 * node from a type, children and attributes. Another loads it the way a dataset does: it probes
 * the type code, creates the matching subclass and loads it with every mask bit. The tests check
 * type names per layout mode, defaults and system variables, flags and parameters, wrapped
 * calculation and validation scripts, the value rules of RefusesValue and RefusesValueFrom, the
 * element names scripts read, the key flag and binding paths. Each case table streams its input on
 * failure, so a failing row can be told apart.
 */
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/model_test_support.h"

#include <gtest/gtest.h>

namespace {

// Declares the xsi prefix that the "xsi:type" attribute in ElementXml uses, as XML namespaces
// require. The spaces at both ends keep it apart from the tag name and from the next attribute.
const std::string kXsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ";

// Loads one element the way its dataset does.
std::unique_ptr<CElement> LoadElement(const std::string& xml, int mode, CDataset* dataset = nullptr)
{
    const pxml::Document doc = pxml::Document::LoadXml(xml);
    const pxml::Node node = doc.DocumentElement();
    // An unknown type name probes to kNoType, and CreateOfType gives null for it. That null is
    // returned unloaded, so callers must check it before use.
    std::unique_ptr<CElement> element = CElement::CreateOfType(CElement::ProbeTypeCode(node));
    if (element) {
        // The dataset is attached before Load, in the same order a dataset uses. Tests that pass
        // none leave it null.
        element->SetDataset(dataset);
        element->Load(CSchemaObject::kLoadAll, node, mode);
    }
    return element;
}

// Every element gets the id "e". The tests expect that as its name, and wrapped scripts refer to
// it as datarow.elements["e"]. For example, ElementXml("date-element", "") gives an element tag
// with the xsi declaration, xsi:type="date-element", id="e" and no children.
std::string ElementXml(const std::string& type, const std::string& children, const std::string& attributes = {})
{
    return "<element" + kXsi + "xsi:type=\"" + type + "\" id=\"e\" " + attributes + ">" + children + "</element>";
}

// Both the hyphenated and the capitalised spelling of each kind are recognised. A lower-camel
// spelling and an empty type give no element. The rest of the test checks the values a loaded
// element has when its children are absent.
TEST(Element, KindsAndTheirDefaults)
{
    struct Case {
        const char* type;
        int code;
    };
    const Case cases[] = {
        {"string-element", CElement::kString},
        {"StringElement", CElement::kString},
        {"number-element", CElement::kNumber},
        {"NumberElement", CElement::kNumber},
        {"date-element", CElement::kDate},
        {"DateElement", CElement::kDate},
        {"boolean-element", CElement::kBoolean},
        {"BooleanElement", CElement::kBoolean},
        {"stringElement", CElement::kNoType},
        {"", CElement::kNoType},
    };
    // The ternary maps a null element to kNoType, so unknown names compare like any other case
    // instead of dereferencing null.
    for (const Case& c : cases) {
        const auto element = LoadElement(ElementXml(c.type, ""), 1);
        EXPECT_EQ(element ? element->GetTypeCode() : CElement::kNoType, c.code) << c.type;
    }

    // This is loaded in layout 2. The description shows the default precision 12 and scale 0, and
    // each range stays empty when no limit is given.
    const auto number = LoadElement(ElementXml("NumberElement", ""), 2);
    const auto& n = static_cast<const CNumberElement&>(*number);
    EXPECT_EQ(n.GetPrecision(), 12);
    EXPECT_EQ(n.GetScale(), 0);
    EXPECT_EQ(n.GetTypeDescription(), QStringLiteral("Number, Precision = 12, Scale = 0, Min-Range = , Max-Range = "));
    const auto text = LoadElement(ElementXml("string-element", ""), 1);
    EXPECT_EQ(static_cast<const CStringElement&>(*text).GetMaxLength(), QStringLiteral("1"));
    EXPECT_EQ(text->GetTypeDescription(), QString());
    EXPECT_EQ(text->IsNullable(), 0); // read: absent is 0
    EXPECT_EQ(CStringElement().IsNullable(), 1); // built without node

    // Precision "8x" is read as its leading 8. Scale "abc" yields 0. The range limits are kept as
    // the text written, without being read as numbers.
    const auto numberWithLimits = LoadElement(ElementXml("number-element",
                                                  "<precision>8x</precision><scale>abc</scale><min-value>-1</min-value>"
                                                  "<max-value>99.5</max-value>"),
        1);
    const auto& limits = static_cast<const CNumberElement&>(*numberWithLimits);
    EXPECT_EQ(limits.GetPrecision(), 8);
    EXPECT_EQ(limits.GetScale(), 0);
    EXPECT_EQ(limits.GetMinRange(), QStringLiteral("-1"));
    EXPECT_EQ(limits.GetMaxRange(), QStringLiteral("99.5"));
}

// In layout 2 a schema date limit is turned into the day-first display form. A trailing zone,
// offset or time is dropped. A bare year "2007" gives "00.00.2007". Layout 1 keeps the limit
// exactly as written, and an empty max-value stays empty in both layouts.
TEST(Element, DateLimitsOfTheServerLayout)
{
    struct Case {
        int mode;
        const char* limit;
        const char* stored;
    };
    const Case cases[] = {
        {2, "2000-01-31", "31.01.2000"},
        {2, "2000-01-31Z", "31.01.2000"},
        {2, "2000-01-31+01:00", "31.01.2000"},
        {2, "2000-01-31T12:00:00", "31.01.2000"},
        {2, "2007-03-05", "05.03.2007"},
        {2, "2007", "00.00.2007"},
        {1, "2000-01-31", "2000-01-31"},
    };
    for (const Case& c : cases) {
        const auto element = LoadElement(
            ElementXml("DateElement", std::string("<min-value>") + c.limit + "</min-value><max-value></max-value>"),
            c.mode);
        const auto& date = static_cast<const CDateElement&>(*element);
        EXPECT_EQ(date.GetMinValue(), QString::fromUtf8(c.stored)) << c.limit;
        EXPECT_EQ(date.GetMaxValue(), QString()) << c.limit;
    }
    // The description quotes the limit text unchecked, so even "a" appears as the minimum.
    const auto element = LoadElement(ElementXml("date-element", "<min-value>a</min-value>"), 1);
    EXPECT_EQ(element->GetTypeDescription(), QStringLiteral("Date, Min-Range = a, Max-Range = "));
}

// Only the exact lower-case "${system:" prefix is replaced; "${SYSTEM:engine}" is kept verbatim.
// An sql or ldap default keeps the type "plain" and kind plain but loses its text. An explicit
// plain default with no text ends with an empty type and kind none. An unknown type keeps its name
// and text but counts as kind none. A bare line feed is widened to CR LF, and an existing CR LF is
// not doubled.
TEST(Element, DefaultsWithSystemVariables)
{
    struct Case {
        const char* xml;
        const char* type;
        const char* value;
        int kind;
    };
    const Case cases[] = {
        {"<default>${system:product} ${system:release}</default>", "plain", "PXT Rerori 3.7.3",
            CElement::kDefaultPlain},
        {"<default type=\"plain\">${system:engine}/${system:isFiller}/${system:isServer}/${system:isPortlet}</default>",
            "plain", "filler/true/false/false", CElement::kDefaultPlain},
        {"<default>${SYSTEM:engine}</default>", "plain", "${SYSTEM:engine}", CElement::kDefaultPlain},
        {"<default type=\"sql\">select 1</default>", "plain", "", CElement::kDefaultPlain},
        {"<default type=\"ldap\">cn</default>", "plain", "", CElement::kDefaultPlain},
        {"<default type=\"plain\"></default>", "", "", CElement::kDefaultNone},
        {"<default type=\"other\">x</default>", "other", "x", CElement::kDefaultNone},
        {"<default>line 1\nline 2</default>", "plain", "line 1\r\nline 2", CElement::kDefaultPlain},
        {"<default>line 1\r\nline 2</default>", "plain", "line 1\r\nline 2", CElement::kDefaultPlain},
        {"", "", "", CElement::kDefaultNone},
    };
    for (const Case& c : cases) {
        const auto element = LoadElement(ElementXml("string-element", c.xml), 1);
        EXPECT_EQ(element->GetDefaultType(), QString::fromUtf8(c.type)) << c.xml;
        EXPECT_EQ(element->GetDefaultText(), QString::fromUtf8(c.value)) << c.xml;
        EXPECT_EQ(element->GetDefaultKind(), c.kind) << c.xml;
    }
    // A script default loses its leading "=". Its "$a" becomes datarow.elements['a'].value. It is
    // wrapped in a function declaring "event", whose result is assigned to the element's own
    // value. Lines are joined with CR LF.
    const auto script = LoadElement(ElementXml("string-element", "<default type=\"script\">=$a + 1</default>"), 1);
    EXPECT_EQ(script->GetDefaultKind(), CElement::kDefaultScript);
    EXPECT_EQ(script->GetDefaultText(),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event;\r\nreturn(datarow.elements['a'].value + 1);"
                       "\r\n}\r\ndatarow.elements[\"e\"].value = wrappedJS();\r\n"));
}

// Attributes are read loosely: transient "true" and nullable "yes" both give 1. A repeating
// transaction sets both the transaction flag and occurrence 2.
TEST(Element, FlagsParametersCalculationAndValidation)
{
    CDataset dataset;
    const auto element
        = LoadElement(ElementXml("number-element",
                          "<remember>true</remember><transaction>repeating</transaction>"
                          "<param name=\"clearIfInvisible\">true</param><param name=\"\">x</param><param name=\"y\"/>"
                          "<calculation><expression>=$a*2</expression>"
                          "<active xsi:type=\"element-condition\" enabled=\"true\"><source element=\"e\"/></active>"
                          "</calculation>"
                          "<custom-validator><script>if (this.value &lt; 0)\nthis.value.error \"negative\"</script>"
                          "</custom-validator>"
                          "<validator><script>ignored in layout 1</script></validator>"
                          "<implementation><param name=\"column\">C1</param></implementation>",
                          "transient=\"true\" nullable=\"yes\""),
            1, &dataset);
    EXPECT_EQ(element->GetName(), QStringLiteral("e"));
    EXPECT_EQ(element->IsTransient(), 1);
    EXPECT_EQ(element->IsNullable(), 1); // "yes" leaves the value of a new element
    EXPECT_EQ(element->GetRemember(), 1);
    EXPECT_EQ(element->HasTransaction(), 1);
    EXPECT_EQ(element->GetOccurrence(), 2);
    // Only one parameter survives: the one with an empty name and the one with no text are both
    // dropped.
    EXPECT_EQ(element->GetParams().size(), 1);
    EXPECT_EQ(element->GetParams().value(QStringLiteral("clearIfInvisible")), QStringLiteral("true"));
    EXPECT_EQ(element->GetImplementation().m_parameters.value(QStringLiteral("column")), QStringLiteral("C1"));

    const CCalculation& calculation = element->GetCalculation();
    EXPECT_EQ(calculation.IsEnabled(), 1);
    EXPECT_EQ(calculation.GetExpression(),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event;\r\nreturn(datarow.elements['a'].value*2);"
                       "\r\n}\r\ndatarow.elements[\"e\"].value = wrappedJS();\r\n"));
    // ASSERT rather than EXPECT, so the static_cast below only runs when the condition really is
    // an element condition.
    ASSERT_EQ(calculation.GetActiveCondition()->GetKind(), CCondition::kElement);
    // The condition's context is the element: its source is the element itself.
    EXPECT_EQ(static_cast<const CElementCondition*>(calculation.GetActiveCondition())->IsSourceContext(), 1);

    // In the custom validator, "this.value" becomes the element's own value and "this.value.error"
    // becomes an assignment to its errorMsg. The escaped "&lt;" arrives as "<". Unlike a
    // calculation, the wrapped function is only called, not assigned. In layout 1 the "validator"
    // child is not read.
    EXPECT_EQ(element->GetValidationScript(),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event;\r\nif (datarow.elements[\"e\"].value < 0)\r\n"
                       "datarow.elements[\"e\"].errorMsg =  \"negative\"\r\n}\r\nwrappedJS();\r\n"));

    struct Case {
        const char* attributes;
        int enabled;
    };
    // Only the exact "false" disables a calculation; "no" leaves it enabled. A calculation with no
    // expression child has an empty expression either way.
    const Case cases[] = {{"", 1}, {"enabled=\"false\"", 0}, {"enabled=\"no\"", 1}, {"enabled=\"true\"", 1}};
    for (const Case& c : cases) {
        const auto withCalculation
            = LoadElement(ElementXml("string-element", std::string("<calculation ") + c.attributes + "/>"), 1);
        EXPECT_EQ(withCalculation->GetCalculation().IsEnabled(), c.enabled) << c.attributes;
        EXPECT_EQ(withCalculation->GetCalculation().GetExpression(), QString()) << c.attributes;
    }

    // In layout 2 the "validator" child supplies the validation script. The parameters of
    // "sql:element" fill the implementation, as "implementation" does in layout 1.
    const auto serverLayout
        = LoadElement(ElementXml("StringElement",
                          "<validator><script>check()</script></validator>"
                          "<sql:element xmlns:sql=\"urn:sql\"><param name=\"p\">1</param></sql:element>"),
            2);
    EXPECT_FALSE(serverLayout->GetValidationScript().isEmpty());
    EXPECT_EQ(serverLayout->GetImplementation().m_parameters.value(QStringLiteral("p")), QStringLiteral("1"));
}

// A value a record holds is judged by its element's own rules, a number as
// a field shows it (rounded to its scale); a calculation's element says so.
TEST(Element, ItsOwnRulesRefuseAValue)
{
    struct Case {
        const char* type;
        const char* children;
        const char* value;
        bool refused;
    };
    // Strings: "<br>" and "<lf>" count as line breaks and are not counted, while "<" alone or
    // "<x>" are ordinary characters. So "ab<lf>c<br>def" is 6 characters against a maximum of 5,
    // and "a<x>b" is 5 against a minimum of 3. Numbers: precision 5 with scale 2 leaves 3 integer
    // digits, so "1234" is refused, while "123.456" rounds to scale and passes. Values ReadNumber
    // rejects are refused, and an empty value never is. A day-first date, with or without a time,
    // passes. A boolean never refuses.
    const Case cases[] = {
        {"string-element", "<max-length>5</max-length>", "abcde", false},
        {"string-element", "<max-length>5</max-length>", "abcdef", true},
        {"string-element", "<max-length>5</max-length>", "abc<br>de", false},
        {"string-element", "<min-length>3</min-length>", "ab", true},
        {"string-element", "<max-length>5</max-length>", "ab<lf>c<br>def", true},
        {"string-element", "<max-length>5</max-length>", "a<b<c", false},
        {"string-element", "<max-length>5</max-length>", "a<b<cd", true},
        {"string-element", "<min-length>3</min-length>", "a<br>b", true},
        {"string-element", "<min-length>3</min-length>", "a<x>b", false},
        {"string-element", "<min-length>2</min-length><max-length>3</max-length>", "<br>ab<lf>c", false},
        {"string-element", "<min-length>2</min-length><max-length>3</max-length>", "<br>a<lf>", true},
        {"string-element", "<min-length>2</min-length><max-length>3</max-length>", "abcd<br>", true},
        {"string-element", "", "a long text without a maximum", false},
        {"number-element", "<precision>5</precision><scale>2</scale>", "123.45", false},
        {"number-element", "<precision>5</precision><scale>2</scale>", "123.456", false},
        {"number-element", "<precision>5</precision><scale>2</scale>", "1234", true},
        {"number-element", "<precision>5</precision><scale>2</scale>", "123457", true},
        {"number-element", "<precision>5</precision><scale>2</scale>", "-123.4", false},
        {"number-element", "<max-value>100</max-value>", "100", false},
        {"number-element", "<max-value>100</max-value>", "520", true},
        {"number-element", "<min-value>0.5</min-value><scale>1</scale>", "0.4", true},
        {"number-element", "", "12a", true},
        {"number-element", "", "1.234.567", true},
        {"number-element", "", "2,5", true},
        {"number-element", "", "5-", true},
        {"number-element", "", "-", true},
        {"number-element", "", ".", true},
        {"number-element", "", "+5", false},
        {"number-element", "", "-.5", false},
        {"number-element", "", "1234567.891", false},
        {"number-element", "<max-value>100</max-value>", "", false},
        {"date-element", "", "03.12.2026", false},
        {"date-element", "", "03.12.2026 10:15:00", false},
        {"date-element", "", "Invalid DateTime", true},
        {"boolean-element", "", "maybe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.children + " '" + c.value + "'");
        const auto element = LoadElement(ElementXml(c.type, c.children), 1);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->RefusesValue(QString::fromUtf8(c.value)), c.refused);
    }
    // A calculation counts only when it is enabled and has an expression. An absent one or a
    // disabled one does not.
    EXPECT_FALSE(LoadElement(ElementXml("number-element", ""), 1)->IsCalculated());
    EXPECT_TRUE(LoadElement(ElementXml("number-element", "<calculation><expression>=1</expression></calculation>"), 1)
                    ->IsCalculated());
    EXPECT_FALSE(LoadElement(
        ElementXml("number-element", "<calculation enabled=\"false\"><expression>=1</expression></calculation>"), 1)
                     ->IsCalculated());
}

// Whether the calculations take a value asks where it came from: the result
// of an element's own calculation (or the value stored for it) is taken
// past the element's bounds, a value typed over the calculation is judged
// as any typed value is.
TEST(Element, ACalculatedResultIsTakenAndAValueTypedOverItJudged)
{
    // Both elements cap the value at 40. Only the first has a calculation, which sets 30 when the
    // element is empty.
    const auto calculated = LoadElement(ElementXml("number-element",
                                            "<max-value>40</max-value><calculation><expression>"
                                            "if ($e.empty) { this.value = 30; }</expression></calculation>"),
        1);
    const auto typed = LoadElement(ElementXml("number-element", "<max-value>40</max-value>"), 1);
    // A calculated or stored 99 on the calculated element is taken despite the cap. Typed over it,
    // the same 99 is refused, while 35 passes. On the plain element even a stored 99 is refused,
    // because only a calculated element's values escape its rules. An empty typed value is never
    // refused.
    const struct {
        const CElement* element;
        const char* value;
        ValueSource source;
        bool refused;
    } cases[] = {
        {calculated.get(), "99", ValueSource::Calculated, false},
        {calculated.get(), "99", ValueSource::Stored, false},
        {calculated.get(), "99", ValueSource::Typed, true},
        {calculated.get(), "35", ValueSource::Typed, false},
        {typed.get(), "99", ValueSource::Stored, true},
        {typed.get(), "99", ValueSource::Typed, true},
        {typed.get(), "", ValueSource::Typed, false},
    };
    for (const auto& c : cases) {
        // The source is printed as its integer value, since ValueSource has no text form here.
        SCOPED_TRACE(
            std::string(c.value) + " " + std::to_string(int(c.source)) + (c.element == typed.get() ? " typed" : ""));
        EXPECT_EQ(c.element->RefusesValueFrom(QString::fromLatin1(c.value), c.source), c.refused);
    }
}

// A calculation and a validation script name the elements they read, each
// once: "$name", "this" (their own element) and the elements array written
// out.
TEST(Element, ScriptsNameTheElementsTheyRead)
{
    // Names are listed once each, in order of first mention, so "$a - $b * $a" reads a then b. In
    // the second case, "$e" and "this" both mean the element itself (id "e"), giving one entry.
    // Both quote styles of the written elements array are recognised, and a script naming no
    // element reads nothing.
    const struct {
        const char* expression;
        QStringList reads;
    } cases[] = {
        {"=$a - $b * $a", {QStringLiteral("a"), QStringLiteral("b")}},
        {"if ($e.empty) { this.value = 30; }", {QStringLiteral("e")}},
        {"return datarow.elements[\"x y\"].value + datarow.elements['z'].value;",
            {QStringLiteral("x y"), QStringLiteral("z")}},
        {"return 7;", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string script = std::string(c.expression);
        EXPECT_EQ(
            LoadElement(
                ElementXml("number-element", "<calculation><expression>" + script + "</expression></calculation>"), 1)
                ->GetCalculation()
                .GetReadElementNames(),
            c.reads);
        // The same script placed in a custom validator must yield the same names through the
        // element's validation.
        EXPECT_EQ(
            LoadElement(
                ElementXml("number-element", "<custom-validator><script>" + script + "</script></custom-validator>"), 1)
                ->GetValidation()
                .GetReadElementNames(),
            c.reads);
    }
}

// SetKey gives an element with no occurrence the occurrence 1. An element that is already
// repeating keeps occurrence 2.
TEST(Element, KeyFlagSetsOccurrence)
{
    const auto plain = LoadElement(ElementXml("string-element", ""), 1);
    plain->SetKey(1);
    EXPECT_EQ(plain->IsKey(), 1);
    EXPECT_EQ(plain->GetOccurrence(), 1);
    const auto once = LoadElement(ElementXml("string-element", "<transaction>repeating</transaction>"), 1);
    once->SetKey(1);
    EXPECT_EQ(once->GetOccurrence(), 2);
}

// Layout 1 reads "dataset" and "element" attributes. Layout 2 reads a "/dataset/@element" path
// instead and ignores those attributes, so the last row is left empty. A path without "@" gives
// only the dataset. GetValueText returns the dataset name and GetNameText the element name.
TEST(Binding, PathsAndResolution)
{
    struct Case {
        int mode;
        const char* attributes;
        const char* dataset;
        const char* element;
    };
    const Case cases[] = {
        {1, "dataset=\"primary\" element=\"name\"", "primary", "name"},
        {2, "path=\"/primary/@name\"", "primary", "name"},
        {2, "path=\"/primary\"", "primary", ""},
        {2, "dataset=\"primary\" element=\"name\"", "", ""},
    };
    for (const Case& c : cases) {
        const pxml::Document doc = pxml::Document::LoadXml(std::string("<binding ") + c.attributes + "/>");
        CBinding binding;
        // Only the names are loaded here; nothing is resolved, because no model is involved and
        // the element pointer stays null.
        binding.Load(1, doc.DocumentElement(), c.mode);
        EXPECT_EQ(binding.GetValueText(), QString::fromUtf8(c.dataset)) << c.attributes;
        EXPECT_EQ(binding.GetNameText(), QString::fromUtf8(c.element)) << c.attributes;
    }
}

} // namespace
