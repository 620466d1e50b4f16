#include "filler/model/xml_archive.h"

#include "filler/model/text_helpers.h"

#include <QIODevice>

#include <algorithm>

namespace {

constexpr size_t kBufferSize = 4096;

bool IsAllowedBmpChar(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

} // namespace

CXMLArchive::CXMLArchive(QIODevice& device)
    : m_device(device)
{
    m_buffer.reserve(kBufferSize);
}

CXMLArchive::~CXMLArchive()
{
    // A destructor must not throw; whoever cares about the result calls Close().
    try {
        Flush();
    } catch (const CXMLWriteError&) {
    }
}

QString CXMLArchive::RemoveInvalidChars(const QString& text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Most texts are clean: copy only when something has to go.
    for (; i < size; ++i) {
        const char16_t c = data[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (!IsAllowedBmpChar(c))
            break;
    }
    if (i == size)
        return text;

    QString out;
    out.reserve(size);
    out.append(QStringView(data, i));
    for (; i < size; ++i) {
        const char16_t c = data[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            out.append(QChar(c));
            out.append(QChar(data[i + 1]));
            ++i;
            continue;
        }
        if (IsAllowedBmpChar(c))
            out.append(QChar(c));
    }
    return out;
}

namespace {

bool NeedsEscape(char16_t c, bool attribute)
{
    return c == '&' || c == '<' || c == '>' || c == '\'' || c == '"'
        || (attribute && (c == '\t' || c == '\n' || c == '\r'));
}

} // namespace

QString CXMLArchive::EscapeText(const QString& text, bool attribute)
{
    const QString clean = RemoveInvalidChars(text);
    // Most values have nothing to escape: hand the text on uncopied.
    if (std::none_of(
            clean.cbegin(), clean.cend(), [attribute](QChar c) { return NeedsEscape(c.unicode(), attribute); }))
        return clean;
    QString out;
    out.reserve(clean.size() + clean.size() / 8);
    for (const QChar ch : clean) {
        switch (ch.unicode()) {
        case '&':
            out += u"&amp;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '\'':
            out += u"&apos;";
            break;
        case '"':
            out += u"&quot;";
            break;
        case '\t':
            if (attribute)
                out += u"&#x9;";
            else
                out += ch;
            break;
        case '\n':
            if (attribute)
                out += u"&#xA;";
            else
                out += ch;
            break;
        case '\r':
            // A raw CR would reach the reader as LF (line-end normalisation).
            if (attribute)
                out += u"&#xD;";
            else
                out += ch;
            break;
        default:
            out += ch;
        }
    }
    return out;
}

void CXMLArchive::WriteString(const QString& text)
{
    Put(RemoveInvalidChars(text));
}

void CXMLArchive::StartElement(const QString& name)
{
    ++m_level;
    if (m_level > 0) {
        const size_t parent = static_cast<size_t>(m_level - 1);
        m_contentFlags[parent] = 1;
        if (m_startTagFlags[parent] == 0) {
            PutAscii(">");
            m_startTagFlags[parent] = 1;
        }
        Indent(m_level);
    }
    PutAscii("<");
    Put(name);
    const size_t level = static_cast<size_t>(m_level);
    if (m_contentFlags.size() <= level) {
        m_contentFlags.resize(level + 1);
        m_startTagFlags.resize(level + 1);
    }
    m_contentFlags[level] = 0;
    m_startTagFlags[level] = 0;
    m_openNames.push_back(name);
}

void CXMLArchive::WriteAttribute(const QString& name, const QString& value)
{
    if (value.isEmpty())
        return;
    if (m_level < 0 || m_startTagFlags[static_cast<size_t>(m_level)] != 0)
        throw std::logic_error("XML attribute written outside a start tag");
    PutAscii(" ");
    Put(name);
    PutAscii("=\"");
    Put(EscapeText(value, true));
    PutAscii("\"");
}

void CXMLArchive::WriteText(const QString& text, bool cdata)
{
    if (text.isEmpty())
        return;
    if (m_level < 0)
        throw std::logic_error("XML text written outside an element");
    const size_t level = static_cast<size_t>(m_level);
    if (m_startTagFlags[level] == 0) {
        PutAscii(">");
        m_startTagFlags[level] = 1;
    }
    if (cdata) {
        // "]]>" would end the section early: close it after "]]" and open a new
        // one for ">".
        QString body = RemoveInvalidChars(text);
        body.replace(u"]]>"_qs, u"]]]]><![CDATA[>"_qs);
        PutAscii("<![CDATA[");
        Put(body);
        PutAscii("]]>");
    } else {
        Put(EscapeText(text, false));
    }
    m_contentFlags[level] = 1;
}

void CXMLArchive::EndElement(const QString& name)
{
    if (m_level < 0 || m_openNames.empty())
        throw std::logic_error("XML end tag without an open element");
    if (m_openNames.back() != name)
        throw std::logic_error("XML end tag does not match the open element");
    const size_t level = static_cast<size_t>(m_level);
    if (level + 1 < m_contentFlags.size() && m_contentFlags[level + 1] != 0) {
        Indent(m_level);
        m_contentFlags[level + 1] = 0;
    }
    if (m_contentFlags[level] != 0) {
        PutAscii("</");
        Put(name);
        PutAscii(">");
    } else {
        PutAscii("/>");
    }
    m_startTagFlags[level] = 1;
    m_contentFlags[level] = 1;
    m_openNames.pop_back();
    --m_level;
}

void CXMLArchive::Close()
{
    Flush();
}

void CXMLArchive::Indent(int level)
{
    PutAscii("\r\n");
    for (int i = 0; i < level; ++i)
        PutAscii("\t");
}

void CXMLArchive::PutAscii(const char* text)
{
    m_buffer.append(text);
    if (m_buffer.size() >= kBufferSize)
        Flush();
}

void CXMLArchive::Put(const QString& text)
{
    // ASCII, most of what a form holds, goes straight into the buffer.
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    if (std::all_of(data, data + size, [](char16_t c) { return c < 0x80; })) {
        const size_t start = m_buffer.size();
        m_buffer.resize(start + static_cast<size_t>(size));
        std::transform(data, data + size, m_buffer.begin() + static_cast<std::ptrdiff_t>(start),
            [](char16_t c) { return static_cast<char>(c); });
    } else {
        // The text holds only allowed characters, so every surrogate is paired
        // and each character outside the basic plane becomes one 4-byte form.
        const QByteArray utf8 = ToUtf8(text);
        m_buffer.append(utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    if (m_buffer.size() >= kBufferSize)
        Flush();
}

void CXMLArchive::Flush()
{
    if (m_buffer.empty())
        return;
    const qint64 size = static_cast<qint64>(m_buffer.size());
    const qint64 written = m_device.write(m_buffer.data(), size);
    m_buffer.clear();
    if (written != size)
        throw CXMLWriteError("Cannot write the XML document: " + m_device.errorString().toStdString());
}
