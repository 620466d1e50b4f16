// Translation of form expressions and scripts into runnable script text.
//
// Form expressions refer to data elements as "$name" (the element's value),
// "$name.errorMsg" and "$name.empty", and to the element a script belongs to
// as "this". Only references in code are translated: text inside string,
// template and regular-expression literals and comments stays as written,
// and "this" or "$" inside a longer word is no reference.
#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// A form script read once into its tokens, for the checks of its shape
// below: words (names, keywords, numbers and element references with their
// "$"), literals (strings, templates and regular expressions, each one
// token) and punctuators; comments are left out. Each token knows whether a
// line break stands before it. A token is only where it stands in the text
// and how long it is, so that the tokens of a script of megabytes cost a few
// bytes each, and every check of one script reads the same tokens.
//
// Each token read is a step of the current piece of work (work_clock.h): a
// reading that the work's limit ends stops there and is not whole, and the
// checks find nothing in it. The checks' own walks are steps as well.
class ScriptTokens {
public:
    enum Kind : std::uint8_t { Word, Literal, Punct };

    explicit ScriptTokens(const QString& text);

    const QString& Text() const { return m_text; }
    size_t Size() const { return m_tokens.size(); }
    Kind KindOf(size_t i) const { return m_tokens[i].kind; }
    QStringView TextOf(size_t i) const { return QStringView(m_text).mid(m_tokens[i].at, m_tokens[i].length); }
    // Where the token stands in the text.
    qsizetype At(size_t i) const { return m_tokens[i].at; }
    bool LineBefore(size_t i) const { return m_tokens[i].lineBefore; }
    // Whether the whole text was read (the work was not stopped on the way).
    bool Whole() const { return m_whole; }

    // The tokens this thread has read, over every script so far.
    static std::uint64_t ReadOnThisThread();

private:
    struct Token {
        std::uint32_t at;
        std::uint32_t length;
        Kind kind;
        bool lineBefore;
    };
    QString m_text;
    std::vector<Token> m_tokens;
    bool m_whole = true;
};

// Wraps an expression or script into a function "wrappedJS" and a call of
// it. A text starting with "=" is an expression whose value is returned.
// With an element name and `assignValue` the result becomes the element's
// value: an expression's always, a script's when it returns one (a script
// that returns nothing keeps the value it set itself); `event`, when not empty, is visible to the script as "event".
QString WrapScriptFunction(const QString& text, const QString& elementName, const QString& event, bool assignValue);

// The line of the author's text that line `line` (from 1) of `script` stands
// on: a script WrapScriptFunction made starts with lines of its own, which the
// author did not write (0 for a line of them); any other script's lines are
// the author's.
int AuthorLine(const QString& script, int line);

// Every reference "this" and "this.value" becomes the element's value
// reference datarow.elements["name"].value.
QString ReplaceThisReference(const QString& text, const QString& elementName);

// The text as a script string literal in double quotes: quotes, backslashes,
// line ends and other control characters escaped, so that any text stays one
// literal.
QString ScriptStringLiteral(const QString& text);

// "$name" becomes datarow.elements['name'].value (without ".value" when a
// "." follows), a lone "$" datarow.elements, "instance.primaryRow" datarow,
// and "X.empty" of an element reference X becomes IsEmpty(X).
QString ConvertExpressionToScript(const QString& text);

// An element reference "$name" in a form script: where its "$" stands, and
// the element's name.
struct ScriptElementReference {
    qsizetype at = 0;
    QString name;
};

// The element references of a form script, in order, as
// ConvertExpressionToScript finds them (in code only, a lone "$" aside).
std::vector<ScriptElementReference> ElementReferences(const QString& text);
std::vector<ScriptElementReference> ElementReferences(const ScriptTokens& tokens);

// Whether a calculation's statements (an expression without "=" in front),
// the calculation of the element `elementName`, surely have a path on
// which they neither return a value nor set the element's value ("this",
// "this.value", "$name" of the element itself): a run on that path keeps
// the element's last value. Only what the text's shape shows is judged:
// returns, "if" and "else", blocks, assignments and calls of functions the
// script defines or the engine's own; a script with anything else on its
// way (a loop, a switch, a try, a call of another function, a reach into
// "datarow") is not judged, and gives false. A path taken only while the
// element holds a value ("if ($name.empty) { this.value = 7; }" leaves a
// filled field alone) keeps that value on purpose: it is no path without
// one.
bool CalculationMissesValue(const QString& expression, const QString& elementName);
bool CalculationMissesValue(const ScriptTokens& expression, const QString& elementName);

// Whether a script asks "$name.empty" of the element `elementName` itself,
// in code: true for a number's 0 as well as for an empty field.
bool AsksOwnEmptyLoosely(const QString& expression, const QString& elementName);
bool AsksOwnEmptyLoosely(const ScriptTokens& expression, const QString& elementName);

// A number written with a decimal comma in a form script ("0,19"): where
// it stands, and the number as written ("1.234,5" with its grouping). A
// comma between two numbers with nothing around it is taken for one when
// it stands in code outside the parentheses of a call and the brackets of
// an array, where it is the comma operator ("$net * 0,19" is 19).
struct ScriptDecimalComma {
    qsizetype at = 0;
    QString written;
};
std::vector<ScriptDecimalComma> DecimalCommas(const QString& text);
std::vector<ScriptDecimalComma> DecimalCommas(const ScriptTokens& tokens);

// A comparison in a form script of an element ("$name") with the text
// "true" or "false" (in quotes, in any letter case): where it stands, the
// element's name, the comparison as written and with the word unquoted
// ("$urgent == true"). A box's value is true or false, never a text, so
// such a comparison goes one way whatever the box holds.
struct ScriptTextComparison {
    qsizetype at = 0;
    QString element;
    QString written;
    QString meant;
};
std::vector<ScriptTextComparison> BooleanTextComparisons(const QString& text);
std::vector<ScriptTextComparison> BooleanTextComparisons(const ScriptTokens& tokens);

// The system placeholders of an init script// The system placeholders of an init script: "system.engine" and
// "system.productInfo.release" become string literals of their values.
QString PreprocessInitScript(const QString& text);

// A call in a form script by a bare name ("dayText(d)"), or of a function
// of an element ("$birthDate.split(...)": `element` is its name): where
// the name stands, and the name.
struct ScriptCall {
    qsizetype at = 0;
    QString name;
    QString element;
};

// The calls of a form script, in code only, each name once: the functions
// called by a bare name that the script does not declare itself (a
// function, a variable or a parameter of that name) and that the engine
// does not give (its standard globals), and each call of a function of an
// element ("$name.f(", which fails: an element has no functions).
std::vector<ScriptCall> UnresolvedCalls(const QString& text);
std::vector<ScriptCall> UnresolvedCalls(const ScriptTokens& tokens);

// The names a script declares at its top level and below: functions
// ("function name(" and "var name = function"), variables and parameters.
QSet<QString> DeclaredNames(const QString& text);
QSet<QString> DeclaredNames(const ScriptTokens& tokens);
