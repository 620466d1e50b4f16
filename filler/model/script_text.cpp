#include "filler/model/script_text.h"

#include "filler/model/text_helpers.h"
#include "platform/clock/work_clock.h"

#include <QSet>

#include <algorithm>
#include <limits>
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
bool IsKeywordBeforeExpression(QStringView word)
{
    static constexpr QStringView kWords[] = {u"return", u"typeof", u"case", u"do", u"else", u"in", u"of", u"new",
        u"delete", u"void", u"throw", u"instanceof", u"yield", u"await"};
    for (const QStringView keyword : kWords) {
        if (word == keyword) {
            return true;
        }
    }
    return false;
}

// The end of the regular-expression literal whose "/" stands at `at` (past
// its flags), or -1 when the line ends before its closing "/" (a division
// after all).
qsizetype RegexLiteralEnd(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    qsizetype j = at + 1;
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
    if (j >= size || text.at(j) != u'/') {
        return -1;
    }
    ++j;
    while (j < size && IsNameChar(text.at(j))) {
        ++j; // flags
    }
    return j;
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
            const qsizetype j = RegexLiteralEnd(text, i);
            if (j >= 0) {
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
            regexAllowed = IsKeywordBeforeExpression(QStringView(text).mid(i, j - i));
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
    return ElementReferences(ScriptTokens(input));
}

std::vector<ScriptElementReference> ElementReferences(const ScriptTokens& tokens)
{
    // A reference is a word of code that starts with "$" where no letter of
    // a longer word stands before it ("a$b" is none, and neither is "$x"
    // after a regular expression's flags, "/a/g$x"); its name is what
    // follows up to the first character no name holds ("$a$b" names "a").
    std::vector<ScriptElementReference> references;
    if (!tokens.Whole()) {
        return references;
    }
    const QString& text = tokens.Text();
    for (size_t i = 0; i < tokens.Size() && pclock::WorkStep(); ++i) {
        const qsizetype at = tokens.At(i);
        if (tokens.KindOf(i) != ScriptTokens::Word || text.at(at) != u'$'
            || (at > 0 && IsIdentifierChar(text.at(at - 1)))) {
            continue;
        }
        const QStringView word = tokens.TextOf(i);
        qsizetype end = 1;
        while (end < word.size() && IsNameChar(word.at(end))) {
            ++end;
        }
        if (end > 1) {
            references.push_back({at, word.mid(1, end - 1).toString()});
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

namespace {

thread_local std::uint64_t t_tokensRead = 0;

} // namespace

ScriptTokens::ScriptTokens(const QString& text)
    : m_text(text)
{
    static constexpr QStringView kOperators[]
        = {u"===", u"!==", u"**=", u"<<=", u">>=", u">>>=", u"==", u"!=", u"<=", u">=", u"+=", u"-=", u"*=", u"/=",
            u"%=", u"&=", u"|=", u"^=", u"&&", u"||", u"??", u"++", u"--", u"=>", u"**", u"<<", u">>"};
    const qsizetype size = text.size();
    if (size > qsizetype(std::numeric_limits<std::uint32_t>::max())) {
        m_whole = false;
        return;
    }
    const QStringView view(text);
    // Can a "/" here start a regular expression (what came last in code)?
    bool regexAllowed = true;
    bool lineBefore = false;
    // A literal or comment that follows another at once joins it: the last
    // one's end, and whether it is a comment (else it is the last token).
    qsizetype spanEnd = -1;
    bool spanComment = false;
    const auto token = [&](qsizetype from, qsizetype to, Kind kind) {
        m_tokens.push_back({std::uint32_t(from), std::uint32_t(to - from), kind, lineBefore});
        lineBefore = false;
        ++t_tokensRead;
        return pclock::WorkStep();
    };
    const auto span = [&](qsizetype from, qsizetype to, bool comment) {
        bool within = true;
        if (from == spanEnd && spanComment) {
            lineBefore = lineBefore || view.mid(from, to - from).contains(u'\n');
        } else if (from == spanEnd) {
            m_tokens.back().length = std::uint32_t(to - m_tokens.back().at);
        } else if (comment) {
            lineBefore = lineBefore || view.at(from + 1) == u'/' || view.mid(from, to - from).contains(u'\n');
            spanComment = true;
        } else {
            within = token(from, to, Literal);
            spanComment = false;
        }
        spanEnd = to;
        return within;
    };
    qsizetype i = 0;
    while (i < size && m_whole) {
        const QChar c = view.at(i);
        const QChar next = i + 1 < size ? view.at(i + 1) : QChar();
        if (c == u'"' || c == u'\'' || c == u'`') {
            qsizetype j = i + 1;
            while (j < size && view.at(j) != c) {
                if (c != u'`' && view.at(j) == u'\n') {
                    break; // an unterminated string ends at the line end
                }
                j += (view.at(j) == u'\\') ? 2 : 1;
            }
            j = std::min(j + 1, size);
            m_whole = span(i, j, false);
            i = j;
            regexAllowed = false;
            continue;
        }
        if (c == u'/' && next == u'/') {
            qsizetype j = view.indexOf(u'\n', i);
            j = j < 0 ? size : j;
            m_whole = span(i, j, true);
            i = j;
            continue;
        }
        if (c == u'/' && next == u'*') {
            qsizetype j = view.indexOf(u"*/", i + 2);
            j = j < 0 ? size : j + 2;
            m_whole = span(i, j, true);
            i = j;
            continue;
        }
        if (c == u'/' && regexAllowed) {
            const qsizetype j = RegexLiteralEnd(view, i);
            if (j >= 0) {
                m_whole = span(i, j, false);
                i = j;
                regexAllowed = false;
                continue;
            }
            // No closing "/" on the line: a division after all.
        }
        if (c.isSpace()) {
            lineBefore = lineBefore || c == u'\n' || c == u'\r';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (IsIdentifierChar(c)) {
            while (j < size && IsIdentifierChar(view.at(j))) {
                ++j;
            }
            regexAllowed = IsKeywordBeforeExpression(view.mid(i, j - i));
            m_whole = token(i, j, Word);
            i = j;
            continue;
        }
        for (const QStringView opView : kOperators) {
            if (view.mid(i, opView.size()) == opView) {
                j = i + opView.size();
                break;
            }
        }
        // No operator ends with a closing bracket.
        regexAllowed = !(c == u')' || c == u']' || c == u'}');
        m_whole = token(i, j, Punct);
        i = j;
    }
}

std::uint64_t ScriptTokens::ReadOnThisThread()
{
    return t_tokensRead;
}

namespace {

bool IsAssignmentOperator(const ScriptTokens& tokens, size_t at)
{
    static constexpr QStringView kAssignments[]
        = {u"=", u"+=", u"-=", u"*=", u"/=", u"%=", u"**=", u"<<=", u">>=", u">>>=", u"&=", u"|=", u"^="};
    if (at >= tokens.Size() || tokens.KindOf(at) != ScriptTokens::Punct) {
        return false;
    }
    for (const QStringView op : kAssignments) {
        if (tokens.TextOf(at) == op) {
            return true;
        }
    }
    return false;
}

// Walks a calculation's statements for the outcomes of their paths. A
// statement that cannot be judged from its shape (a loop, a switch, a try,
// a call of a function the script does not define, a reach into "datarow"
// or a nested function that sets the value) makes the whole walk unknown.
class CCalculationPaths {
public:
    // Outcomes of a statement, a set: it goes on to the next statement, it
    // gives the element a value (returns one or sets it), or it returns
    // without one.
    static constexpr unsigned kFalls = 1;
    static constexpr unsigned kGives = 2;
    static constexpr unsigned kMisses = 4;

    CCalculationPaths(const ScriptTokens& tokens, const QString& elementName)
        : m_tokens(tokens)
        , m_self(QStringLiteral("$") + elementName)
    {
        // The functions the script defines itself (called by name).
        for (size_t i = 0; i + 1 < m_tokens.Size() && !m_unknown; ++i) {
            if (!pclock::WorkStep()) {
                Unknown();
            } else if (IsWord(i, u"function") && m_tokens.KindOf(i + 1) == ScriptTokens::Word) {
                m_functions.insert(m_tokens.TextOf(i + 1));
            }
        }
    }

    // Whether some path surely ends without a value.
    bool Misses()
    {
        size_t at = 0;
        const unsigned outcomes = Sequence(at, false);
        if (m_unknown || at != m_tokens.Size()) {
            return false;
        }
        return (outcomes & (kFalls | kMisses)) != 0;
    }

private:
    bool IsWord(size_t i, QStringView word) const
    {
        return i < m_tokens.Size() && m_tokens.KindOf(i) == ScriptTokens::Word && m_tokens.TextOf(i) == word;
    }
    bool IsPunct(size_t i, QStringView punct) const
    {
        return i < m_tokens.Size() && m_tokens.KindOf(i) == ScriptTokens::Punct && m_tokens.TextOf(i) == punct;
    }

    // Statements up to the end or (in a block) up to its "}".
    unsigned Sequence(size_t& at, bool block)
    {
        unsigned outcomes = 0;
        bool reached = true;
        while (at < m_tokens.Size() && !m_unknown) {
            if (block && IsPunct(at, u"}")) {
                break;
            }
            const size_t before = at;
            const unsigned statement = Statement(at);
            if (at == before) {
                Unknown(); // a stray bracket
            }
            if (reached) {
                outcomes |= statement & ~kFalls;
                reached = (statement & kFalls) != 0;
            }
        }
        return outcomes | (reached ? kFalls : 0);
    }

    // A statement nested deeper than this (blocks in blocks, an "if" of an
    // "if") is not judged: the walk's depth is bounded, whatever a script
    // of megabytes nests.
    static constexpr int kDeepest = 256;

    unsigned Statement(size_t& at)
    {
        const NestedStatement nested(m_depth);
        if (m_depth > kDeepest || !pclock::WorkStep()) {
            return Unknown();
        }
        return NestedStatementAt(at);
    }

    struct NestedStatement {
        explicit NestedStatement(int& depth)
            : m_depth(depth)
        {
            ++m_depth;
        }
        ~NestedStatement() { --m_depth; }
        NestedStatement(const NestedStatement&) = delete;
        NestedStatement& operator=(const NestedStatement&) = delete;
        int& m_depth;
    };

    unsigned NestedStatementAt(size_t& at)
    {
        static constexpr QStringView kUnjudged[] = {u"for", u"while", u"do", u"switch", u"try", u"throw", u"with",
            u"break", u"continue", u"class", u"else", u"case", u"default", u"catch", u"finally", u"yield", u"await",
            u"eval", u"datarow", u"import", u"export"};
        if (at >= m_tokens.Size()) {
            return Unknown();
        }
        if (IsPunct(at, u"{")) {
            ++at;
            const unsigned outcomes = Sequence(at, true);
            if (!IsPunct(at, u"}")) {
                return Unknown();
            }
            ++at;
            return outcomes;
        }
        if (IsPunct(at, u";")) {
            ++at;
            return kFalls;
        }
        for (const QStringView word : kUnjudged) {
            if (IsWord(at, word)) {
                return Unknown();
            }
        }
        if (m_tokens.KindOf(at) == ScriptTokens::Word && IsPunct(at + 1, u":")) {
            return Unknown(); // a label
        }
        if (IsWord(at, u"if")) {
            ++at;
            const size_t condition = at + 1;
            if (!IsPunct(at, u"(") || Balanced(at) & kGives) {
                return Unknown();
            }
            const int emptiness = AsksSelfEmpty(condition, at - 1);
            unsigned then = Statement(at);
            unsigned otherwise = kFalls;
            if (IsWord(at, u"else")) {
                ++at;
                otherwise = Statement(at);
            }
            // The branch taken while the element holds a value keeps that
            // value on purpose: a suggestion is given only while the field
            // is empty, and what is typed over it stays.
            if (emptiness > 0) {
                otherwise = kGives;
            } else if (emptiness < 0) {
                then = kGives;
            }
            return then | otherwise;
        }
        if (IsWord(at, u"function") && at + 1 < m_tokens.Size() && m_tokens.KindOf(at + 1) == ScriptTokens::Word) {
            // A declaration: nothing runs here.
            at += 2;
            if (!IsPunct(at, u"(")) {
                return Unknown();
            }
            Balanced(at);
            if (!IsPunct(at, u"{")) {
                return Unknown();
            }
            if (Balanced(at) & kGives) {
                return Unknown();
            }
            return kFalls;
        }
        if (IsWord(at, u"return")) {
            ++at;
            if (at >= m_tokens.Size() || IsPunct(at, u";") || IsPunct(at, u"}") || m_tokens.LineBefore(at)) {
                if (IsPunct(at, u";")) {
                    ++at;
                }
                return kMisses;
            }
            SimpleStatement(at);
            return kGives;
        }
        return SimpleStatement(at) & kGives ? kGives : kFalls;
    }

    // Whether the condition of tokens [from, to) asks whether the element
    // itself is empty: 1 when it is met for an empty element
    // ("$self.empty", "$self._empty == 1", "$self === null"), -1 when it is
    // met for one that holds a value ("!$self.empty", "$self._empty != 1"),
    // 0 for any other condition.
    int AsksSelfEmpty(size_t from, size_t to) const
    {
        int sign = 1;
        if (IsPunct(from, u"!")) {
            sign = -1;
            ++from;
        }
        if (from >= to || m_tokens.KindOf(from) != ScriptTokens::Word || m_tokens.TextOf(from) != m_self) {
            return 0;
        }
        const auto comparedWith = [&](size_t at, QStringView value) -> int {
            if (at + 2 != to || !(at + 1 < m_tokens.Size() && m_tokens.TextOf(at + 1) == value)) {
                return 0;
            }
            if (IsPunct(at, u"==") || IsPunct(at, u"===")) {
                return 1;
            }
            return IsPunct(at, u"!=") || IsPunct(at, u"!==") ? -1 : 0;
        };
        if (IsPunct(from + 1, u".") && IsWord(from + 2, u"empty")) {
            return from + 3 == to ? sign : 0;
        }
        if (IsPunct(from + 1, u".") && IsWord(from + 2, u"_empty")) {
            if (from + 3 == to) {
                return sign;
            }
            if (sign < 0) {
                return 0;
            }
            if (const int one = comparedWith(from + 3, u"1"); one != 0) {
                return one;
            }
            return -comparedWith(from + 3, u"0");
        }
        return sign > 0 ? comparedWith(from + 1, u"null") : 0;
    }

    // An expression statement (or a declaration of variables) up to its ";",
    // the "}" of its block or a line break where a new statement begins;
    // kGives when it sets the element's value.
    unsigned SimpleStatement(size_t& at)
    {
        unsigned outcomes = 0;
        const size_t first = at;
        while (at < m_tokens.Size() && !m_unknown) {
            if (!pclock::WorkStep()) {
                return Unknown();
            }
            if (IsPunct(at, u";")) {
                ++at;
                break;
            }
            if (IsPunct(at, u"}") || IsPunct(at, u")") || IsPunct(at, u"]")) {
                break;
            }
            if (at > first && m_tokens.LineBefore(at) && StartsStatement(at) && EndsExpression(at - 1)) {
                break;
            }
            if (IsPunct(at, u"(") || IsPunct(at, u"[") || IsPunct(at, u"{")) {
                outcomes |= Balanced(at);
                continue;
            }
            outcomes |= Token(at);
            ++at;
        }
        return outcomes;
    }

    // A bracketed part from its opening bracket past its closing one; kGives
    // when it sets the element's value (a nested function that does makes
    // the walk unknown: when it runs cannot be told).
    unsigned Balanced(size_t& at)
    {
        int depth = 0;
        unsigned outcomes = 0;
        bool nestedFunction = false;
        do {
            if (!pclock::WorkStep()) {
                return Unknown();
            }
            if (IsPunct(at, u"(") || IsPunct(at, u"[") || IsPunct(at, u"{")) {
                ++depth;
            } else if (IsPunct(at, u")") || IsPunct(at, u"]") || IsPunct(at, u"}")) {
                --depth;
            } else {
                nestedFunction = nestedFunction || IsWord(at, u"function") || IsPunct(at, u"=>");
                outcomes |= Token(at);
            }
            ++at;
        } while (at < m_tokens.Size() && depth > 0 && !m_unknown);
        if (depth != 0 || (nestedFunction && (outcomes & kGives))) {
            Unknown();
        }
        return outcomes;
    }

    // One token of an expression: kGives when it assigns the element's
    // value ("this", "this.value", "$name" or "$name.value" of the
    // element's own name, before an assignment or beside "++" or "--").
    unsigned Token(size_t at)
    {
        static constexpr QStringView kUnjudged[] = {u"eval", u"datarow", u"with", u"Function"};
        for (const QStringView word : kUnjudged) {
            if (IsWord(at, word)) {
                return Unknown();
            }
        }
        const bool word = m_tokens.KindOf(at) == ScriptTokens::Word;
        const QStringView text = m_tokens.TextOf(at);
        // (Before the first token, IsPunct finds nothing.)
        if (word && IsPunct(at + 1, u"(") && !IsPunct(at - 1, u".") && !IsCalledSafely(text)) {
            return Unknown();
        }
        if (!word || (text != u"this" && text != m_self) || IsPunct(at - 1, u".")) {
            return 0;
        }
        size_t next = at + 1;
        if (IsPunct(next, u".") && IsWord(next + 1, u"value")) {
            next += 2;
        } else if (IsPunct(next, u".")) {
            return 0; // another property of the element
        }
        const bool stepped
            = IsPunct(next, u"++") || IsPunct(next, u"--") || IsPunct(at - 1, u"++") || IsPunct(at - 1, u"--");
        return next < m_tokens.Size() && (IsAssignmentOperator(m_tokens, next) || stepped) ? kGives : 0;
    }

    // Functions a calculation may call without setting a value: those it
    // defines, the engine's own and the form's IsEmpty; words before "("
    // that are no call.
    bool IsCalledSafely(QStringView name) const
    {
        static constexpr QStringView kKnown[] = {u"if", u"return", u"typeof", u"void", u"function", u"new", u"String",
            u"Number", u"Boolean", u"Date", u"Array", u"Object", u"RegExp", u"parseInt", u"parseFloat", u"isNaN",
            u"isFinite", u"IsEmpty", u"in", u"of", u"delete", u"instanceof", u"var", u"let", u"const"};
        for (const QStringView known : kKnown) {
            if (name == known) {
                return true;
            }
        }
        return m_functions.contains(name) || name.startsWith(u'$');
    }

    bool StartsStatement(size_t at) const
    {
        return m_tokens.KindOf(at) == ScriptTokens::Word || IsPunct(at, u"{") || IsPunct(at, u"++")
            || IsPunct(at, u"--");
    }
    bool EndsExpression(size_t at) const
    {
        return m_tokens.KindOf(at) != ScriptTokens::Punct || IsPunct(at, u")") || IsPunct(at, u"]") || IsPunct(at, u"}")
            || IsPunct(at, u"++") || IsPunct(at, u"--");
    }

    unsigned Unknown()
    {
        m_unknown = true;
        return kFalls;
    }

    const ScriptTokens& m_tokens;
    QString m_self;
    QSet<QStringView> m_functions; // in the script's text
    bool m_unknown = false;
    int m_depth = 0;
};

} // namespace

namespace {

// Words after which "(" opens a group, not the arguments of a call.
bool GroupsAfter(QStringView word)
{
    static const char16_t* const kWords[] = {u"if", u"while", u"switch", u"return", u"typeof", u"void", u"case", u"in",
        u"of", u"delete", u"throw", u"instanceof", u"await", u"yield", u"else", u"do"};
    for (const char16_t* keyword : kWords) {
        if (word == QStringView(keyword)) {
            return true;
        }
    }
    return false;
}

bool PunctAt(const ScriptTokens& tokens, size_t at, QStringView text)
{
    return at < tokens.Size() && tokens.KindOf(at) == ScriptTokens::Punct && tokens.TextOf(at) == text;
}

bool IsDigitsToken(const ScriptTokens& tokens, size_t at)
{
    return tokens.KindOf(at) == ScriptTokens::Word && tokens.TextOf(at).at(0).isDigit();
}

// Whether token `b` follows token `a` with nothing between them.
bool Touch(const ScriptTokens& tokens, size_t a, size_t b)
{
    return tokens.At(a) + tokens.TextOf(a).size() == tokens.At(b);
}

} // namespace

std::vector<ScriptDecimalComma> DecimalCommas(const QString& text)
{
    return DecimalCommas(ScriptTokens(text));
}

std::vector<ScriptDecimalComma> DecimalCommas(const ScriptTokens& tokens)
{
    const QString& text = tokens.Text();
    std::vector<ScriptDecimalComma> commas;
    // The brackets open at each token: 'c' a call's (or a for's, or a
    // function's parameters), 'a' an array's or an index's, 'g' a group and
    // 'b' a block or an object, where a comma between values is the comma
    // operator.
    QString open;
    for (size_t i = 0; i < tokens.Size(); ++i) {
        if (tokens.KindOf(i) != ScriptTokens::Punct) {
            continue;
        }
        const QStringView token = tokens.TextOf(i);
        if (token == u"(") {
            const bool call = i > 0
                && ((tokens.KindOf(i - 1) == ScriptTokens::Word && !GroupsAfter(tokens.TextOf(i - 1)))
                    || PunctAt(tokens, i - 1, u")") || PunctAt(tokens, i - 1, u"]"));
            open.append(call ? u'c' : u'g');
        } else if (token == u"[") {
            open.append(u'a');
        } else if (token == u"{") {
            open.append(u'b');
        } else if (token == u")" || token == u"]" || token == u"}") {
            open.chop(1);
        } else if (token == u"," && (open.isEmpty() || open.back() == u'g' || open.back() == u'b') && i > 0
            && i + 1 < tokens.Size() && IsDigitsToken(tokens, i - 1) && IsDigitsToken(tokens, i + 1)
            && Touch(tokens, i - 1, i) && Touch(tokens, i, i + 1)) {
            // A whole part written with grouping points ("1.234,5") is part
            // of the number.
            size_t first = i - 1;
            while (first >= 2 && PunctAt(tokens, first - 1, u".") && IsDigitsToken(tokens, first - 2)
                && Touch(tokens, first - 2, first - 1) && Touch(tokens, first - 1, first)) {
                first -= 2;
            }
            const qsizetype end = tokens.At(i + 1) + tokens.TextOf(i + 1).size();
            commas.push_back({tokens.At(first), text.mid(tokens.At(first), end - tokens.At(first))});
        }
    }
    return commas;
}

std::vector<ScriptTextComparison> BooleanTextComparisons(const QString& text)
{
    return BooleanTextComparisons(ScriptTokens(text));
}

std::vector<ScriptTextComparison> BooleanTextComparisons(const ScriptTokens& tokens)
{
    const QString& text = tokens.Text();
    std::vector<ScriptTextComparison> comparisons;
    const auto isElement = [&tokens](size_t at) {
        const QStringView word = tokens.TextOf(at);
        return tokens.KindOf(at) == ScriptTokens::Word && word.size() > 1 && word.startsWith(u'$')
            && !(at > 0 && PunctAt(tokens, at - 1, u".")) && !PunctAt(tokens, at + 1, u".");
    };
    // "true" or "false" in quotes of either kind, in any letter case.
    const auto boxWord = [&tokens](size_t at) -> QString {
        const QStringView literal = tokens.TextOf(at);
        if (tokens.KindOf(at) != ScriptTokens::Literal || literal.size() < 2 || literal.front() != literal.back()
            || (literal.front() != u'"' && literal.front() != u'\'')) {
            return {};
        }
        const QStringView word = literal.mid(1, literal.size() - 2);
        return word.compare(u"true", Qt::CaseInsensitive) == 0 || word.compare(u"false", Qt::CaseInsensitive) == 0
            ? word.toString().toLower()
            : QString();
    };
    for (size_t i = 1; i + 1 < tokens.Size(); ++i) {
        const QStringView op = tokens.TextOf(i);
        if (tokens.KindOf(i) != ScriptTokens::Punct || (op != u"==" && op != u"===" && op != u"!=" && op != u"!==")) {
            continue;
        }
        const bool elementFirst = isElement(i - 1);
        const size_t element = elementFirst ? i - 1 : i + 1;
        const size_t literal = elementFirst ? i + 1 : i - 1;
        if (!isElement(element)) {
            continue;
        }
        const QString word = boxWord(literal);
        if (word.isEmpty()) {
            continue;
        }
        const qsizetype at = tokens.At(i - 1);
        const qsizetype end = tokens.At(i + 1) + tokens.TextOf(i + 1).size();
        const QString elementWord = tokens.TextOf(element).toString();
        comparisons.push_back(
            {at, elementWord.mid(1), text.mid(at, end - at), elementWord + u' ' + op.toString() + u' ' + word});
    }
    return comparisons;
}

bool AsksOwnEmptyLoosely(const QString& expression, const QString& elementName)
{
    return AsksOwnEmptyLoosely(ScriptTokens(expression), elementName);
}

bool AsksOwnEmptyLoosely(const ScriptTokens& tokens, const QString& elementName)
{
    if (!tokens.Whole()) {
        return false;
    }
    const QString self = QStringLiteral("$") + elementName;
    for (size_t i = 0; i + 2 < tokens.Size() && pclock::WorkStep(); ++i) {
        if (tokens.KindOf(i) == ScriptTokens::Word && tokens.TextOf(i) == self
            && tokens.KindOf(i + 1) == ScriptTokens::Punct && tokens.TextOf(i + 1) == u"."
            && tokens.KindOf(i + 2) == ScriptTokens::Word && tokens.TextOf(i + 2) == u"empty"
            && (i == 0 || tokens.TextOf(i - 1) != u".")) {
            return true;
        }
    }
    return false;
}

bool CalculationMissesValue(const QString& expression, const QString& elementName)
{
    return CalculationMissesValue(ScriptTokens(expression), elementName);
}

bool CalculationMissesValue(const ScriptTokens& tokens, const QString& elementName)
{
    const QString& text = tokens.Text();
    qsizetype first = 0;
    while (first < text.size() && text.at(first).isSpace()) {
        ++first;
    }
    if (!tokens.Whole() || first == text.size() || text.at(first) == u'='
        || text.contains(QStringLiteral("calculateDefaultValue"))) {
        return false;
    }
    return CCalculationPaths(tokens, elementName).Misses();
}

namespace {

bool IsPunctToken(const ScriptTokens& tokens, size_t at, QStringView text)
{
    return at < tokens.Size() && tokens.KindOf(at) == ScriptTokens::Punct && tokens.TextOf(at) == text;
}

bool IsWordToken(const ScriptTokens& tokens, size_t at)
{
    return at < tokens.Size() && tokens.KindOf(at) == ScriptTokens::Word;
}

// The names a script declares, as they stand in its text.
QSet<QStringView> DeclaredNameViews(const ScriptTokens& tokens)
{
    QSet<QStringView> names;
    if (!tokens.Whole()) {
        return names;
    }
    // The parameters read so far end before this token: a "(" before it
    // whose parameters were read shares their ")" (each list is read once,
    // whatever a script of megabytes nests).
    size_t parametersRead = 0;
    for (size_t i = 0; i < tokens.Size() && pclock::WorkStep(); ++i) {
        if (tokens.KindOf(i) != ScriptTokens::Word) {
            continue;
        }
        const QStringView word = tokens.TextOf(i);
        if ((word == u"function" || word == u"var" || word == u"let" || word == u"const" || word == u"class")
            && IsWordToken(tokens, i + 1)) {
            names.insert(tokens.TextOf(i + 1));
        }
        // Parameters: the words in the parentheses after "function" (and
        // its name), after "catch", and before "=>".
        size_t open = tokens.Size();
        if (word == u"function") {
            open = IsWordToken(tokens, i + 1) ? i + 2 : i + 1;
        } else if (word == u"catch") {
            open = i + 1;
        }
        if (IsPunctToken(tokens, open, u"(") && open >= parametersRead) {
            size_t j = open + 1;
            for (; j < tokens.Size() && !IsPunctToken(tokens, j, u")") && pclock::WorkStep(); ++j) {
                if (tokens.KindOf(j) == ScriptTokens::Word) {
                    names.insert(tokens.TextOf(j));
                }
            }
            parametersRead = j;
        }
        if (IsPunctToken(tokens, i + 1, u"=>")) {
            names.insert(word);
        }
    }
    // An arrow function's parameters in parentheses: "(a, b) =>". The words
    // back to the "(" before the ")" of the last arrow were read with it.
    size_t arrowRead = 0;
    for (size_t i = 0; i < tokens.Size() && pclock::WorkStep(); ++i) {
        if (!IsPunctToken(tokens, i, u"=>") || i == 0 || !IsPunctToken(tokens, i - 1, u")")) {
            continue;
        }
        for (size_t j = i - 1; j-- > 0 && !IsPunctToken(tokens, j, u"(") && j >= arrowRead && pclock::WorkStep();) {
            if (tokens.KindOf(j) == ScriptTokens::Word) {
                names.insert(tokens.TextOf(j));
            }
        }
        arrowRead = i - 1;
    }
    return names;
}

} // namespace

QSet<QString> DeclaredNames(const QString& text)
{
    return DeclaredNames(ScriptTokens(text));
}

QSet<QString> DeclaredNames(const ScriptTokens& tokens)
{
    QSet<QString> names;
    for (const QStringView name : DeclaredNameViews(tokens)) {
        names.insert(name.toString());
    }
    return names;
}

std::vector<ScriptCall> UnresolvedCalls(const QString& text)
{
    return UnresolvedCalls(ScriptTokens(text));
}

std::vector<ScriptCall> UnresolvedCalls(const ScriptTokens& tokens)
{
    // Words a "(" follows that call nothing of the form's: the language's
    // keywords, the engine's standard globals, and the form's IsEmpty.
    static const QSet<QStringView> kGiven
        = {u"if", u"for", u"while", u"switch", u"catch", u"return", u"typeof", u"void", u"function", u"new", u"in",
            u"of", u"delete", u"instanceof", u"with", u"do", u"else", u"case", u"yield", u"await", u"async", u"super",
            u"this", u"var", u"let", u"const", u"throw", u"String", u"Number", u"Boolean", u"Date", u"Array", u"Object",
            u"RegExp", u"Error", u"TypeError", u"RangeError", u"SyntaxError", u"ReferenceError", u"EvalError",
            u"URIError", u"Function", u"Symbol", u"BigInt", u"Map", u"Set", u"WeakMap", u"WeakSet", u"Promise",
            u"Proxy", u"ArrayBuffer", u"DataView", u"Int8Array", u"Uint8Array", u"Uint8ClampedArray", u"Int16Array",
            u"Uint16Array", u"Int32Array", u"Uint32Array", u"Float32Array", u"Float64Array", u"BigInt64Array",
            u"BigUint64Array", u"parseInt", u"parseFloat", u"isNaN", u"isFinite", u"encodeURI", u"encodeURIComponent",
            u"decodeURI", u"decodeURIComponent", u"escape", u"unescape", u"eval", u"IsEmpty"};
    std::vector<ScriptCall> calls;
    if (!tokens.Whole()) {
        return calls;
    }
    const QSet<QStringView> declared = DeclaredNameViews(tokens);
    QSet<QStringView> told;
    QSet<QString> toldOfElements;
    for (size_t i = 0; i + 1 < tokens.Size() && pclock::WorkStep(); ++i) {
        if (tokens.KindOf(i) != ScriptTokens::Word || !IsPunctToken(tokens, i + 1, u"(")) {
            continue;
        }
        const QStringView name = tokens.TextOf(i);
        const bool member = i > 0 && IsPunctToken(tokens, i - 1, u".");
        if (member) {
            // "$name.f(": a function of the element itself ("$name" with
            // no "." before it).
            if (i >= 2 && tokens.KindOf(i - 2) == ScriptTokens::Word && tokens.TextOf(i - 2).startsWith(u'$')
                && tokens.TextOf(i - 2).size() > 1 && !(i >= 3 && IsPunctToken(tokens, i - 3, u"."))) {
                const QString element = tokens.TextOf(i - 2).mid(1).toString();
                const QString key = element + u'.' + name.toString();
                if (!toldOfElements.contains(key)) {
                    toldOfElements.insert(key);
                    calls.push_back({tokens.At(i - 2), name.toString(), element});
                }
            }
            continue;
        }
        // A declaration's own name ("function name(") is no call, and
        // neither is a number or an element ("$name(").
        const bool declaration
            = i > 0 && tokens.KindOf(i - 1) == ScriptTokens::Word && tokens.TextOf(i - 1) == u"function";
        if (declaration || name.front().isDigit() || name.startsWith(u'$') || kGiven.contains(name)
            || declared.contains(name) || told.contains(name)) {
            continue;
        }
        told.insert(name);
        calls.push_back({tokens.At(i), name.toString(), {}});
    }
    return calls;
}
