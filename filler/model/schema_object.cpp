/*
 * Implements the typed readers of schema objects over a pxml tree, and the map that collects the
 * texts of repeated child elements. An object holds its node and a child cursor: FirstChildElement
 * resets the cursor and NextChildElement moves it on, and the named and searching walks are built
 * on those two. Attribute readers turn the name into UTF-8 and the value into a QString. The text
 * readers gather UTF-8 pieces from the tree and convert them once. Every sibling skip goes through
 * SkipToElement, which charges the work clock, so any walk can end early.
 */
#include "filler/model/schema_object.h"

#include "filler/model/text_helpers.h"
#include "platform/clock/work_clock.h"
#include "platform/text/unicode.h"

#include <algorithm>

namespace {

// Every reader that meets a null node ends here, with a message naming the caller, such as
// "attribute reader: no node to read".
[[noreturn]] void ThrowNoNode(const char* what)
{
    throw pxml::DomError(pxml::DomErrorCode::Pointer, std::string(what) + ": no node to read");
}

// Searches element descendants depth-first and stops at the first CDATA section; the answer
// chooses which gathering rule GetNodeTextPieces uses.
bool HasCData(const pxml::Node& node)
{
    for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == pxml::NodeType::CData) {
            return true;
        }
        if (child.Type() == pxml::NodeType::Element && HasCData(child)) {
            return true;
        }
    }
    return false;
}

// An attribute name as the tree's UTF-8. The names the model asks for are
// short ASCII words: those are copied into `buffer` (no allocation, no
// conversion); any other name is converted into `storage`.
std::string_view AttributeNameUtf8(const QString& name, char (&buffer)[64], std::string& storage)
{
    const qsizetype size = name.size();
    // A name longer than the 64-byte buffer goes straight to conversion. A shorter one is copied
    // unit by unit. A non-ASCII unit is still written, truncated, before the loop stops, but the
    // buffer is then not used.
    if (size <= qsizetype(sizeof buffer)) {
        const char16_t* units = reinterpret_cast<const char16_t*>(name.utf16());
        bool ascii = true;
        for (qsizetype i = 0; i < size && ascii; ++i) {
            ascii = units[i] < 0x80;
            buffer[i] = char(units[i]);
        }
        if (ascii) {
            return std::string_view(buffer, size_t(size));
        }
    }
    // The returned view points into the caller's `storage`, so that string must live until the
    // attribute lookup is done.
    storage = ptext::Utf16ToUtf8(Utf16View(name));
    return storage;
}

} // namespace

// Recorded once at construction: a later AttachNode does not change whether the object counts as
// built without a node.
CSchemaObject::CSchemaObject(const pxml::Node& node)
    : m_node(node)
    , m_builtWithoutNode(node.IsNull())
{
}

CSchemaObject::~CSchemaObject() = default;

QString CSchemaObject::GetNameText() const
{
    return {};
}
QString CSchemaObject::GetValueText() const
{
    return {};
}
QString CSchemaObject::GetIdText() const
{
    return {};
}

bool CSchemaObject::AttachNode(const pxml::Node& node)
{
    if (!m_node.IsNull()) {
        return false;
    }
    m_node = node;
    // Clearing the cursor makes a GetChild without restart begin at the first child of the new
    // node.
    m_cursor = {};
    return true;
}

void CSchemaObject::DetachNode()
{
    m_node = {};
    m_cursor = {};
}

const pxml::Node& CSchemaObject::RequireNode() const
{
    // Throws rather than returning a null node; every instance reader and child walk passes
    // through here first.
    if (m_node.IsNull()) {
        ThrowNoNode("schema object");
    }
    return m_node;
}

bool CSchemaObject::GetNodeAttribute(const pxml::Node& node, const QString& name, QString& text)
{
    if (node.IsNull()) {
        ThrowNoNode("attribute reader");
    }
    char buffer[64];
    std::string nameStorage;
    // `storage` may back the view that is returned, so the value is converted before the function
    // returns.
    std::string storage;
    const auto value = node.GetAttributeUtf8(AttributeNameUtf8(name, buffer, nameStorage), storage);
    if (!value) {
        // An absent attribute clears the output, so a caller never keeps a value left over from an
        // earlier read.
        text.clear();
        return false;
    }
    text = QStringFromXml(*value);
    return true;
}

