#include "filler/model/script_text.h"

#include "filler/model/text_helpers.h"

#include <algorithm>
#include <vector>

namespace {

bool IsIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// After these words a "/" starts a regular expression, not a division.
bool IsKeywordBeforeExpression(const QString& word)
{
    static const char16_t* const kWords[] = {u"return", u"typeof", u"case", u"do", u"else", u"in", u"of", u"new",
        u"delete", u"void", u"throw", u"instanceof", u"yield", u"await"};
    for (const char16_t* keyword : kWords) {
        if (word == QStringView(keyword)) {
            return true;
        }
    }
    return false;
}

// Marks which characters of a script are code (true) and which belong to a
// string, template or regular-expression literal or a comment (false).
std::vector<bool> CodeMask(const QString& text)
{
    const qsizetype size = text.size();
    std::vector<bool> code(static_cast<size_t>(size), true);
    auto mark = [&code](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            code[static_cast<size_t>(k)] = false;
        }
    };
    // What came last in code: can a "/" here start a regular expression?
    bool regexAllowed = true;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'' || c == u'`') {
            qsizetype j = i + 1;
            while (j < size && text.at(j) != c) {
                if (c != u'`' && text.at(j) == u'\n') {
                    break; // an unterminated string ends at the line end
                }
                j += (text.at(j) == u'\\') ? 2 : 1;
            }
            j = std::min(j + 1, size);
            mark(i, j);
            i = j;
            regexAllowed = false;
            continue;
        }
        if (c == u'/' && i + 1 < size && text.at(i + 1) == u'/') {
            qsizetype j = text.indexOf(u'\n', i);
            j = j < 0 ? size : j;
            mark(i, j);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < size && text.at(i + 1) == u'*') {
            qsizetype j = text.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? size : j + 2;
            mark(i, j);
            i = j;
            continue;
        }
        if (c == u'/' && regexAllowed) {
            qsizetype j = i + 1;
            bool inClass = false;
            while (j < size && text.at(j) != u'\n') {
                const QChar r = text.at(j);
                if (r == u'\\') {
                    j += 2;
                    continue;
                }
                if (r == u'[') {
                    inClass = true;
                } else if (r == u']') {
                    inClass = false;
                } else if (r == u'/' && !inClass) {
                    break;
                }
                ++j;
            }
            if (j < size && text.at(j) == u'/') {
                ++j;
                while (j < size && IsNameChar(text.at(j))) {
                    ++j; // flags
                }
                mark(i, j);
                i = j;
                regexAllowed = false;
                continue;
            }
            // No closing "/" on the line: a division after all.
        }
        if (IsIdentifierChar(c)) {
            qsizetype j = i;
            while (j < size && IsIdentifierChar(text.at(j))) {
                ++j;
            }
            regexAllowed = IsKeywordBeforeExpression(text.mid(i, j - i));
            i = j;
            continue;
        }
        if (!c.isSpace()) {
            regexAllowed = !(c == u')' || c == u']' || c == u'}');
        }
        ++i;
    }
    return code;
}

bool IsCode(const std::vector<bool>& code, qsizetype i)
{
    return code[static_cast<size_t>(i)];
}

} // namespace

QString ScriptStringLiteral(const QString& text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'"':
            literal += QStringLiteral("\\\"");
            break;
        case u'\\':
            literal += QStringLiteral("\\\\");
            break;
        case u'\n':
            literal += QStringLiteral("\\n");
            break;
        case u'\r':
            literal += QStringLiteral("\\r");
            break;
        case u'\t':
            literal += QStringLiteral("\\t");
            break;
        default:
            if (unit < 0x20 || unit == 0x2028 || unit == 0x2029) {
                literal += QStringLiteral("\\u") + QString::number(unit, 16).rightJustified(4, u'0');
            } else {
                literal += c;
            }
        }
    }
    literal += u'"';
    return literal;
}

QString ReplaceThisReference(const QString& text, const QString& elementName)
{
    const QString reference
        = QStringLiteral("datarow.elements[") + ScriptStringLiteral(elementName) + QStringLiteral("].value");
    const std::vector<bool> code = CodeMask(text);
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const bool isReference = IsCode(code, i) && QStringView(text).mid(i, 4) == u"this"
            && (i == 0 || (!IsIdentifierChar(text.at(i - 1)) && text.at(i - 1) != u'.'))
            && (i + 4 >= text.size() || !IsIdentifierChar(text.at(i + 4)));
        if (!isReference) {
            result += text.at(i);
            ++i;
            continue;
        }
        result += reference;
        i += 4;
        if (QStringView(text).mid(i, 6) == u".value") {
            i += 6;
        }
    }
    return result;
}

