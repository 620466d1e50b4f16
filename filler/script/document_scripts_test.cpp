#include "filler/script/document_scripts.h"
#include "filler/script/script_processor.h"

#include "filler/document/memfile_bytes.h"
#include "filler/document/package_reader.h"
#include "filler/document/package_writer.h"
#include "filler/document/test_host.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/model/dataset.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/model_test_support.h"
#include "filler/model/script_text.h"
#include "filler/model/xml_archive.h"
#include "filler/script/script_engine.h"
#include "filler/script/script_process.h"
#include "filler/script/script_test_support.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "testing/processes.h"
#include "testing/thread_cpu_time.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>

#include <QTemporaryDir>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = ScriptProblem::Kind;
using Source = ScriptProblem::Source;
using Values = std::map<QString, QString>;

// A form of the 2.x layout with one primary dataset.
std::string FormXml(const std::string& elements, const std::string& scripts = {})
{
    return "<form xmlns=\"http://schemas.orvane.example/pxt/form-2.1.xsd\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"test\">"
        + scripts + "<model><dataset id=\"d\" xsi:type=\"memory-dataset\" usage=\"primary\">" + elements
        + "</dataset></model></form>";
}

std::unique_ptr<CForm> LoadForm(const std::string& elements, const std::string& scripts = {})
{
    auto form = std::make_unique<CForm>();
    const pxml::Document document = pxml::Document::LoadXml(FormXml(elements, scripts));
    form->Load(CSchemaObject::kLoadAll, document.DocumentElement(), 1);
    return form;
}

// The elements most tests use.
const std::string kElements = R"(
    <element id="s" xsi:type="string-element"/>
    <element id="s2" xsi:type="string-element"/>
    <element id="n2" xsi:type="number-element"><scale>2</scale></element>
    <element id="n0" xsi:type="number-element"/>
    <element id="b" xsi:type="boolean-element"/>
    <element id="d" xsi:type="date-element"/>
)";

