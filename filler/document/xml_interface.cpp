/*
 * Turns document bytes into pxml trees. Each parse first checks the bytes against a byte budget,
 * then cleans them with CleanXmlBytes, then parses them, optionally against a schema that is
 * compiled once per file and cached in m_schemas. CXMLInterface keeps the state of the most recent
 * parse: its tree, the bytes it came from and the node charge it took, or on failure the error
 * text, its arguments and its code. Parse clears all of this before each attempt. The two scope
 * classes swap in a member name or node account for their lifetime and then restore the previous
 * one. ValidateDocument reuses the tree of an unvalidated LoadDocument of the same bytes instead
 * of parsing again.
 */
#include "filler/document/xml_interface.h"

#include "filler/document/settings_table.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/zip/zip_file.h"
#include "platform/text/unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Control characters XML does not allow; backspace, tab, line feed and
// carriage return are kept. In UTF-8 these bytes never occur inside another
// character, so they are dropped from the bytes as they are.
bool IsDroppedControl(unsigned char c)
{
    return c <= 0x07 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F);
}

// Whether the bytes are valid UTF-8 without a dropped control character.
// ASCII, most of any document, is looked at eight bytes at a time; as no
// byte of a longer character is ASCII, each run of other bytes is valid
// UTF-8 on its own when the whole is.
bool NeedsNoChange(std::string_view bytes)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const char* const data = bytes.data();
    size_t i = 0;
    while (i < bytes.size()) {
        // With fewer than eight bytes left, the rest is checked one byte at a time.
        if (bytes.size() - i >= 8) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            // A byte at or above 0x80, or one below 0x20.
            if (((word | ((word - 0x20 * kOnes) & ~word)) & (0x80 * kOnes)) == 0) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            if (IsDroppedControl(c)) {
                return false;
            }
            ++i;
            continue;
        }
        // Collects the whole run of bytes at or above 0x80, so that for example the two bytes C3
        // A9 of "é" are validated together.
        size_t end = i + 1;
        while (end < bytes.size() && static_cast<unsigned char>(data[end]) >= 0x80) {
            ++end;
        }
        if (!ptext::IsValidUtf8(bytes.substr(i, end - i))) {
            return false;
        }
        i = end;
    }
    return true;
}

} // namespace

CXmlBytes::CXmlBytes(const CZipMemFile* file)
{
    // A null file or a file without data leaves the view empty.
    if (file != nullptr && file->GetData() != nullptr) {
        m_view = std::string_view(reinterpret_cast<const char*>(file->GetData()), size_t(file->GetLength()));
    }
}

std::string_view CleanXmlBytes(std::string_view bytes, std::string& storage)
{
    // Without any "<" the bytes are kept whole and left for the parser to refuse.
    const size_t first = bytes.find('<');
    if (first != std::string_view::npos) {
        bytes.remove_prefix(first);
    }
    if (NeedsNoChange(bytes)) {
        // The common case copies nothing, so the view returned points into the caller's bytes,
        // which must outlive its use.
        return bytes;
    }
    const bool valid = ptext::IsValidUtf8(bytes);
    // Valid text only needs its controls removed, so it is copied as it is. Otherwise the text is
    // first rebuilt through a UTF-16 round trip.
    storage = valid ? std::string(bytes) : ptext::Utf16ToUtf8(ptext::Utf8ToUtf16(bytes));
    // The controls are erased after the conversion, because they are valid UTF-8 and pass through
    // it. The result is a view of storage, which must outlive it.
    std::erase_if(storage, [](char c) { return IsDroppedControl(uchar(c)); });
    return storage;
}

QString SchemaFileForNamespace(const QString& ns)
{
    // Matching is by lowercase substring, and the first matching row wins.
    const QString lower = ns.toLower();
    static const struct {
        const char* contains;
        const char* schema;
    } table[] = {
        {"form-2.1.xsd", "form-2.1.xsd"},
        {"form-2.4.xsd", "form-2.4.xsd"},
        {"form-2.5.xsd", "form-2.5.xsd"},
        {"info-1.0.xsd", "info-1.0.xsd"},
        {"form-package-1.0.xsd", "form-package-1.0.xsd"},
        {"xml-data-1.0.xsd", "xml-data-1.0.xsd"},
        {"/vek/3.2/form/form-bundle", "form-3.2/form-bundle.xsd"},
        {"/vek/3.2/form/form", "form-3.2/form.xsd"},
        {"/vek/3.0/form/form", "form.xsd"},
    };
    // Order matters. The kBundle32 namespace contains both "/vek/3.2/form/form-bundle" and
    // "/vek/3.2/form/form", so the bundle row must come first to give "form-3.2/form-bundle.xsd".
    for (const auto& row : table) {
        if (lower.contains(QLatin1String(row.contains))) {
            return QString::fromLatin1(row.schema);
        }
    }
    return {};
}

