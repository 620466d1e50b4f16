#include "filler/model/model_test_support.h"
#include "filler/model/script_text.h"

#include <QStringList>

#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(ScriptText, ConvertExpressionToScript)
{
    struct Case {
        const char* expression;
        const char* script;
    };
    const Case cases[] = {
        {"$total", "datarow.elements['total'].value"},
        {"$total.errorMsg", "datarow.elements['total'].errorMsg"},
        {"$a.empty", "IsEmpty(datarow.elements['a'])"},
        {"$a.empty && $b.empty", "IsEmpty(datarow.elements['a']) && IsEmpty(datarow.elements['b'])"},
        {"$a+$b_2*3", "datarow.elements['a'].value+datarow.elements['b_2'].value*3"},
        {"$['x'].value", "datarow.elements['x'].value"},
        {"instance.primaryRow.elements", "datarow.elements"},
        {"$a / 2 / $b", "datarow.elements['a'].value / 2 / datarow.elements['b'].value"},
        // Not references: inside literals, comments and longer words.
        {"'costs $5' + \"$a\"", "'costs $5' + \"$a\""},
        {"/^\\$[0-9]+$/.test($a)", "/^\\$[0-9]+$/.test(datarow.elements['a'].value)"},
        {"x = ($a) / $b / 2", "x = (datarow.elements['a'].value) / datarow.elements['b'].value / 2"},
        {"return /[/$]/.test(s)", "return /[/$]/.test(s)"},
        {"a$b + my$", "a$b + my$"},
        {"$a // price in $", "datarow.elements['a'].value // price in $"},
        {"`$a` + $b", "`$a` + datarow.elements['b'].value"},
        {"'it\\'s $a' + $b", "'it\\'s $a' + datarow.elements['b'].value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertExpressionToScript(QString::fromUtf8(c.expression)), QString::fromUtf8(c.script))
            << c.expression;
    }
}

TEST(ScriptText, ReplaceThisReference)
{
    const QString e = QStringLiteral("datarow.elements[\"x\"].value");
    struct Case {
        const char* text;
        QString script;
    };
    const Case cases[] = {
        {"this", e},
        {"this.value = 1", e + " = 1"},
        {"this.value.length", e + ".length"},
        {"f(this)", "f(" + e + ")"},
        {"thisValue = isthis + this_", "thisValue = isthis + this_"},
        {"a.this", "a.this"},
        {"'this' + \"this\"", "'this' + \"this\""},
        {"/this/.test(s) ? this : 0", "/this/.test(s) ? " + e + " : 0"},
        {"/* this */ this", "/* this */ " + e},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceThisReference(QString::fromUtf8(c.text), QStringLiteral("x")), c.script) << c.text;
    }
}

// Only a path the text's shape shows without a value is named: a return
// without one, or the end reached without a return or an assignment of the
// element's own value. What cannot be judged from the shape is not named.
TEST(ScriptText, CalculationMissesValue)
{
    struct Case {
        const char* script;
        bool misses;
    };
    const Case cases[] = {
        {"if ($a > 5) { return 1; }", true},
        {"if ($a > 5) return 1;", true},
        {"if ($n.empty) { this.value = 7; }", true},
        {"if ($n.empty) { return 7; }", true},
        {"return;", true},
        {"var x = $a * 2;", true},
        {"if ($a) { return 1; } else if ($b) { return 2; }", true},
        {"if ($a) { return; }\nreturn 2;", true},
        {"if ($a) {\n  return\n}\nthis.value = 3;", true}, // "return" alone on its line
        {"// return 1;\nvar x = 1;", true},
        {"var s = 'return 1;';", true},
        {"=$a + $b", false},
        {"return $a > 5 ? 1 : 0;", false},
        {"this.value = 1;", false},
        {"this.value = 1; return;", false},
        {"this = 2", false},
        {"$self = $a;", false},
        {"$self.value += 1;", false},
        {"$self++;", false},
        {"if ($a) { return 1; } else { return 0; }", false},
        {"if ($a) return 1;\nelse this.value = 0;", false},
        {"this.value = 0;\nif ($a > 5) { return 1; }", false},
        {"var sum = 0;\nif ($a._empty != 1) { sum += $a; }\nreturn sum;", false},
        {"function day(t) { if (!t) { return null; } return Date.UTC(+t, 0, 1); }\nreturn day($a);", false},
        {"var p = String($d).split(/[. :]/);\nreturn p[0];", false},
        // Not judged: a loop, a switch, a call the script does not define, a
        // reach into the elements, a nested function that sets the value.
        {"for (var i = 0; i < 3; i++) { if (i == $a) return i; }", false},
        {"switch ($a) { case 1: return 1; }", false},
        {"setTotal();", false},
        {"datarow.elements['self'].value = 1;", false},
        {"[1].forEach(function (x) { this.value = x; });", false},
        {"if ($a) { return 1; ", false}, // unbalanced
        {"calculateDefaultValue", false},
        // A suggestion: given while the element itself is empty, what it
        // holds otherwise is kept on purpose.
        {"if ($self.empty) { this.value = 7; }", false},
        {"if ($self._empty == 1) { this.value = 7; }", false},
        {"if ($self._empty === 1) return 7;", false},
        {"if ($self === null) { this.value = 'x'; }", false},
        {"if ($self.empty) { return 7; } else { return; }", false},
        {"if (!$self.empty) { return; }\nthis.value = 7;", false},
        {"if ($self._empty != 1) return;\nreturn 7;", false},
        {"if ($self._empty == 0) return;\nreturn 7;", false},
        // ... but only then: another condition, or a path of the empty
        // element without a value, is still named.
        {"if ($self.empty && $a) { this.value = 7; }", true},
        {"if ($self.empty) { var x = 1; }", true},
        {"if ($self.empty.length) { this.value = 7; }", true},
        {"if (!$self.empty) { this.value = 7; }", true},
        {"if ($self._empty != 1) { this.value = 7; }", true},
        {"if ($self._empty == 2) { this.value = 7; }", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalculationMissesValue(QString::fromUtf8(c.script), QStringLiteral("self")), c.misses) << c.script;
    }
}