QByteArray WriteData(CFormData& data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive archive(buffer);
    archive.WriteString(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"));
    data.WriteXml(archive);
    archive.Close();
    return bytes;
}

// The marks a record holds of the calculations left as they were.
QStringList Marked(const CInstance& instance)
{
    QStringList names(
        instance.GetDataRow().GetNotRecalculated().cbegin(), instance.GetDataRow().GetNotRecalculated().cend());
    names.sort();
    return names;
}

class DocumentScripts : public ::testing::Test {
protected:
    void Load(const std::string& elements, const std::string& scripts = {})
    {
        instance.reset();
        form = LoadForm(elements, scripts);
        instance = std::make_unique<CInstance>(form.get());
    }

    void SetValues(const Values& values)
    {
        for (const auto& [name, value] : values) {
            instance->SetValue(name, value);
        }
    }

    QString Value(const QString& name) const { return instance->GetDataRow().GetValue(name); }

    // A button's script, as the form writes it.
    QString RunButton(const QString& text)
    {
        return scripts.RunScript(*form, *instance, WrapScriptFunction(text, QString(), QString(), false));
    }

    // The string value of an expression, evaluated with the elements array
    // as scope.
    QString Eval(const QString& expression)
    {
        return scripts.RunScriptText(QString(), QStringLiteral("String(") + expression + u')', 1);
    }

    CRecordingScriptHost host;
    CDocumentScripts scripts {host};
    std::unique_ptr<CForm> form;
    std::unique_ptr<CInstance> instance;
};

// The edge cases of the script side, each a button script over the values:
// what the data row holds after the script ran and its values were read back.
TEST_F(DocumentScripts, ValuesTravelToTheScriptAndBack)
{
    struct Case {
        const char* script;
        Values before;
        Values after;
    };
    const Case cases[] = {
        {"$n2 = 2.125;", {}, {{"n2", "2.13"}}},
        // What binary arithmetic leaves below the places is not stored.
        {"$n2 = 20 * 0.285;", {}, {{"n2", "5.7"}}},
        {"$n2 = 0.1 + 0.2;", {}, {{"n2", "0.3"}}},
        {"$n0 = -2.5;", {}, {{"n0", "-2"}}},
        {"$n0 = 2.5;", {}, {{"n0", "3"}}},
        // A number no script assigned reads back as saved, even when read;
        // the scripts read it as the record holds it, every place of it.
        {"var x = $n2 + 1; $s = String(x);", {{"n2", "12.345"}}, {{"n2", "12.345"}, {"s", "13.345"}}},
        {"$n2 = $n2 * 10;", {{"n2", "10.004"}}, {{"n2", "100.04"}}},
        {"$n0 = $n2 * 1000;", {{"n2", "7.125"}}, {{"n0", "7125"}}},
        // An empty string is null, and empty.
        {"$s2 = String($s.empty) + ' ' + ($s === null);", {{"s", ""}}, {{"s2", "true true"}}},
        // What is no finite number stands for no number: empty.
        {"$n0 = 1/0;", {{"n0", "4"}}, {{"n0", ""}}},
        {"$n0 = -1/0;", {{"n0", "4"}}, {{"n0", ""}}},
        {"$n0 = 0/0;", {{"n0", "4"}}, {{"n0", ""}}},
        {"$n2 = 5 / $n0;", {{"n0", ""}, {"n2", "4"}}, {{"n2", ""}}},
        {"$n2 = 1e308 * 10;", {{"n2", "4"}}, {{"n2", ""}}},
        {"$s = 1/0;", {{"s", "x"}}, {{"s", ""}}},
        {"$s = -1/0;", {{"s", "x"}}, {{"s", ""}}},
        {"$s = 0/0;", {{"s", "x"}}, {{"s", ""}}},
        // A number in plain digits, however large or small; its places as
        // its value has them.
        {"$n2 = 1e21;", {}, {{"n2", "1000000000000000000000"}}},
        {"$n2 = -1e22 / 8;", {}, {{"n2", "-1250000000000000000000"}}},
        {"$n2 = 1e14 / 3;", {}, {{"n2", "33333333333333.33"}}},
        {"$n2 = 1e14 * 1.005;", {}, {{"n2", "100500000000000"}}},
        {"$n0 = 1234567890123456.8;", {}, {{"n0", "1234567890123457"}}},
        // A box reads as it shows: "true" in any case is true, anything
        // else false, a box without a value too; what the script did not
        // assign stays as the record holds it.
        {"$s = String($b);", {{"b", "TRUE"}}, {{"s", "true"}, {"b", "TRUE"}}},
        {"$s = String($b);", {{"b", "true"}}, {{"s", "true"}}},
        {"$s = String($b);", {{"b", ""}}, {{"s", "false"}, {"b", ""}}},
        // A typed 0 is kept, but counts as empty; an empty number reads 0 and is empty.
        {"$s = $n0.empty + ' ' + $n0 + ' ' + $n0._empty;", {{"n0", "0"}}, {{"s", "true 0 0"}, {"n0", "0"}}},
        {"$s = $n0.empty + ' ' + $n0 + ' ' + $n0._empty;", {{"n0", ""}}, {{"s", "true 0 1"}, {"n0", ""}}},
        {"$n0 = null;", {{"n0", "5"}}, {{"n0", ""}}},
        {"$n0 = 'abc';", {{"n0", "5"}}, {{"n0", ""}}},
        {"$b = !$b;", {{"b", "false"}}, {{"b", "true"}}},
        {"$d = $d;", {{"d", "03.08.2026"}}, {{"d", "03.08.2026"}}},
        {"$s = $s2 + $s2;", {{"s2", "ab"}}, {{"s", "abab"}}},
        {"$s = null;", {{"s", "x"}}, {{"s", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Load(kElements);
        SetValues(c.before);
        RunButton(QString::fromUtf8(c.script));
        for (const auto& [name, value] : c.after) {
            EXPECT_EQ(Value(name), value) << name.toStdString();
        }
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// A calculation of statements that gives a value on some paths only: a run
// on a path without one (no value returned, this.value not set) keeps what
// the element holds, whether an earlier run gave it, the record held it or
// the person typed it over a suggestion; one that sets the value and
// returns nothing keeps what it set.
TEST_F(DocumentScripts, ACalculationThatGivesNoValueKeepsItsElementsValue)
{
    Load(R"(
        <element id="a" xsi:type="number-element"/>
        <element id="flag" xsi:type="number-element">
            <calculation><expression>if ($a > 5) { return 1; }</expression></calculation>
        </element>
        <element id="label" xsi:type="string-element">
            <calculation><expression>if ($a > 5) { this.value = 'high'; }</expression></calculation>
        </element>
        <element id="kept" xsi:type="number-element">
            <calculation><expression>this.value = $a * 2; return;</expression></calculation>
        </element>
        <element id="suggested" xsi:type="number-element">
            <calculation><expression>if ($suggested.empty) { this.value = 7; }</expression></calculation>
        </element>
        <element id="proposed" xsi:type="string-element">
            <calculation><expression>if ($proposed === null) { return 'none'; }</expression></calculation>
        </element>
    )");
    struct Step {
        Values typed;
        Values after;
    };
    const Step steps[] = {
        {{{"a", "9"}}, {{"flag", "1"}, {"label", "high"}, {"kept", "18"}, {"suggested", "12"}, {"proposed", "own"}}},
        {{{"a", "2"}}, {{"flag", "1"}, {"label", "high"}, {"kept", "4"}, {"suggested", "12"}, {"proposed", "own"}}},
        // What the person types over a suggestion is kept at the commit.
        {{{"suggested", "3"}, {"proposed", "mine"}}, {{"suggested", "3"}, {"proposed", "mine"}}},
        // Emptied otherwise than by the person's typing, the suggestion
        // comes back.
        {{{"suggested", ""}, {"proposed", ""}}, {{"suggested", "7"}, {"proposed", "none"}}},
    };
    // A record saved with values, opened where the calculations give none:
    // each keeps what the record holds.
    SetValues({{"a", "2"}, {"flag", "1"}, {"label", "high"}, {"suggested", "12"}, {"proposed", "own"}});
    scripts.OnDataChanged(*form, *instance);
    for (const auto& [name, value] :
        Values {{"flag", "1"}, {"label", "high"}, {"kept", "4"}, {"suggested", "12"}, {"proposed", "own"}}) {
        EXPECT_EQ(Value(name), value) << name.toStdString();
    }
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed.begin()->second.toStdString());
        SetValues(step.typed);
        scripts.OnDataChanged(*form, *instance);
        for (const auto& [name, value] : step.after) {
            EXPECT_EQ(Value(name), value) << name.toStdString();
        }
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// A field the person empties stays empty against its own suggestion, which
// asks whether the field is empty ("_empty", ".empty", "=== null"): the
// emptying is typed over the suggestion as a value is, commit after commit.
// A calculation that does not read its element still gives its result, the
// others read the element as empty, and a field emptied otherwise than by
// typing takes the suggestion again.
TEST_F(DocumentScripts, AFieldThePersonEmptiedKeepsItsSuggestionAway)
{
    Load(R"(
        <element id="a" xsi:type="number-element"/>
        <element id="reminder" xsi:type="number-element">
            <calculation><expression>if ($reminder._empty == 1) { this.value = 7; }</expression></calculation>
        </element>
        <element id="city" xsi:type="string-element">
            <calculation><expression>if ($city.empty) { return 'Berlin'; }</expression></calculation>
        </element>
        <element id="proposed" xsi:type="string-element">
            <calculation><expression>if ($proposed === null) { return 'none'; }</expression></calculation>
        </element>
        <element id="total" xsi:type="number-element">
            <calculation><expression>=$a * 2</expression></calculation>
        </element>
        <element id="reminderGiven" xsi:type="string-element">
            <calculation><expression>=$reminder._empty == 1 ? 'no' : 'yes'</expression></calculation>
        </element>
    )");
    struct Step {
        const char* what;
        Values typed;
        Values stored;
        Values after;
    };
    const Step steps[] = {
        {"a new record", {{"a", "3"}}, {},
            {{"reminder", "7"}, {"city", "Berlin"}, {"proposed", "none"}, {"total", "6"}, {"reminderGiven", "yes"}}},
        {"emptied by the person", {{"reminder", ""}, {"city", ""}, {"proposed", ""}, {"total", ""}}, {},
            {{"reminder", ""}, {"city", ""}, {"proposed", ""}, {"total", "6"}, {"reminderGiven", "no"}}},
        {"another commit", {{"a", "4"}}, {},
            {{"reminder", ""}, {"city", ""}, {"proposed", ""}, {"total", "8"}, {"reminderGiven", "no"}}},
        {"typed over", {{"reminder", "5"}, {"city", "Rome"}}, {},
            {{"reminder", "5"}, {"city", "Rome"}, {"proposed", ""}, {"reminderGiven", "yes"}}},
        {"emptied by no typing", {}, {{"reminder", ""}, {"city", ""}},
            {{"reminder", "7"}, {"city", "Berlin"}, {"proposed", ""}, {"reminderGiven", "yes"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [name, value] : step.typed) {
            instance->SetValue(name, value, ValueSource::Typed);
        }
        SetValues(step.stored);
        scripts.OnDataChanged(*form, *instance);
        for (const auto& [name, value] : step.after) {
            EXPECT_EQ(Value(name), value) << name.toStdString();
        }
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// A record's values reach the calculations as their fields read them: a box
// as it shows (unticked, false, without a value), a number as the data
// writes one, a text that is no number as empty, whoever gave it (a
// calculated element's stored "abc" takes its suggestion). What the
// calculations did not assign stays as the record holds it.
TEST_F(DocumentScripts, ARecordsValuesAreReadAsTheirFieldsReadThem)
{
    Load(R"(
        <element id="b" xsi:type="boolean-element"/>
        <element id="n" xsi:type="number-element"><scale>2</scale></element>
        <element id="c" xsi:type="number-element">
            <calculation><expression>if ($c._empty == 1) { this.value = 7; }</expression></calculation>
        </element>
        <element id="read" xsi:type="string-element">
            <calculation><expression>=String($b) + ' ' + $n + ' ' + $n._empty</expression></calculation>
        </element>
    )");
    const struct {
        const char* b;
        const char* n;
        const char* c;
        const char* read;
        const char* calculated;
    } cases[] = {
        {"", "", "", "false 0 1", "7"},
        {"True", "+5", "abc", "true 5 0", "7"},
        {"FALSE", "1e1", "1.234.567", "false 0 1", "7"},
        {"true", "5 ", "3", "true 0 1", "3"},
        {"yes", "-.5", "-", "false -0.5 0", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.b) + " / " + c.n + " / " + c.c);
        instance = std::make_unique<CInstance>(form.get());
        SetValues({{"b", c.b}, {"n", c.n}, {"c", c.c}});
        scripts.OnDataChanged(*form, *instance);
        EXPECT_EQ(Value(QStringLiteral("read")), QString::fromLatin1(c.read));
        EXPECT_EQ(Value(QStringLiteral("c")), QString::fromLatin1(c.calculated));
        EXPECT_EQ(Value(QStringLiteral("b")), QString::fromLatin1(c.b));
        EXPECT_EQ(Value(QStringLiteral("n")), QString::fromLatin1(c.n));
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// IsEmpty compares loosely, as forms expect: an unticked box and a 0 are
// empty, a "0", a blank and a date are values.
TEST_F(DocumentScripts, IsEmptyComparesLoosely)
{
    struct Case {
        const char* value; // a script expression
        const char* empty;
    };
    const Case cases[] = {
        {"undefined", "true"},
        {"null", "true"},
        {"''", "true"},
        {"false", "true"},
        {"0", "true"},
        {"'0'", "false"},
        {"' '", "false"},
        {"new Date(2024, 2, 5)", "false"},
        {"true", "false"},
        {"'x'", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Load(kElements);
        RunButton(
            QStringLiteral("datarow.elements['s2'].value = %1; $s = String($s2.empty);").arg(QLatin1String(c.value)));
        EXPECT_EQ(Value(QStringLiteral("s")), QLatin1String(c.empty));
    }
    // An unticked and a ticked box, as the data row holds them.
    for (const auto& [stored, empty] : {std::pair {"false", "true"}, {"true", "false"}, {"", "true"}}) {
        Load(kElements);
        SetValues({{QStringLiteral("b"), QString::fromLatin1(stored)}});
        RunButton(QStringLiteral("$s = String(IsEmpty(datarow.elements['b']));"));
        EXPECT_EQ(Value(QStringLiteral("s")), QLatin1String(empty)) << stored;
    }
    EXPECT_TRUE(host.problems.empty());
}

// A calculation asking for the default value assigns the element's default
// text, whatever characters it holds.
TEST_F(DocumentScripts, CalculateDefaultValueAssignsTheDefaultText)
{
    Load(R"(
        <element id="plain" xsi:type="string-element">
            <default>abc</default>
            <calculation><expression>=calculateDefaultValue()</expression></calculation>
        </element>
        <element id="quoted" xsi:type="string-element">
            <default>say "hi" \n\ to O'Neil&#x2028;</default>
            <calculation><expression>=calculateDefaultValue()</expression></calculation>
        </element>
        <element id="lines" xsi:type="string-element">
            <default>one
two</default>
            <calculation><expression>=calculateDefaultValue()</expression></calculation>
        </element>
    )");
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("plain")), u"abc");
    EXPECT_EQ(Value(QStringLiteral("quoted")), QStringLiteral("say \"hi\" \\n\\ to O'Neil\u2028"));
    EXPECT_EQ(Value(QStringLiteral("lines")), u"one\r\ntwo");
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// datarow.elements holds every element by name and by position, with every
// property of the object model; scripts cannot replace what the program
// reads back.
TEST_F(DocumentScripts, ObjectModelHoldsEveryElementByNameAndIndex)
{
    Load(kElements);
    SetValues({{"s", "text"}, {"n2", "1.5"}, {"b", "true"}});
    scripts.PushDataToScript(*form, *instance);
    EXPECT_TRUE(scripts.HasScriptObjects());
    EXPECT_EQ(scripts.GetScriptElementCount(), 6);

    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"datarow.elements.length", "6"},
        {"[0, 1, 2, 3, 4, 5].every(function (i) { var e = datarow.elements[i]; "
         "return e === datarow.elements[e.id]; })",
            "true"},
        {"datarow.elements.map(function (e) { return e.id; }).join()", "s,s2,n2,n0,b,d"},
        {"typeof datarow.elements.s.value + ' ' + datarow.elements.s.value", "string text"},
        {"datarow.elements.s2.value", "null"},
        {"[datarow.elements.s.changedVal, datarow.elements.s._empty, datarow.elements.s.errorMsg]", "1,0,"},
        {"datarow.elements.s.errorMsg === null", "true"},
        {"'scale' in datarow.elements.s", "false"},
        {"typeof datarow.elements.n2.value + ' ' + datarow.elements.n2.value", "number 1.5"},
        {"[datarow.elements.n2.scale, datarow.elements.n2.changedVal, datarow.elements.n2._empty]", "2,0,0"},
        {"[datarow.elements.n0.value, datarow.elements.n0._empty]", "0,1"},
        {"typeof datarow.elements.b.value + ' ' + datarow.elements.b.value", "boolean true"},
        {"Object.keys(datarow.elements.n2).sort().join()", "_empty,changedVal,errorMsg,id,scale,value"},
        {"Object.keys(datarow.elements.s).sort().join()", "_empty,changedVal,errorMsg,id,value"},
        {"typeof IsEmpty", "function"},
        // Fixed in place: assignments to the objects are ignored, and
        // redefinitions fail.
        {"(function () { datarow.elements.s = 5; datarow.elements[0] = 5; datarow = null; "
         "delete datarow.elements.s.value; datarow.elements.s.id = 'x'; "
         "return datarow.elements[0].id + datarow.elements.s.id; })()",
            "ss"},
        {"(function () { try { Object.defineProperty(datarow.elements.n2, 'value', {get: function () {}}); "
         "return 'redefined'; } catch (e) { return e.name; } })()",
            "TypeError"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.expected)) << c.expression;
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// Init scripts run before the element objects are built, see "datarow",
// and have their system placeholders replaced; other scripts do not run.
TEST_F(DocumentScripts, InitScriptsRunWithTheirPlaceholdersReplaced)
{
    Load(kElements, R"(
        <script id="init:main"><body>var engine = system.engine;
var release = system.productInfo.release; var sawDatarow = typeof datarow.elements;
var sawElements = datarow.elements.length;</body></script>
        <script id="helpers"><body>var helpers = 1;</body></script>
    )");
    scripts.PushDataToScript(*form, *instance);
    EXPECT_EQ(Eval(QStringLiteral("[engine, release, sawDatarow, sawElements, typeof helpers].join()")),
        u"filler,3.7.3,object,0,undefined");
    EXPECT_TRUE(form->GetScripts().Lookup(QStringLiteral("init:main"))->GetBody().contains(u"\"filler\""));
    // Later pushes refresh the objects without running the init scripts.
    ASSERT_EQ(Eval(QStringLiteral("engine = 'changed'")), u"changed");
    scripts.PushDataToScript(*form, *instance);
    EXPECT_EQ(Eval(QStringLiteral("engine")), u"changed");
    EXPECT_TRUE(host.problems.empty());
}

// Names, script texts and values outside code page 1252, and characters
// outside the basic plane, survive push, run and pull unchanged.
TEST_F(DocumentScripts, TextOutsideCodePage1252SurvivesTheRoundTrip)
{
    Load(kElements
        + "<element id=\"\xC5\x81\xC3\xB3"
          "d\xC5\xBA\" xsi:type=\"string-element\"/>");
    const QString text = QStringLiteral("\u0141\u00f3d\u017a \U0001F600 \u4e2d\u6587");
    SetValues({{"s", text}});
    RunButton(QStringLiteral("$s2 = $s; datarow.elements[\"\u0141\u00f3d\u017a\"].value = $s + \"\u2014\U0001F431\";"));
    EXPECT_EQ(Value(QStringLiteral("s")), text);
    EXPECT_EQ(Value(QStringLiteral("s2")), text);
    EXPECT_EQ(Value(QStringLiteral("\u0141\u00f3d\u017a")), text + QStringLiteral("\u2014\U0001F431"));
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// A value the pull cannot read keeps what the row held; names the script
// objects do not hold stay too.
TEST_F(DocumentScripts, PullKeepsWhatItCannotReadBack)
{
    Load(kElements);
    SetValues({{"s", "kept"}, {"s2", "also kept"}, {"extra", "outside the model"}, {"n0", "7"}});
    RunButton(QStringLiteral("$s = {toString: function () { throw new Error('no text'); }};"
                             "datarow.elements['s2'] = {id: 's2', value: 'replaced', changedVal: 1};"
                             "$n0 = 8;"));
    EXPECT_EQ(Value(QStringLiteral("s")), u"kept");
    EXPECT_EQ(Value(QStringLiteral("s2")), u"also kept");
    EXPECT_EQ(Value(QStringLiteral("extra")), u"outside the model");
    EXPECT_EQ(Value(QStringLiteral("n0")), u"8");
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].source, Source::Value);
    EXPECT_EQ(host.problems[0].name, u"s");
    EXPECT_TRUE(host.problems[0].message.contains(QStringLiteral("no text"))) << host.problems[0].message.toStdString();
    // Nothing pushed yet for another document's form: the pull changes nothing.
    CDocumentScripts fresh(host);
    const QHash<QString, QString> before = instance->GetDataRow().GetValues();
    fresh.PullDataFromScript(*form, *instance);
    EXPECT_EQ(instance->GetDataRow().GetValues(), before);
}

// A script that freezes the element objects cannot make the program lose
// what the user types next, nor keep the elements from taking new values.
TEST_F(DocumentScripts, FrozenElementsStillTakeNewValues)
{
    Load(kElements);
    SetValues({{"s", "first"}, {"n0", "1"}});
    RunButton(QStringLiteral("$s.value.error \"stale\"; datarow.elements.n0.scale = 1;"
                             "Object.freeze(datarow.elements.s); Object.freeze(datarow.elements.n0);"));
    SetValues({{"s", "second"}, {"n0", "2.5"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("s")), u"second");
    EXPECT_EQ(Value(QStringLiteral("n0")), u"2.5");
    EXPECT_TRUE(scripts.GetScriptErrorText().isEmpty());
    RunButton(QStringLiteral("$n0 = 3.5; $s = $s + '!';"));
    EXPECT_EQ(Value(QStringLiteral("n0")), u"4");
    EXPECT_EQ(Value(QStringLiteral("s")), u"second!");
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// The error texts the scripts set are collected at the pull and cleared by
// the next push.
TEST_F(DocumentScripts, ErrorTextsAreCollectedAtThePull)
{
    Load(kElements);
    RunButton(QStringLiteral("$s.value.error \"Too long\"; datarow.elements.n0.errorMsg = 'Too small';"));
    EXPECT_EQ(scripts.GetScriptErrorText(), u"Too long\r\nToo small");
    RunButton(QStringLiteral("$s = 'fine';"));
    EXPECT_TRUE(scripts.GetScriptErrorText().isEmpty());
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// A calculation that throws is reported once, with its element and line;
// the value typed into the element stays.
TEST_F(DocumentScripts, ThrowingCalculationIsReportedOnceAndKeepsTheValue)
{
    Load(R"(
        <element id="a" xsi:type="number-element"/>
        <element id="total" xsi:type="number-element">
            <calculation><expression>=$a + undefinedThing</expression></calculation>
        </element>
    )");
    SetValues({{"a", "3"}, {"total", "7"}});
    scripts.OnDataChanged(*form, *instance);
    instance->SetValue(QStringLiteral("a"), QStringLiteral("4"));
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("a")), u"4");
    EXPECT_EQ(Value(QStringLiteral("total")), u"7");
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::Run);
    EXPECT_EQ(host.problems[0].source, Source::Calculation);
    EXPECT_EQ(host.problems[0].name, u"total");
    EXPECT_EQ(host.problems[0].line, 1); // the expression's one line
    EXPECT_TRUE(host.problems[0].message.contains(QStringLiteral("undefinedThing")))
        << host.problems[0].message.toStdString();
}

// A problem of an element's script names the line as its author counts the
// lines of the expression or script, not those of the program's wrapper
// around it.
TEST_F(DocumentScripts, ProblemsNameTheAuthorsLine)
{
    const struct {
        const char* what;
        const char* element; // the element "t" with its script
        Source source;
        int line;
    } cases[] = {
        {"an expression", "<calculation><expression>=$a + missingA</expression></calculation>", Source::Calculation, 1},
        {"statements",
            "<calculation><expression>var x = $a;\nvar y = 2;\nreturn x + missingB;</expression>"
            "</calculation>",
            Source::Calculation, 3},
        {"a validation script",
            "<custom-validator><script>var ok = true;\nif (missingC) {}</script></custom-validator>",
            Source::Validation, 2},
        {"a script default", "<default type=\"script\">=missingD</default>", Source::Default, 1},
        {"a line that does not compile", "<calculation><expression>var x = 1;\nvar = ;</expression></calculation>",
            Source::Calculation, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.problems.clear();
        Load("<element id=\"a\" xsi:type=\"number-element\"/><element id=\"t\" xsi:type=\"string-element\">"
            + std::string(c.element) + "</element>");
        SetValues({{"a", "3"}});
        scripts.OnDataChanged(*form, *instance);
        scripts.ApplyScriptDefaults(*form, *instance);
        ASSERT_EQ(host.problems.size(), 1u);
        EXPECT_EQ(host.problems[0].source, c.source);
        EXPECT_EQ(host.problems[0].line, c.line) << DescribeScriptProblem(host.problems[0]).toStdString();
    }
}

// A promise that a form's script leaves rejected with no handler is
// reported under the element or hook whose script left it, once; the values
// the scripts assigned are read back as if nothing had been rejected, and a
// rejection caught within the run is not told.
TEST_F(DocumentScripts, UnhandledRejectionsAreReportedAndTheValuesStay)
{
    Load(R"(
        <element id="a" xsi:type="number-element"/>
        <element id="total" xsi:type="number-element">
            <calculation><expression>=$a * 2 + (Promise.reject(new Error('refused')) ? 0 : 0)</expression></calculation>
        </element>
        <element id="caught" xsi:type="string-element">
            <calculation><expression>=(Promise.reject(new Error('x')).catch(function () {}), 'ok')</expression></calculation>
        </element>
    )",
        R"(<script id="init:hooks"><body>async function renderInstance(x) { await null; throw new Error('hook failed'); }</body></script>)");
    SetValues({{"a", "3"}});
    scripts.OnDataChanged(*form, *instance);
    instance->SetValue(QStringLiteral("a"), QStringLiteral("4"));
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("a")), u"4");
    EXPECT_EQ(Value(QStringLiteral("total")), u"8");
    EXPECT_EQ(Value(QStringLiteral("caught")), u"ok");
    ASSERT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(host.problems[0].kind, Kind::Rejection);
    EXPECT_EQ(host.problems[0].source, Source::Calculation);
    EXPECT_EQ(host.problems[0].name, u"total");
    EXPECT_TRUE(host.problems[0].message.contains(QStringLiteral("refused"))) << host.problems[0].message.toStdString();
    EXPECT_EQ(host.problems[1].kind, Kind::Rejection);
    EXPECT_EQ(host.problems[1].source, Source::Hook);
    EXPECT_EQ(host.problems[1].name, u"renderInstance");
    EXPECT_TRUE(host.problems[1].message.contains(QStringLiteral("hook failed")))
        << host.problems[1].message.toStdString();
}

// An endless calculation is ended by its limit and told; the typed values
// stay, are saved and read back. The next commits run it again (an honest
// calculation may have overrun once), and once it has passed its whole limit
// on three commits in a row it is stopped by name and not run again (what a
// later commit costs the thread shows it).
TEST_F(DocumentScripts, RunawayCalculationIsEndedAndTheDataIsSaved)
{
    form = LoadForm(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>while (true) {}</expression></calculation>
        </element>
    )");
    auto data = std::make_unique<CFormData>(form.get(), nullptr);
    data->AddInstance(std::make_unique<CInstance>(form.get()));
    CInstance& current = *data->GetCurrentInstance();
    current.SetValue(QStringLiteral("remaining"), QStringLiteral("5"));
    // The run's own limit alone ends it (no budget of the busy stretch).
    scripts.SetTimeLimit(300ms);
    scripts.SetBudget(ScriptBudget::Unbounded());

    current.SetValue(QStringLiteral("days"), QStringLiteral("10"));
    scripts.OnDataChanged(*form, current);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].name, u"remaining");
    EXPECT_EQ(current.GetDataRow().GetValue(QStringLiteral("days")), u"10");
    EXPECT_EQ(current.GetDataRow().GetValue(QStringLiteral("remaining")), u"5");

    EXPECT_FALSE(host.problems[0].blocked);

    for (int commit = 2; commit <= CScriptProcessor::kOverrunsToBlock; ++commit) {
        current.SetValue(QStringLiteral("days"), QString::number(8 + commit));
        scripts.OnDataChanged(*form, current);
    }
    ASSERT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(host.problems[1].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[1].name, u"remaining");
    EXPECT_TRUE(host.problems[1].blocked);

    // The stopped calculation is not run again: a run would spin on this
    // thread for its whole limit.
    current.SetValue(QStringLiteral("days"), QStringLiteral("11"));
    const auto cpuBefore = tesstest::ThreadCpuTime();
    scripts.OnDataChanged(*form, current);
    EXPECT_LT(tesstest::ThreadCpuTime() - cpuBefore, 150ms);
    EXPECT_EQ(host.problems.size(), 2u);

    const QByteArray saved = WriteData(*data);
    CFormData reread(form.get(), nullptr);
    reread.Load(CSchemaObject::kLoadAll,
        pxml::Document::LoadXml(std::string_view(saved.constData(), size_t(saved.size()))).DocumentElement(), 1);
    ASSERT_EQ(reread.GetInstanceCount(), 1);
    EXPECT_EQ(reread.GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("days")), u"11");
    EXPECT_EQ(reread.GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("remaining")), u"5");
}

// When the commit's scripts run out of time, what finished is read back
// (a number too, which needs no script to be read) and what did not keeps
// its value, named in the one notice of the commit. An endless calculation
// takes its share first; a quick one after it finishes; a second endless one
// gets what is left and is ended, which spends the commit's scripts; a quick
// one after it is left out.
TEST_F(DocumentScripts, WhatFinishedIsReadBackWhenTheWorkRunsOut)
{
    Load(R"(
        <element id="x" xsi:type="number-element"/>
        <element id="first" xsi:type="number-element">
            <calculation><expression>while (true) {}</expression></calculation>
        </element>
        <element id="twice" xsi:type="number-element">
            <calculation><expression>=$x * 2</expression></calculation>
        </element>
        <element id="second" xsi:type="number-element">
            <calculation><expression>while (true) {}</expression></calculation>
        </element>
        <element id="plus" xsi:type="number-element">
            <calculation><expression>return $x + 1;</expression></calculation>
        </element>
    )");
    scripts.SetTimeLimit(20s);
    ScriptBudget budget;
    budget.busy = 400ms;
    scripts.SetBudget(budget);
    SetValues({{"x", "3"}, {"plus", "9"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("twice")), u"6");
    EXPECT_EQ(Value(QStringLiteral("plus")), u"9");
    EXPECT_EQ(Value(QStringLiteral("x")), u"3");
    const auto busy = std::find_if(host.problems.begin(), host.problems.end(),
        [](const ScriptProblem& problem) { return problem.kind == Kind::BusyLimit; });
    ASSERT_NE(busy, host.problems.end());
    EXPECT_EQ(busy->notRecalculated, QStringList({QStringLiteral("second"), QStringLiteral("plus")}));
    const QString notice = DescribeScriptProblem(*busy);
    EXPECT_TRUE(notice.contains(QStringLiteral("'second', 'plus'"))) << notice.toStdString();
    EXPECT_EQ(std::count_if(host.problems.begin(), host.problems.end(),
                  [](const ScriptProblem& problem) { return problem.kind == Kind::BusyLimit; }),
        1);
    // What did not finish is marked in the record, and told in one notice.
    const QStringList left {QStringLiteral("first"), QStringLiteral("plus"), QStringLiteral("second")};
    EXPECT_EQ(Marked(*instance), left);
    ASSERT_EQ(host.notRecalculated.size(), 1u);
    QStringList told = host.notRecalculated[0];
    told.sort();
    EXPECT_EQ(told, left);
}

// The opening's runs, squeezed together into one piece of work, do not
// count toward blocking: an honest calculation that overran twice there and
// whose runs then mostly fit goes on calculating. One that overruns two runs
// in three is stopped within three runs, however often it ends in time.
TEST_F(DocumentScripts, MostRunsOverTheirTimeStopACalculation)
{
    Load(R"(
        <element id="x" xsi:type="number-element"/>
        <element id="honest" xsi:type="number-element">
            <calculation><expression>if (slow) { while (true) {} } return $x + 1;</expression></calculation>
        </element>
        <element id="twoInThree" xsi:type="number-element">
            <calculation><expression>runs = runs + 1; if (runs % 3 != 0) { while (true) {} } this.value = runs;</expression></calculation>
        </element>
    )",
        R"(<script id="init:state"><body>var slow = true; var runs = 0;</body></script>)");
    scripts.SetTimeLimit(100ms);
    scripts.SetBudget(ScriptBudget::Unbounded());
    scripts.CountOverruns(false);
    for (int opening = 0; opening < 2; ++opening) {
        scripts.OnDataChanged(*form, *instance);
    }
    scripts.CountOverruns(true);
    const auto stopped = [this](const char* name) {
        return std::any_of(host.problems.begin(), host.problems.end(), [name](const ScriptProblem& problem) {
            return problem.kind == Kind::TimeLimit && problem.blocked && problem.name == QLatin1String(name);
        });
    };
    EXPECT_FALSE(stopped("honest"));
    // The honest one overruns one commit in four after the opening.
    for (int commit = 1; commit <= 12; ++commit) {
        RunButton(commit % 4 == 0 ? QStringLiteral("slow = true;") : QStringLiteral("slow = false;"));
        SetValues({{"x", QString::number(commit)}});
        scripts.OnDataChanged(*form, *instance);
        if (commit % 4 != 0) {
            EXPECT_EQ(Value(QStringLiteral("honest")), QString::number(commit + 1)) << commit;
        }
    }
    EXPECT_FALSE(stopped("honest"));
    EXPECT_TRUE(stopped("twoInThree"));
    // It ran twice at the opening, and at most three times after it (two of
    // which passed their time), not at each of the twelve commits.
    EXPECT_LE(Eval(QStringLiteral("runs")).toInt(), 5);
}

// Twelve init scripts that each loop until their limit keep the window's
// thread busy only about as long as the budget of one piece of work: the
// runaways are ended and blocked one by one, the rest of them do not run
// in that work (told once), and the form's scripts go on: values typed
// later are calculated, a button's script runs.
TEST_F(DocumentScripts, EndlessInitScriptsTakeOnePieceOfWork)
{
    std::string inits;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        inits += "<script id=\"init:loop" + n + "\"><body>var n" + n + " = 0; while (true) { ++n" + n
            + "; }</body></script>";
    }
    Load(kElements, inits);
    scripts.SetTimeLimit(400ms);
    ScriptBudget budget;
    budget.busy = 700ms;
    scripts.SetBudget(budget);
    SetValues({{"s", "kept"}});
    const auto cpuBefore = tesstest::ThreadCpuTime();
    {
        pclock::WorkScope open(60s);
        scripts.PushDataToScript(*form, *instance);
    }
    EXPECT_LT(tesstest::ThreadCpuTime() - cpuBefore, 3s);
    // The first is ended by its own limit and blocked; the second, given
    // what was left, is ended without being blocked; the rest wait.
    ASSERT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].timeLimitMs, 400);
    EXPECT_EQ(host.problems[1].kind, Kind::BusyLimit);
    EXPECT_EQ(host.problems[1].source, Source::Init);
    EXPECT_TRUE(scripts.IsRunning());
    EXPECT_EQ(Value(QStringLiteral("s")), u"kept");
    EXPECT_EQ(RunButton(QStringLiteral("$s = 'changed';")), QString());
    EXPECT_EQ(Value(QStringLiteral("s")), u"changed");
}

