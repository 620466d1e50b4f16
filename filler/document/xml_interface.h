// The program's one XML service: parses a document from memory, optionally
// validates it against a schema file from the program's schema folder, and
// hands back its root element. Parsing never loads a DTD, substitutes
// entities or touches the network; schemas come from the schema folder only.
#pragma once

#include "filler/document/document_account.h"
#include "filler/document/document_host.h"
#include "platform/xml/dom.h"
#include "platform/xml/schema_cache.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

class CZipMemFile;

// The bytes of an XML document, borrowed for the length of one call: a byte
// array, the valid bytes of a memory file (none for a null file) or a view.
// Nothing is copied.
class CXmlBytes {
public:
    CXmlBytes(const QByteArray& bytes)
        : m_view(bytes.constData(), size_t(bytes.size()))
    {
    }
    CXmlBytes(const CZipMemFile* file);
    CXmlBytes(std::string_view bytes)
        : m_view(bytes)
    {
    }
    std::string_view View() const { return m_view; }

private:
    std::string_view m_view;
};

// The text the parser gets of a document's bytes: from the first "<" on (a
// byte-order mark or stray bytes in front of it go), without the control
// characters XML forbids (backspace, tab, line feed and carriage return
// stay), with malformed UTF-8 made U+FFFD. Usually a view of the bytes
// themselves; only when something must change is the text built in
// `storage`.
std::string_view CleanXmlBytes(std::string_view bytes, std::string& storage);

// The namespaces of the package documents.
namespace pxtns {
inline constexpr char kForm21[] = "http://schemas.orvane.example/pxt/form-2.1.xsd";
inline constexpr char kForm24[] = "http://schemas.orvane.example/pxt/form-2.4.xsd";
inline constexpr char kForm25[] = "http://schemas.orvane.example/pxt/form-2.5.xsd";
inline constexpr char kInfo[] = "http://schemas.orvane.example/pxt/info-1.0.xsd";
inline constexpr char kPackage[] = "http://schemas.orvane.example/pxt/form-package-1.0.xsd";
inline constexpr char kData[] = "http://schemas.orvane.example/pxt/xml-data-1.0.xsd";
inline constexpr char kForm30[] = "http://schemas.vek.example/vek/3.0/form/form";
inline constexpr char kForm32[] = "http://schemas.vek.example/vek/3.2/form/form";
inline constexpr char kBundle32[] = "http://schemas.vek.example/vek/3.2/form/form-bundle";
} // namespace pxtns

// The schema file (relative to the schema folder) of a document namespace,
// chosen by what the namespace contains; empty when none applies.
QString SchemaFileForNamespace(const QString& ns);

// Why a text was refused, in the person's language: the XML reader's
// errors, the validator's and the library's refusals in the program's
// words. nodeLimit is the node budget the text
// was read against.
QString XmlRefusalReason(const pxml::ParseErrorInfo& info, std::uint64_t nodeLimit);

// Where and why a text is not well-formed XML.
struct XmlParseFault {
    long line = 0; // from 1; 0 when unknown
    long column = 0; // from 1; 0 when unknown
    QString reason; // the parser's words
    std::uint32_t code = 0; // pxml::DomErrorCode: ParseFailed when the text is not well-formed
};

class CXMLInterface {
public:
    explicit CXMLInterface(IDocumentHost& host);
    virtual ~CXMLInterface();
    CXMLInterface(const CXMLInterface&) = delete;
    CXMLInterface& operator=(const CXMLInterface&) = delete;

    // Parses the bytes (UTF-8, cleaned by CleanXmlBytes and handed to the
    // parser as they are) and returns the root element, or a
    // null node when the text does not parse or, with validate, does not
    // match the schema at schemaLocation (a name relative to the schema
    // folder, such as "form-3.2/form.xsd"). The schema is used for the
    // namespace its file declares; `ns` names the namespace the caller
    // expects. On failure the error text is kept (GetLastError) and, with
    // report, shown through the host; callers that will try again quietly
    // pass report false and call ReportLastError when they give up.
    pxml::Node LoadDocument(
        CXmlBytes bytes, bool validate, const QString& schemaLocation, const QString& ns, bool report = true);
    // Reads and validates a document as LoadDocument does, for one whose
    // root holds many children that stand alone (the records of a data
    // document): each child is handed to `take` as it is read and freed
    // after, so that the tree is never whole (pxml::Document::
    // LoadXmlEachChild). False on failure, as LoadDocument fails; what
    // `take` made of the children is then the caller's to let go. The nodes
    // are those held at one time (each child's go with it), and the bytes
    // are bounded by what one member may hold (settings::MaxMemberBytes),
    // not by the budget of a document whose tree is built. With
    // `checkedByTake` the schema must be at hand (a missing one fails as a
    // validation would), but the tree is not validated against it: `take`
    // checks each child (and its parent, the root) itself and throws
    // pxml::ParseError (ValidationFailed) where it does not match; it gets
    // the root itself too, last, once the document is whole (so that a root
    // without children is checked as well). With `keptNamespace`, elements
    // of other namespaces below the root are handed over empty: what they
    // hold is never held, however large. `holding` is told the bytes of the
    // texts of the children not handed over yet as they grow
    // (pxml::Document::LoadXmlEachChild); it may throw pxml::ParseError to
    // refuse the document there.
    bool LoadDocumentEachChild(CXmlBytes bytes, const QString& schemaLocation,
        const std::function<void(const pxml::Node&)>& take, bool report = true, bool checkedByTake = false,
        std::string_view keptNamespace = {}, std::span<const std::string_view> elementOnly = {},
        const std::function<void(std::uint64_t textBytes, long line)>& holding = {});
    // What LoadDocument(bytes, true, schemaLocation, ns, report) answers
    // right after a LoadDocument of the same bytes without validation
    // parsed them: the tree at hand is validated rather than parsed again.
    // The nodes that a second parse would take from a budget shared by a
    // scope are taken as it would; where they would not fit, or the tree at
    // hand is not of these bytes, the bytes are loaded again, to fail where
    // that parse fails.
    pxml::Node ValidateDocument(CXmlBytes bytes, const QString& schemaLocation, const QString& ns, bool report = true);

