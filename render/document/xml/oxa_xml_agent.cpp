/*
 * Reads and writes the layout XML format one byte and one token at a time. Reading pulls bytes
 * through a 4096-byte buffer with a single pushed-back character, collects names, text lines and
 * attribute values in one shared token that resolves entities as each ';' arrives, and leaves the
 * '>' of a tag unread so that the next call can see where the tag ends. ReadChildren and
 * SkipElement walk the element tree on top of NextElement, while the element readers supply the
 * callbacks. Writing emits tags directly to the output stream, with a depth counter for
 * indentation and a shared element-empty flag that decides between "/>", ">" and an end tag.
 */
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/unicode.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"

#include <cstring>

namespace {

constexpr char kCrLf[] = "\r\n";

// Bytes of value 32 or less end an attribute name; so do bytes of 128 and
// more, as the format's readers have always treated them.
bool IsNameBlank(char c)
{
    return static_cast<signed char>(c) <= 32;
}

} // namespace

OxaXmlAgent::OxaXmlAgent()
{
    m_token.reserve(10240);
}

OxaXmlAgent::~OxaXmlAgent() = default;

void OxaXmlAgent::SetInputStream(OxaInStream* in)
{
    m_in = in;
    m_pushedBack = -1;
    // Bytes still buffered from a previous stream are dropped, and offsets restart from the new
    // stream's Tell (0 when it reports none), so InputOffset gives positions in that stream.
    m_bufferPos = m_bufferLength = 0;
    m_consumed = 0;
    const int64_t start = in ? in->Tell() : -1;
    m_startOffset = start < 0 ? 0 : start;
}

void OxaXmlAgent::SetResourceTable(int index, void* slot)
{
    if (index >= 0 && index < kResourceTableCount) {
        m_resourceTables[index] = slot;
    }
}

void* OxaXmlAgent::GetResourceTable(int index) const
{
    return index >= 0 && index < kResourceTableCount ? m_resourceTables[index] : nullptr;
}

OxaMemoryStream* OxaXmlAgent::TakePendingContent()
{
    OxaMemoryStream* target = m_pendingContent;
    m_pendingContent = nullptr;
    return target;
}

// ---------------------------------------------------------------------------
// Characters

int OxaXmlAgent::ReadChar()
{
    // There is only one pushback slot. The consumed count, lowered by PushBack, is raised again
    // here so that InputOffset stays exact.
    if (m_pushedBack >= 0) {
        m_current = m_pushedBack;
        m_pushedBack = -1;
        ++m_consumed;
        return m_current;
    }
    if (m_bufferPos >= m_bufferLength) {
        m_bufferPos = 0;
        m_bufferLength = m_in ? m_in->Read(m_buffer, sizeof m_buffer) : 0;
        if (m_bufferLength <= 0) {
            m_bufferLength = 0;
            m_current = -1;
            return -1;
        }
    }
    // Bytes come back as 0 to 255 so that the end-of-input value -1 can never be confused with a
    // 0xFF byte.
    m_current = static_cast<unsigned char>(m_buffer[m_bufferPos++]);
    ++m_consumed;
    return m_current;
}

void OxaXmlAgent::PushBack(int c)
{
    if (c >= 0) {
        m_pushedBack = c;
        --m_consumed;
    }
}

int OxaXmlAgent::PeekChar()
{
    const int c = ReadChar();
    PushBack(c);
    return c;
}

int64_t OxaXmlAgent::InputOffset() const
{
    return m_startOffset + m_consumed;
}

void OxaXmlAgent::EmptyToken()
{
    m_token.clear();
    m_entityStart = -1;
}

void OxaXmlAgent::CutAtLineBreak()
{
    // Only the text before the first CR or LF is kept; for example, "hello\r" becomes "hello". An
    // entity start past the cut is forgotten so that a later ';' cannot resolve against the
    // removed text.
    const size_t cut = m_token.find_first_of(kCrLf);
    if (cut != std::string::npos) {
        m_token.resize(cut);
        if (m_entityStart >= static_cast<std::ptrdiff_t>(cut)) {
            m_entityStart = -1;
        }
    }
}

