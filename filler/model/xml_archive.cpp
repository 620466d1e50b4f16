#include "filler/model/xml_archive.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kBufferSize = 32 * 1024;
// The most bytes one character can take: "]]><![CDATA[>" in a CDATA section.
constexpr size_t kLongestPiece = 16;

// A character that stands as itself in text, attribute values and CDATA
// sections alike.
constexpr bool IsPlainAscii(char16_t c)
{
    return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '\'' && c != '"' && c != ']';
}

constexpr std::array<bool, 128> kPlain = [] {
    std::array<bool, 128> plain {};
    for (char16_t c = 0; c < 128; ++c)
        plain[c] = IsPlainAscii(c);
    return plain;
}();

inline bool IsPlain(char16_t c)
{
    return c < 128 && kPlain[c];
}

#if defined(__SSE2__)
// A mask of the 16-bit lanes of v that do not stand as themselves: above
// 0x7f or below 0x20 (saturated differences that are not 0), or markup.
inline int NotPlainLanes(__m128i v)
{
    __m128i bad = _mm_or_si128(_mm_subs_epu16(v, _mm_set1_epi16(0x7f)), _mm_subs_epu16(_mm_set1_epi16(0x20), v));
    bad = _mm_xor_si128(_mm_cmpeq_epi16(bad, _mm_setzero_si128()), _mm_set1_epi16(-1));
    bad = _mm_or_si128(
        bad, _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('&')), _mm_cmpeq_epi16(v, _mm_set1_epi16('<'))));
    bad = _mm_or_si128(
        bad, _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('>')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\''))));
    bad = _mm_or_si128(
        bad, _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16(']'))));
    return _mm_movemask_epi8(bad);
}
#endif

// Copies plain characters from the start of text (n characters) to out as
// bytes, eight or four at a time, and returns how many it copied: all n
// when every one is plain and n is at least 4; otherwise a count the caller
// continues from one by one. A last block may overlap the one before it.
inline qsizetype CopyPlainBlocks(const char16_t* text, qsizetype n, char* out)
{
    qsizetype k = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        for (;;) {
            const qsizetype at = std::min(k, n - 8);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            if (NotPlainLanes(v) != 0)
                return k;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(v, v));
            k = at + 8;
            if (k == n)
                return n;
        }
    }
    if (n >= 4) {
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + n - 4));
        if (((NotPlainLanes(head) | NotPlainLanes(tail)) & 0xff) != 0)
            return 0;
        const int headBytes = _mm_cvtsi128_si32(_mm_packus_epi16(head, head));
        const int tailBytes = _mm_cvtsi128_si32(_mm_packus_epi16(tail, tail));
        std::memcpy(out, &headBytes, 4);
        std::memcpy(out + n - 4, &tailBytes, 4);
        return n;
    }
#else
    (void)text;
    (void)n;
    (void)out;
#endif
    return k;
}

// The entity a character is written as, or null when it stands as itself.
const char* EntityFor(char16_t c, bool attribute)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    case '\t':
        return attribute ? "&#x9;" : nullptr;
    case '\n':
        return attribute ? "&#xA;" : nullptr;
    case '\r':
        // A raw CR would reach the reader as LF (line-end normalisation).
        return attribute ? "&#xD;" : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

// Defined first so that the literals of the tags are copied inline.
inline void CXMLArchive::PutAscii(std::string_view text)
{
    if (kBufferSize - m_used < text.size())
        Flush();
    std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
    m_used += text.size();
}

CXMLArchive::CXMLArchive(QIODevice& device)
    : m_device(&device)
    , m_buffer(std::make_unique<char[]>(kBufferSize))
{
}

CXMLArchive::CXMLArchive(QByteArray& bytes)
    : m_bytes(&bytes)
    , m_buffer(std::make_unique<char[]>(kBufferSize))
{
}

CXMLArchive::~CXMLArchive()
{
    // A destructor must not throw; whoever cares about the result calls Close().
    try {
        Flush();
    } catch (const CXMLWriteError&) {
    }
}

void CXMLArchive::WriteString(const QString& text)
{
    PutText(text, Escape::None);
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
    PutText(name, Escape::None);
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
    PutText(name, Escape::None);
    PutAscii("=\"");
    PutText(value, Escape::Attribute);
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
        PutAscii("<![CDATA[");
        PutText(text, Escape::Cdata);
        PutAscii("]]>");
    } else {
        PutText(text, Escape::Text);
    }
    m_contentFlags[level] = 1;
}