QString XmlRefusalReason(const pxml::ParseErrorInfo& info, std::uint64_t nodeLimit)
{
    using pxml::ParseReason;
    // Reasons whose text needs no argument. Reasons that take a name or a number are formatted in
    // the switch below.
    static const std::pair<ParseReason, int> kTexts[] = {
        {ParseReason::TooLong, IDS_XML_REASON_TOO_LONG},
        {ParseReason::Empty, IDS_XML_REASON_EMPTY},
        {ParseReason::ExtraContent, IDS_XML_REASON_EXTRA_CONTENT},
        {ParseReason::BadCharacter, IDS_XML_REASON_BAD_CHARACTER},
        {ParseReason::Entity, IDS_XML_REASON_ENTITY},
        {ParseReason::Attribute, IDS_XML_REASON_ATTRIBUTE},
        {ParseReason::TagMismatch, IDS_XML_REASON_TAG_MISMATCH},
        {ParseReason::Unfinished, IDS_XML_REASON_UNFINISHED},
        {ParseReason::Namespace, IDS_XML_REASON_NAMESPACE},
        {ParseReason::Markup, IDS_XML_REASON_MARKUP},
        {ParseReason::Encoding, IDS_XML_REASON_ENCODING},
        {ParseReason::NoRoot, IDS_XML_REASON_NO_ROOT},
        {ParseReason::Doctype, IDS_XML_REASON_DOCTYPE},
        {ParseReason::WorkLimit, IDS_XML_REASON_WORK_LIMIT},
        {ParseReason::TooLarge, IDS_XML_REASON_TOO_LARGE},
    };
    // The offending name, if any, is passed through PrintableName before it enters a message.
    const QString name = PrintableName(QString::fromStdU16String(info.name));
    switch (info.why) {
    case ParseReason::SchemaElement:
        return FormatString(IDS_XML_REASON_SCHEMA_ELEMENT, {name});
    case ParseReason::SchemaAttribute:
        return FormatString(IDS_XML_REASON_SCHEMA_ATTRIBUTE, {name});
    case ParseReason::SchemaValue:
        return FormatString(IDS_XML_REASON_SCHEMA_VALUE, {name});
    case ParseReason::SchemaNamespace:
        return FormatString(IDS_XML_REASON_SCHEMA_NAMESPACE, {name});
    case ParseReason::Schema:
        // Schema and well-formedness failures carry the parser's numeric code rather than a name.
        return FormatString(IDS_XML_REASON_SCHEMA, {QString::number(info.parserCode)});
    case ParseReason::NotWellFormed:
        return FormatString(IDS_XML_REASON_NOT_WELL_FORMED, {QString::number(info.parserCode)});
    case ParseReason::TooDeep:
        return FormatString(IDS_XML_REASON_TOO_DEEP, {QString::number(info.number)});
    case ParseReason::CrowdedTag:
        return FormatString(IDS_XML_REASON_CROWDED_TAG, {QString::number(info.number)});
    case ParseReason::CrowdedElement:
        return FormatString(IDS_XML_REASON_CROWDED_ELEMENT, {name, QString::number(info.number)});
    case ParseReason::NodeBudget:
        return FormatString(
            IDS_XML_REASON_NODE_BUDGET, {QString::number(nodeLimit), QString(settings::kMaxDocumentNodes.Key())});
    default:
        break;
    }
    for (const auto& [why, id] : kTexts) {
        if (why == info.why) {
            return LoadString(id);
        }
    }
    // A reason found in neither place falls back to the parser's own words.
    return QString::fromStdU16String(info.reason);
}

CXMLInterface::CXMLInterface(IDocumentHost& host)
    : m_host(host)
{
}

CXMLInterface::~CXMLInterface() = default;