bool CSchemaObject::GetAttribute(const QString& name, QString& text) const
{
    return GetNodeAttribute(RequireNode(), name, text);
}

bool CSchemaObject::GetIntAttribute(const QString& name, int& value) const
{
    QString text;
    if (!GetAttribute(name, text)) {
        value = 0;
        return false;
    }
    // Parsed as a double and then truncated: "12.9px" gives 12 and "-3.7" gives -3.
    value = TruncateToInt(TextToDouble(text));
    return true;
}

bool CSchemaObject::GetDoubleAttribute(const QString& name, double& value) const
{
    QString text;
    if (!GetAttribute(name, text)) {
        value = 0.0;
        return false;
    }
    value = TextToDouble(text);
    return true;
}

bool CSchemaObject::GetBoolAttribute(const QString& name, int& value) const
{
    QString text;
    if (!GetAttribute(name, text)) {
        value = 0;
        return false;
    }
    // Any other text, such as "True" or "1", leaves the caller's value as it was but still returns
    // true.
    if (text == u"true") {
        value = 1;
    } else if (text == u"false") {
        value = 0;
    }
    return true;
}

namespace {

// The texts and CDATA sections below the node, in document order.
void CollectTextPieces(const pxml::Node& node, CSchemaObject::TextPieces& out)
{
    // Recurses into every element, so the text of nested elements is included in document order.
    // Comments and processing instructions fall to the default case and are dropped.
    for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
        switch (child.Type()) {
        case pxml::NodeType::Text:
        case pxml::NodeType::CData:
            out.pieces.push_back(child.ContentUtf8());
            break;
        case pxml::NodeType::Element:
            CollectTextPieces(child, out);
            break;
        case pxml::NodeType::EntityReference:
            // A reference's text has no view in the tree, so it is built into a new string. A
            // std::list keeps earlier strings in place as it grows, which keeps the views to them
            // valid.
            child.AppendTextUtf8(out.built.emplace_back());
            out.pieces.push_back(out.built.back());
            break;
        default:
            break;
        }
    }
}

} // namespace

void CSchemaObject::GetNodeTextPieces(const pxml::Node& node, TextPieces& out)
{
    if (node.IsNull()) {
        ThrowNoNode("text reader");
    }
    // All three outputs are reset, so a reused TextPieces carries nothing over from before.
    out.pieces.clear();
    out.built.clear();
    out.bytes = 0;
    const pxml::Node first = node.FirstChild();
    // The common case needs no walk: exactly one text child becomes a single view.
    if (first && first.Type() == pxml::NodeType::Text && !first.NextSibling()) {
        out.pieces.push_back(first.ContentUtf8()); // one text and nothing else
    } else if (HasCData(node)) {
        CollectTextPieces(node, out);
    } else {
        // The text up to the first child element. A comment or a processing
        // instruction inside the text is passed over: "Jür<!-- c -->gen" is
        // "Jürgen", as the text a person wrote.
        pxml::Node child = first;
        for (; child; child = child.NextSibling()) {
            const pxml::NodeType type = child.Type();
            if (type == pxml::NodeType::Comment || type == pxml::NodeType::ProcessingInstruction) {
                continue;
            }
            if (type == pxml::NodeType::Text) {
                out.pieces.push_back(child.ContentUtf8());
            } else if (type == pxml::NodeType::EntityReference) {
                child.AppendTextUtf8(out.built.emplace_back());
                out.pieces.push_back(out.built.back());
            } else {
                break;
            }
        }
        bool hasElementChild = false;
        // Resumes from the node that stopped the text. It only asks whether an element child
        // follows somewhere later.
        for (; child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element) {
                hasElementChild = true;
                break;
            }
        }
        // Whitespace before a child element is indentation: "\n  <a/>" yields no text, while
        // "x<a/>" keeps "x". With no pieces at all, all_of is true and the clearing does nothing.
        if (hasElementChild && std::all_of(out.pieces.begin(), out.pieces.end(), [](std::string_view piece) {
                return pxml::IsWhitespaceOnly(piece);
            })) {
            out.pieces.clear(); // indentation before the first child element
            out.built.clear();
        }
    }
    // The byte total lets GetNodeText reserve the joined string in one step.
    for (const std::string_view piece : out.pieces) {
        out.bytes += piece.size();
    }
}