// A day of commits leaves the engine holding what it held after the first
// ones: a form of 200 chained calculations takes 1,500 commits, every
// calculation comes out right, none is compiled again after the first
// commit (compiling every calculation again at each commit left some hundred
// KiB of garbage a commit, which the collector let pile up to tens of MiB),
// and what the scripts hold after a full collection has not grown. Both are
// measured where the collector's timing moves nothing.
TEST_F(DocumentScripts, CommitsLeaveNothingBehind)
{
    std::string elements = R"(<element id="days" xsi:type="number-element"/>)";
    for (int i = 1; i <= 200; ++i) {
        const std::string before = i == 1 ? "days" : "c" + std::to_string(i - 1);
        elements += "<element id=\"c" + std::to_string(i) + "\" xsi:type=\"number-element\"><calculation><expression>=$"
            + before + " + 1</expression></calculation></element>";
    }
    Load(elements);
    // What is measured is memory and compiles: no commit is cut short by a
    // machine busy enough to make one take its second.
    scripts.SetBudget(ScriptBudget::Unbounded());
    size_t base = 0;
    uint64_t compiled = 0;
    for (int commit = 1; commit <= 1500; ++commit) {
        SetValues({{"days", QString::number(commit % 50)}});
        scripts.OnDataChanged(*form, *instance);
        ASSERT_EQ(Value(QStringLiteral("c200")), QString::number(commit % 50 + 200))
            << commit
            << (host.problems.empty() ? std::string() : DescribeScriptProblem(host.problems.front()).toStdString());
        if (commit == 1) {
            compiled = scripts.CompiledScriptCount();
        }
        if (commit == 100) {
            base = scripts.EngineHeapBytes();
        }
    }
    EXPECT_GE(compiled, 200u);
    EXPECT_EQ(scripts.CompiledScriptCount(), compiled);
    const size_t end = scripts.EngineHeapBytes();
    EXPECT_GT(base, 0u);
    EXPECT_LT(int64_t(end) - int64_t(base), int64_t(256) << 10)
        << "base " << (base >> 10) << " KiB, end " << (end >> 10) << " KiB";
    EXPECT_TRUE(host.problems.empty());
}

