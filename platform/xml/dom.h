// A small read-mostly XML DOM over libxml2.
//
// Documents are parsed from memory only. Parsing never loads a DTD, never
// substitutes entities and never touches the network: a document with a
// document type declaration is refused with a clear error, so no external
// entity can be declared or fetched.
//
// Node handles share the ownership of their document: a node kept after the
// document object went away stays valid. Names are given as written in the
// document, with their prefix ("xsi:type"); the namespace declarations
// "xmlns" and "xmlns:p" read as attributes. Text is UTF-16 (char16_t).
//
// Line ends: the parser turns CR LF and a lone CR into LF, so every text
// read from a document has LF line ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace pxml {

// The error codes the callers distinguish, as HRESULT values: the codes a
// caller compares and logs are the same on every platform.
enum class DomErrorCode : uint32_t {
    Fail = 0x80004005u, // a general failure
    NodeBudget = 0x8007000Eu, // more nodes than the parse's budget allows
    WorkLimit = 0x800705B4u, // the piece of work the parse belongs to passed its time
    Pointer = 0x80004003u, // a node that is needed is not there
    InvalidArg = 0x80070057u, // a bad argument (an XPath that does not compile)
    ParseFailed = 0xC00CE500u, // the text is not well-formed XML
    DoctypeRefused = 0xC00CE501u, // a document type declaration
    ValidationFailed = 0xC00CE014u, // the document does not match its schema
    SchemaFailed = 0xC00CE015u, // a schema cannot be read or compiled
};

// The one exception type of DOM failures.
class DomError : public std::runtime_error {
public:
    DomError(DomErrorCode code, const std::string& message)
        : std::runtime_error(message)
        , m_code(code)
    {
    }
    DomErrorCode Code() const { return m_code; }

private:
    DomErrorCode m_code;
};

// Why a parse was refused, for a caller to say in its own words: the
// parser's errors sorted by what is wrong, and the refusals of this library.
enum class ParseReason {
    NotWellFormed, // another error of the parser: parserCode
    TooDeep, // elements nested deeper than the parser allows (number)
    TooLong, // a text, name or value longer than the parser takes
    Empty, // no element where the document should begin
    ExtraContent, // something after the end of the root element
    BadCharacter, // a character (or character reference) XML does not allow
    Entity, // an entity reference XML does not know, or unfinished
    Attribute, // an attribute written wrongly or given twice
    TagMismatch, // an end tag that does not match its start tag
    Unfinished, // the text ends inside a tag, comment or declaration
    Namespace, // a prefix without a declaration, or a bad qualified name
    Markup, // a tag or name written wrongly
    Encoding, // a character encoding the parser does not support
    NoRoot, // the document has no root element
    Doctype, // a document type declaration
    NodeBudget, // more nodes than the budget (number) allows
    WorkLimit, // past the time of the work it belongs to
    TooLarge, // longer than the parser can take at all
    CrowdedTag, // an element with more than `number` attributes
    CrowdedElement, // an element (name) with more than `number` child elements, to be validated
    SchemaElement, // an element (name) not expected where it stands, or one missing
    SchemaAttribute, // an element (name) with an attribute it may not have, or without one it needs
    SchemaValue, // a value of an element (name) its schema does not allow
    SchemaNamespace, // no schema for the namespace (name) of the root element
    Schema, // another way of not matching its schema: parserCode
    Caller, // a refusal of the caller's own, whose reason says why in the person's words
};

// Where and why a parse or a validation failed; line and column are 1-based
// (0 when unknown). reason is an English sentence for logs; why, with
// parserCode (libxml2's error code, XML_ERR_...) and number, says the same
// for a caller that speaks the person's language.
struct ParseErrorInfo {
    DomErrorCode code = DomErrorCode::ParseFailed;
    long line = 0;
    long linePos = 0;
    std::u16string reason;
    ParseReason why = ParseReason::NotWellFormed;
    int parserCode = 0;
    // A number the reason names: the budget, the most attributes, the depth
    // of nesting the parser allows.
    long long number = 0;
    // The element (or namespace) a schema's refusal names.
    std::u16string name {};
};

class ParseError : public DomError {
public:
    explicit ParseError(ParseErrorInfo info);
    const ParseErrorInfo& Info() const { return m_info; }

private:
    ParseErrorInfo m_info;
};

enum class NodeType {
    Element,
    Attribute,
    Text,
    CData,
    EntityReference,
    ProcessingInstruction,
    Comment,
    Document,
    DocumentType,
    Other,
};

