// CXMLArchive: writes an XML document element by element onto a device.
//
// The layout is fixed: every element on its own line, one tab per level,
// "\r\n" between lines, an element holding only text on one line with its
// end tag. Whatever text it is given, the output is well-formed UTF-8 XML:
// characters XML 1.0 does not allow (control characters such as U+0008,
// unpaired surrogates, U+FFFE and U+FFFF) are left out, line breaks and tabs
// inside attribute values become character references, and "]]>" inside a
// CDATA text is split across two sections.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QByteArray;
class QIODevice;

// A write to the device failed (disk full, device closed ...).
class CXMLWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CXMLArchive {
public:
    // Writes onto the device, which must be open for writing; the archive
    // buffers and only borrows it. Call Close() before the device is closed.
    explicit CXMLArchive(QIODevice& device);
    // Appends to the bytes, which grow as a QByteArray does (in steps that
    // double): a document of any size is written without being copied.
    explicit CXMLArchive(QByteArray& bytes);
    virtual ~CXMLArchive();

    CXMLArchive(const CXMLArchive&) = delete;
    CXMLArchive& operator=(const CXMLArchive&) = delete;

    // Raw text such as the XML declaration; only the characters XML forbids
    // are left out, nothing is escaped.
    void WriteString(const QString& text);

    void StartElement(const QString& name);
    // Must follow StartElement directly; an empty value writes nothing.
    void WriteAttribute(const QString& name, const QString& value);
    // An empty text writes nothing and leaves the element empty.
    void WriteText(const QString& text, bool cdata = false);
    // Closes the innermost open element. Throws std::logic_error when no element
    // is open or the name is not the open element's name, so that a mistake in
    // the caller can never produce a document with crossed tags.
    void EndElement(const QString& name);

    // Writes out what is buffered; throws CXMLWriteError when the device fails.
    void Close();

    // Nesting depth of the open element: -1 before the root, 0 inside it.
    int GetLevel() const { return m_level; }

private:
    enum class Escape { None, Text, Attribute, Cdata };
    // The text without the characters XML 1.0 does not allow, escaped for
    // an element's text or an attribute value, or split where it would end
    // a CDATA section early (or not changed at all), as UTF-8.
    void PutText(QStringView text, Escape escape);
    void PutAscii(std::string_view text);
    void Indent(int level);
    void Flush();

    QIODevice* m_device = nullptr;
    QByteArray* m_bytes = nullptr;
    int m_level = -1;
    std::vector<int> m_contentFlags;
    std::vector<int> m_startTagFlags;
    std::vector<QString> m_openNames;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
};