// However long a document lives, its calculations go on: 20,000 commits
// whose scripts the clock shows taking 5 ms each (far more than a minute in
// all) each calculate.
TEST_F(DocumentScripts, CommitsKeepCalculatingAllDay)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>=30 - $days</expression></calculation>
        </element>
    )");
    // Each reading moves the clock on: every run takes 5 ms.
    scripts.SetRunCost(5ms);
    scripts.SetBudget(ScriptBudget {});
    for (int i = 0; i < 20000; ++i) {
        const int days = i % 30;
        SetValues({{"days", QString::number(days)}});
        scripts.OnDataChanged(*form, *instance);
        ASSERT_EQ(Value(QStringLiteral("remaining")), QString::number(30 - days)) << i;
    }
    EXPECT_TRUE(host.problems.empty());
}

// What the form takes back from the scripts is bounded: a value, an error
// text or a default's result of more than the bound is not taken (the
// element keeps what it held), told once per element, and the process does
// not copy it; values within the bound are taken as ever.
TEST_F(DocumentScripts, TextsPastTheBoundAreNotTaken)
{
    Load(R"(
        <element id="big" xsi:type="string-element">
            <calculation><expression>='x'.repeat(4194304)</expression></calculation>
        </element>
        <element id="note" xsi:type="string-element">
            <calculation><expression>=(datarow.elements['note'].errorMsg = 'e'.repeat(4194304)) ? 'fine' : ''</expression></calculation>
        </element>
        <element id="made" xsi:type="string-element">
            <default type="script">='y'.repeat(4194304)</default>
        </element>
    )");
    SetValues({{"big", "before"}});
    scripts.PushDataToScript(*form, *instance);
    scripts.ApplyScriptDefaults(*form, *instance);
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("big")), u"before");
    EXPECT_EQ(Value(QStringLiteral("note")), u"fine");
    EXPECT_EQ(Value(QStringLiteral("made")).size(), 0);
    EXPECT_TRUE(scripts.GetScriptErrorText().isEmpty());
    std::vector<QString> told;
    for (const ScriptProblem& problem : host.problems) {
        if (problem.kind == Kind::ValueTooLarge) {
            told.push_back(problem.name);
            EXPECT_EQ(problem.sizeLimitKiB, 2048);
        }
    }
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<QString> {QStringLiteral("big"), QStringLiteral("made"), QStringLiteral("note")}));
    // Told once: a second commit adds nothing.
    const size_t problems = host.problems.size();
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(host.problems.size(), problems);
}

// The values of all records read back together are bounded as well.
TEST_F(DocumentScripts, TheDocumentsReadBackValuesAreBounded)
{
    Load(R"(
        <element id="part" xsi:type="string-element">
            <calculation><expression>='z'.repeat(1000000)</expression></calculation>
        </element>
    )");
    std::vector<std::unique_ptr<CInstance>> records;
    int taken = 0;
    for (int i = 0; i < 8; ++i) {
        records.push_back(std::make_unique<CInstance>(form.get()));
        scripts.OnDataChanged(*form, *records.back());
        taken += records.back()->GetDataRow().GetValue(QStringLiteral("part")).size() == 1000000 ? 1 : 0;
    }
    EXPECT_EQ(taken, int(CDocumentScripts::kMaxDocumentChars / 1000000));
    ASSERT_FALSE(host.problems.empty());
    EXPECT_EQ(host.problems.back().kind, Kind::ValuesTooLarge);
    EXPECT_EQ(host.problems.back().sizeLimitKiB, int(CDocumentScripts::kMaxDocumentChars * 2 / 1024));
}

// A record's own values, however long (read from the register or typed),
// are no text a script made: read back as they are, nothing is refused or
// told of them, and they leave the bound of what the scripts make whole: a
// calculation's short value beside them is taken. The scripts read them
// whole.
TEST_F(DocumentScripts, ARecordsOwnLongValuesAreNoScriptsText)
{
    Load(R"(
        <element id="a" xsi:type="string-element"/>
        <element id="b" xsi:type="string-element"/>
        <element id="c" xsi:type="string-element"/>
        <element id="d" xsi:type="string-element"/>
        <element id="e" xsi:type="string-element"/>
        <element id="f" xsi:type="string-element"/>
        <element id="sum" xsi:type="string-element">
            <calculation><expression>='n' + datarow.elements['a'].value.length + datarow.elements['e'].value.slice(-2)</expression></calculation>
        </element>
    )");
    QString letters(1000000, u'l');
    letters.back() = u'z';
    // Longer than any text the scripts may give (typed in a field of
    // several lines, say, with its soft breaks).
    const QString longer(CDocumentScripts::kMaxValueChars + 10, u'm');
    SetValues({{"a", letters}, {"b", letters}, {"c", letters}, {"d", letters}, {"e", letters}, {"f", longer}});
    for (int commit = 0; commit < 2; ++commit) {
        scripts.OnDataChanged(*form, *instance);
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            EXPECT_EQ(Value(QString::fromLatin1(name)), letters) << name;
        }
        EXPECT_EQ(Value(QStringLiteral("f")), longer);
        EXPECT_EQ(Value(QStringLiteral("sum")), u"n1000000lz") << commit;
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// What the scripts made of a record stays counted while the record holds
// it: values made one commit after another meet the bound as values made
// at once do.
TEST_F(DocumentScripts, ValuesMadeInTurnMeetTheBoundTogether)
{
    std::string elements = R"(<element id="turn" xsi:type="string-element"/>)";
    for (int i = 0; i < 6; ++i) {
        const std::string name = "p" + std::to_string(i);
        elements += R"(<element id=")" + name + R"(" xsi:type="string-element"><calculation><expression>)"
            + "if ($turn == '" + name + "') return 'z'.repeat(1000000);</expression></calculation></element>";
    }
    Load(elements);
    for (int i = 0; i < 6; ++i) {
        SetValues({{"turn", QStringLiteral("p%1").arg(i)}});
        scripts.OnDataChanged(*form, *instance);
    }
    std::vector<qsizetype> sizes;
    for (int i = 0; i < 6; ++i) {
        sizes.push_back(Value(QStringLiteral("p%1").arg(i)).size());
    }
    const qsizetype kept = qsizetype(CDocumentScripts::kMaxDocumentChars / 1000000);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(sizes[size_t(i)], i < kept ? 1000000 : 0) << i;
    }
    ASSERT_FALSE(host.problems.empty());
    EXPECT_EQ(host.problems.back().kind, Kind::ValuesTooLarge);
}