// How many nodes the trees of one owner may hold at one time, shared by
// every parse it is handed to (the documents of one form count together). A
// node is what the tree holds: an element, an attribute and its value (two),
// a text, a CDATA section, a comment, a processing instruction. A parse that
// succeeds leaves its nodes taken, for its caller to give back when it lets
// the tree go; a parse that fails gives back what it took.
class NodeBudget {
public:
    explicit NodeBudget(std::uint64_t limit)
        : m_limit(limit)
    {
    }
    std::uint64_t Limit() const { return m_limit; }
    std::uint64_t Used() const { return m_used; }
    // Whether a parse was ever stopped at the budget's end.
    bool Spent() const { return m_spent; }
    // Takes `count` nodes; false, with nothing taken and the budget spent,
    // when fewer are left.
    bool Take(std::uint64_t count)
    {
        if (count > m_limit - m_used) {
            m_spent = true;
            return false;
        }
        m_used += count;
        return true;
    }
    // Gives back nodes taken before (never more than are taken).
    void Give(std::uint64_t count) { m_used -= std::min(count, m_used); }

private:
    std::uint64_t m_limit;
    std::uint64_t m_used = 0;
    bool m_spent = false;
};

namespace detail {
struct DocHolder;
}

class Node;
class SchemaCache;

// A parsed document. Copies share the same tree.
class Document {
public:
    Document() = default;

    // Parses UTF-8 text; an encoding declaration inside is ignored, as it is
    // for text handed over as a string. Throws ParseError. With a schema cache
    // the document is validated against the schema registered under its root
    // element's namespace, and the schema's default attributes are added to
    // the tree; a failed validation throws ParseError as well. With a node
    // budget the parse takes its nodes from it as it makes them and stops
    // where the budget ends, throwing ParseError (NodeBudget) with nothing
    // of the tree kept and nothing taken. Each budget step is a step of the
    // thread's piece of work (pclock::WorkStep); a parse whose work passes
    // its time throws ParseError (WorkLimit) the same way.
    static Document LoadXml(std::string_view utf8, const SchemaCache* schemas = nullptr, NodeBudget* budget = nullptr);
    static Document LoadXml(
        std::u16string_view text, const SchemaCache* schemas = nullptr, NodeBudget* budget = nullptr);
    // Reads the text as LoadXml does, for a document whose root holds many
    // children that stand alone (the records of a data document), without
    // ever holding them all: each child of the root (element or not) is
    // handed to `take` once it has been read, then freed; the handle must
    // not be kept. The document returned holds the root alone. With a
    // schema cache the root is validated with the children read since the
    // last were handed over, before they are: that equals validating the
    // whole only where the root's content is a repeated choice of children
    // no constraint relates. Children handed over before a fault further on
    // (ParseError as LoadXml throws it) were read from a document that is
    // refused: the caller lets go of what it made of them. The budget bounds
    // the nodes held at one time: those of a child are given back as it is
    // freed, so that what the document holds when it is read is its root.
    // An exception `take` throws ends the parse and reaches the caller.
    // With `keptNamespace`, an element below the root of another namespace
    // (not of none) is built empty, without its attributes, and what it
    // holds is read (and checked as well-formed) but never built: where it
    // stands is seen, and however large it is, it holds nothing. Its
    // content is a step of the work as it is read, not of the budget. An
    // element below the root that is kept is built without its attributes
    // of other namespaces (those of none and of the kept one stay).
    // The elements of the kept namespace named in `elementOnly` hold
    // elements only: white space between their children is read but never
    // built (nor taken), as no reader of such an element looks at it.
    // With `holding`, what the children not handed over yet hold is told as
    // it grows: after each piece of the text is read (a quarter of a
    // megabyte at most), the bytes of their texts and CDATA sections, with
    // the line the parser is on. A long value is thus seen as it is read,
    // not once it is whole; an exception `holding` throws ends the parse
    // as one of `take` does.
    static Document LoadXmlEachChild(std::string_view utf8, const SchemaCache* schemas, NodeBudget* budget,
        const std::function<void(const Node&)>& take, std::string_view keptNamespace = {},
        std::span<const std::string_view> elementOnly = {},
        const std::function<void(std::uint64_t textBytes, long line)>& holding = {});
    // Reads the text as LoadXml does but builds nothing: its nodes are taken
    // from the budget and the number taken is returned (where the budget or
    // the work's time ends, ParseError, with nothing taken). Nothing else is checked: a document type
    // declaration is read past, and a text that is not well-formed is
    // counted as far as the parser's recovery reads it; with `fault`, where
    // and why it first is not well-formed is written there (ParseFailed),
    // and it is left empty for a well-formed text.
    static std::uint64_t CountNodes(
        std::string_view utf8, NodeBudget& budget, std::optional<ParseErrorInfo>* fault = nullptr);