    // While a scope lives, every parse takes its nodes from the account's
    // node budget: the documents of one form count together. A parse that
    // succeeds leaves its nodes charged to the document at hand, until the
    // caller takes the charge (TakeDocumentCharge) or the next parse comes;
    // a parse that fails holds nothing. Without a scope, each parse has a
    // budget of its own (settings::MaxDocumentNodes).
    class CAccountScope {
    public:
        CAccountScope(CXMLInterface& xml, CDocumentAccount& account);
        ~CAccountScope();
        CAccountScope(const CAccountScope&) = delete;
        CAccountScope& operator=(const CAccountScope&) = delete;

    private:
        CXMLInterface& m_xml;
        CDocumentAccount* m_previous;
    };
    // The nodes of the most recent parse under a scope, for the caller that
    // keeps what the document made (an empty charge when there is none).
    CAccountCharge TakeDocumentCharge() { return std::move(m_documentCharge); }
    // The account of the scope at hand, or null.
    CDocumentAccount* Account() const { return m_account; }
    IDocumentHost& Host() const { return m_host; }

    // The nodes of a document that another parser reads (a layout), held
    // for as long as the charge is: one that did not fit when its bytes are
    // past the budget of one document or its nodes, counted without a tree,
    // past what is left of the account (without countNodes: its bytes
    // alone, an empty charge that fitted). Nothing is shown. A text that is
    // not well-formed XML fits (what is before the fault is counted); with
    // `fault`, where and why it is not is written there.
    CAccountCharge ChargeDocument(CXmlBytes bytes, CDocumentAccount& account, bool countNodes = true,
        std::optional<XmlParseFault>* fault = nullptr);
    // The node budget of a form's documents (settings::MaxDocumentNodes).
    std::uint64_t NodeLimit();

    // While a scope lives, a parse failure that is reported names the
    // package member being read, where the text is not well-formed or does
    // not match its schema, in the person's language.
    class CMemberScope {
    public:
        CMemberScope(CXMLInterface& xml, const QString& member);
        ~CMemberScope();
        void SetMember(const QString& member) { m_xml.m_member = member; }
        CMemberScope(const CMemberScope&) = delete;
        CMemberScope& operator=(const CMemberScope&) = delete;

    private:
        CXMLInterface& m_xml;
        QString m_previous;
    };
    // Whether the most recent failure was reported naming its member: the
    // person has been told what is wrong and where.
    bool LastFailureNamedMember() const { return m_namedMember; }

    // Where and why the most recent parse failed; empty after a success.
    std::optional<XmlParseFault> LastFault() const;

    // The error text of the most recent parse ("" after a success).
    const QString& GetLastError() const { return m_lastError; }
    // Whether the most recent parse was stopped by the node budget.
    bool LastParsePastBudget() const { return m_pastBudget; }
    void ReportLastError();

    // The document of the most recent parse.
    const pxml::Document& GetDocument() const { return m_document; }
    // Lets the most recent parse go (its tree is freed once no node of it
    // is kept elsewhere).
    void ReleaseDocument() { m_document = pxml::Document(); }

    // The full path of a schema name; empty when the name would leave the
    // schema folder.
    QString SchemaPath(const QString& schemaLocation) const;

private:
    // The compiled schema of a file, compiled on first use.
    const pxml::SchemaCache& SchemaFor(const QString& path);
    void Fail(uint32_t code, long line, long linePos, const QString& reason, bool report);
    // Fails with what a parse or validation threw; nodeLimit is the limit of
    // the node budget the parse had.
    void Fail(const pxml::ParseError& error, std::uint64_t nodeLimit, bool report);
    // The compiled schema of a schema name; throws pxml::DomError when it
    // is not in the schema folder.
    const pxml::SchemaCache& SchemaAt(const QString& schemaLocation);
    // Why the bytes are past the budget of one document (with `eachChild`,
    // of one read a child at a time); "" when they fit.
    QString PastByteBudget(CXmlBytes bytes, bool eachChild = false);
    // The parse of LoadDocument (take null) and of LoadDocumentEachChild.
    bool Parse(CXmlBytes bytes, bool validate, const QString& schemaLocation,
        const std::function<void(const pxml::Node&)>* take, bool report, bool checkedByTake = false,
        std::string_view keptNamespace = {}, std::span<const std::string_view> elementOnly = {},
        const std::function<void(std::uint64_t, long)>& holding = {});

    IDocumentHost& m_host;
    CDocumentAccount* m_account = nullptr;
    pxml::Document m_document;
    // The bytes m_document was parsed from, and the nodes that parse took
    // from the account.
    std::string_view m_documentBytes;
    CAccountCharge m_documentCharge;
    QString m_lastError;
    QStringList m_lastErrorArgs;
    bool m_pastBudget = false;
    uint32_t m_lastCode = 0;
    QString m_member;
    bool m_namedMember = false;
    // The message that reports a failure: the member's when one is read.
    void Report(uint32_t code, const QStringList& args);
    std::map<QString, std::unique_ptr<pxml::SchemaCache>> m_schemas;
};