QString CXMLInterface::SchemaPath(const QString& schemaLocation) const
{
    QString name = schemaLocation;
    // Backslashes become slashes first, so the checks below also cover Windows separators.
    name.replace(u'\\', u'/');
    // A colon is refused anywhere, which rules out drive letters and URL schemes.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(u':')) {
        return {};
    }
    for (const QString& piece : name.split(u'/')) {
        // Empty pieces, ".." and "." are all refused. For example "form-3.2/form.xsd" passes,
        // while "../x.xsd", "a//b" and "/a" do not.
        if (piece.isEmpty() || piece == QLatin1String("..") || piece == QLatin1String(".")) {
            return {};
        }
    }
    const QString folder = m_host.SchemaFolder();
    if (folder.isEmpty()) {
        return {};
    }
    return QDir(folder).filePath(name);
}

const pxml::SchemaCache& CXMLInterface::SchemaFor(const QString& path)
{
    // Schemas are cached by full path. The unique_ptr keeps each cache at a fixed address, so the
    // returned reference stays valid while the interface lives.
    auto found = m_schemas.find(path);
    if (found != m_schemas.end()) {
        return *found->second;
    }
    // The schema is registered under the namespace its file declares.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Thrown as DomError, which Parse and ValidateDocument catch and report as a failure.
        throw pxml::DomError(
            pxml::DomErrorCode::SchemaFailed, "the schema file " + path.toStdString() + " cannot be read");
    }
    const pxml::Document schemaDocument = pxml::Document::LoadXml(std::string_view(file.readAll().toStdString()));
    const std::u16string targetNamespace
        = schemaDocument.DocumentElement().GetAttribute(u"targetNamespace").value_or(std::u16string());
    auto cache = std::make_unique<pxml::SchemaCache>();
    cache->Add(targetNamespace, path.toStdString());
    return *m_schemas.emplace(path, std::move(cache)).first->second;
}

void CXMLInterface::Fail(uint32_t code, long line, long linePos, const QString& reason, bool report)
{
    // The order of the arguments is fixed: code in hex, line, column, reason. LastFault and Report
    // read them back by index.
    const QStringList args {QString::number(code, 16), QString::number(line), QString::number(linePos), reason};
    m_lastError = FormatString(IDS_XML_PARSE_ERROR, args);
    m_lastErrorArgs = args;
    m_lastCode = code;
    if (report) {
        Report(code, args);
    }
}

void CXMLInterface::Report(uint32_t code, const QStringList& args)
{
    // Set on every report, so LastFailureNamedMember reflects only the latest one.
    m_namedMember = !m_member.isEmpty();
    if (!m_namedMember) {
        m_host.Messages().Show(IDS_XML_PARSE_ERROR, args);
        return;
    }
    // The member, the place and the parser's reason, in the person's
    // language as far as the words are ours.
    const QString& line = args[1];
    const QString& reason = args[3];
    // Only the not-well-formed message shows the column; the validation and other messages give
    // the line alone.
    if (code == uint32_t(pxml::DomErrorCode::ParseFailed)) {
        m_host.Messages().Show(IDS_XML_MEMBER_NOT_WELL_FORMED, {m_member, line, args[2], reason}, MessageIcon::Error);
    } else if (code == uint32_t(pxml::DomErrorCode::ValidationFailed)) {
        m_host.Messages().Show(IDS_XML_MEMBER_NOT_VALID, {m_member, line, reason}, MessageIcon::Error);
    } else {
        m_host.Messages().Show(IDS_XML_MEMBER_REFUSED, {m_member, line, reason}, MessageIcon::Error);
    }
}

std::optional<XmlParseFault> CXMLInterface::LastFault() const
{
    // Parse clears the arguments, so fewer than four means the last parse did not fail.
    if (m_lastErrorArgs.size() < 4) {
        return std::nullopt;
    }
    return XmlParseFault {m_lastErrorArgs[1].toLong(), m_lastErrorArgs[2].toLong(), m_lastErrorArgs[3], m_lastCode};
}

void CXMLInterface::ReportLastError()
{
    // Lets a caller that parsed with report false show the kept failure later; it does nothing
    // after a success.
    if (m_lastError.isEmpty()) {
        return;
    }
    Report(m_lastCode, m_lastErrorArgs);
}

CXMLInterface::CMemberScope::CMemberScope(CXMLInterface& xml, const QString& member)
    : m_xml(xml)
    , m_previous(std::exchange(xml.m_member, member))
{
}

CXMLInterface::CMemberScope::~CMemberScope()
{
    m_xml.m_member = m_previous;
}

CXMLInterface::CAccountScope::CAccountScope(CXMLInterface& xml, CDocumentAccount& account)
    : m_xml(xml)
    , m_previous(std::exchange(xml.m_account, &account))
{
}