// The form's hooks frame the calculations and validation scripts; a
// disabled calculation does not run.
TEST_F(DocumentScripts, DataScriptsRunBetweenTheHooks)
{
    Load(R"(
        <element id="a" xsi:type="string-element">
            <calculation><expression>log.push('calc a');</expression></calculation>
            <custom-validator><script>log.push('check a');</script></custom-validator>
        </element>
        <element id="off" xsi:type="string-element">
            <calculation enabled="false"><expression>log.push('off');</expression></calculation>
        </element>
        <element id="b" xsi:type="string-element">
            <custom-validator><script>log.push('check b');</script></custom-validator>
        </element>
    )",
        R"(<script id="init:hooks"><body>var log = [];
function dataUpdated(x) { log.push('data ' + (x === null)); }
function renderInstance(x) { log.push('render ' + (x === null)); }</body></script>)");
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Eval(QStringLiteral("log.join()")), u"data true,calc a,check a,check b,render true");
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// The data row and its elements array stay in place through a commit's
// runs, whatever the scripts try: after a hook and a calculation that set
// out to replace them, the later calculations, the validation scripts and
// the pull still reach the very elements, commit after commit.
TEST_F(DocumentScripts, TheDataRowStaysInPlaceThroughACommitsRuns)
{
    Load(R"(
        <element id="a" xsi:type="number-element"/>
        <element id="b" xsi:type="number-element">
            <calculation><expression>=$a * 2</expression></calculation>
        </element>
        <element id="c" xsi:type="string-element">
            <calculation><expression>try { datarow = null; } catch (e) {}
try { datarow.elements = {}; } catch (e) {}
try { datarow.elements.a = {value: 100}; } catch (e) {}
try { delete datarow.elements.b; } catch (e) {}
return "tried";</expression></calculation>
        </element>
        <element id="d" xsi:type="number-element">
            <calculation><expression>=$b + datarow.elements.a.value</expression></calculation>
            <custom-validator><script>if (datarow.elements.d.value > 20) datarow.elements.d.errorMsg = 'over 20';</script></custom-validator>
        </element>
    )",
        R"(<script id="init:hooks"><body>function dataUpdated(x) {
try { datarow = {elements: {}}; } catch (e) {}
try { elements = null; } catch (e) {}
}</body></script>)");
    struct Step {
        const char* a;
        const char* b;
        const char* d;
        const char* error;
    };
    const Step steps[] = {{"3", "6", "9", ""}, {"11", "22", "33", "over 20"}, {"4", "8", "12", ""}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.a);
        SetValues({{"a", QString::fromLatin1(step.a)}});
        scripts.OnDataChanged(*form, *instance);
        EXPECT_EQ(Value(QStringLiteral("b")), QString::fromLatin1(step.b));
        EXPECT_EQ(Value(QStringLiteral("c")), u"tried");
        EXPECT_EQ(Value(QStringLiteral("d")), QString::fromLatin1(step.d));
        EXPECT_EQ(scripts.GetScriptErrorText(), QString::fromLatin1(step.error));
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// Script defaults fill empty elements with the value their script assigns
// (a number rounded to its scale) and mark it in the saved values.
TEST_F(DocumentScripts, ScriptDefaultsFillEmptyElements)
{
    Load(R"(
        <element id="n" xsi:type="number-element"><scale>2</scale><default type="script">=2.345</default></element>
        <element id="s" xsi:type="string-element"><default type="script">='x' + "y"</default></element>
        <element id="filled" xsi:type="string-element"><default type="script">='new'</default></element>
        <element id="saved" xsi:type="string-element"><default type="script">='new'</default></element>
        <element id="plain" xsi:type="string-element"><default>plain</default></element>
    )");
    SetValues({{"filled", "typed"}});
    instance->GetDataRow().GetSavedValues().insert(QStringLiteral("saved"), QStringLiteral("before"));
    scripts.PushDataToScript(*form, *instance);
    scripts.ApplyScriptDefaults(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("n")), u"2.35");
    EXPECT_EQ(Value(QStringLiteral("s")), u"xy");
    EXPECT_EQ(Value(QStringLiteral("filled")), u"typed");
    EXPECT_EQ(Value(QStringLiteral("saved")), u"");
    EXPECT_EQ(Value(QStringLiteral("plain")), u"");
    const QHash<QString, QString>& saved = instance->GetDataRow().GetSavedValues();
    EXPECT_EQ(saved.value(QStringLiteral("n")), CDocumentScripts::ScriptDefaultMarker());
    EXPECT_EQ(saved.value(QStringLiteral("s")), CDocumentScripts::ScriptDefaultMarker());
    EXPECT_FALSE(saved.contains(QStringLiteral("filled")));
    // The objects were pushed again with the new values.
    EXPECT_EQ(Eval(ConvertExpressionToScript(QStringLiteral("$s + $n"))), u"xy2.35");
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// An observer of the data document that answers every change with
// OnDataChanged does not make the pull start it again.
TEST_F(DocumentScripts, ChangesMadeByThePullDoNotRecurse)
{
    form = LoadForm(R"(
        <element id="a" xsi:type="number-element"/>
        <element id="b" xsi:type="number-element">
            <calculation><expression>=$a * 2</expression></calculation>
        </element>
    )");
    CFormData data(form.get(), nullptr);
    data.AddInstance(std::make_unique<CInstance>(form.get()));
    struct Observer final : IFormDataObserver {
        CDocumentScripts& scripts;
        CForm& form;
        CFormData& data;
        int calls = 0;
        Observer(CDocumentScripts& s, CForm& f, CFormData& d)
            : scripts(s)
            , form(f)
            , data(d)
        {
        }
        void OnDataChanged(const DataChange& change) override
        {
            if (change.flags & DataChange::Value) {
                ++calls;
                scripts.OnDataChanged(form, *data.GetCurrentInstance());
            }
        }
    } observer(scripts, *form, data);
    data.AddObserver(&observer);
    data.GetCurrentInstance()->SetValue(QStringLiteral("a"), QStringLiteral("21"));
    data.RemoveObserver(&observer);
    EXPECT_EQ(data.GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("b")), u"42");
    EXPECT_EQ(observer.calls, 2); // the typed value and the calculated one
}

// What one document's scripts define, another never sees; twenty documents
// keep their own objects while their scripts run side by side.
TEST_F(DocumentScripts, DocumentsAreIsolated)
{
    const std::string elements = R"(
        <element id="a" xsi:type="number-element"/>
        <element id="c" xsi:type="number-element">
            <calculation><expression>=$a * 2 + (typeof mark === 'undefined' ? 0 : 1000)</expression></calculation>
        </element>
    )";
    struct Document {
        std::unique_ptr<CForm> form;
        std::unique_ptr<CInstance> instance;
        std::unique_ptr<CDocumentScripts> scripts;
    };
    std::vector<Document> documents;
    for (int i = 0; i < 20; ++i) {
        Document document;
        document.form = LoadForm(elements,
            i == 0 ? "<script id=\"init:mark\"><body>var mark = 1; Object.prototype.leak = 1;</body></script>" : "");
        document.instance = std::make_unique<CInstance>(document.form.get());
        document.instance->SetValue(QStringLiteral("a"), QString::number(i));
        document.scripts = std::make_unique<CDocumentScripts>(host);
        ASSERT_TRUE(document.scripts->IsRunning());
        documents.push_back(std::move(document));
    }
    for (Document& document : documents) {
        document.instance->GetDataRow().SaveValues();
        document.scripts->PushDataToScript(*document.form, *document.instance);
    }
    for (Document& document : documents) {
        document.scripts->RunDataScripts(*document.form);
    }
    for (Document& document : documents) {
        document.scripts->PullDataFromScript(*document.form, *document.instance);
    }
    for (int i = 0; i < 20; ++i) {
        const Document& document = documents[size_t(i)];
        EXPECT_EQ(document.instance->GetDataRow().GetValue(QStringLiteral("c")),
            QString::number(i * 2 + (i == 0 ? 1000 : 0)));
        EXPECT_EQ(document.scripts->RunScriptText(QString(), QStringLiteral("typeof ({}).leak"), 1),
            i == 0 ? u"number" : u"undefined");
    }
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
}

// A document handed another form starts over with a new global.
TEST_F(DocumentScripts, AnotherFormStartsOver)
{
    Load(kElements, "<script id=\"init:x\"><body>var first = 1;</body></script>");
    scripts.PushDataToScript(*form, *instance);
    EXPECT_EQ(Eval(QStringLiteral("typeof first")), u"number");
    auto other = LoadForm("<element id=\"z\" xsi:type=\"string-element\"/>");
    CInstance otherInstance(other.get());
    otherInstance.SetValue(QStringLiteral("z"), QStringLiteral("zed"));
    scripts.PushDataToScript(*other, otherInstance);
    EXPECT_EQ(Eval(QStringLiteral("typeof first + ' ' + datarow.elements.length + ' ' + datarow.elements.z.value")),
        u"undefined 1 zed");
}

// The processes whose parent is this one, ended ones not yet waited for
// among them.
static int ChildProcesses()
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string stat = tesstest::ReadProcFile(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // ") S PPID ...": the state, then the parent.
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        count += parent == long(::getpid()) ? 1 : 0;
    }
    return count;
}

static int OpenDescriptors()
{
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return int(std::distance(begin(entries), end(entries)));
}

// Documents that come and go, each in a script process of its own, leave
// nothing behind: no process (running or ended and not waited for), no
// descriptor, and the engine's heap of the document that stays where it
// was.
TEST_F(DocumentScripts, HeapReturnsAfterManyDocuments)
{
    Load(R"(
        <element id="a" xsi:type="number-element"/>
        <element id="c" xsi:type="number-element">
            <calculation><expression>=$a * 2</expression></calculation>
        </element>
    )",
        "<script id=\"init:fill\"><body>var data = []; for (var i = 0; i &lt; 1000; ++i) data.push({i: "
        "i});</body></script>");
    {
        CDocumentScripts warmUp(host);
        warmUp.OnDataChanged(*form, *instance);
    }
    const size_t start = scripts.EngineHeapBytes();
    const int processes = ChildProcesses();
    const int descriptors = OpenDescriptors();
    EXPECT_EQ(processes, 1);
    for (int i = 0; i < 30; ++i) {
        CDocumentScripts document(host);
        instance->SetValue(QStringLiteral("a"), QString::number(i));
        document.OnDataChanged(*form, *instance);
        ASSERT_EQ(Value(QStringLiteral("c")), QString::number(2 * i));
        EXPECT_NE(document.Process().Pid(), scripts.Process().Pid());
    }
    EXPECT_EQ(ChildProcesses(), processes);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const size_t end = scripts.EngineHeapBytes();
    EXPECT_GT(start, 0u);
    EXPECT_LT(end, start + start / 4 + (size_t(1) << 20)) << start << " -> " << end;
    EXPECT_TRUE(host.problems.empty());
}