// A suggestion that asks "$name.empty" of its own element takes a number's
// 0 for empty; "_empty" and other elements' emptiness are not that.
TEST(ScriptText, AsksOwnEmptyLoosely)
{
    struct Case {
        const char* script;
        bool asks;
    };
    const Case cases[] = {
        {"if ($self.empty) { this.value = 7; }", true},
        {"if (!$self.empty) return;\nreturn 7;", true},
        {"if ($self._empty == 1) { this.value = 7; }", false},
        {"if ($other.empty) { this.value = 7; }", false},
        {"if ($selfish.empty) { this.value = 7; }", false},
        {"var s = '$self.empty';", false},
        {"// $self.empty\nreturn 1;", false},
        {"x.$self.empty", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsksOwnEmptyLoosely(QString::fromUtf8(c.script), QStringLiteral("self")), c.asks) << c.script;
    }
}

// The calls a script makes that nothing of its own or of the engine
// defines, and the functions called on an element: in code only, a
// declaration, a method of a value, a parameter or a variable is none.
TEST(ScriptText, UnresolvedCalls)
{
    const struct {
        const char* script;
        const char* calls; // name or element.name, by blanks
    } cases[] = {
        {"=round2($a - $b)", "round2"},
        {"=dayText(new Date())", "dayText"},
        {"=$date.split(\".\")[1]", "date.split"},
        {"=String($date).split(\".\")[1]", ""},
        {"var p = String($lent).split(/[. :]/);\nvar d = new Date(Date.UTC(+p[2], +p[1] - 1, +p[0] + 28));\n"
         "function two(n) { return (n < 10 ? \"0\" : \"\") + n; }\nreturn two(d.getUTCDate());",
            ""},
        {"// call nowhere(1)\nreturn \"also(2)\" + parseInt($a) + Math.round($b);", ""},
        {"var f = function (x) { return x; };\nconst g = (y, cb) => cb(y);\nreturn f(g(1, h));", ""},
        {"try { a(); } catch (e) { b(e); }", "a b"},
        {"if ($a._empty != 1) { return twice($a) + twice($b); }", "twice"},
        {"if (IsEmpty($a)) { this.value = 7; }", ""},
        // Parameters of functions in parameters, and arrows of arrows.
        {"var f = function (a, g = function (b) { return c(b); }) { return d(a, g(1)); };", "c d"},
        {"const h = (a) => (b) => a(b) + k(b);\nvar m = x => y => z(x, y);", "k z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        QStringList calls;
        for (const ScriptCall& call : UnresolvedCalls(QString::fromUtf8(c.script))) {
            calls.append(call.element.isEmpty() ? call.name : call.element + u'.' + call.name);
        }
        EXPECT_EQ(calls.join(u' '), QString::fromUtf8(c.calls));
    }
    EXPECT_TRUE(DeclaredNames(QStringLiteral("function two(n) { return n; }\nvar dayText = function (d) {};"))
                    .contains(QStringLiteral("dayText")));
}

// The walk of a calculation's paths goes as deep as the statements nest:
// a script of blocks in blocks or of an "if" of an "if" nested past any
// honest form's depth is not judged (it ran the window's stack out).
TEST(ScriptText, ACalculationNestedPastMeasureIsNotJudged)
{
    constexpr int kDeep = 200000;
    const QString self = QStringLiteral("self");
    EXPECT_FALSE(CalculationMissesValue(QString(kDeep, u'{') + QString(kDeep, u'}'), self));
    EXPECT_FALSE(CalculationMissesValue(QStringLiteral("if ($a) ").repeated(kDeep) + QStringLiteral("return;"), self));
    // Honest nesting is judged as before.
    EXPECT_TRUE(
        CalculationMissesValue(QString(50, u'{') + QStringLiteral("if ($a) { return 1; }") + QString(50, u'}'), self));
}

// A number written with a decimal comma is found where the comma is the
// comma operator, and nowhere a comma separates values of its own: the
// arguments of a call, an array, a text, a comment, a comma with a blank.
TEST(ScriptText, DecimalCommas)
{
    const struct {
        const char* script;
        const char* found; // the numbers as written, by blanks
    } cases[] = {
        {"=$net * 0,19", "0,19"},
        {"=($net * 1,5) + 2", "1,5"},
        {"if ($days > 2,5) { this.value = $days * 0,75; }", "2,5 0,75"},
        {"=$net * 1.234,56", "1.234,56"},
        {"return 3,5;", "3,5"},
        {"=Math.max(0,19)", ""},
        {"=round($net * 100,2)", ""},
        {"var a = [1,2];\nreturn a[0];", ""},
        {"=$net * 0, 19", ""},
        {"=\"0,19\" + $net // 0,19", ""},
        {"function f(a,b) { return a; }\nreturn f(1,2) + g()(3,4);", ""},
        {"for (var i = 0,j = 1; i < 2; i++) {}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        QStringList found;
        for (const ScriptDecimalComma& comma : DecimalCommas(QString::fromUtf8(c.script))) {
            found.append(comma.written);
            EXPECT_EQ(QString::fromUtf8(c.script).mid(comma.at, comma.written.size()), comma.written);
        }
        EXPECT_EQ(found.join(u' '), QString::fromUtf8(c.found));
    }
}

// A comparison of an element with the text "true" or "false" is found, with
// the word unquoted; an element's member, another text or a text in a
// comment is none.
TEST(ScriptText, BooleanTextComparisons)
{
    const struct {
        const char* script;
        const char* written;
        const char* meant;
    } cases[] = {
        {"=$urgent == \"true\" ? 0 : $days", "$urgent == \"true\"", "$urgent == true"},
        {"if ('false' !== $news) { this.value.error \"x\"; }", "'false' !== $news", "$news !== false"},
        {"if ($news === \"TRUE\") {}", "$news === \"TRUE\"", "$news === true"},
        {"if ($news != \"yes\") {}", "", ""},
        {"if ($news.value == \"true\") {}", "", ""},
        {"if (x.$news == \"true\") {}", "", ""},
        {"// $news == \"true\"\nreturn $news == true;", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::vector<ScriptTextComparison> found = BooleanTextComparisons(QString::fromUtf8(c.script));
        if (*c.written == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].written, QString::fromUtf8(c.written));
        EXPECT_EQ(found[0].meant, QString::fromUtf8(c.meant));
        EXPECT_EQ(QString::fromUtf8(c.script).mid(found[0].at, found[0].written.size()), found[0].written);
    }
}

TEST(ScriptText, WrapScriptFunction)
{
    EXPECT_EQ(WrapScriptFunction(QStringLiteral("  =$a+$b; "), QStringLiteral("c"), QString(), true),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event;\r\n"
                       "return(datarow.elements['a'].value+datarow.elements['b'].value);\r\n}\r\n"
                       "datarow.elements[\"c\"].value = wrappedJS();\r\n"));
    EXPECT_EQ(WrapScriptFunction(QStringLiteral("alert(system.engine)"), QString(), QStringLiteral("click"), true),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event= \"click\";\r\nalert(\"filler\")\r\n}\r\n"
                       "wrappedJS();\r\n"));
    EXPECT_EQ(WrapScriptFunction(QStringLiteral("this.value.error \"bad\""), QStringLiteral("x"), QString(), false),
        QStringLiteral("function wrappedJS()\r\n{\r\nvar event;\r\ndatarow.elements[\"x\"].errorMsg =  \"bad\""
                       "\r\n}\r\nwrappedJS();\r\n"));
    // Names and events are inserted as string literals: a quote or a
    // backslash in them cannot end the literal.
    EXPECT_EQ(ReplaceThisReference(QStringLiteral("this"), QStringLiteral("a\"b\\")),
        QStringLiteral("datarow.elements[\"a\\\"b\\\\\"].value"));
    EXPECT_EQ(WrapScriptFunction(QStringLiteral("x()"), QString(), QStringLiteral("say \"hi\"\n"), false),
        QStringLiteral(
            "function wrappedJS()\r\n{\r\nvar event= \"say \\\"hi\\\"\\n\";\r\nx()\r\n}\r\nwrappedJS();\r\n"));
    EXPECT_EQ(PreprocessInitScript(QStringLiteral("v = system.productInfo.release + system.engine;")),
        QStringLiteral("v = \"3.7.3\" + \"filler\";"));
}