void CXMLArchive::EndElement(const QString& name)
{
    if (m_level < 0 || m_openNames.empty())
        throw std::logic_error("XML end tag without an open element");
    // (The tag names callers pass are most often the very strings they
    // opened the element with.)
    const QString& open = m_openNames.back();
    if (open.constData() != name.constData() && open != name)
        throw std::logic_error("XML end tag does not match the open element");
    const size_t level = static_cast<size_t>(m_level);
    if (level + 1 < m_contentFlags.size() && m_contentFlags[level + 1] != 0) {
        Indent(m_level);
        m_contentFlags[level + 1] = 0;
    }
    if (m_contentFlags[level] != 0) {
        PutAscii("</");
        PutText(name, Escape::None);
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
    static constexpr std::string_view kBreakAndTabs = "\r\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int kTabs = int(kBreakAndTabs.size()) - 2;
    PutAscii(kBreakAndTabs.substr(0, size_t(2 + std::min(level, kTabs))));
    for (int i = kTabs; i < level; ++i)
        PutAscii("\t");
}

void CXMLArchive::PutText(QStringView text, Escape escape)
{
    // One pass: the characters XML 1.0 does not allow are left out, the
    // markup characters escaped, and the rest encoded as UTF-8 straight into
    // the buffer. Every surrogate written is paired, so each character
    // outside the basic plane becomes one 4-byte form.
    const char16_t* data = text.utf16();
    qsizetype size = text.size();
    if (size_t(size) <= kBufferSize - m_used) {
        // Most texts are plain from end to end (names, numbers, words):
        // copied in one go, and only what follows a character that is not
        // goes through the loop below.
        char* const out = m_buffer.get() + m_used;
        qsizetype k = CopyPlainBlocks(data, size, out);
        while (k < size && IsPlain(data[k])) {
            out[k] = static_cast<char>(data[k]);
            ++k;
        }
        m_used += size_t(k);
        data += k;
        size -= k;
    }
    const bool attribute = escape == Escape::Attribute;
    const bool entities = escape == Escape::Text || attribute;
    int brackets = 0; // "]" written last in a row, in a CDATA section
    for (qsizetype i = 0; i < size; ++i) {
        if (kBufferSize - m_used < kLongestPiece)
            Flush();
        if (IsPlain(data[i])) {
            // A run of characters that stand as themselves in every mode,
            // most of what a form holds, is copied eight at a time while it
            // lasts, then byte by byte.
            char* const out = m_buffer.get() + m_used;
            const qsizetype n = std::min<qsizetype>(size - i, qsizetype(kBufferSize - m_used));
            qsizetype k = CopyPlainBlocks(data + i, n, out);
            while (k < n && IsPlain(data[i + k])) {
                out[k] = static_cast<char>(data[i + k]);
                ++k;
            }
            m_used += size_t(k);
            i += k - 1;
            brackets = 0;
            continue;
        }
        auto* out = reinterpret_cast<unsigned char*>(m_buffer.get() + m_used);
        const char16_t c = data[i];
        if (c >= 0x80) {
            brackets = 0;
        }
        if (c < 0x80) {
            if (escape == Escape::Cdata) {
                if (c == '>' && brackets >= 2) {
                    // "]]>" would end the section early: close it after "]]"
                    // and open a new one for ">".
                    std::memcpy(out, "]]><![CDATA[", 12);
                    out += 12;
                    m_used += 12;
                }
                brackets = c == ']' ? brackets + 1 : (c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD) ? 0 : brackets;
            }
            if (const char* entity = entities ? EntityFor(c, attribute) : nullptr) {
                const size_t length = std::strlen(entity);
                std::memcpy(out, entity, length);
                m_used += length;
            } else if (c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD) {
                out[0] = static_cast<unsigned char>(c);
                ++m_used;
            }
        } else if (c < 0x800) {
            out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            m_used += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
                const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(data[i + 1]) - 0xDC00);
                out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
                out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                m_used += 4;
                ++i;
            }
        } else if (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD)) {
            out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            m_used += 3;
        }
        // A lone low surrogate, U+FFFE and U+FFFF are left out.
    }
}

void CXMLArchive::Flush()
{
    if (m_used == 0)
        return;
    const qint64 size = static_cast<qint64>(m_used);
    m_used = 0;
    if (m_bytes) {
        m_bytes->append(m_buffer.get(), size);
        return;
    }
    const qint64 written = m_device->write(m_buffer.get(), size);
    if (written != size)
        throw CXMLWriteError("Cannot write the XML document: " + m_device->errorString().toStdString());
}