CXMLInterface::CAccountScope::~CAccountScope()
{
    m_xml.m_account = m_previous;
}

QString CXMLInterface::PastByteBudget(CXmlBytes bytes, bool eachChild)
{
    // A parsed document takes many times its bytes: one past the budget is
    // refused before any of that is spent. One read a child at a time holds
    // what its children make, which its own budget bounds: its bytes are
    // those of one member.
    const std::uint64_t limit = eachChild ? settings::MaxMemberBytes(m_host) : settings::MaxDocumentBytes(m_host);
    // Bytes exactly at the limit fit.
    if (std::uint64_t(bytes.View().size()) <= limit) {
        return {};
    }
    return FormatString(IDS_XML_REASON_BYTE_BUDGET,
        {QString::number(limit >> 20),
            QString(eachChild ? settings::kMaxMemberMiB.Key() : settings::kMaxDocumentMiB.Key())});
}

CAccountCharge CXMLInterface::ChargeDocument(
    CXmlBytes bytes, CDocumentAccount& account, bool countNodes, std::optional<XmlParseFault>* fault)
{
    if (fault != nullptr) {
        // Cleared first, so a fault from an earlier call never survives this one.
        fault->reset();
    }
    if (!PastByteBudget(bytes).isEmpty()) {
        // An empty charge means the document did not fit.
        return {};
    }
    if (!countNodes) {
        return account.Take(CDocumentAccount::Line::Nodes, 0);
    }
    try {
        std::string cleaned;
        std::optional<pxml::ParseErrorInfo> notWellFormed;
        // Nodes are counted against the account's remaining budget without building a tree. The
        // fault details are only requested when the caller asked for them, so notWellFormed is set
        // only when fault is non-null.
        CAccountCharge charge = account.AdoptNodes(pxml::Document::CountNodes(
            CleanXmlBytes(bytes.View(), cleaned), account.Nodes(), fault != nullptr ? &notWellFormed : nullptr));
        if (notWellFormed) {
            *fault = XmlParseFault {notWellFormed->line, notWellFormed->linePos,
                XmlRefusalReason(*notWellFormed, NodeLimit()), std::uint32_t(notWellFormed->code)};
        }
        return charge;
    } catch (const pxml::ParseError&) {
        // Past the budget, or past the time of the work it belongs to.
        return {};
    }
}

std::uint64_t CXMLInterface::NodeLimit()
{
    return settings::MaxDocumentNodes(m_host);
}

const pxml::SchemaCache& CXMLInterface::SchemaAt(const QString& schemaLocation)
{
    const QString path = SchemaPath(schemaLocation);
    if (path.isEmpty()) {
        throw pxml::DomError(pxml::DomErrorCode::SchemaFailed,
            "the schema " + schemaLocation.toStdString() + " is not in the schema folder");
    }
    return SchemaFor(path);
}

void CXMLInterface::Fail(const pxml::ParseError& error, std::uint64_t nodeLimit, bool report)
{
    const pxml::ParseErrorInfo& info = error.Info();
    // Recorded for every failure, reported or not, for LastParsePastBudget.
    m_pastBudget = info.code == pxml::DomErrorCode::NodeBudget;
    // A parse stopped with the piece of work it belongs to: the work says
    // so once, as it ends.
    report = report && info.code != pxml::DomErrorCode::WorkLimit;
    const QString reason = XmlRefusalReason(info, nodeLimit);
    Fail(uint32_t(info.code), info.line, info.linePos, reason, report);
}

pxml::Node CXMLInterface::LoadDocument(
    CXmlBytes bytes, bool validate, const QString& schemaLocation, const QString& ns, bool report)
{
    Q_UNUSED(ns);
    // ns is not used; the schema's own declared namespace applies.
    return Parse(bytes, validate, schemaLocation, nullptr, report) ? m_document.DocumentElement() : pxml::Node();
}

bool CXMLInterface::LoadDocumentEachChild(CXmlBytes bytes, const QString& schemaLocation,
    const std::function<void(const pxml::Node&)>& take, bool report, bool checkedByTake, std::string_view keptNamespace,
    std::span<const std::string_view> elementOnly, const std::function<void(std::uint64_t, long)>& holding)
{
    return Parse(bytes, true, schemaLocation, &take, report, checkedByTake, keptNamespace, elementOnly, holding);
}