// Runs wrapped scripts in a JavaScript shell over a small data row and
// compares the value they assign.
TEST(ScriptText, WrappedScriptsRunInAJavaScriptShell)
{
    const std::string shell = tesstest::FindProgram("js102");
    if (shell.empty()) {
        GTEST_SKIP() << "js102 (libmozjs-102-dev) is not installed";
    }
    struct Case {
        const char* script;
        bool assignValue;
        const char* result; // JSON of datarow.elements.c.value
    };
    const Case cases[] = {
        {"=$a+$b;", true, "5"},
        {"=$a / 2 / $b", true, "0.3333333333333333"},
        {"=$empty.empty && $a.empty ? 'e' : 'f'", true, "\"f\""},
        {"=$empty.empty ? 'e' : 'f'", true, "\"e\""},
        {"='this costs $5'", true, "\"this costs $5\""},
        {"this.value = \"this costs $5\";", false, "\"this costs $5\""},
        {"this.value = /^\\$?\\d+$/.test(\"$12\") ? 'ok' : 'bad';", false, "\"ok\""},
        {"var thisValue = $a * 2;\nthis.value = thisValue;", false, "4"},
        {"if ($a > 1) { this.value = 'big'; } // $b is ignored", false, "\"big\""},
        // Statements of a calculation set the value themselves or return
        // it; one that returns nothing keeps what it set.
        {"this.value = $a * 2;", true, "4"},
        {"return $a * 2;", true, "4"},
        {"if ($a > 5) { return 1; }", true, "0"},
        {"this.value = $a; return $b;", true, "3"},
        {"=void 0", true, "undefined"},
    };
    // An element whose name holds a quote and a backslash, and an event text
    // holding both, run as one literal each.
    const QString oddName = QStringLiteral("q\"\\");
    const QString oddScript
        = QStringLiteral("var datarow = {elements: {}};\ndatarow.elements['q\"\\\\'] = {value: 0};\n")
        + QStringLiteral("(function () {\n")
        + WrapScriptFunction(
            QStringLiteral("this.value = event;"), oddName, QStringLiteral("say \"hi\" \\ there"), false)
        + QStringLiteral("\n})();\nprint(JSON.stringify(datarow.elements['q\"\\\\'].value));\n");
    // One shell run for all cases, each in a function scope of its own (the
    // wrapped scripts all declare "wrappedJS"); each case prints one line.
    QString program = QStringLiteral("function IsEmpty(e) { return e.value == \"\" || e.value == null; }\n");
    for (const Case& c : cases) {
        program += QStringLiteral("var datarow = {elements: {a: {value: 2}, b: {value: 3}, c: {value: 0},"
                                  " empty: {value: null}}};\n(function () {\n")
            + WrapScriptFunction(QString::fromUtf8(c.script), QStringLiteral("c"), QString(), c.assignValue)
            + QStringLiteral("\n})();\nprint(JSON.stringify(datarow.elements.c.value));\n");
    }
    program += oddScript;
    tesstest::RunOptions options;
    options.input = program.toStdString();
    options.timeout = std::chrono::seconds(20);
    const tesstest::RunResult run = tesstest::RunProgram({shell}, options);
    const QStringList lines = QString::fromStdString(run.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(cases)) + 1) << program.toStdString() << run.err;
    EXPECT_EQ(lines.last().trimmed(), QStringLiteral("\"say \\\"hi\\\" \\\\ there\"")) << oddScript.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines.at(static_cast<qsizetype>(i)).trimmed(), QString::fromUtf8(cases[i].result)) << cases[i].script;
    }
}

} // namespace