// The sample package, opened, filled, recalculated, saved and opened again.
class SampleRoundTrip : public ::testing::Test {
protected:
    SampleRoundTrip() { documentHost.schemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas"); }

    PackageOpenResult Open(const QString& path, CPackageContents& contents)
    {
        return OpenPackage(path, documentHost, xml, {}, contents);
    }

    QTemporaryDir dir;
    CTestHost documentHost;
    CXMLInterface xml {documentHost};
    CRecordingScriptHost scriptHost;
};

TEST_F(SampleRoundTrip, DaysTypedIntoTheLeaveRequestUpdateTheRemainingDays)
{
    const QString sample = QStringLiteral(TESS_SAMPLE_DIR "/leave-request.pxtp");
    CPackageContents contents;
    ASSERT_EQ(Open(sample, contents), PackageOpenResult::Ok);
    ASSERT_TRUE(contents.documentsLoaded);
    CForm& form = *contents.form;
    CFormData& data = *form.GetFormData();
    ASSERT_NE(data.GetCurrentInstance(), nullptr);

    // The document's edit instance: a working copy of the current instance.
    CInstance edit(&form, &data);
    edit.CopyFrom(*data.GetCurrentInstance());
    edit.SetShownRecordId(data.GetCurrentInstance()->GetRecordId());
    EXPECT_EQ(edit.GetDataRow().GetValue(QStringLiteral("entitlement")), u"30");
    CDocumentScripts scripts(scriptHost);
    scripts.PushDataToScript(form, edit);
    scripts.ApplyScriptDefaults(form, edit);
    scripts.RunDataScripts(form);

    edit.SetValue(QStringLiteral("days"), QStringLiteral("10"));
    scripts.OnDataChanged(form, edit);
    EXPECT_EQ(edit.GetDataRow().GetValue(QStringLiteral("remaining")), u"20");
    edit.SetValue(QStringLiteral("days"), QStringLiteral("12.5"));
    scripts.OnDataChanged(form, edit);
    EXPECT_EQ(edit.GetDataRow().GetValue(QStringLiteral("remaining")), u"17.5");
    edit.SetValue(QStringLiteral("days"), QStringLiteral("10"));
    scripts.OnDataChanged(form, edit);
    EXPECT_TRUE(scriptHost.problems.empty()) << DescribeScriptProblem(scriptHost.problems.front()).toStdString();

    // Save: the edit instance into the data document, the data document into
    // its member, the members into the package.
    ASSERT_TRUE(data.CommitInstance(false, &edit));
    CDataLoader loader(xml, documentHost);
    const QByteArray dataFile = loader.SaveToBytes(data);
    bool replaced = false;
    for (PackageMemberData& member : contents.members) {
        if (member.role == PackageRole::Document && member.document == kMemberData) {
            member.bytes = dataFile;
            replaced = true;
        }
    }
    ASSERT_TRUE(replaced);
    const QString saved = dir.filePath(QStringLiteral("leave-request.pxtp"));
    ASSERT_TRUE(WritePackage(saved, contents.members, contents.userKey, documentHost));

    CPackageContents reopened;
    ASSERT_EQ(Open(saved, reopened), PackageOpenResult::Ok);
    ASSERT_TRUE(reopened.documentsLoaded);
    const CDataRow& row = reopened.form->GetFormData()->GetCurrentInstance()->GetDataRow();
    EXPECT_EQ(row.GetValue(QStringLiteral("days")), u"10");
    EXPECT_EQ(row.GetValue(QStringLiteral("remaining")), u"20");
    EXPECT_EQ(row.GetValue(QStringLiteral("entitlement")), u"30");
    EXPECT_EQ(row.GetValue(QStringLiteral("employeeName")), QStringLiteral("J\u00fcrgen Wei\u00df"));
    EXPECT_TRUE(documentHost.messages.empty());
}

} // namespace

// The scripts run in the script process. A step inside the engine that no
// interrupt reaches (the compile of a short pattern whose classes multiply,
// which the weighing takes for a few milliseconds) keeps the process past
// the piece of work's budget of its CPU time: the process is ended, the run
// is told as past its time under its element's name, the value typed stays
// and the calculation's element keeps what it held, and the next commit runs
// the other calculations in a new process (the init scripts run again
// there). Ended twice, the calculation is not run again.
TEST_F(DocumentScripts, AStepNoInterruptReachesEndsItsProcess)
{
    Load(R"(
        <element id="city" xsi:type="string-element"/>
        <element id="letters" xsi:type="boolean-element">
            <calculation><expression>=/\p{L}\p{L}\p{L}\p{L}\p{L}\p{L}\p{L}/u.test($city)</expression></calculation>
        </element>
        <element id="opened" xsi:type="number-element">
            <calculation><expression>=inits</expression></calculation>
        </element>
    )",
        R"(<script id="init:count"><body>var inits = 0; inits = inits + 1;</body></script>)");
    SetValues({{"letters", "false"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("opened")), u"1");
    const int before = scripts.Process().Pid();
    ASSERT_GT(before, 0);

    SetValues({{"city", QStringLiteral("\u0141\u00f3d\u017a")}});
    scripts.OnDataChanged(*form, *instance);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].source, Source::Calculation);
    EXPECT_EQ(host.problems[0].name, u"letters");
    // The run's own limit (an eighth of the commit's budget, for a script
    // whose runs ended in time so far) did not end it: the window's wait
    // for the commit's budget did, and that is the time told.
    EXPECT_GE(host.problems[0].timeLimitMs, ScriptBudget {}.busy.count());
    EXPECT_FALSE(host.problems[0].blocked);
    EXPECT_TRUE(DescribeScriptProblem(host.problems[0]).contains(QStringLiteral("ran longer than")));
    EXPECT_EQ(Value(QStringLiteral("city")), QStringLiteral("\u0141\u00f3d\u017a"));
    EXPECT_EQ(Value(QStringLiteral("letters")), u"false");
    EXPECT_NE(scripts.Process().Pid(), before);

    // Ended a second time: told as stopped, and not run again.
    SetValues({{"opened", ""}});
    scripts.OnDataChanged(*form, *instance);
    ASSERT_EQ(host.problems.size(), 2u);
    EXPECT_TRUE(host.problems[1].blocked);
    EXPECT_EQ(host.problems[1].name, u"letters");
    const int after = scripts.Process().Pid();
    SetValues({{"opened", ""}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(scripts.Process().Pid(), after);
    // The init script ran again in the new process, the calculations after
    // the ended one too.
    EXPECT_EQ(Value(QStringLiteral("opened")), u"1");
    EXPECT_EQ(Value(QStringLiteral("letters")), u"false");
}

// Waits until the process has ended (without waiting for it as its
// parent does).
static void AwaitEnd(int pid)
{
    siginfo_t ended {};
    ASSERT_EQ(::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT), 0);
}

// The script process ended between two commits (killed from outside, a
// crash after its answer) costs the next commit nothing: it is found gone,
// the next process is started and the commit calculates there, and the
// restart is told, naming no script. A process that fails during a request
// (a crash inside the engine) is told as the engine's failure under the
// run's name, loses nothing of the record, and the next commit calculates
// in a new process.
TEST_F(DocumentScripts, AFailedScriptProcessLosesNothing)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>=30 - $days</expression></calculation>
        </element>
        <element id="split" xsi:type="string-element">
            <calculation><expression>if ($days == 7) { RegExp.prototype[Symbol.split].call({[Symbol.match]: true, source: "a|".repeat(800000) + "a", flags: ""}, "aaa"); } return "fine";</expression></calculation>
        </element>
    )");
    SetValues({{"days", "1"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("remaining")), u"29");

    // Killed while it waits: the next commit finds it gone.
    const int killed = scripts.Process().Pid();
    ASSERT_GT(killed, 0);
    ::kill(killed, SIGKILL);
    AwaitEnd(killed);
    SetValues({{"days", "2"}});
    scripts.OnDataChanged(*form, *instance);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::EngineGone);
    EXPECT_TRUE(host.problems[0].restarted);
    EXPECT_FALSE(DescribeScriptProblem(host.problems[0]).contains(QStringLiteral("''")));
    EXPECT_EQ(Value(QStringLiteral("days")), u"2");
    EXPECT_EQ(Value(QStringLiteral("remaining")), u"28");
    EXPECT_NE(scripts.Process().Pid(), killed);
    SetValues({{"days", "3"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("remaining")), u"27");
    EXPECT_EQ(Value(QStringLiteral("split")), u"fine");

    // A step of the engine that ends its process: whatever ended it (the
    // engine's own abort on its memory, or the process's time), it is told
    // under the calculation's name and the record keeps what it held.
    const size_t told = host.problems.size();
    SetValues({{"days", "7"}});
    scripts.OnDataChanged(*form, *instance);
    ASSERT_EQ(host.problems.size(), told + 1);
    EXPECT_TRUE(host.problems.back().kind == Kind::EngineEnded || host.problems.back().kind == Kind::TimeLimit);
    EXPECT_EQ(host.problems.back().name, u"split");
    EXPECT_TRUE(host.problems.back().restarted);
    EXPECT_TRUE(DescribeScriptProblem(host.problems.back()).contains(QStringLiteral("'split'")));
    EXPECT_EQ(Value(QStringLiteral("days")), u"7");
    EXPECT_EQ(Value(QStringLiteral("remaining")), u"27");
    SetValues({{"days", "4"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("remaining")), u"26");
}

// Honest scripts whose costliest reading weighs more than a tenth of a piece
// of work calculate: the script process ends what really keeps it past the
// budget, so the weighing refuses only what could never fit. An IBAN check
// of eleven sets under the flags "i" and "u", and a rate table of 20,000
// characters that defines a function, handed to eval.
TEST_F(DocumentScripts, HonestCostlyLookingScriptsCalculate)
{
    Load(R"(
        <element id="iban" xsi:type="string-element"/>
        <element id="checked" xsi:type="string-element">
            <calculation><expression>var iban = String($iban).replace(/ /g, ''); return /^[A-Z]{2}\d{2}[A-Z\d]{4}\d{7}[A-Z\d]{0,16}\D?\S?\w*$/iu.test(iban) ? 'valid' : 'invalid';</expression></calculation>
        </element>
        <element id="zone" xsi:type="number-element"/>
        <element id="rate" xsi:type="number-element"><scale>2</scale>
            <calculation><expression>var table = 'var rates = {'; for (var i = 0; i &lt; 1700; ++i) { table += 'z' + i + ': ' + (i % 97) + '.5, '; } table += 'last: 0}; function rateOf(zone) { return rates["z" + zone]; } rateOf(' + $zone + ');'; return eval(table);</expression></calculation>
        </element>
    )");
    SetValues({{"iban", "DE44 5001 0517 5407 3249 31"}, {"zone", "100"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("checked")), u"valid");
    EXPECT_EQ(Value(QStringLiteral("rate")), u"3.5");
    for (const ScriptProblem& problem : host.problems) {
        ADD_FAILURE() << DescribeScriptProblem(problem).toStdString();
    }
}

// Puts this thread and the script process's script thread on one processor
// beside `busy` threads of this test that spin on it, so that the process
// has at most about one share in busy + 1 of it, whatever else the machine
// runs; and puts them back where they were.
class SharedProcessor {
public:
    SharedProcessor(CScriptProcess& process, int busy)
        : m_process(process)
    {
        const int pid = process.Pid();
        EXPECT_GT(pid, 0);
        CPU_ZERO(&m_mine);
        EXPECT_EQ(sched_getaffinity(0, sizeof m_mine, &m_mine), 0);
        int cpu = CPU_SETSIZE - 1;
        while (cpu > 0 && !CPU_ISSET(cpu, &m_mine)) {
            --cpu;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(sched_setaffinity(pid, sizeof one, &one), 0);
        for (int i = 0; i < busy; ++i) {
            m_busy.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) { }
            });
        }
    }
    ~SharedProcessor()
    {
        m_stop = true;
        for (std::thread& thread : m_busy) {
            thread.join();
        }
        sched_setaffinity(0, sizeof m_mine, &m_mine);
        // A process started meanwhile took this thread's processor.
        if (m_process.Pid() > 0) {
            sched_setaffinity(m_process.Pid(), sizeof m_mine, &m_mine);
        }
    }
    SharedProcessor(const SharedProcessor&) = delete;
    SharedProcessor& operator=(const SharedProcessor&) = delete;

private:
    CScriptProcess& m_process;
    cpu_set_t m_mine;
    std::atomic<bool> m_stop {false};
    std::vector<std::thread> m_busy;
};