namespace {

// Where the element reference starting at `i` ("$" and the element's name)
// ends; -1 when no reference starts there.
qsizetype ReferenceEnd(const QString& input, const std::vector<bool>& code, qsizetype i)
{
    if (input.at(i) != u'$' || !IsCode(code, i) || (i > 0 && IsIdentifierChar(input.at(i - 1)))) {
        return -1;
    }
    qsizetype end = i + 1;
    while (end < input.size() && IsNameChar(input.at(end))) {
        ++end;
    }
    return end;
}

} // namespace

std::vector<ScriptElementReference> ElementReferences(const QString& input)
{
    const std::vector<bool> code = CodeMask(input);
    std::vector<ScriptElementReference> references;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const qsizetype end = ReferenceEnd(input, code, i);
        if (end > i + 1) {
            references.push_back({i, input.mid(i + 1, end - i - 1)});
            i = end - 1;
        }
    }
    return references;
}

QString ConvertExpressionToScript(const QString& input)
{
    const std::vector<bool> code = CodeMask(input);
    QString text;
    text.reserve(input.size() + 32);
    qsizetype i = 0;
    while (i < input.size()) {
        const qsizetype end = ReferenceEnd(input, code, i);
        if (end < 0) {
            text += input.at(i);
            ++i;
            continue;
        }
        const QString name = input.mid(i + 1, end - i - 1);
        text += QStringLiteral("datarow.elements");
        if (!name.isEmpty()) {
            text += QStringLiteral("['") + name + QStringLiteral("']");
            if (end >= input.size() || input.at(end) != u'.') {
                text += QStringLiteral(".value");
            }
        }
        i = end;
    }
    text.replace(QStringLiteral("instance.primaryRow"), QStringLiteral("datarow"));

    // "X.empty" of an element reference X becomes IsEmpty(X).
    const QString copy = text;
    qsizetype position = 0;
    while (true) {
        const qsizetype r = copy.indexOf(QStringLiteral("datarow"), position);
        if (r < 0) {
            break;
        }
        const qsizetype o = copy.indexOf(QStringLiteral(".empty"), position);
        if (o < 0) {
            break;
        }
        if (r < o) {
            const QString segment = copy.mid(r, o - r + 6);
            if (segment.indexOf(QStringLiteral("datarow"), 1) < 0) {
                text.replace(segment, QStringLiteral("IsEmpty(") + segment.left(segment.size() - 6) + u')');
            }
        }
        position = std::min(r, o) + 1;
    }
    return text;
}

QString WrapScriptFunction(const QString& input, const QString& elementName, const QString& event, bool assignValue)
{
    QString text = input.trimmed();
    const bool expression = text.startsWith(u'=');
    if (expression) {
        text.remove(0, 1);
        if (text.endsWith(u';')) {
            text.chop(1);
        }
        text = QStringLiteral("return(") + text + QStringLiteral(");");
    }
    const QString eventLine = event.isEmpty()
        ? QStringLiteral("var event;\r\n")
        : QStringLiteral("var event= ") + ScriptStringLiteral(event) + QStringLiteral(";\r\n");
    text = QStringLiteral("function wrappedJS()\r\n{\r\n") + eventLine + text;
    if (!elementName.isEmpty() && assignValue && expression) {
        text += QStringLiteral("\r\n}\r\nthis.value = wrappedJS();\r\n");
    } else if (!elementName.isEmpty() && assignValue) {
        // Statements may set the value themselves ("this.value = ...;") or
        // return it: what they set stays unless they return a value.
        text += QStringLiteral(
            "\r\n}\r\n(function (result) { if (result !== void 0) this.value = result; })(wrappedJS());\r\n");
    } else {
        text += QStringLiteral("\r\n}\r\nwrappedJS();\r\n");
    }
    if (!elementName.isEmpty()) {
        text = ReplaceThisReference(text, elementName);
    }
    text.replace(QStringLiteral(".value.error"), QStringLiteral(".errorMsg = "));
    text.replace(QStringLiteral("system.engine"), QStringLiteral("\"filler\""));
    return ConvertExpressionToScript(text);
}

int AuthorLine(const QString& script, int line)
{
    // The function's head, its brace and the event's line.
    constexpr int kWrapperLines = 3;
    if (!script.startsWith(QStringLiteral("function wrappedJS()"))) {
        return line;
    }
    return std::max(0, line - kWrapperLines);
}

QString PreprocessInitScript(const QString& input)
{
    QString text = input;
    text.replace(QStringLiteral("system.engine"), QStringLiteral("\"filler\""));
    text.replace(QStringLiteral("system.productInfo.release"),
        QStringLiteral("\"") + ResolveSystemVariable(QStringLiteral("${system:release}")) + u'"');
    return text;
}