    explicit operator bool() const { return m_holder != nullptr; }

    Node DocumentElement() const;
    Node AsNode() const;

    // Prefix → namespace URI mappings used by SelectSingleNode / SelectNodes
    // on every node of this document.
    void SetSelectionNamespace(const std::u16string& prefix, const std::u16string& uri);

    _xmlDoc* Raw() const;

private:
    friend class Node;
    friend class SchemaCache;
    explicit Document(std::shared_ptr<detail::DocHolder> holder)
        : m_holder(std::move(holder))
    {
    }
    std::shared_ptr<detail::DocHolder> m_holder;
};

// A handle to one node; a default-constructed handle is null. Handles compare
// equal when they point to the same node.
class Node {
public:
    Node() = default;

    explicit operator bool() const { return m_node != nullptr; }
    bool IsNull() const { return m_node == nullptr; }
    friend bool operator==(const Node& a, const Node& b) { return a.m_node == b.m_node; }

    NodeType Type() const;
    // "prefix:local" for elements and attributes, "#text", "#cdata-section",
    // "#comment", "#document", the target of a processing instruction.
    std::u16string NodeName() const;
    std::u16string BaseName() const;
    std::u16string Prefix() const;
    std::u16string NamespaceUri() const;

    // The node's text: the value of an attribute, text or comment; for an
    // element or document, the text of all its text and CDATA descendants in
    // document order.
    std::u16string Text() const;
    // The node's serialised XML, built from the tree: non-ASCII characters
    // stay themselves; "&", "<", ">" (and '"' in attribute values) are
    // escaped; an element without children is written "<name/>".
    std::u16string Xml() const;

    // Attributes by the name as written ("id", "xsi:type", "xmlns",
    // "xmlns:p"); empty when absent or when this is not an element.
    std::optional<std::u16string> GetAttribute(std::u16string_view qualifiedName) const;
    bool HasAttribute(std::u16string_view qualifiedName) const;
    // Every attribute in order: namespace declarations first, then the others.
    std::vector<std::pair<std::u16string, std::u16string>> Attributes() const;

    // The same readers in UTF-8, the tree's own form, for callers that turn a
    // text into their own string type in one step. They read exactly the
    // texts the readers above read. A view points into the tree where the
    // text stands there whole and into `storage` where it had to be built;
    // it stays valid while both do, unchanged.
    // True when NodeName() would be `qualifiedName`; nothing is built.
    bool HasName(std::string_view qualifiedName) const;
    // The local name and the namespace of an element (empty for other
    // nodes, and the namespace for an element of none).
    std::string_view LocalNameUtf8() const;
    std::string_view NamespaceUriUtf8() const;
    // Each attribute of an element (not the namespace declarations): its
    // namespace (empty for none) and local name, in order, until `visit`
    // answers false. Whether every attribute was visited.
    bool VisitAttributes(const std::function<bool(std::string_view uri, std::string_view localName)>& visit) const;
    std::string_view NodeNameUtf8(std::string& storage) const;
    // The content of a text, CDATA, comment or processing-instruction node
    // (what Text() gives for it); empty for every other node.
    std::string_view ContentUtf8() const;
    // Appends what Text() gives.
    void AppendTextUtf8(std::string& out) const;
    std::optional<std::string_view> GetAttributeUtf8(std::string_view qualifiedName, std::string& storage) const;

    Node ParentNode() const;
    // The line of its document the node starts on, from 1; 0 when not known
    // (lines past 65535 read as 65535).
    long Line() const;
    Node FirstChild() const;
    Node LastChild() const;
    Node NextSibling() const;
    Node PreviousSibling() const;
    std::vector<Node> ChildNodes() const;
    Document OwnerDocument() const;

    // XPath 1.0 relative to this node. Prefixes resolve through the
    // document's selection namespaces. An expression that does not compile
    // throws DomError (InvalidArg). A selection that is not a node set gives
    // no nodes.
    Node SelectSingleNode(std::u16string_view xpath) const;
    std::vector<Node> SelectNodes(std::u16string_view xpath) const;

    _xmlNode* Raw() const { return m_node; }

private:
    friend class Document;
    Node(std::shared_ptr<detail::DocHolder> holder, _xmlNode* node);
    std::shared_ptr<detail::DocHolder> m_holder;
    _xmlNode* m_node = nullptr;
};

// True for the characters XML counts as white space (space, tab, CR, LF).
bool IsXmlSpace(char16_t c);
bool IsWhitespaceOnly(std::u16string_view text);
bool IsWhitespaceOnly(std::string_view utf8);

} // namespace pxml