bool CSchemaObject::GetNodeText(const pxml::Node& node, QString& text)
{
    // The text is gathered in UTF-8 and converted once; a text of one piece
    // (the usual value) is read in place.
    if (node.IsNull()) {
        ThrowNoNode("text reader");
    }
    std::string_view utf8;
    const pxml::Node first = node.FirstChild();
    // An element with no children, or with exactly one text child, is read in place with no pieces
    // built.
    if (!first || (first.Type() == pxml::NodeType::Text && !first.NextSibling())) {
        utf8 = first.ContentUtf8();
        // A text that is only a line end reads as one space: "\n" gives " " and true.
        text = utf8 == "\n" || utf8 == "\r\n" ? QStringLiteral(" ") : QStringFromXml(utf8);
        return !text.isEmpty();
    }
    TextPieces pieces;
    GetNodeTextPieces(node, pieces);
    std::string storage;
    // One piece is used as a view. Several are joined into a string reserved to their byte total.
    // None leaves utf8 empty, which gives an empty text and false.
    if (pieces.pieces.size() == 1) {
        utf8 = pieces.pieces.front();
    } else if (!pieces.pieces.empty()) {
        storage.reserve(size_t(pieces.bytes));
        for (const std::string_view piece : pieces.pieces) {
            storage += piece;
        }
        utf8 = storage;
    }
    if (utf8 == "\n" || utf8 == "\r\n") {
        text = QStringLiteral(" ");
    } else {
        text = QStringFromXml(utf8);
    }
    return !text.isEmpty();
}

bool CSchemaObject::GetText(QString& text) const
{
    return GetNodeText(RequireNode(), text);
}

QString CSchemaObject::NodeText(const pxml::Node& node)
{
    QString text;
    GetNodeText(node, text);
    return text;
}

// Returns false and leaves `value` unchanged for any other text, the empty text included.
bool CSchemaObject::GetNodeBoolText(const pxml::Node& node, int& value)
{
    QString text;
    GetNodeText(node, text);
    if (text == u"true") {
        value = 1;
        return true;
    }
    if (text == u"false") {
        value = 0;
        return true;
    }
    return false;
}

pxml::Node CSchemaObject::SkipToElement(pxml::Node node)
{
    // Every walk of a load passes here: each element reached, and the text
    // between, is a step of the piece of work the load belongs to. Past the
    // work's time the walk ends; the work refuses what was loaded.
    std::uint32_t steps = 1;
    // Counts the node reached and each non-element sibling passed. For text, then a comment, then
    // an element: 3 steps.
    while (node && node.Type() != pxml::NodeType::Element) {
        node = node.NextSibling();
        ++steps;
    }
    // Only a found element is charged; reaching the end of the siblings costs nothing. A refused
    // step returns null, so the walk looks finished.
    if (node && !pclock::WorkStep(steps)) {
        return {};
    }
    return node;
}

pxml::Node CSchemaObject::FirstChildElement()
{
    m_cursor = {};
    pxml::Node child = SkipToElement(RequireNode().FirstChild());
    if (child && child.HasName("xml")) {
        // A leading "xml" element stands for the declaration: the walk goes on
        // inside the element after it.
        const pxml::Node next = SkipToElement(child.NextSibling());
        // If no element follows the "xml" element, the walk has no children.
        child = next ? SkipToElement(next.FirstChild()) : pxml::Node();
    }
    m_cursor = child;
    return child;
}

pxml::Node CSchemaObject::NextChildElement()
{
    // Throws for a detached object even where the cursor alone would give null.
    RequireNode();
    // An empty cursor stays at the end, whether the walk never started, finished, or was cut by
    // the clock. Only a new first-child walk restarts it.
    if (!m_cursor) {
        return {};
    }
    m_cursor = SkipToElement(m_cursor.NextSibling());
    return m_cursor;
}