// A run's limit counts the wall clock while the script process has a fair
// share of its processor: an endless calculation beside one busy program is
// ended at its limit, not at twice it (the process has spent about half of
// its limit when ended), so the window waits no longer than the limit. A run
// starved by a machine far busier counts only twice its CPU time: an
// honest calculation that waits 600 ms for its turn of a processor shared
// eight ways, its CPU time a fraction of that, finishes within a 500 ms limit.
TEST_F(DocumentScripts, ARunsLimitIsTheWindowsWaitUnlessTheMachineStarvesIt)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="spun" xsi:type="number-element">
            <calculation><expression>if ($days == 1) { for (;;) {} } if ($days == 2) { var t = Date.now(); while (Date.now() - t &lt; 600) {} } return $days;</expression></calculation>
        </element>
    )");
    scripts.SetBudget(ScriptBudget::Unbounded());
    scripts.SetTimeLimit(400ms);
    SetValues({{"days", "0"}});
    scripts.OnDataChanged(*form, *instance);
    ASSERT_EQ(Value(QStringLiteral("spun")), u"0");
    ASSERT_TRUE(host.problems.empty());
    {
        const SharedProcessor shared(scripts.Process(), 1);
        const auto spent = scripts.Process().SpentCpu();
        SetValues({{"days", "1"}});
        scripts.OnDataChanged(*form, *instance);
        ASSERT_EQ(host.problems.size(), 1u);
        EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
        EXPECT_EQ(host.problems[0].name, u"spun");
        EXPECT_LT(scripts.Process().SpentCpu() - spent, 300ms);
        EXPECT_EQ(Value(QStringLiteral("spun")), u"0");
    }
    {
        scripts.SetTimeLimit(500ms);
        const SharedProcessor shared(scripts.Process(), 7);
        SetValues({{"days", "2"}});
        scripts.OnDataChanged(*form, *instance);
        EXPECT_EQ(Value(QStringLiteral("spun")), u"2");
        EXPECT_EQ(host.problems.size(), 1u);
    }
}

// An export's records are asked of the script process at once and each
// commit that follows takes its own record's answer: every record is
// calculated as it would be one by one, with no request of its own; a
// commit of another record than the one asked next asks anew; a process
// that ends on the way leaves the records to go one by one, where the end
// is told under the record's calculation, and nothing is lost.
TEST_F(DocumentScripts, RecordsAskedAheadAreCalculatedAsOneByOne)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>=30 - $days</expression></calculation>
        </element>
        <element id="split" xsi:type="string-element">
            <calculation><expression>if ($days == 107) { RegExp.prototype[Symbol.split].call({[Symbol.match]: true, source: "a|".repeat(800000) + "a", flags: ""}, "aaa"); } return "fine " + $days;</expression></calculation>
        </element>
    )");
    const auto records = [this](std::initializer_list<int> days) {
        std::vector<std::unique_ptr<CInstance>> made;
        for (const int day : days) {
            made.push_back(std::make_unique<CInstance>(form.get()));
            made.back()->SetValue(QStringLiteral("days"), QString::number(day));
        }
        return made;
    };
    const auto pointers = [](const std::vector<std::unique_ptr<CInstance>>& made) {
        std::vector<const CInstance*> list;
        for (const auto& record : made) {
            list.push_back(record.get());
        }
        return list;
    };
    // As the export commits each record in the edit instance.
    const auto commit = [this](const CInstance& record) {
        instance->CopyFrom(record);
        scripts.OnDataChanged(*form, *instance);
        return Value(QStringLiteral("remaining")) + u'|' + Value(QStringLiteral("split"));
    };
    CScriptProcess& process = scripts.Process();

    const auto many = records({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_TRUE(scripts.CalculateAhead(*form, pointers(many), 1s));
    const uint64_t asked = process.Exchanges();
    for (const auto& record : many) {
        const int days = record->GetDataRow().GetValue(QStringLiteral("days")).toInt();
        EXPECT_EQ(commit(*record), QStringLiteral("%1|fine %2").arg(30 - days).arg(days));
    }
    EXPECT_EQ(process.Exchanges(), asked);
    EXPECT_TRUE(host.problems.empty());

    // The second record committed first: it and the rest are asked anew.
    const auto few = records({21, 22, 23});
    ASSERT_TRUE(scripts.CalculateAhead(*form, pointers(few), 1s));
    EXPECT_EQ(commit(*few[1]), u"8|fine 22");
    EXPECT_EQ(commit(*few[0]), u"9|fine 21");
    EXPECT_EQ(commit(*few[2]), u"7|fine 23");
    EXPECT_GT(process.Exchanges(), asked + 1);

    // The process ends at the fourth record: nothing is taken ahead, and
    // one by one every other record is calculated and the fourth is told.
    const auto ending = records({101, 102, 103, 107, 104, 105});
    EXPECT_FALSE(scripts.CalculateAhead(*form, pointers(ending), 1s));
    QStringList got;
    for (const auto& record : ending) {
        got.append(commit(*record));
    }
    EXPECT_EQ(got.at(0), u"-71|fine 101");
    EXPECT_EQ(got.at(2), u"-73|fine 103");
    EXPECT_EQ(got.at(4), u"-74|fine 104");
    EXPECT_EQ(got.at(5), u"-75|fine 105");
    // The fourth keeps what it held: its calculations never answered.
    EXPECT_EQ(got.at(3), u"|");
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_TRUE(host.problems[0].kind == Kind::EngineEnded || host.problems[0].kind == Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].name, u"split");
}

// Records asked ahead give the window its turn between two records'
// answers, as commits do, while the process works on the next one: the
// turns of the work around (an export's) come after each record but the
// last, and the commits that follow take the answers without asking again.
// A turn that abandons the work takes no more answers: the records
// answered before it are taken, the others are asked anew, and each record
// is calculated as it would be one by one.
TEST_F(DocumentScripts, TheWindowHasItsTurnBetweenRecordsAskedAhead)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>=30 - $days</expression></calculation>
        </element>
    )");
    const struct {
        int abandonAt; // the turn whose answer abandons the work (0: none)
        int turns;
        int taken; // the records whose commits ask nothing
    } cases[] = {
        {0, 3, 4},
        {1, 1, 1},
        {2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.abandonAt);
        std::vector<std::unique_ptr<CInstance>> made;
        std::vector<const CInstance*> records;
        for (int day = 1; day <= 4; ++day) {
            made.push_back(std::make_unique<CInstance>(form.get()));
            made.back()->SetValue(QStringLiteral("days"), QString::number(day + 10 * c.abandonAt));
            records.push_back(made.back().get());
        }
        int turns = 0;
        {
            const pclock::UntimedTurns work(0ms, [&turns, &c] { return ++turns != c.abandonAt; });
            ASSERT_TRUE(scripts.CalculateAhead(*form, records, 1s));
        }
        EXPECT_EQ(turns, c.turns);
        for (size_t i = 0; i < made.size(); ++i) {
            const uint64_t before = scripts.RequestsSent();
            instance->CopyFrom(*made[i]);
            scripts.OnDataChanged(*form, *instance);
            EXPECT_EQ(Value(QStringLiteral("remaining")), QString::number(30 - int(i) - 1 - 10 * c.abandonAt)) << i;
            EXPECT_EQ(scripts.RequestsSent() == before, int(i) < c.taken) << i;
        }
    }
    EXPECT_TRUE(host.problems.empty());

    // Another document's commit within a turn (a request sent while the
    // answers of these are still to come): it is answered as its own, and
    // the records' answers are taken all the same.
    CDocumentScripts other(host);
    CInstance otherRecord(form.get());
    std::vector<std::unique_ptr<CInstance>> made;
    std::vector<const CInstance*> records;
    for (int day = 1; day <= 3; ++day) {
        made.push_back(std::make_unique<CInstance>(form.get()));
        made.back()->SetValue(QStringLiteral("days"), QString::number(day));
        records.push_back(made.back().get());
    }
    int turns = 0;
    {
        const pclock::UntimedTurns work(0ms, [&] {
            if (++turns == 1) {
                otherRecord.SetValue(QStringLiteral("days"), QStringLiteral("7"));
                other.OnDataChanged(*form, otherRecord);
            }
            return true;
        });
        ASSERT_TRUE(scripts.CalculateAhead(*form, records, 1s));
    }
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(otherRecord.GetDataRow().GetValue(QStringLiteral("remaining")), u"23");
    const uint64_t before = scripts.RequestsSent();
    for (size_t i = 0; i < made.size(); ++i) {
        instance->CopyFrom(*made[i]);
        scripts.OnDataChanged(*form, *instance);
        EXPECT_EQ(Value(QStringLiteral("remaining")), QString::number(29 - int(i))) << i;
    }
    EXPECT_EQ(scripts.RequestsSent(), before);
    EXPECT_TRUE(host.problems.empty());
}

// A calculation the process blocked for running past its time in most of
// its runs stays blocked after that process ends for another reason: the
// next process is told of it and never runs it again.
TEST_F(DocumentScripts, AScriptBlockedStaysBlockedInTheNextProcess)
{
    Load(R"(
        <element id="x" xsi:type="number-element"/>
        <element id="endless" xsi:type="number-element">
            <calculation><expression>starts = starts + 1; while (true) {}</expression></calculation>
        </element>
        <element id="copy" xsi:type="number-element">
            <calculation><expression>=$x</expression></calculation>
        </element>
    )",
        R"(<script id="init:state"><body>var starts = 0;</body></script>)");
    scripts.SetTimeLimit(100ms);
    scripts.SetBudget(ScriptBudget::Unbounded());
    const auto blocked = [this] {
        return std::count_if(host.problems.begin(), host.problems.end(), [](const ScriptProblem& problem) {
            return problem.kind == Kind::TimeLimit && problem.blocked && problem.name == u"endless";
        });
    };
    for (int commit = 1; commit <= 3 && blocked() == 0; ++commit) {
        SetValues({{"x", QString::number(commit)}});
        scripts.OnDataChanged(*form, *instance);
    }
    ASSERT_EQ(blocked(), 1);
    const int killed = scripts.Process().Pid();
    ASSERT_GT(killed, 0);
    ::kill(killed, SIGKILL);
    AwaitEnd(killed);
    // The next commit finds the process gone (told) and calculates in a new
    // one, as those after it do, without the blocked calculation.
    const size_t told = host.problems.size();
    for (int commit = 11; commit <= 13; ++commit) {
        SetValues({{"x", QString::number(commit)}});
        scripts.OnDataChanged(*form, *instance);
        EXPECT_EQ(Value(QStringLiteral("copy")), QString::number(commit));
    }
    ASSERT_EQ(host.problems.size(), told + 1);
    EXPECT_EQ(host.problems.back().kind, Kind::EngineGone);
    EXPECT_EQ(Eval(QStringLiteral("starts")), u"0");
}