void OxaXmlAgent::Append(char c)
{
    // ResolveEntity runs before the ';' would be stored, so the entity text runs to the end of the
    // token and the ';' itself is never kept when a replacement is made.
    if (c == ';' && m_entityStart >= 0 && ResolveEntity()) {
        return;
    }
    if (m_token.size() >= kMaxTokenLength) {
        // Once the cap is reached, every further byte of the token is lost. The message is logged
        // only the first time for this agent, because the flag is never cleared.
        if (!m_tokenCapLogged) {
            m_tokenCapLogged = true;
            OxaLogEntry entry;
            entry.Log().WriteText("OXA XML parser: token too long at offset ");
            entry.Log().WriteNumber(InputOffset());
        }
        return;
    }
    // The position of the latest '&' is remembered. A second '&' before a ';' moves the start, so
    // only the last one can resolve.
    if (c == '&') {
        m_entityStart = static_cast<std::ptrdiff_t>(m_token.size());
    }
    m_token.push_back(c);
}

// Ends the entity that starts at m_entityStart; true when it was replaced.
// The start is forgotten in every case.
bool OxaXmlAgent::ResolveEntity()
{
    const auto start = static_cast<size_t>(m_entityStart);
    m_entityStart = -1;
    if (start >= m_token.size()) {
        return false;
    }
    const char* entity = m_token.c_str() + start;
    std::string replacement;
    static const struct {
        const char* name;
        char character;
    } kNamed[] = {{"&amp", '&'}, {"&lt", '<'}, {"&gt", '>'}, {"&apos", '"'}, {"&quot", '\''}};
    for (const auto& named : kNamed) {
        // The comparison covers only as many characters as the table name has.
        if (OxaCompareNoCaseN(entity, named.name, std::strlen(named.name)) == 0) {
            replacement = named.character;
            break;
        }
    }
    if (replacement.empty() && entity[1] == '#') {
        // A decimal character reference: the character it names, as UTF-8.
        const char* digits = entity + 2;
        uint32_t code = 0;
        size_t count = 0;
        // At most 8 digits are read, so the code cannot overflow a uint32_t. A 9th digit leaves
        // digits[count] nonzero, which makes the reference invalid. For example, "&#65" gives 65
        // and appends "A".
        while (digits[count] >= '0' && digits[count] <= '9' && count < 8) {
            code = code * 10 + static_cast<uint32_t>(digits[count] - '0');
            ++count;
        }
        const bool valid
            = count > 0 && digits[count] == 0 && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            ptext::AppendUtf8(replacement, code);
        }
    }
    if (replacement.empty()) {
        return false; // the ';' is stored as an ordinary character
    }
    m_token.resize(start);
    m_token += replacement;
    return true;
}

// ---------------------------------------------------------------------------
// Reader

bool OxaXmlAgent::SkipComment()
{
    int c = ReadChar();
    if (c != '!') {
        PushBack(c);
        return false;
    }
    // The two dashes are read one at a time; the second ReadChar is skipped when the first is not
    // a dash.
    if (ReadChar() != '-' || ReadChar() != '-') {
        return false; // what was read stays consumed
    }
    // The comment ends at "-->" or at the end of input. A dash followed by anything else restarts
    // the search.
    for (;;) {
        c = ReadChar();
        if (c < 0) {
            return true;
        }
        if (c != '-') {
            continue;
        }
        c = ReadChar();
        if (c < 0) {
            return true;
        }
        if (c != '-') {
            continue;
        }
        c = ReadChar();
        if (c < 0 || c == '>') {
            return true;
        }
    }
}

