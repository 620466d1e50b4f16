// OxaXmlAgent: the pull tokenizer and text writer of the layout XML format.
//
// It is not a general XML parser. It knows element names, attributes in
// double quotes, text lines, the named entities amp, lt, gt, apos and quot
// (the last two mapped crosswise, as the format has always stored them),
// decimal character references and comments. The exact text it writes and
// the token rules it applies are the format.
//
// One agent serves one load or one save and is handed down the element
// tree; every element reads and writes itself through it:
//
//   reading   name = NextAttributeName() ... NextAttributeValue() until null;
//             unless IsElementEmpty(), ReadChildren(ownName, onChild)
//   writing   BeginElement(name); WriteAttribute(...)...;
//             leaf: CloseStartTag(); EndElement(name)
//             container: BeginContent(); children...; SetElementEmpty(false);
//                        EndElement(name)
//             text: BeginElement(""); WriteText(text); EndElement("")
#pragma once

#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

class OxaElement;

class OxaXmlAgent {
public:
    // The name NextElement returns for a line of text.
    static constexpr const char* kTextName = "#text";
    // True for the text name. Compared by its characters: a pointer handed
    // on through other parts of the library need not be this very literal.
    static bool IsTextName(const char* name) { return name && std::strcmp(name, kTextName) == 0; }
    // Elements nested deeper than this are skipped (and logged).
    static constexpr int kMaxNesting = 256;
    // A token never grows beyond this; further bytes are dropped (and logged).
    static constexpr size_t kMaxTokenLength = size_t(64) << 20;
    // Number of resource-table slots the document reader hands down.
    static constexpr int kResourceTableCount = 5;

    OxaXmlAgent();
    OxaXmlAgent(const OxaXmlAgent&) = delete;
    OxaXmlAgent& operator=(const OxaXmlAgent&) = delete;
    ~OxaXmlAgent();

    // --- streams and settings ---------------------------------------------
    // Neither stream is owned.
    void SetInputStream(OxaInStream* in);
    void SetOutputStream(OxaOutStream* out) { m_out = out; }
    OxaInStream* GetInputStream() const { return m_in; }
    OxaOutStream* GetOutputStream() const { return m_out; }

    void SetFileName(const OxaString& name) { m_fileName = name; }
    const OxaString& GetFileName() const { return m_fileName; }
    void SetDocumentTypeName(const OxaString& name) { m_docTypeName = name; }
    const OxaString& GetDocumentTypeName() const { return m_docTypeName; }
    void SetSkipDefaults(bool skip) { m_skipDefaults = skip; }
    bool GetSkipDefaults() const { return m_skipDefaults; }
    // 0: no indentation; other values: tabs by depth; 2: also every
    // attribute after the first on its own line.
    void SetLayoutMode(int32_t mode) { m_layoutMode = mode; }
    int32_t GetLayoutMode() const { return m_layoutMode; }
    void SetWriteProlog(bool prolog) { m_prolog = prolog; }

    // The name under which the element reader continues.
    void SetCurrentName(const char* name) { m_currentName = name; }
    const char* GetCurrentName() const { return m_currentName.c_str(); }

    // Slots of the document's resource tables (not owned; the second is the
    // colour table), set by the document reader for the element readers.
    void SetResourceTable(int index, void* slot);
    void* GetResourceTable(int index) const;
    // Asked to create a child by name when the current element creates none
    // (not owned; may be null).
    void SetFallbackFactory(OxaElement* factory) { m_fallbackFactory = factory; }
    OxaElement* GetFallbackFactory() const { return m_fallbackFactory; }
    // A stream (not owned) that the next element's text content goes to.
    void SetPendingContent(OxaMemoryStream* target) { m_pendingContent = target; }
    OxaMemoryStream* TakePendingContent();