// An init script whose run ends its process (a step no interrupt reaches)
// is told what follows, and that is what follows: it runs again with the
// next change, first of the scripts there (told with what the restart
// keeps); ended a second time, it is not run again while the form is open
// and what it defines is missing to the calculations, as told.
TEST_F(DocumentScripts, AnInitScriptEndedWithItsProcessDoesWhatItsNoticeSays)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>=30 - helper($days)</expression></calculation>
        </element>
    )",
        R"(<script id="init:helpers"><body>function helper(d) { return d; } /\p{L}\p{L}\p{L}\p{L}\p{L}\p{L}\p{L}/u.test("\u0141\u00f3d\u017a");</body></script>)");
    const auto initNotices = [this] {
        std::vector<ScriptProblem> notices;
        for (const ScriptProblem& problem : host.problems) {
            if (problem.source == Source::Init) {
                notices.push_back(problem);
            }
        }
        return notices;
    };
    SetValues({{"days", "1"}});
    scripts.OnDataChanged(*form, *instance);
    std::vector<ScriptProblem> notices = initNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::TimeLimit);
    EXPECT_EQ(notices[0].name, u"init:helpers");
    EXPECT_TRUE(notices[0].restarted);
    EXPECT_FALSE(notices[0].blocked);
    const QString first = DescribeScriptProblem(notices[0]);
    EXPECT_TRUE(first.contains(QStringLiteral("it runs again with the next change"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("only when the form is opened again"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("The form's values are kept"))) << first.toStdString();

    // It runs again, as told, and is ended again: now it is stopped.
    SetValues({{"days", "2"}});
    scripts.OnDataChanged(*form, *instance);
    notices = initNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1].blocked);
    const QString second = DescribeScriptProblem(notices[1]);
    EXPECT_TRUE(second.contains(QStringLiteral("not run again until the form is opened again")))
        << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("missing to the form's other scripts"))) << second.toStdString();

    // Not run again, as told: the changes after it calculate without it.
    host.problems.clear();
    SetValues({{"days", "3"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_TRUE(initNotices().empty());
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::Run);
    EXPECT_TRUE(host.problems[0].message.contains(QStringLiteral("helper"))) << host.problems[0].message.toStdString();
    EXPECT_EQ(Value(QStringLiteral("days")), u"3");
}

// Sets the variables for the life of the object and puts back what they
// held (unset where they were unset).
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            m_held.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            if (value) {
                qputenv(name, value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_held) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_held;
};

// The scripts calculate in the program's time zone and language, as the
// program's environment names them: a day east of Greenwich (UTC+14) and
// German numbers and dates. The zone's offset is the system's zone data's,
// read through Qt. An empty LC_ALL is passed over, as the C library does.
TEST_F(DocumentScripts, ScriptsCalculateInTheProgramsZoneAndLanguage)
{
    const ScopedEnvironment environment({{"TZ", "Pacific/Kiritimati"}, {"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""},
        {"LC_MESSAGES", nullptr}, {"LC_NUMERIC", nullptr}, {"LC_TIME", nullptr}, {"LANGUAGE", nullptr}});
    CRecordingScriptHost ownHost;
    CDocumentScripts own(ownHost);
    const QString answer = own.RunScriptText(QString(),
        QStringLiteral("var now = new Date(); [now.getTime(), now.getTimezoneOffset(), (1234.5).toLocaleString(), "
                       "new Date(2026, 11, 18).toLocaleDateString(), "
                       "Intl.DateTimeFormat().resolvedOptions().timeZone, "
                       "Intl.NumberFormat().resolvedOptions().locale].join('|')"),
        CScriptProcessor::kExecute);
    const QStringList parts = answer.split(u'|');
    ASSERT_EQ(parts.size(), 6) << answer.toStdString();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(parts[0].toLongLong(), Qt::UTC);
    const int offsetMinutes = QTimeZone(QByteArrayLiteral("Pacific/Kiritimati")).offsetFromUtc(at) / 60;
    ASSERT_EQ(offsetMinutes, 14 * 60);
    EXPECT_EQ(parts[1].toInt(), -offsetMinutes);
    EXPECT_EQ(parts[2], u"1.234,5");
    EXPECT_EQ(parts[3], u"18.12.2026");
    EXPECT_EQ(parts[4], u"Pacific/Kiritimati");
    EXPECT_EQ(parts[5], u"de-DE");
    EXPECT_TRUE(ownHost.problems.empty());
}

// A calculation ended past its time leaves its element's value from before
// the change. Each time it does (the second as the first), the record marks
// the element as not recalculated and the person is told which; a run that
// comes to its end takes the mark away. Once stopped for good, it stays
// marked without being told at each commit. An honest calculation beside
// it is never marked.
TEST_F(DocumentScripts, ACalculationLeftAsItWasIsMarkedAndToldEachTime)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>if ($days > 5) { while (true) {} } return 30 - $days;</expression></calculation>
        </element>
        <element id="twice" xsi:type="number-element">
            <calculation><expression>=$days * 2</expression></calculation>
        </element>
    )");
    scripts.SetTimeLimit(200ms);
    scripts.SetBudget(ScriptBudget::Unbounded());
    const struct {
        const char* days;
        const char* remaining;
        QStringList marked;
        bool told;
    } commits[] = {
        {"5", "25", {}, false},
        {"7", "25", {QStringLiteral("remaining")}, true},
        {"3", "27", {}, false},
        {"4", "26", {}, false},
        // The second time it runs past its time, as the first: told again.
        {"9", "26", {QStringLiteral("remaining")}, true},
        {"2", "28", {}, false},
        // Past its time in two of its last three runs: stopped, and marked
        // from now on without a word at each commit.
        {"8", "28", {QStringLiteral("remaining")}, true},
        {"1", "28", {QStringLiteral("remaining")}, false},
    };
    for (const auto& commit : commits) {
        SCOPED_TRACE(commit.days);
        host.notRecalculated.clear();
        SetValues({{"days", QString::fromLatin1(commit.days)}});
        scripts.OnDataChanged(*form, *instance);
        EXPECT_EQ(Value(QStringLiteral("remaining")), QString::fromLatin1(commit.remaining));
        EXPECT_EQ(Value(QStringLiteral("twice")), QString::number(2 * QString::fromLatin1(commit.days).toInt()));
        EXPECT_EQ(Marked(*instance), commit.marked);
        if (commit.told) {
            ASSERT_EQ(host.notRecalculated.size(), 1u);
            EXPECT_EQ(host.notRecalculated[0], QStringList {QStringLiteral("remaining")});
        } else {
            EXPECT_TRUE(host.notRecalculated.empty());
        }
    }
    // Each time it ran past its time is told as a problem too.
    EXPECT_EQ(std::count_if(host.problems.begin(), host.problems.end(),
                  [](const ScriptProblem& problem) { return problem.kind == Kind::TimeLimit; }),
        3);
    EXPECT_TRUE(DescribeNotRecalculated({QStringLiteral("remaining")}).contains(QStringLiteral("'remaining'")));
}

// The script process ended under a commit (a step no interrupt reaches,
// which the window ends with its process): nothing of the commit was read
// back, so every calculation is marked and told; the next commit calculates
// them all again and the marks go.
TEST_F(DocumentScripts, AProcessEndedUnderACommitMarksEveryCalculation)
{
    Load(R"(
        <element id="days" xsi:type="number-element"/>
        <element id="city" xsi:type="string-element"/>
        <element id="remaining" xsi:type="number-element">
            <calculation><expression>=30 - $days</expression></calculation>
        </element>
        <element id="letters" xsi:type="boolean-element">
            <calculation><expression>=/\p{L}\p{L}\p{L}\p{L}\p{L}\p{L}\p{L}/u.test($city)</expression></calculation>
        </element>
    )");
    SetValues({{"days", "1"}, {"letters", "false"}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Marked(*instance), QStringList());
    const int before = scripts.Process().Pid();
    ASSERT_GT(before, 0);
    SetValues({{"days", "2"}, {"city", QStringLiteral("\u0141\u00f3d\u017a")}});
    scripts.OnDataChanged(*form, *instance);
    ASSERT_NE(scripts.Process().Pid(), before);
    EXPECT_EQ(Value(QStringLiteral("remaining")), u"29");
    const QStringList all {QStringLiteral("letters"), QStringLiteral("remaining")};
    EXPECT_EQ(Marked(*instance), all);
    ASSERT_EQ(host.notRecalculated.size(), 1u);
    QStringList told = host.notRecalculated[0];
    told.sort();
    EXPECT_EQ(told, all);
    SetValues({{"days", "3"}, {"city", QStringLiteral("Graz")}});
    scripts.OnDataChanged(*form, *instance);
    EXPECT_EQ(Value(QStringLiteral("remaining")), u"27");
    EXPECT_EQ(Marked(*instance), QStringList());
    EXPECT_EQ(host.notRecalculated.size(), 1u);
}

// A program whose script process cannot start (its program missing) runs
// none of the form's scripts: the document knows it, every calculated
// element of the record is marked as not recalculated at each commit, and
// that is not told at each commit (the opening tells it once). Run in a
// fresh copy of this test binary, where no process was started yet.
TEST(DocumentScriptsUnavailable, NoScriptProcessMarksEveryCalculation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto withoutProcess = [] {
        QTemporaryDir dir;
        ::setenv("TESSILO_SCRIPT_PROCESS", dir.filePath(QStringLiteral("missing")).toLocal8Bit().constData(), 1);
        CRecordingScriptHost host;
        CDocumentScripts scripts(host);
        std::unique_ptr<CForm> form = LoadForm(R"(
            <element id="days" xsi:type="number-element"/>
            <element id="remaining" xsi:type="number-element">
                <calculation><expression>=30 - $days</expression></calculation>
            </element>
            <element id="plain" xsi:type="string-element"/>
        )");
        CInstance instance(form.get());
        instance.SetValue(QStringLiteral("days"), QStringLiteral("4"));
        scripts.OnDataChanged(*form, instance);
        if (!scripts.IsUnavailable() || scripts.IsRunning() || !CDocumentScripts::HasScripts(*form)) {
            std::exit(3);
        }
        if (instance.GetDataRow().GetNotRecalculated() != QSet<QString> {QStringLiteral("remaining")}) {
            std::exit(4);
        }
        if (!instance.GetDataRow().GetValue(QStringLiteral("remaining")).isEmpty() || !host.notRecalculated.empty()) {
            std::exit(5);
        }
        if (!CScriptProcess::ProgramFileName().startsWith(QStringLiteral("missing"))) {
            std::exit(6);
        }
        std::exit(7);
    };
    EXPECT_EXIT(withoutProcess(), ::testing::ExitedWithCode(7), "");
}