namespace {

pxml::Node Named(const pxml::Node& child, QString& name)
{
    // At the end of the walk `name` is left alone, so it keeps the last element's name.
    if (child) {
        std::string storage;
        name = QStringFromXml(child.NodeNameUtf8(storage));
    }
    return child;
}

} // namespace

pxml::Node CSchemaObject::GetFirstChild(QString& name)
{
    return Named(FirstChildElement(), name);
}

pxml::Node CSchemaObject::GetNextChild(QString& name)
{
    return Named(NextChildElement(), name);
}

pxml::Node CSchemaObject::GetChild(bool restart, QString& name)
{
    QString found;
    const pxml::Node child = (restart || !m_cursor) ? GetFirstChild(found) : GetNextChild(found);
    if (child) {
        name = found;
    }
    return child;
}

pxml::Node CSchemaObject::FindChild(const QString& name)
{
    QString childName;
    for (pxml::Node child = GetFirstChild(childName); child; child = GetNextChild(childName)) {
        if (childName == name) {
            return child;
        }
    }
    // A miss clears the cursor, so the next GetChild starts again from the first child.
    m_cursor = {};
    return {};
}

CSchemaMap::~CSchemaMap()
{
    // The localized records are dropped together with the map.
    RemoveLocalized();
}

void CSchemaMap::Configure(const QString& elementName, CSchemaObject* parent, const QString& keyAttributeName)
{
    m_elementName = elementName;
    m_parent = parent;
    m_keyAttributeName = keyAttributeName;
}

void CSchemaMap::SetParent(CSchemaObject* parent, bool force)
{
    // Without `force`, a parent already set (for example by Configure) is kept; Load passes false.
    if (!m_parent || force) {
        m_parent = parent;
    }
}

QString CSchemaMap::LocalizedKey(const QString& locale, const QString& key)
{
    // For example, locale "de" and key "title" give "de::title".
    return locale + QStringLiteral("::") + key;
}

bool CSchemaMap::Load(CSchemaObject* parent)
{
    SetParent(parent, false);
    if (!m_parent) {
        ThrowNoNode("schema map");
    }
    // A walk of its own, so that the parent's child cursor is left alone.
    const pxml::Node& parentNode = m_parent->GetNode();
    if (parentNode.IsNull()) {
        ThrowNoNode("schema map");
    }
    // Each element still costs a work step. A refused step ends the loop as if no children were
    // left, and Load still returns true.
    for (pxml::Node child = CSchemaObject::SkipToElement(parentNode.FirstChild()); child;
         child = CSchemaObject::SkipToElement(child.NextSibling())) {
        // Names are compared as QStrings, so the match is exact and case-sensitive.
        if (QStringFromXml(child.NodeName()) != m_elementName) {
            continue;
        }
        QString key;
        if (!m_keyAttributeName.isEmpty()) {
            // An element without the key attribute gets the empty key.
            CSchemaObject::GetNodeAttribute(child, m_keyAttributeName, key);
        } else {
            // Without a key attribute name, entries are numbered by the map's count before the
            // insert, so the first one gets "0".
            key = QString::number(GetCount());
        }
        QString value;
        CSchemaObject::GetNodeText(child, value);
        QString locale;
        // An element with a "locale" attribute goes only to the localized records, under
        // LocalizedKey, and never to the plain entries.
        if (CSchemaObject::GetNodeAttribute(child, QStringLiteral("locale"), locale)) {
            auto record = std::make_unique<CLocalizedText>(CLocalizedText {locale, value});
            m_localized.Add(LocalizedKey(locale, key), std::move(record));
        } else {
            SetAt(key, value);
        }
    }
    // Always true: a failure shows up only as a thrown DomError.
    return true;
}

void CSchemaMap::RemoveLocalized()
{
    m_localized.RemoveAll();
}

QString CSchemaMap::LookupLocalized(const QString& locale, const QString& key) const
{
    const CLocalizedText* record = m_localized.Lookup(LocalizedKey(locale, key));
    // A missing pair gives the empty text, which cannot be told apart from a stored empty text.
    return record ? record->text : QString();
}