const char* OxaXmlAgent::NextElement()
{
    EmptyToken();
    m_elementEmpty = false;
    m_endTag = false;
    bool inTag = false;
    for (;;) {
        const int c = ReadChar();
        if (c < 0) {
            return nullptr;
        }
        switch (c) {
        case '\n':
            // A line break ends a text line. A token that is empty after cutting (for example a
            // lone "\r") is dropped, and the scan goes on.
            if (!m_token.empty()) {
                CutAtLineBreak();
                if (!m_token.empty()) {
                    return kTextName;
                }
                EmptyToken();
            }
            break;
        case '<':
            if (inTag) {
                OxaLogEntry entry(kOxaSeverityWarning);
                entry.Log().WriteText("OXA XML parser: symbol < unexpected at offset ");
                entry.Log().WriteNumber(InputOffset() - 1);
            }
            if (!m_token.empty()) {
                // The '<' is pushed back, so the text line is returned first and the tag is read
                // on the next call.
                PushBack(c);
                CutAtLineBreak();
                if (!m_token.empty()) {
                    return kTextName;
                }
                EmptyToken();
                break;
            }
            if (SkipComment()) {
                inTag = false;
                break;
            }
            inTag = true;
            m_endTag = false;
            m_elementEmpty = false;
            break;
        case '/':
            // Any '/' marks the element empty. Before the name it also marks an end tag, so "</a>"
            // and "<a/>" both set the flag.
            m_elementEmpty = true;
            if (inTag) {
                if (m_token.empty()) {
                    m_endTag = true;
                }
            } else {
                Append('/');
            }
            break;
        case '>':
            if (inTag) {
                if (m_token.empty()) {
                    // "<>" or "</>": no name; read on instead of ending the input.
                    inTag = false;
                    m_endTag = false;
                    break;
                }
                // The '>' is left unread. NextAttributeName then returns null at once, and
                // ReadContent can skip it.
                PushBack(c);
                return m_token.c_str();
            }
            break;
        case ' ':
            if (inTag) {
                if (m_token.empty()) {
                    break; // blanks before the name
                }
                // Only a space ends the name inside a tag; the attributes that follow are left for
                // NextAttributeName.
                return m_token.c_str();
            }
            Append(' ');
            break;
        default:
            Append(static_cast<char>(c));
            break;
        }
    }
}

const char* OxaXmlAgent::NextAttributeName()
{
    EmptyToken();
    for (;;) {
        const int c = ReadChar();
        if (c < 0) {
            return nullptr;
        }
        switch (c) {
        case '/':
            m_elementEmpty = true;
            break;
        case '<':
        case '>':
            PushBack(c);
            return nullptr;
        case '=': {
            size_t start = 0;
            // The token is cut down to its first run of non-blank bytes; for example, " data "
            // becomes "data".
            while (start < m_token.size() && IsNameBlank(m_token[start])) {
                ++start;
            }
            size_t end = start;
            while (end < m_token.size() && !IsNameBlank(m_token[end])) {
                ++end;
            }
            m_token = m_token.substr(start, end - start);
            m_entityStart = -1;
            return m_token.c_str();
        }
        default:
            Append(static_cast<char>(c));
            break;
        }
    }
}

const char* OxaXmlAgent::NextAttributeValue()
{
    EmptyToken();
    bool quoted = false;
    for (;;) {
        const int c = ReadChar();
        if (c < 0) {
            return nullptr;
        }
        if (c == '"') {
            if (quoted) {
                return m_token.c_str();
            }
            quoted = true;
        } else if (c == '>') {
            PushBack(c);
            return nullptr;
        } else if (quoted) {
            Append(static_cast<char>(c));
        }
    }
}

// Reads the attributes of the tag just named; true when it was an
// empty-element tag.
bool OxaXmlAgent::ReadAttributesOfTag()
{
    while (NextAttributeName()) {
        if (!NextAttributeValue()) {
            break;
        }
    }
    return m_elementEmpty;
}