    // --- reader -------------------------------------------------------------
    // Positions the reader on the root element; true on success.
    bool begin(const char* rootName);
    // The next element name, kTextName for a text line (the text is then in
    // GetToken), or null at the end of input. The pointer is valid until the
    // next reader call.
    const char* NextElement();
    // The next attribute name of the current tag, or null when the tag ends.
    const char* NextAttributeName();
    // The value after the name, entities decoded, or null.
    const char* NextAttributeValue();
    // Consumes an element that nobody reads, with everything inside it.
    void SkipElement(const char* name);
    // Copies an element's text content (up to the next '<', line breaks
    // dropped, entities left as they are) to the target at its position.
    bool ReadContent(OxaMemoryStream* target);
    // Reads the children of the current element up to its own end tag:
    // `onChild` is called for each child start tag (and for each text line
    // with kTextName) after SetCurrentName, and answers true when the child
    // read itself, false to have it skipped. End tags of other names are
    // passed over; children nested deeper than kMaxNesting are skipped.
    // False when the input ended before the end tag.
    bool ReadChildren(const char* ownName, const std::function<bool(const char* name)>& onChild);

    // Reader state.
    const char* GetToken() const { return m_token.c_str(); }
    size_t GetTokenLength() const { return m_token.size(); }
    // Set when the last tag held a '/': an end tag or an empty-element tag.
    bool IsElementEmpty() const { return m_elementEmpty; }
    void SetElementEmpty(bool empty) { m_elementEmpty = empty; }
    // Set when the last tag was an end tag ("</name>").
    bool IsEndTag() const { return m_endTag; }
    int GetCurrentChar() const { return m_current; }
    int GetNesting() const { return m_readDepth; }

    // --- writer -------------------------------------------------------------
    // XML declaration and DOCTYPE (when the prolog flag is set); false
    // without an output stream.
    bool WriteProlog();
    void BeginElement(const char* name);
    void BeginElement(const OxaString& name) { BeginElement(name.c_str()); }
    // Writes name="value", the value escaped; nothing when either is null.
    void WriteAttribute(const char* name, const char* value);
    void WriteAttribute(const char* name, const OxaString& value) { WriteAttribute(name, value.Get()); }
    // "/>" for an empty element, ">" otherwise; nothing for a text node.
    void CloseStartTag();
    // Ends the start tag of a container: clears the element-empty flag and
    // writes ">" (nothing for a text node).
    void BeginContent();
    // Escaped text, written only inside a text node.
    void WriteText(const char* text);
    void EndElement(const char* name);
    void EndElement(const OxaString& name) { EndElement(name.c_str()); }
    int GetDepth() const { return m_depth; }
    bool IsOutputGood() const { return m_out && m_out->IsGood(); }

    // Escapes the way the writer does: & < > as entities, the double quote
    // as "&apos;" and the apostrophe as "&quot;".
    static std::string Escape(const char* text);

private:
    int ReadChar();
    void PushBack(int c);
    int PeekChar();
    int64_t InputOffset() const;
    void Append(char c);
    void EmptyToken();
    void CutAtLineBreak();
    bool ResolveEntity();
    bool SkipComment();
    bool ReadAttributesOfTag();
    void Put(const char* text);
    void PutLineBreak();
    void PutTabs();

    // Reader.
    bool m_elementEmpty = false;
    bool m_endTag = false;
    std::string m_currentName;
    OxaInStream* m_in = nullptr;
    int m_current = 0;
    int m_pushedBack = -1;
    int64_t m_startOffset = 0;
    int64_t m_consumed = 0;
    char m_buffer[4096];
    int64_t m_bufferPos = 0;
    int64_t m_bufferLength = 0;
    std::string m_token;
    std::ptrdiff_t m_entityStart = -1;
    bool m_tokenCapLogged = false;
    int m_readDepth = 0;

    // Shared.
    OxaString m_fileName;
    OxaString m_docTypeName;
    bool m_skipDefaults = true;
    void* m_resourceTables[kResourceTableCount] = {};
    OxaElement* m_fallbackFactory = nullptr;
    OxaMemoryStream* m_pendingContent = nullptr;

    // Writer.
    OxaOutStream* m_out = nullptr;
    bool m_noName = false;
    int32_t m_tagNameLength = 0;
    int32_t m_layoutMode = 0;
    bool m_prolog = true;
    int m_depth = 0;
    bool m_firstAttribute = false;
};