bool CXMLInterface::Parse(CXmlBytes bytes, bool validate, const QString& schemaLocation,
    const std::function<void(const pxml::Node&)>* take, bool report, bool checkedByTake, std::string_view keptNamespace,
    std::span<const std::string_view> elementOnly, const std::function<void(std::uint64_t, long)>& holding)
{
    // Every trace of the previous parse goes first. Resetting the charge returns its nodes to the
    // account before the new parse takes any.
    m_lastError.clear();
    m_lastErrorArgs.clear();
    m_pastBudget = false;
    m_namedMember = false;
    m_document = pxml::Document();
    m_documentBytes = {};
    m_documentCharge.Reset();
    // An each-child read is measured against the per-member byte limit, a whole tree against the
    // per-document limit.
    if (const QString past = PastByteBudget(bytes, take != nullptr); !past.isEmpty()) {
        Fail(uint32_t(pxml::DomErrorCode::Fail), 0, 0, past, report);
        return false;
    }
    // A parse of its own has a budget of its own.
    std::optional<pxml::NodeBudget> own;
    // The optional keeps the own budget alive until the catch blocks below, which read its limit.
    pxml::NodeBudget* budget = m_account != nullptr ? &m_account->Nodes() : &own.emplace(NodeLimit());
    try {
        // With checkedByTake, the schema is still looked up so that a missing one fails, but it is
        // not passed to the parser.
        const pxml::SchemaCache* schemas = validate ? &SchemaAt(schemaLocation) : nullptr;
        std::string cleaned;
        // The charge is the difference from this value, because a shared account's budget may
        // already hold other documents' nodes.
        const std::uint64_t used = budget->Used();
        if (take != nullptr) {
            // Only the root is left of the tree.
            const pxml::Document root = pxml::Document::LoadXmlEachChild(CleanXmlBytes(bytes.View(), cleaned),
                checkedByTake ? nullptr : schemas, budget, *take, keptNamespace, elementOnly, holding);
            if (checkedByTake) {
                (*take)(root.DocumentElement());
            }
        } else {
            m_document = pxml::Document::LoadXml(CleanXmlBytes(bytes.View(), cleaned), schemas, budget);
            // Only a whole tree records its bytes, so ValidateDocument can recognise it later; an
            // each-child read leaves m_document empty.
            m_documentBytes = bytes.View();
        }
        if (m_account != nullptr) {
            m_documentCharge = m_account->AdoptNodes(budget->Used() - used);
        }
        return true;
    } catch (const pxml::ParseError& error) {
        Fail(error, budget->Limit(), report);
    } catch (const pxml::DomError& error) {
        Fail(uint32_t(error.Code()), 0, 0, QString::fromUtf8(error.what()), report);
    }
    // A failure holds no tree.
    m_document = pxml::Document();
    return false;
}

pxml::Node CXMLInterface::ValidateDocument(
    CXmlBytes bytes, const QString& schemaLocation, const QString& ns, bool report)
{
    const bool atHand
        = m_document && bytes.View().data() == m_documentBytes.data() && bytes.View().size() == m_documentBytes.size();
    if (!atHand) {
        return LoadDocument(bytes, true, schemaLocation, ns, report);
    }
    m_lastError.clear();
    m_lastErrorArgs.clear();
    m_pastBudget = false;
    m_namedMember = false;
    // The tree at hand keeps its nodes charged once: validating it takes
    // nothing more.
    pxml::Document document = std::exchange(m_document, pxml::Document());
    m_documentBytes = {};
    try {
        const pxml::SchemaCache& schemas = SchemaAt(schemaLocation);
        schemas.Validate(document);
        m_document = std::move(document);
        m_documentBytes = bytes.View();
        return m_document.DocumentElement();
    } catch (const pxml::ParseError& error) {
        // The tree refused is let go before the refusal is told.
        document = pxml::Document();
        // Releasing the charge returns the refused tree's nodes to the account.
        m_documentCharge.Reset();
        // The message uses the limit the tree was read against: the account's when a scope is
        // active, otherwise the per-parse limit.
        Fail(error, m_account != nullptr ? m_account->Limit(CDocumentAccount::Line::Nodes) : NodeLimit(), report);
    } catch (const pxml::DomError& error) {
        document = pxml::Document();
        m_documentCharge.Reset();
        Fail(uint32_t(error.Code()), 0, 0, QString::fromUtf8(error.what()), report);
    }
    return {};
}