void OxaXmlAgent::SkipElement(const char* name)
{
    if (!name || OxaCompareNoCase(name, kTextName) == 0) {
        return;
    }
    const std::string own(name);
    if (ReadAttributesOfTag()) {
        return;
    }
    // Inner elements of the same name nest: only the matching end tag ends
    // the skip.
    int depth = 1;
    while (const char* next = NextElement()) {
        if (IsTextName(next)) {
            continue;
        }
        const bool sameName = OxaCompareNoCase(next, own.c_str()) == 0;
        if (m_endTag) {
            if (sameName && --depth == 0) {
                return;
            }
            continue;
        }
        if (!ReadAttributesOfTag() && sameName) {
            ++depth;
        }
    }
}

bool OxaXmlAgent::ReadChildren(const char* ownName, const std::function<bool(const char* name)>& onChild)
{
    const std::string own(ownName ? ownName : "");
    for (;;) {
        const char* next = NextElement();
        if (!next) {
            return false;
        }
        if (IsTextName(next)) {
            if (onChild) {
                onChild(kTextName);
            }
            continue;
        }
        // Text lines are reported to the callback, but its answer is ignored because nothing
        // follows them to skip.
        if (m_endTag) {
            if (OxaCompareNoCase(next, own.c_str()) == 0) {
                return true;
            }
            continue; // a stray end tag
        }
        // The name is copied because the token it points into is overwritten by every later read,
        // including those the callback makes.
        const std::string child(next);
        if (m_readDepth >= kMaxNesting) {
            OxaLogEntry entry;
            entry.Log().WriteText("OXA XML parser: elements nested too deeply, skipped ");
            entry.Log().WriteText(child.c_str());
            entry.Log().WriteText(" at offset ");
            entry.Log().WriteNumber(InputOffset());
            SkipElement(child.c_str());
            continue;
        }
        SetCurrentName(child.c_str());
        // The depth count bounds recursion: an onChild that reads its own children calls
        // ReadChildren again, and at kMaxNesting levels the child is skipped instead.
        ++m_readDepth;
        const bool read = onChild && onChild(child.c_str());
        --m_readDepth;
        if (!read) {
            SkipElement(child.c_str());
        }
    }
}

bool OxaXmlAgent::begin(const char* rootName)
{
    if (!m_in) {
        return false;
    }
    if (!m_in->IsGood()) {
        OxaLogMessage("OxaXmlAgent::begin -> Bad input stream!");
        return false;
    }
    if (!rootName) {
        // With no root name, nothing is read and the reader stays at the start of the input.
        return true;
    }
    // Text, end tags and start tags of other names are passed over until the first start tag with
    // the root name.
    while (const char* name = NextElement()) {
        if (!IsTextName(name) && !m_endTag && OxaCompareNoCase(name, rootName) == 0) {
            SetCurrentName(rootName);
            return true;
        }
    }
    return false;
}

bool OxaXmlAgent::ReadContent(OxaMemoryStream* target)
{
    if (!m_in || !target) {
        return false;
    }
    // Consumes the '>' that NextAttributeName left unread at the end of the start tag.
    if (PeekChar() == '>') {
        ReadChar();
    }
    OxaBlockMemoryStream content;
    content.SetMaxSize(target->GetMaxSize());
    char chunk[1024];
    int64_t filled = 0;
    for (;;) {
        const int c = ReadChar();
        // A zero byte ends the content as end of input does. A '<' is pushed back so that
        // ReadChildren can still find the end tag.
        if (c < 0 || c == 0) {
            break;
        }
        if (c == '<') {
            PushBack(c);
            break;
        }
        if (c == '\r' || c == '\n') {
            continue;
        }
        chunk[filled++] = static_cast<char>(c);
        if (filled == static_cast<int64_t>(sizeof chunk)) {
            // A short write, such as one past the target's maximum size, stops collecting. The
            // bytes already written are still copied.
            if (content.Write(chunk, filled) != filled) {
                break;
            }
            filled = 0;
        }
    }
    if (filled > 0) {
        content.Write(chunk, filled);
    }
    content.Rewind();
    // The content goes to the target at the target's current position; the answer is true whenever
    // both streams exist.
    content.CopyTo(*target);
    return true;
}

