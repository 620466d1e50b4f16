#include "filler/model/script_text.h"

#include "filler/model/text_helpers.h"

#include <QSet>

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

namespace {

// The tokens of a calculation's statements, as far as the question of its
// paths needs them: words (names, keywords and element references with
// their "$"), literals (strings, templates and regular expressions, each
// one token) and punctuators; comments are left out. Each token knows
// whether a line break stands before it.
struct PathToken {
    enum Kind { Word, Literal, Punct } kind = Punct;
    QString text;
    bool lineBefore = false;
    qsizetype at = 0; // where it stands in the text
};

std::vector<PathToken> PathTokens(const QString& text)
{
    static const char16_t* const kOperators[]
        = {u"===", u"!==", u"**=", u"<<=", u">>=", u">>>=", u"==", u"!=", u"<=", u">=", u"+=", u"-=", u"*=", u"/=",
            u"%=", u"&=", u"|=", u"^=", u"&&", u"||", u"??", u"++", u"--", u"=>", u"**", u"<<", u">>"};
    const std::vector<bool> code = CodeMask(text);
    std::vector<PathToken> tokens;
    bool lineBefore = false;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        if (!IsCode(code, i)) {
            qsizetype j = i;
            while (j < size && !IsCode(code, j)) {
                ++j;
            }
            const QStringView run = QStringView(text).mid(i, j - i);
            if (run.startsWith(u"//") || run.startsWith(u"/*")) {
                lineBefore = lineBefore || run.startsWith(u"//") || run.contains(u'\n');
            } else {
                tokens.push_back({PathToken::Literal, run.toString(), lineBefore, i});
                lineBefore = false;
            }
            i = j;
            continue;
        }
        const QChar c = text.at(i);
        if (c.isSpace()) {
            lineBefore = lineBefore || c == u'\n' || c == u'\r';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        PathToken::Kind kind = PathToken::Punct;
        if (IsIdentifierChar(c)) {
            kind = PathToken::Word;
            while (j < size && IsCode(code, j) && IsIdentifierChar(text.at(j))) {
                ++j;
            }
        } else {
            for (const char16_t* op : kOperators) {
                const QStringView view(op);
                if (QStringView(text).mid(i, view.size()) == view) {
                    j = i + view.size();
                    break;
                }
            }
        }
        tokens.push_back({kind, text.mid(i, j - i), lineBefore, i});
        lineBefore = false;
        i = j;
    }
    return tokens;
}

bool IsAssignmentOperator(const PathToken& token)
{
    static const char16_t* const kAssignments[]
        = {u"=", u"+=", u"-=", u"*=", u"/=", u"%=", u"**=", u"<<=", u">>=", u">>>=", u"&=", u"|=", u"^="};
    if (token.kind != PathToken::Punct) {
        return false;
    }
    for (const char16_t* op : kAssignments) {
        if (token.text == QStringView(op)) {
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

    CCalculationPaths(std::vector<PathToken> tokens, const QString& elementName)
        : m_tokens(std::move(tokens))
        , m_self(QStringLiteral("$") + elementName)
    {
        // The functions the script defines itself (called by name).
        for (size_t i = 0; i + 1 < m_tokens.size(); ++i) {
            if (IsWord(i, u"function") && m_tokens[i + 1].kind == PathToken::Word) {
                m_functions.insert(m_tokens[i + 1].text);
            }
        }
    }

    // Whether some path surely ends without a value.
    bool Misses()
    {
        size_t at = 0;
        const unsigned outcomes = Sequence(at, false);
        if (m_unknown || at != m_tokens.size()) {
            return false;
        }
        return (outcomes & (kFalls | kMisses)) != 0;
    }

private:
    bool IsWord(size_t i, QStringView word) const
    {
        return i < m_tokens.size() && m_tokens[i].kind == PathToken::Word && m_tokens[i].text == word;
    }
    bool IsPunct(size_t i, QStringView punct) const
    {
        return i < m_tokens.size() && m_tokens[i].kind == PathToken::Punct && m_tokens[i].text == punct;
    }

    // Statements up to the end or (in a block) up to its "}".
    unsigned Sequence(size_t& at, bool block)
    {
        unsigned outcomes = 0;
        bool reached = true;
        while (at < m_tokens.size() && !m_unknown) {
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

    unsigned Statement(size_t& at)
    {
        static const char16_t* const kUnjudged[] = {u"for", u"while", u"do", u"switch", u"try", u"throw", u"with",
            u"break", u"continue", u"class", u"else", u"case", u"default", u"catch", u"finally", u"yield", u"await",
            u"eval", u"datarow", u"import", u"export"};
        if (at >= m_tokens.size()) {
            return Unknown();
        }
        const PathToken& token = m_tokens[at];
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
        for (const char16_t* word : kUnjudged) {
            if (IsWord(at, word)) {
                return Unknown();
            }
        }
        if (token.kind == PathToken::Word && IsPunct(at + 1, u":")) {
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
        if (IsWord(at, u"function") && at + 1 < m_tokens.size() && m_tokens[at + 1].kind == PathToken::Word) {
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
            if (at >= m_tokens.size() || IsPunct(at, u";") || IsPunct(at, u"}") || m_tokens[at].lineBefore) {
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
        if (from >= to || m_tokens[from].kind != PathToken::Word || m_tokens[from].text != m_self) {
            return 0;
        }
        const auto comparedWith = [&](size_t at, QStringView value) -> int {
            if (at + 2 != to || !(at + 1 < m_tokens.size() && m_tokens[at + 1].text == value)) {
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
        while (at < m_tokens.size() && !m_unknown) {
            if (IsPunct(at, u";")) {
                ++at;
                break;
            }
            if (IsPunct(at, u"}") || IsPunct(at, u")") || IsPunct(at, u"]")) {
                break;
            }
            if (at > first && m_tokens[at].lineBefore && StartsStatement(at) && EndsExpression(at - 1)) {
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
            if (IsPunct(at, u"(") || IsPunct(at, u"[") || IsPunct(at, u"{")) {
                ++depth;
            } else if (IsPunct(at, u")") || IsPunct(at, u"]") || IsPunct(at, u"}")) {
                --depth;
            } else {
                nestedFunction = nestedFunction || IsWord(at, u"function") || IsPunct(at, u"=>");
                outcomes |= Token(at);
            }
            ++at;
        } while (at < m_tokens.size() && depth > 0 && !m_unknown);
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
        static const char16_t* const kUnjudged[] = {u"eval", u"datarow", u"with", u"Function"};
        for (const char16_t* word : kUnjudged) {
            if (IsWord(at, word)) {
                return Unknown();
            }
        }
        const PathToken& token = m_tokens[at];
        // (Before the first token, IsPunct finds nothing.)
        if (token.kind == PathToken::Word && IsPunct(at + 1, u"(") && !IsPunct(at - 1, u".")
            && !IsCalledSafely(token.text)) {
            return Unknown();
        }
        if (token.kind != PathToken::Word || (token.text != u"this" && token.text != m_self) || IsPunct(at - 1, u".")) {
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
        return next < m_tokens.size() && (IsAssignmentOperator(m_tokens[next]) || stepped) ? kGives : 0;
    }

    // Functions a calculation may call without setting a value: those it
    // defines, the engine's own and the form's IsEmpty; words before "("
    // that are no call.
    bool IsCalledSafely(const QString& name) const
    {
        static const char16_t* const kKnown[] = {u"if", u"return", u"typeof", u"void", u"function", u"new", u"String",
            u"Number", u"Boolean", u"Date", u"Array", u"Object", u"RegExp", u"parseInt", u"parseFloat", u"isNaN",
            u"isFinite", u"IsEmpty", u"in", u"of", u"delete", u"instanceof", u"var", u"let", u"const"};
        for (const char16_t* known : kKnown) {
            if (name == QStringView(known)) {
                return true;
            }
        }
        return m_functions.contains(name) || name.startsWith(u'$');
    }

    bool StartsStatement(size_t at) const
    {
        return m_tokens[at].kind == PathToken::Word || IsPunct(at, u"{") || IsPunct(at, u"++") || IsPunct(at, u"--");
    }
    bool EndsExpression(size_t at) const
    {
        return m_tokens[at].kind != PathToken::Punct || IsPunct(at, u")") || IsPunct(at, u"]") || IsPunct(at, u"}")
            || IsPunct(at, u"++") || IsPunct(at, u"--");
    }

    unsigned Unknown()
    {
        m_unknown = true;
        return kFalls;
    }

    std::vector<PathToken> m_tokens;
    QString m_self;
    QSet<QString> m_functions;
    bool m_unknown = false;
};

} // namespace

namespace {

// Words after which "(" opens a group, not the arguments of a call.
bool GroupsAfter(const QString& word)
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

bool PunctAt(const std::vector<PathToken>& tokens, size_t at, QStringView text)
{
    return at < tokens.size() && tokens[at].kind == PathToken::Punct && tokens[at].text == text;
}

bool IsDigitsToken(const PathToken& token)
{
    return token.kind == PathToken::Word && token.text.at(0).isDigit();
}

// Whether token `b` follows token `a` with nothing between them.
bool Touch(const PathToken& a, const PathToken& b)
{
    return a.at + a.text.size() == b.at;
}

} // namespace

std::vector<ScriptDecimalComma> DecimalCommas(const QString& text)
{
    const std::vector<PathToken> tokens = PathTokens(text);
    std::vector<ScriptDecimalComma> commas;
    // The brackets open at each token: 'c' a call's (or a for's, or a
    // function's parameters), 'a' an array's or an index's, 'g' a group and
    // 'b' a block or an object, where a comma between values is the comma
    // operator.
    QString open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const PathToken& token = tokens[i];
        if (token.kind != PathToken::Punct) {
            continue;
        }
        if (token.text == u"(") {
            const bool call = i > 0
                && ((tokens[i - 1].kind == PathToken::Word && !GroupsAfter(tokens[i - 1].text))
                    || PunctAt(tokens, i - 1, u")") || PunctAt(tokens, i - 1, u"]"));
            open.append(call ? u'c' : u'g');
        } else if (token.text == u"[") {
            open.append(u'a');
        } else if (token.text == u"{") {
            open.append(u'b');
        } else if (token.text == u")" || token.text == u"]" || token.text == u"}") {
            open.chop(1);
        } else if (token.text == u"," && (open.isEmpty() || open.back() == u'g' || open.back() == u'b') && i > 0
            && i + 1 < tokens.size() && IsDigitsToken(tokens[i - 1]) && IsDigitsToken(tokens[i + 1])
            && Touch(tokens[i - 1], token) && Touch(token, tokens[i + 1])) {
            // A whole part written with grouping points ("1.234,5") is part
            // of the number.
            size_t first = i - 1;
            while (first >= 2 && PunctAt(tokens, first - 1, u".") && IsDigitsToken(tokens[first - 2])
                && Touch(tokens[first - 2], tokens[first - 1]) && Touch(tokens[first - 1], tokens[first])) {
                first -= 2;
            }
            const qsizetype end = tokens[i + 1].at + tokens[i + 1].text.size();
            commas.push_back({tokens[first].at, text.mid(tokens[first].at, end - tokens[first].at)});
        }
    }
    return commas;
}

std::vector<ScriptTextComparison> BooleanTextComparisons(const QString& text)
{
    const std::vector<PathToken> tokens = PathTokens(text);
    std::vector<ScriptTextComparison> comparisons;
    const auto isElement = [&tokens](size_t at) {
        return tokens[at].kind == PathToken::Word && tokens[at].text.size() > 1 && tokens[at].text.startsWith(u'$')
            && !(at > 0 && PunctAt(tokens, at - 1, u".")) && !PunctAt(tokens, at + 1, u".");
    };
    // "true" or "false" in quotes of either kind, in any letter case.
    const auto boxWord = [&tokens](size_t at) -> QString {
        const QString& literal = tokens[at].text;
        if (tokens[at].kind != PathToken::Literal || literal.size() < 2 || literal.front() != literal.back()
            || (literal.front() != u'"' && literal.front() != u'\'')) {
            return {};
        }
        const QString word = literal.mid(1, literal.size() - 2);
        return word.compare(u"true", Qt::CaseInsensitive) == 0 || word.compare(u"false", Qt::CaseInsensitive) == 0
            ? word.toLower()
            : QString();
    };
    for (size_t i = 1; i + 1 < tokens.size(); ++i) {
        const PathToken& op = tokens[i];
        if (op.kind != PathToken::Punct
            || (op.text != u"==" && op.text != u"===" && op.text != u"!=" && op.text != u"!==")) {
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
        const qsizetype at = tokens[i - 1].at;
        const qsizetype end = tokens[i + 1].at + tokens[i + 1].text.size();
        comparisons.push_back({at, tokens[element].text.mid(1), text.mid(at, end - at),
            tokens[element].text + u' ' + op.text + u' ' + word});
    }
    return comparisons;
}

bool AsksOwnEmptyLoosely(const QString& expression, const QString& elementName)
{
    const std::vector<PathToken> tokens = PathTokens(expression);
    const QString self = QStringLiteral("$") + elementName;
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind == PathToken::Word && tokens[i].text == self && tokens[i + 1].kind == PathToken::Punct
            && tokens[i + 1].text == u"." && tokens[i + 2].kind == PathToken::Word && tokens[i + 2].text == u"empty"
            && (i == 0 || tokens[i - 1].text != u".")) {
            return true;
        }
    }
    return false;
}

bool CalculationMissesValue(const QString& expression, const QString& elementName)
{
    const QString text = expression.trimmed();
    if (text.isEmpty() || text.startsWith(u'=') || text.contains(QStringLiteral("calculateDefaultValue"))) {
        return false;
    }
    return CCalculationPaths(PathTokens(text), elementName).Misses();
}

namespace {

bool IsPunctToken(const std::vector<PathToken>& tokens, size_t at, QStringView text)
{
    return at < tokens.size() && tokens[at].kind == PathToken::Punct && tokens[at].text == text;
}

bool IsWordToken(const std::vector<PathToken>& tokens, size_t at)
{
    return at < tokens.size() && tokens[at].kind == PathToken::Word;
}

} // namespace

QSet<QString> DeclaredNames(const QString& text)
{
    const std::vector<PathToken> tokens = PathTokens(text);
    QSet<QString> names;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != PathToken::Word) {
            continue;
        }
        const QString& word = tokens[i].text;
        if ((word == u"function" || word == u"var" || word == u"let" || word == u"const" || word == u"class")
            && IsWordToken(tokens, i + 1)) {
            names.insert(tokens[i + 1].text);
        }
        // Parameters: the words in the parentheses after "function" (and
        // its name), after "catch", and before "=>".
        size_t open = tokens.size();
        if (word == u"function") {
            open = IsWordToken(tokens, i + 1) ? i + 2 : i + 1;
        } else if (word == u"catch") {
            open = i + 1;
        }
        if (IsPunctToken(tokens, open, u"(")) {
            for (size_t j = open + 1; j < tokens.size() && !IsPunctToken(tokens, j, u")"); ++j) {
                if (tokens[j].kind == PathToken::Word) {
                    names.insert(tokens[j].text);
                }
            }
        }
        if (IsPunctToken(tokens, i + 1, u"=>")) {
            names.insert(word);
        }
    }
    // An arrow function's parameters in parentheses: "(a, b) =>".
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!IsPunctToken(tokens, i, u"=>") || i == 0 || !IsPunctToken(tokens, i - 1, u")")) {
            continue;
        }
        for (size_t j = i - 1; j-- > 0 && !IsPunctToken(tokens, j, u"(");) {
            if (tokens[j].kind == PathToken::Word) {
                names.insert(tokens[j].text);
            }
        }
    }
    return names;
}

std::vector<ScriptCall> UnresolvedCalls(const QString& text)
{
    // Words a "(" follows that call nothing of the form's: the language's
    // keywords, the engine's standard globals, and the form's IsEmpty.
    static const QSet<QString> kGiven = [] {
        QSet<QString> given;
        for (const char16_t* name : {u"if", u"for", u"while", u"switch", u"catch", u"return", u"typeof", u"void",
                 u"function", u"new", u"in", u"of", u"delete", u"instanceof", u"with", u"do", u"else", u"case",
                 u"yield", u"await", u"async", u"super", u"this", u"var", u"let", u"const", u"throw", u"String",
                 u"Number", u"Boolean", u"Date", u"Array", u"Object", u"RegExp", u"Error", u"TypeError", u"RangeError",
                 u"SyntaxError", u"ReferenceError", u"EvalError", u"URIError", u"Function", u"Symbol", u"BigInt",
                 u"Map", u"Set", u"WeakMap", u"WeakSet", u"Promise", u"Proxy", u"ArrayBuffer", u"DataView",
                 u"Int8Array", u"Uint8Array", u"Uint8ClampedArray", u"Int16Array", u"Uint16Array", u"Int32Array",
                 u"Uint32Array", u"Float32Array", u"Float64Array", u"BigInt64Array", u"BigUint64Array", u"parseInt",
                 u"parseFloat", u"isNaN", u"isFinite", u"encodeURI", u"encodeURIComponent", u"decodeURI",
                 u"decodeURIComponent", u"escape", u"unescape", u"eval", u"IsEmpty"}) {
            given.insert(QString::fromUtf16(name));
        }
        return given;
    }();
    const std::vector<PathToken> tokens = PathTokens(text);
    const QSet<QString> declared = DeclaredNames(text);
    std::vector<ScriptCall> calls;
    QSet<QString> told;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const PathToken& token = tokens[i];
        if (token.kind != PathToken::Word || !IsPunctToken(tokens, i + 1, u"(")) {
            continue;
        }
        const bool member = i > 0 && IsPunctToken(tokens, i - 1, u".");
        if (member) {
            // "$name.f(": a function of the element itself ("$name" with
            // no "." before it).
            if (i >= 2 && tokens[i - 2].kind == PathToken::Word && tokens[i - 2].text.startsWith(u'$')
                && tokens[i - 2].text.size() > 1 && !(i >= 3 && IsPunctToken(tokens, i - 3, u"."))) {
                const QString element = tokens[i - 2].text.mid(1);
                if (!told.contains(element + u'.' + token.text)) {
                    told.insert(element + u'.' + token.text);
                    calls.push_back({tokens[i - 2].at, token.text, element});
                }
            }
            continue;
        }
        // A declaration's own name ("function name(") is no call, and
        // neither is a number or an element ("$name(").
        const bool declaration = i > 0 && tokens[i - 1].kind == PathToken::Word && tokens[i - 1].text == u"function";
        if (declaration || token.text.at(0).isDigit() || token.text.startsWith(u'$') || kGiven.contains(token.text)
            || declared.contains(token.text) || told.contains(token.text)) {
            continue;
        }
        told.insert(token.text);
        calls.push_back({token.at, token.text, {}});
    }
    return calls;
}