// ---------------------------------------------------------------------------
// Writer

void OxaXmlAgent::Put(const char* text)
{
    if (m_out && text && *text) {
        m_out->WriteString(text);
    }
}

void OxaXmlAgent::PutLineBreak()
{
    if (m_out) {
        m_out->Write(kCrLf, 2);
        // Each line break flushes the output, so output reaches the stream line by line.
        m_out->Flush();
    }
}

void OxaXmlAgent::PutTabs()
{
    if (m_layoutMode != 0) {
        for (int i = 0; i < m_depth; ++i) {
            Put("\t");
        }
    }
}

bool OxaXmlAgent::WriteProlog()
{
    if (!m_out) {
        return false;
    }
    if (m_prolog) {
        Put("<?xml version=\"1.0\"?>");
        PutLineBreak();
        Put("<!DOCTYPE ");
        Put(m_docTypeName.c_str());
        Put(" SYSTEM \"");
        Put(m_docTypeName.c_str());
        Put(".dtd\">");
        PutLineBreak();
    }
    // Writing always starts at depth 0, so indentation does not depend on an earlier save.
    m_depth = 0;
    return true;
}

void OxaXmlAgent::BeginElement(const char* name)
{
    m_tagNameLength = 0;
    m_firstAttribute = true;
    // The element counts as empty until BeginContent. CloseStartTag and EndElement use this flag
    // to choose between "/>" and a separate end tag.
    m_elementEmpty = true;
    m_noName = !name || !*name;
    if (!m_noName) {
        // Every named start tag begins on a new line, so the output starts with a line break even
        // without a prolog.
        PutLineBreak();
        PutTabs();
        Put("<");
        Put(name);
        m_tagNameLength = static_cast<int32_t>(std::strlen(name));
    }
    // The depth is raised for text nodes too, so that EndElement's decrement always pairs with
    // this one.
    ++m_depth;
}

std::string OxaXmlAgent::Escape(const char* text)
{
    std::string out;
    if (!text) {
        return out;
    }
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // The entity forms match ResolveEntity's table, so a value reads back unchanged. For
        // example, a"b is written as a&apos;b, and the reader turns "&apos" back into '"' when it
        // reaches the ';'.
        case '"':
            out += "&apos;";
            break;
        case '\'':
            out += "&quot;";
            break;
        default:
            out += *p;
            break;
        }
    }
    return out;
}

void OxaXmlAgent::WriteAttribute(const char* name, const char* value)
{
    if (!name || !value) {
        return;
    }
    // The depth has already been raised by BeginElement, so attributes on their own lines are
    // indented one tab deeper than their tag.
    if (m_layoutMode == 2 && !m_firstAttribute) {
        PutLineBreak();
        PutTabs();
    } else {
        Put(" ");
    }
    m_firstAttribute = false;
    Put(name);
    Put("=\"");
    Put(Escape(value).c_str());
    Put("\"");
}

void OxaXmlAgent::CloseStartTag()
{
    if (!m_noName) {
        Put(m_elementEmpty ? "/>" : ">");
    }
}

void OxaXmlAgent::BeginContent()
{
    m_elementEmpty = false;
    if (!m_noName) {
        Put(">");
    }
}

void OxaXmlAgent::WriteText(const char* text)
{
    if (m_noName) {
        Put(Escape(text).c_str());
    }
}

void OxaXmlAgent::EndElement(const char* name)
{
    // The depth is lowered first, so the end tag is indented at its start tag's level. A container
    // must clear the empty flag again before this call, because each child's BeginElement set it
    // back to true.
    --m_depth;
    m_noName = !name || !*name;
    if (!m_noName && !m_elementEmpty) {
        PutLineBreak();
        PutTabs();
        Put("</");
        Put(name);
        Put(">");
    }
}
