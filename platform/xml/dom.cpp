#include "platform/xml/dom.h"

#include "platform/xml/dom_private.h"
#include "platform/xml/schema_cache.h"

#include "platform/clock/work_charge.h"
#include "platform/clock/work_clock.h"

#include "platform/text/number.h"
#include "platform/text/unicode.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace pxml {

namespace detail {

DocHolder::~DocHolder()
{
    if (doc) {
        xmlFreeDoc(doc);
    }
}

std::u16string FromXmlChar(const unsigned char* text)
{
    if (!text) {
        return {};
    }
    return ptext::Utf8ToUtf16(reinterpret_cast<const char*>(text));
}

std::string ToUtf8(std::u16string_view text)
{
    return ptext::Utf16ToUtf8(text);
}

namespace {

std::mutex& FolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::filesystem::path>& AllowedFolders()
{
    static std::set<std::filesystem::path> folders;
    return folders;
}

// The parser hands over file locations as URI references, with a space as
// "%20" and every non-ASCII byte escaped the same way.
std::string PercentDecoded(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && ptext::HexValue(text[i + 1]) >= 0
            && ptext::HexValue(text[i + 2]) >= 0) {
            result += static_cast<char>(ptext::HexValue(text[i + 1]) * 16 + ptext::HexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace

std::string FileLocation(const std::filesystem::path& file)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : file.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '/'
            || c == '-' || c == '.' || c == '_' || c == '~') {
            result += c;
        } else {
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 15];
        }
    }
    return result;
}

namespace {

// Opens exactly the file given: the parser's own file opening would try an
// unescaped form of the name when the name itself does not exist, which is
// another file than the one checked.
xmlParserInputPtr OpenInput(const std::filesystem::path& file, xmlParserCtxtPtr ctxt)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateFd(fd, XML_CHAR_ENCODING_NONE);
    if (!buffer) {
        ::close(fd);
        return nullptr;
    }
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer); // closes the file
        return nullptr;
    }
    // The name is the base of the locations inside the file: escaped, so that
    // they come back in the form this loader decodes.
    input->filename = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(FileLocation(file).c_str())));
    return input;
}

// Only files inside a registered schema folder may be read as external
// entities; every other file and every network address is refused.
xmlParserInputPtr SafeEntityLoader(const char* url, const char* /*id*/, xmlParserCtxtPtr ctxt)
{
    if (!url) {
        return nullptr;
    }
    std::string_view text(url);
    if (text.starts_with("file://")) {
        text.remove_prefix(7);
        if (text.starts_with("localhost/")) {
            text.remove_prefix(9);
        }
    } else if (text.find("://") != std::string_view::npos) {
        return nullptr;
    }
    std::error_code error;
    const std::filesystem::path file
        = std::filesystem::weakly_canonical(std::filesystem::path(PercentDecoded(text)), error);
    if (error) {
        return nullptr;
    }
    bool allowed = false;
    {
        std::lock_guard<std::mutex> lock(FolderMutex());
        for (const auto& folder : AllowedFolders()) {
            auto [folderEnd, fileIt] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
            if (folderEnd == folder.end()) {
                allowed = true;
                break;
            }
        }
    }
    if (!allowed) {
        return nullptr;
    }
    return OpenInput(file, ctxt);
}

} // namespace

void EnsureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(SafeEntityLoader);
    });
}

void AllowSchemaFolder(const std::string& folder)
{
    // A relative folder is taken from the working folder; an empty one would
    // match every file, so it allows nothing.
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(folder), error);
    if (error) {
        return;
    }
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error || canonical.empty() || !canonical.is_absolute()) {
        return;
    }
    std::lock_guard<std::mutex> lock(FolderMutex());
    AllowedFolders().insert(canonical);
}

} // namespace detail

namespace {

using detail::FromXmlChar;
using detail::ToUtf8;

const xmlChar* X(const std::string& s)
{
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

std::string MessageOf(const ParseErrorInfo& info)
{
    std::string message = ptext::Utf16ToUtf8(info.reason);
    if (info.line > 0) {
        message += " (line " + std::to_string(info.line) + ", column " + std::to_string(info.linePos) + ")";
    }
    return message;
}

struct ParseState {
    bool doctype = false;
    long doctypeLine = 0;
    // The parser goes on after an error and its last error is often only a
    // consequence of the first: the first one is what the reader is told.
    bool failed = false;
    long line = 0;
    long column = 0;
    std::string message;
    int code = 0;
    long long number = 0;
    // The node budget the parse takes from (null: none), whether the tree
    // is built, what was taken, and where the budget ended.
    NodeBudget* budget = nullptr;
    bool build = true;
    std::uint64_t taken = 0;
    bool overBudget = false;
    bool pastWorkLimit = false;
    long overBudgetLine = 0;
    // Character data arrive in pieces: only the first piece of a run makes
    // a text node.
    bool inText = false;
    // What was taken up to and with the root's start: never given back
    // with the children.
    bool rootStarted = false;
    std::uint64_t rootTaken = 0;
    // With a kept namespace, an element of another namespace below the root
    // is built empty and what it holds is read past; `passing` is the depth
    // inside such an element (1 for the element itself), 0 outside.
    std::string_view keptNamespace;
    unsigned long passing = 0;
    // The attributes of a kept element below the root that are built: those
    // of another namespace are left out (the parser's five pointers each).
    std::vector<const xmlChar*> keptAttributes;
    // Elements of the kept namespace that hold elements only: white space
    // between their children is read but never built.
    std::span<const std::string_view> elementOnly;
    // How deep the parse is among elements, and how deep it may go (0: as
    // deep as the parser itself allows); past it the parse is refused as
    // the parser refuses one nested too deep.
    unsigned long depth = 0;
    unsigned long maxDepth = 0;
    // The namespace declarations of each open element, and of all of them:
    // a prefix is looked up through every declaration in scope.
    std::vector<std::uint32_t> namespacesOpened;
    std::uint64_t namespacesInScope = 0;
    // The bytes of the texts (and CDATA sections) built into the tree and
    // not let go yet.
    std::uint64_t textHeld = 0;
};

// What a parser error is about, by libxml2's code; number is the error's
// first number (the depth, for one nested too deep).
ParseReason ReasonOfParserError(int code, long long number)
{
    switch (code) {
    case XML_ERR_INTERNAL_ERROR:
        // "Excessive depth in document" gives the depth; "Huge input
        // lookup" and the other limits of the parser give none.
        return number > 0 ? ParseReason::TooDeep : ParseReason::TooLong;
    case XML_ERR_NAME_TOO_LONG:
    case XML_ERR_NO_MEMORY:
        return ParseReason::TooLong;
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_EMPTY:
        return ParseReason::Empty;
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
        return ParseReason::ExtraContent;
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_ENCODING:
        return ParseReason::BadCharacter;
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
    case XML_ERR_ENTITY_NOT_FINISHED:
    case XML_ERR_ENTITY_LOOP:
        return ParseReason::Entity;
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_LT_IN_ATTRIBUTE:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_ERR_EQUAL_REQUIRED:
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
        return ParseReason::Attribute;
    case XML_ERR_TAG_NAME_MISMATCH:
        return ParseReason::TagMismatch;
    case XML_ERR_COMMENT_NOT_FINISHED:
    case XML_ERR_PI_NOT_FINISHED:
    case XML_ERR_XMLDECL_NOT_FINISHED:
    case XML_ERR_DOCTYPE_NOT_FINISHED:
    case XML_ERR_CDATA_NOT_FINISHED:
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_NOT_WELL_BALANCED:
        return ParseReason::Unfinished;
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
    case XML_NS_ERR_QNAME:
    case XML_NS_ERR_EMPTY:
    case XML_NS_ERR_COLON:
        return ParseReason::Namespace;
    case XML_ERR_MISPLACED_CDATA_END:
    case XML_ERR_RESERVED_XML_NAME:
    case XML_ERR_SPACE_REQUIRED:
    case XML_ERR_NAME_REQUIRED:
    case XML_ERR_LT_REQUIRED:
    case XML_ERR_GT_REQUIRED:
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_HYPHEN_IN_COMMENT:
    case XML_ERR_VERSION_MISSING:
        return ParseReason::Markup;
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
        return ParseReason::Encoding;
    default:
        return ParseReason::NotWellFormed;
    }
}

void RecordFirstError(void* ctx, xmlErrorPtr error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* state = ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
    if (!state || state->failed || !error || error->level < XML_ERR_ERROR) {
        return;
    }
    state->failed = true;
    state->line = error->line;
    state->column = error->int2;
    state->message = error->message ? error->message : "";
    state->code = error->code;
    state->number = error->int1;
}

// The document type declaration is refused before anything inside it is read.
void RefuseInternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (state && !state->doctype) {
        state->doctype = true;
        state->doctypeLine = ctxt->input ? ctxt->input->line : 0;
    }
    xmlStopParser(ctxt);
}

// The counting of nodes against a parse's budget: each callback takes the
// nodes of what it reports and, while the budget lasts and a tree is built,
// builds it as the parser's own callback does; where the budget ends the
// parser is stopped.
ParseState& StateOf(void* ctx)
{
    return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

bool TakeNodes(void* ctx, std::uint64_t count)
{
    ParseState& state = StateOf(ctx);
    if (state.overBudget) {
        return false;
    }
    const bool inTime = pclock::WorkStep(std::uint32_t(std::min<std::uint64_t>(count, 1u << 20)));
    if (!inTime || !state.budget->Take(count)) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        state.overBudget = true;
        state.pastWorkLimit = !inTime;
        state.overBudgetLine = ctxt->input ? ctxt->input->line : 0;
        xmlStopParser(ctxt);
        return false;
    }
    state.taken += count;
    return true;
}

// Inside an element of another namespace that is read past: what is read is
// a step of the work (where its time ends, the parser is stopped), and
// nothing is built or taken. True when the node is passed so.
bool PassedOver(void* ctx, std::uint64_t count)
{
    ParseState& state = StateOf(ctx);
    if (state.passing == 0) {
        return false;
    }
    if (!state.overBudget && !pclock::WorkStep(std::uint32_t(std::min<std::uint64_t>(count, 1u << 20)))) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        state.overBudget = true;
        state.pastWorkLimit = true;
        state.overBudgetLine = ctxt->input ? ctxt->input->line : 0;
        xmlStopParser(ctxt);
    }
    return true;
}

// Stops the parse with an error of our own, in the parser's words, on the
// line it has reached (the first error found is the one kept).
void StopWithError(void* ctx, const char* message, int code, long long number)
{
    ParseState& state = StateOf(ctx);
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (!state.failed) {
        state.failed = true;
        state.line = ctxt->input ? ctxt->input->line : 0;
        state.column = 0;
        state.message = message;
        state.code = code;
        state.number = number;
    }
    xmlStopParser(ctxt);
}

// An element nested deeper than the parse allows stops it with the error
// the parser gives one (its depth as the error's number). True when so.
bool TooDeep(void* ctx)
{
    const ParseState& state = StateOf(ctx);
    if (state.maxDepth == 0 || state.depth <= state.maxDepth) {
        return false;
    }
    StopWithError(ctx, "Excessive depth in document", XML_ERR_INTERNAL_ERROR, static_cast<long long>(state.maxDepth));
    return true;
}

// The longest name the parser takes without its option for huge
// documents: no honest name comes near it. Where that option is on (a
// register read a record at a time, for its long values), a longer name is
// refused as the parser refuses it without the option.
constexpr size_t kMaxNameLength = XML_MAX_NAME_LENGTH;

size_t NameLength(const xmlChar* name)
{
    return name != nullptr ? std::strlen(reinterpret_cast<const char*>(name)) : 0;
}

// Stops the parse with the parser's own error for a name too long. True
// when so.
bool RefuseLongName(void* ctx, size_t length)
{
    if (length <= kMaxNameLength) {
        return false;
    }
    StopWithError(ctx, "Name too long", XML_ERR_NAME_TOO_LONG, 0);
    return true;
}

// Whether a name of the start tag (the element's, a prefix declared, an
// attribute's) is longer than the parser allows; the parse is then stopped.
bool StartTagNameTooLong(void* ctx, const xmlChar* localname, const xmlChar* prefix, int namespaceCount,
    const xmlChar** namespaces, int attributeCount, const xmlChar** attributes)
{
    if (RefuseLongName(ctx, NameLength(localname)) || RefuseLongName(ctx, NameLength(prefix))) {
        return true;
    }
    for (int i = 0; i < namespaceCount; ++i) {
        if (RefuseLongName(ctx, NameLength(namespaces[2 * i]))) {
            return true;
        }
    }
    for (int i = 0; i < attributeCount; ++i) {
        if (RefuseLongName(ctx, NameLength(attributes[5 * i]))
            || RefuseLongName(ctx, NameLength(attributes[5 * i + 1]))) {
            return true;
        }
    }
    return false;
}

// How many lookups of a namespace make one ordinary step of the work: a
// lookup compares a prefix with one declaration in scope, some nanoseconds.
constexpr std::uint64_t kLookupsPerStep = 256;
// The most lookups one piece of a start tag's building does between two
// steps of the work (some milliseconds).
constexpr std::uint64_t kLookupsPerPiece = std::uint64_t(1) << 18;

// A step of the work weighed by `lookups`; where the work's time ends, the
// parser is stopped. False then.
bool LookupStep(void* ctx, std::uint64_t lookups)
{
    ParseState& state = StateOf(ctx);
    if (state.overBudget) {
        return false;
    }
    const std::uint64_t weight = 1 + lookups / kLookupsPerStep;
    if (!pclock::WorkStep(std::uint32_t(std::min<std::uint64_t>(weight, 1u << 20)))) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        state.overBudget = true;
        state.pastWorkLimit = true;
        state.overBudgetLine = ctxt->input ? ctxt->input->line : 0;
        xmlStopParser(ctxt);
        return false;
    }
    return true;
}

// The parser compares each attribute of a start tag with every one before
// it, so a tag of many attributes costs their square, far more than its
// bytes. No document of ours comes near kPlainAttributesPerTag; past it,
// the comparisons are charged on the work's clock as reading as many bytes
// of honest text would take: the time an opening is given grows with what
// its documents inflate to, at the cost of honest text, which such tags are
// not. A register of records that each carry a thousand attributes thus
// meets the opening's limit within its first records, and an honest
// document is charged nothing.
constexpr int kPlainAttributesPerTag = 64;
constexpr std::chrono::nanoseconds kChargePerComparison {25 * pclock::kBuildSlowdown};

// Charges the comparisons of a crowded start tag; where the work's time
// ends, the parser is stopped. False then.
bool ChargeCrowdedTag(void* ctx, int attributeCount)
{
    if (attributeCount <= kPlainAttributesPerTag) {
        return true;
    }
    const std::uint64_t comparisons = std::uint64_t(attributeCount) * std::uint64_t(attributeCount - 1) / 2;
    pclock::ChargeWork(std::chrono::nanoseconds(std::int64_t(comparisons) * kChargePerComparison.count()));
    return LookupStep(ctx, comparisons);
}

// Builds the element as the parser's own callback does. That callback looks
// up the namespace of each prefixed attribute through every declaration in
// scope, all in one call: a tag of many such attributes below many
// declarations would take seconds without a step of the work. Its
// attributes are therefore built a piece at a time, each piece a step of
// the work weighed by its lookups, so that the work's clock (and its
// pauses) reaches inside one tag and stops it at its time.
void BuildStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    ParseState& state = StateOf(ctx);
    const std::uint64_t inScope = std::max<std::uint64_t>(state.namespacesInScope, 1);
    // The next piece from `from`: as many attributes as keep its lookups
    // (the element's own, and one for each prefixed attribute) within a
    // piece's, one at least. Its count and its lookups.
    const auto pieceFrom = [&](int from) {
        std::uint64_t lookups = inScope;
        int count = 0;
        while (from + count < attributeCount) {
            const std::uint64_t more = attributes[5 * (from + count) + 1] != nullptr ? inScope : 0;
            if (count > 0 && lookups + more > kLookupsPerPiece) {
                break;
            }
            lookups += more;
            ++count;
        }
        return std::pair<int, std::uint64_t>(count, lookups);
    };
    // The defaulted attributes come last; a piece tells how many it holds.
    const auto defaultedIn = [&](int from, int count) {
        const int firstDefaulted = attributeCount - defaultedCount;
        return std::max(0, from + count - std::max(from, firstDefaulted));
    };
    auto [count, lookups] = pieceFrom(0);
    if (!LookupStep(ctx, lookups)) {
        return;
    }
    xmlSAX2StartElementNs(
        ctx, localname, prefix, uri, namespaceCount, namespaces, count, defaultedIn(0, count), attributes);
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    xmlNodePtr const element = ctxt->node;
    if (element == nullptr || count == attributeCount) {
        return;
    }
    xmlAttrPtr last = element->properties;
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    for (int from = count; from < attributeCount; from += count) {
        std::tie(count, lookups) = pieceFrom(from);
        if (!LookupStep(ctx, lookups)) {
            return;
        }
        // The piece is built on an element of the same name inside this one
        // (its lookups start where this element's would), then moved here.
        xmlSAX2StartElementNs(ctx, localname, prefix, uri, 0, nullptr, count, defaultedIn(from, count),
            attributes + std::ptrdiff_t(5) * from);
        xmlNodePtr const piece = ctxt->node;
        if (piece == element || piece == nullptr) {
            return;
        }
        xmlSAX2EndElementNs(ctx, localname, prefix, uri);
        xmlAttrPtr moved = std::exchange(piece->properties, nullptr);
        for (xmlAttrPtr attribute = moved; attribute != nullptr; attribute = attribute->next) {
            attribute->parent = element;
            attribute->prev = last;
            if (last != nullptr) {
                last->next = attribute;
            } else {
                element->properties = attribute;
            }
            last = attribute;
        }
        xmlUnlinkNode(piece);
        xmlFreeNode(piece);
    }
}

// The attributes of a start tag that are of no namespace or of the kept
// one, into the state's list (in their order, the defaulted ones last);
// their count and how many of them are defaulted.
std::pair<int, int> KeptAttributes(
    ParseState& state, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    state.keptAttributes.clear();
    const int firstDefaulted = attributeCount - defaultedCount;
    int kept = 0;
    int keptDefaulted = 0;
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar* const* attribute = attributes + std::ptrdiff_t(5) * i;
        const xmlChar* uri = attribute[2];
        if (uri != nullptr && uri[0] != 0
            && std::string_view(reinterpret_cast<const char*>(uri)) != state.keptNamespace) {
            continue;
        }
        state.keptAttributes.insert(state.keptAttributes.end(), attribute, attribute + 5);
        ++kept;
        keptDefaulted += i >= firstDefaulted ? 1 : 0;
    }
    return {kept, keptDefaulted};
}

void CountStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    ParseState& state = StateOf(ctx);
    state.inText = false;
    ++state.depth;
    state.namespacesOpened.push_back(std::uint32_t(std::max(namespaceCount, 0)));
    state.namespacesInScope += state.namespacesOpened.back();
    if (TooDeep(ctx)
        || StartTagNameTooLong(ctx, localname, prefix, namespaceCount, namespaces, attributeCount, attributes)
        || !ChargeCrowdedTag(ctx, attributeCount)) {
        return;
    }
    // The parser has looked up the namespace of each prefixed attribute
    // through the declarations in scope: the lookups are a step of the work.
    {
        std::uint64_t prefixed = 0;
        for (int i = 0; i < attributeCount; ++i) {
            prefixed += attributes[5 * i + 1] != nullptr ? 1 : 0;
        }
        if (prefixed > 0 && !LookupStep(ctx, prefixed * state.namespacesInScope)) {
            return;
        }
    }
    const std::uint64_t attributeNodes = 2 * std::uint64_t(std::max(attributeCount, 0));
    if (PassedOver(ctx, 1 + attributeNodes)) {
        ++state.passing;
        return;
    }
    // An element of another namespace below the root stands in the tree,
    // empty and without attributes: where it stands is seen, what it holds
    // never held.
    const bool passed = !state.keptNamespace.empty() && state.rootStarted && uri != nullptr && uri[0] != 0
        && std::string_view(reinterpret_cast<const char*>(uri)) != state.keptNamespace;
    if (passed) {
        attributeCount = 0;
        defaultedCount = 0;
        pclock::WorkStep(std::uint32_t(std::min<std::uint64_t>(attributeNodes, 1u << 20)));
    } else if (!state.keptNamespace.empty() && state.rootStarted && attributeCount > 0) {
        // A kept element below the root is built without its attributes of
        // another namespace, as one of another namespace is built without
        // any: they are read (and checked as well-formed), but nothing
        // looks at them. Building each would walk the attributes before it,
        // so a tag of many would cost their square.
        const int read = attributeCount;
        std::tie(attributeCount, defaultedCount) = KeptAttributes(state, attributeCount, defaultedCount, attributes);
        if (attributeCount > 0) {
            attributes = state.keptAttributes.data();
        }
        pclock::WorkStep(std::uint32_t(std::min<std::uint64_t>(2 * std::uint64_t(read - attributeCount), 1u << 20)));
    }
    // The element, each namespace declaration, each attribute and its value.
    const std::uint64_t count
        = 1 + std::uint64_t(std::max(namespaceCount, 0)) + 2 * std::uint64_t(std::max(attributeCount, 0));
    const bool taken = TakeNodes(ctx, count);
    if (taken && !state.rootStarted) {
        state.rootStarted = true;
        state.rootTaken = state.taken;
    }
    if (taken && state.build) {
        BuildStartElement(
            ctx, localname, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount, attributes);
    }
    if (taken && passed) {
        state.passing = 1;
    }
}

void CountEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    ParseState& state = StateOf(ctx);
    state.inText = false;
    if (state.depth > 0) {
        --state.depth;
    }
    if (!state.namespacesOpened.empty()) {
        state.namespacesInScope -= state.namespacesOpened.back();
        state.namespacesOpened.pop_back();
    }
    if (state.passing > 1) {
        --state.passing;
        return;
    }
    state.passing = 0;
    if (!state.overBudget && state.build) {
        xmlSAX2EndElementNs(ctx, localname, prefix, uri);
    }
}

// Whether character data are white space inside an element that holds
// elements only: such a text carries nothing, and a record reader need not
// build it.
bool IsWhitespaceBetweenElements(void* ctx, const ParseState& state, const xmlChar* text, int length)
{
    if (state.elementOnly.empty() || !state.build) {
        return false;
    }
    const xmlNode* parent = static_cast<xmlParserCtxtPtr>(ctx)->node;
    if (parent == nullptr || parent->ns == nullptr || parent->ns->href == nullptr
        || std::string_view(reinterpret_cast<const char*>(parent->ns->href)) != state.keptNamespace) {
        return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(parent->name));
    if (std::find(state.elementOnly.begin(), state.elementOnly.end(), name) == state.elementOnly.end()) {
        return false;
    }
    return IsWhitespaceOnly(std::string_view(reinterpret_cast<const char*>(text), size_t(std::max(length, 0))));
}

// A step of the work that takes no node (white space read past, a piece of
// a long text); where the work's time ends, the parser is stopped.
void TextStep(void* ctx, int length)
{
    ParseState& state = StateOf(ctx);
    if (!pclock::WorkStep(1 + std::uint32_t(std::max(length, 0)) / 1024) && !state.overBudget) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        state.overBudget = true;
        state.pastWorkLimit = true;
        state.overBudgetLine = ctxt->input ? ctxt->input->line : 0;
        xmlStopParser(ctxt);
    }
}

void CountCharacters(void* ctx, const xmlChar* text, int length)
{
    ParseState& state = StateOf(ctx);
    if (PassedOver(ctx, 1)) {
        state.inText = true;
        return;
    }
    if (!state.inText && IsWhitespaceBetweenElements(ctx, state, text, length)) {
        // Read as a step of the work, neither built nor taken.
        TextStep(ctx, length);
        return;
    }
    if (!state.inText && !TakeNodes(ctx, 1)) {
        return;
    }
    // The parser hands a long text over in pieces: each is a step of the
    // work weighed by its length, so that the work's clock (and its pauses)
    // reach a text of megabytes too.
    TextStep(ctx, length);
    if (state.overBudget) {
        return;
    }
    state.inText = true;
    if (state.build) {
        xmlSAX2Characters(ctx, text, length);
        state.textHeld += std::uint64_t(std::max(length, 0));
    }
}

void CountCData(void* ctx, const xmlChar* text, int length)
{
    StateOf(ctx).inText = false;
    if (!PassedOver(ctx, 1) && TakeNodes(ctx, 1) && StateOf(ctx).build) {
        xmlSAX2CDataBlock(ctx, text, length);
        StateOf(ctx).textHeld += std::uint64_t(std::max(length, 0));
    }
}

void CountComment(void* ctx, const xmlChar* text)
{
    StateOf(ctx).inText = false;
    if (!PassedOver(ctx, 1) && TakeNodes(ctx, 1) && StateOf(ctx).build) {
        xmlSAX2Comment(ctx, text);
    }
}

void CountProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    StateOf(ctx).inText = false;
    if (RefuseLongName(ctx, NameLength(target))) {
        return;
    }
    if (!PassedOver(ctx, 1) && TakeNodes(ctx, 1) && StateOf(ctx).build) {
        xmlSAX2ProcessingInstruction(ctx, target, data);
    }
}

void CountReference(void* ctx, const xmlChar* name)
{
    StateOf(ctx).inText = false;
    if (!PassedOver(ctx, 1) && TakeNodes(ctx, 1) && StateOf(ctx).build) {
        xmlSAX2Reference(ctx, name);
    }
}

// Lets the parser's callbacks count against the state's budget; without a
// tree, nothing else is left to build one.
void CountNodesOf(xmlSAXHandler& sax, bool build)
{
    if (!build) {
        sax.startDocument = nullptr;
        sax.endDocument = nullptr;
    }
    sax.startElementNs = CountStartElement;
    sax.endElementNs = CountEndElement;
    sax.characters = CountCharacters;
    sax.ignorableWhitespace = CountCharacters;
    sax.cdataBlock = CountCData;
    sax.comment = CountComment;
    sax.processingInstruction = CountProcessingInstruction;
    sax.reference = CountReference;
}

std::u16string OverBudgetReason(const NodeBudget& budget)
{
    return u"The document has more nodes than the budget of " + ptext::Utf8ToUtf16(std::to_string(budget.Limit()))
        + u" nodes allows.";
}

// The error of a parse stopped at its budget or its work's time; what it
// took is given back.
ParseError StoppedParse(const ParseState& state, NodeBudget& budget)
{
    budget.Give(state.taken);
    if (state.pastWorkLimit) {
        return ParseError({DomErrorCode::WorkLimit, state.overBudgetLine, 0,
            u"Reading the document took longer than its work may take.", ParseReason::WorkLimit});
    }
    return ParseError({DomErrorCode::NodeBudget, state.overBudgetLine, 0, OverBudgetReason(budget),
        ParseReason::NodeBudget, 0, static_cast<long long>(budget.Limit())});
}

// The parser compares every attribute of a start tag with all the earlier
// ones, so a tag with a huge number of attributes takes quadratic time (and
// it goes on parsing after an error). An attribute the parser keeps is a name,
// "=" and a quoted value without "<", all after a "<" that is followed by a
// name: counting that pattern from every such "<" to the next ">" or "<"
// bounds the attributes of any tag the parser can see, whatever surrounds it.
// Text never counts (it cannot hold a "<"); only a CDATA section, comment or
// processing instruction with a "<" and then this many assignments of quoted
// texts could be refused wrongly. Returns the line of the first tag over the
// limit, 0 when there is none.
constexpr size_t kMaxAttributesPerTag = 1000;

bool IsNameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
        || c == '-' || c == '.' || c >= 0x80;
}

// Whether the stretch from a "<" up to the next "<" (or the end) holds more
// attributes than allowed.
bool IsCrowdedTag(std::string_view stretch)
{
    const unsigned char first = stretch.size() > 1 ? static_cast<unsigned char>(stretch[1]) : 0;
    if (!IsNameByte(first) || first == '-' || first == '.' || (first >= '0' && first <= '9')) {
        return false;
    }
    char quote = 0;
    char last = 0; // the last character outside quotes that is not white space
    char beforeEquals = 0; // the one before the last "="
    size_t count = 0;
    for (size_t i = 1; i < stretch.size(); ++i) {
        const char c = stretch[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
                last = c;
            }
            continue;
        }
        switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            break;
        case '>':
            return false;
        case '=':
            beforeEquals = last;
            last = c;
            break;
        case '"':
        case '\'':
            if (last == '=' && IsNameByte(static_cast<unsigned char>(beforeEquals)) && ++count > kMaxAttributesPerTag) {
                return true;
            }
            quote = c;
            last = c;
            break;
        default:
            last = c;
        }
    }
    return false;
}

long LineOfCrowdedTag(std::string_view text)
{
    // Every attribute counted takes four bytes at least (a name byte, "=" and
    // two quotes): only a stretch longer than that many times the limit is
    // read byte by byte.
    constexpr size_t kShortestCrowded = 4 * kMaxAttributesPerTag + 1;
    for (size_t at = text.find('<'); at != std::string_view::npos;) {
        const size_t next = text.find('<', at + 1);
        const std::string_view stretch = text.substr(at, next == std::string_view::npos ? next : next - at);
        if (stretch.size() >= kShortestCrowded && IsCrowdedTag(stretch)) {
            return 1
                + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        }
        at = next;
    }
    return 0;
}

// What is refused before the parser sees it: a text too long for it, a tag
// with too many attributes.
void RefuseWhatCannotBeParsed(std::string_view utf8)
{
    detail::EnsureInitialised();
    if (utf8.size() > static_cast<size_t>(INT_MAX)) {
        throw ParseError({DomErrorCode::ParseFailed, 0, 0, u"The document is too large.", ParseReason::TooLarge});
    }
    if (const long line = LineOfCrowdedTag(utf8)) {
        throw ParseError({DomErrorCode::ParseFailed, line, 0,
            u"An element has more than " + ptext::Utf8ToUtf16(std::to_string(kMaxAttributesPerTag)) + u" attributes.",
            ParseReason::CrowdedTag, 0, kMaxAttributesPerTag});
    }
}

std::u16string TrimmedMessage(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return ptext::Utf8ToUtf16(text);
}

// The options of a parse that builds a tree. Short texts are kept inside
// their nodes (no copy of their own): nothing changes a text of the tree
// once it is parsed; the schema's defaults only add nodes.
constexpr int kTreeParseOptions
    = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC | XML_PARSE_COMPACT;

// The parser's callbacks of a parse that builds a tree: a document type
// declaration is refused, the first error kept, and with a budget every
// node counted.
void PrepareTreeParse(xmlParserCtxt& ctxt, ParseState& state, NodeBudget* budget)
{
    ctxt._private = &state;
    ctxt.sax->internalSubset = RefuseInternalSubset;
    ctxt.sax->externalSubset = nullptr;
    ctxt.sax->serror = RecordFirstError;
    if (budget) {
        state.budget = budget;
        CountNodesOf(*ctxt.sax, true);
    }
}

// What a node and what is inside it hold of a parse: the nodes the parse
// took for them, as the counting callbacks take them (an element with its
// namespace declarations and its attributes with their values, each text,
// comment and the like), and the bytes of their texts and CDATA sections.
struct HeldByNode {
    std::uint64_t nodes = 0;
    std::uint64_t textBytes = 0;
};

HeldByNode CountedNodes(const xmlNode* node)
{
    std::uint64_t count = 0;
    std::uint64_t textBytes = 0;
    std::vector<const xmlNode*> open {node};
    while (!open.empty()) {
        const xmlNode* at = open.back();
        open.pop_back();
        ++count;
        if ((at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) && at->content != nullptr) {
            textBytes += std::strlen(reinterpret_cast<const char*>(at->content));
        }
        if (at->type != XML_ELEMENT_NODE) {
            continue;
        }
        for (const xmlNs* ns = at->nsDef; ns; ns = ns->next) {
            ++count;
        }
        for (const xmlAttr* attr = at->properties; attr; attr = attr->next) {
            count += 2;
        }
        for (const xmlNode* child = at->children; child; child = child->next) {
            open.push_back(child);
        }
    }
    return {count, textBytes};
}

// Gives back what a refused parse took, unless the document is kept.
struct GiveBack {
    ParseState& state;
    bool kept = false;
    ~GiveBack()
    {
        if (!kept && state.budget) {
            state.budget->Give(state.taken);
        }
    }
};

// The parse's own refusals: a document type declaration, a text that is
// not well-formed. A prefix without a declaration (or another namespace
// error) makes a name that lookups by "prefix:local" never find: the
// document is refused as well. The tree, if any, is freed.
void ThrowIfRefused(const xmlParserCtxt& parser, const ParseState& state, xmlDocPtr doc)
{
    const xmlParserCtxt* ctxt = &parser;
    // A parse the parser ended early by one of its limits (a text past its
    // length, a dictionary full) leaves a document that looks well-formed
    // but ends where the parser stopped: never the end of the text.
    const bool endedEarly = ctxt->disableSAX != 0 || ctxt->errNo == XML_ERR_NO_MEMORY;
    if (state.doctype || !doc || !ctxt->wellFormed || !ctxt->nsWellFormed || endedEarly) {
        if (doc) {
            xmlFreeDoc(doc);
        }
        ParseErrorInfo info;
        if (state.doctype) {
            info.code = DomErrorCode::DoctypeRefused;
            info.line = state.doctypeLine;
            info.reason = u"Document type declarations are not allowed.";
            info.why = ParseReason::Doctype;
        } else {
            info.code = DomErrorCode::ParseFailed;
            if (state.failed) {
                info.line = state.line;
                info.linePos = state.column;
                info.reason = TrimmedMessage(state.message.c_str());
                info.parserCode = state.code;
                info.number = state.number;
                info.why = ReasonOfParserError(state.code, state.number);
            } else {
                const xmlError* error = &ctxt->lastError;
                info.line = error->line;
                info.linePos = error->int2;
                info.reason = error->message ? TrimmedMessage(error->message) : u"";
                info.parserCode = error->code;
                info.number = error->int1;
                info.why = ReasonOfParserError(error->code, error->int1);
            }
            if (info.reason.empty()) {
                info.reason = u"The document is not well-formed XML.";
            }
        }
        throw ParseError(std::move(info));
    }
}

void AppendEscaped(std::u16string& out, std::u16string_view text, bool attribute)
{
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            if (attribute) {
                out += u"&quot;";
            } else {
                out += c;
            }
            break;
        case u'\n':
            out += attribute ? u"&#10;" : u"\n";
            break;
        case u'\r':
            out += u"&#13;";
            break;
        case u'\t':
            out += attribute ? u"&#9;" : u"\t";
            break;
        default:
            out += c;
        }
    }
}

std::u16string QualifiedName(const xmlChar* name, const xmlNs* ns)
{
    std::u16string result;
    if (ns && ns->prefix) {
        result = FromXmlChar(ns->prefix);
        result += u':';
    }
    result += FromXmlChar(name);
    return result;
}

const char* C(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

// The text of all text and CDATA descendants in document order, as the tree
// holds it (UTF-8).
void AppendText(const xmlNode* node, std::string& out)
{
    for (const xmlNode* child = node->children; child; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (child->content) {
                out += C(child->content);
            }
            break;
        case XML_ELEMENT_NODE:
        case XML_ENTITY_REF_NODE:
            AppendText(child, out);
            break;
        default:
            break;
        }
    }
}

std::u16string TextOf(const xmlNode* node)
{
    std::string text;
    AppendText(node, text);
    return ptext::Utf8ToUtf16(text);
}

void AppendXml(const xmlNode* node, std::u16string& out);

void AppendChildrenXml(const xmlNode* node, std::u16string& out)
{
    for (const xmlNode* child = node->children; child; child = child->next) {
        AppendXml(child, out);
    }
}

void AppendXml(const xmlNode* node, std::u16string& out)
{
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        const std::u16string name = QualifiedName(node->name, node->ns);
        out += u'<';
        out += name;
        for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
            out += ns->prefix ? u" xmlns:" + FromXmlChar(ns->prefix) : std::u16string(u" xmlns");
            out += u"=\"";
            AppendEscaped(out, FromXmlChar(ns->href), true);
            out += u'"';
        }
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
            out += u' ';
            out += QualifiedName(attr->name, attr->ns);
            out += u"=\"";
            AppendEscaped(out, TextOf(reinterpret_cast<const xmlNode*>(attr)), true);
            out += u'"';
        }
        if (!node->children) {
            out += u"/>";
            return;
        }
        out += u'>';
        AppendChildrenXml(node, out);
        out += u"</";
        out += name;
        out += u'>';
        return;
    }
    case XML_ATTRIBUTE_NODE: {
        out += QualifiedName(node->name, node->ns);
        out += u"=\"";
        AppendEscaped(out, TextOf(node), true);
        out += u'"';
        return;
    }
    case XML_TEXT_NODE:
        AppendEscaped(out, FromXmlChar(node->content), false);
        return;
    case XML_CDATA_SECTION_NODE:
        out += u"<![CDATA[";
        out += FromXmlChar(node->content);
        out += u"]]>";
        return;
    case XML_COMMENT_NODE:
        out += u"<!--";
        out += FromXmlChar(node->content);
        out += u"-->";
        return;
    case XML_PI_NODE:
        out += u"<?";
        out += FromXmlChar(node->name);
        if (node->content && *node->content) {
            out += u' ';
            out += FromXmlChar(node->content);
        }
        out += u"?>";
        return;
    case XML_ENTITY_REF_NODE:
        out += u'&';
        out += FromXmlChar(node->name);
        out += u';';
        return;
    case XML_DOCUMENT_NODE:
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_DTD_NODE) {
                AppendXml(child, out);
            }
        }
        return;
    default:
        return;
    }
}

} // namespace

ParseError::ParseError(ParseErrorInfo info)
    : DomError(info.code, MessageOf(info))
    , m_info(std::move(info))
{
}

Document Document::LoadXml(std::u16string_view text, const SchemaCache* schemas, NodeBudget* budget)
{
    return LoadXml(ptext::Utf16ToUtf8(text), schemas, budget);
}

namespace {

// A text that could hold more nodes than its budget has left is counted
// before its tree is built, so that one past the budget is refused without
// first taking the memory of all the nodes the budget allowed. No node
// takes less than two bytes of text (an empty element takes four, an
// attribute with its value five), so a shorter text is built at once.
void CountFirstWhatCouldPassTheBudget(std::string_view utf8, NodeBudget* budget)
{
    if (budget != nullptr && utf8.size() / 2 >= budget->Limit() - budget->Used()) {
        budget->Give(Document::CountNodes(utf8, *budget));
    }
}

} // namespace

Document Document::LoadXml(std::string_view utf8, const SchemaCache* schemas, NodeBudget* budget)
{
    RefuseWhatCannotBeParsed(utf8);
    CountFirstWhatCouldPassTheBudget(utf8, budget);
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!ctxt) {
        throw DomError(DomErrorCode::Fail, "cannot create an XML parser");
    }
    ParseState state;
    PrepareTreeParse(*ctxt, state, budget);
    xmlDocPtr doc = xmlCtxtReadMemory(
        ctxt.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kTreeParseOptions);
    if (state.overBudget) {
        if (doc) {
            xmlFreeDoc(doc);
        }
        throw StoppedParse(state, *budget);
    }
    // A document refused from here on gives back the nodes it took.
    GiveBack giveBack {state};
    ThrowIfRefused(*ctxt, state, doc);
    auto holder = std::make_shared<detail::DocHolder>();
    holder->doc = doc;
    Document document(holder);
    if (!xmlDocGetRootElement(doc)) {
        throw ParseError({DomErrorCode::ParseFailed, 0, 0, u"The document has no root element.", ParseReason::NoRoot});
    }
    if (schemas) {
        schemas->Validate(document);
    }
    giveBack.kept = true;
    return document;
}

Document Document::LoadXmlEachChild(std::string_view utf8, const SchemaCache* schemas, NodeBudget* budget,
    const std::function<void(const Node&)>& take, std::string_view keptNamespace,
    std::span<const std::string_view> elementOnly, const std::function<void(std::uint64_t, long)>& holding)
{
    RefuseWhatCannotBeParsed(utf8);
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(
        xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr), &xmlFreeParserCtxt);
    if (!ctxt) {
        throw DomError(DomErrorCode::Fail, "cannot create an XML parser");
    }
    // The tree being read belongs to the parser until it is whole.
    struct TreeOfParser {
        xmlParserCtxt& parser;
        ~TreeOfParser()
        {
            if (parser.myDoc) {
                xmlFreeDoc(parser.myDoc);
                parser.myDoc = nullptr;
            }
        }
    } tree {*ctxt};
    ParseState state;
    // Elements of other namespaces are passed over by the counting
    // callbacks: a parse without a budget of its own gets one without end.
    std::optional<NodeBudget> endless;
    if (!keptNamespace.empty() && budget == nullptr) {
        budget = &endless.emplace(std::numeric_limits<std::uint64_t>::max());
    }
    state.keptNamespace = keptNamespace;
    state.elementOnly = keptNamespace.empty() ? std::span<const std::string_view>() : elementOnly;
    PrepareTreeParse(*ctxt, state, budget);
    // A value of a record is read whole however long it is: the text and
    // its work are bounded by the budgets of the reader (the bytes it is
    // given, its nodes, its work's time) and what its caller charges the
    // records, not by the parser's own limit of ten million characters a
    // text, past which the parser would end the reading where the value is
    // cut. That option lifts the parser's bound of depth too: the counting
    // callbacks keep it.
    int options = kTreeParseOptions;
    if (budget != nullptr) {
        options |= XML_PARSE_HUGE;
        state.maxDepth = xmlParserMaxDepth;
    }
    xmlCtxtUseOptions(ctxt.get(), options);
    // Handles of the children handed over; the tree is the parser's.
    const auto handles = std::make_shared<detail::DocHolder>();
    GiveBack giveBack {state};
    // The root with what was read since the last hand-over is validated;
    // the last child stays (the parser may be inside it or add to it) unless
    // the document is whole.
    const auto handOver = [&](xmlDocPtr doc, bool whole) {
        xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
        if (!root) {
            return;
        }
        xmlNodePtr const last = whole ? nullptr : root->last;
        if (!whole && root->children == last) {
            return;
        }
        if (schemas) {
            if (last) {
                // Out of the tree while it is validated, then back.
                xmlUnlinkNode(last);
            }
            struct PutBack {
                xmlNodePtr root;
                xmlNodePtr last;
                ~PutBack()
                {
                    if (last) {
                        last->parent = root;
                        last->prev = root->last;
                        last->next = nullptr;
                        if (root->last) {
                            root->last->next = last;
                        } else {
                            root->children = last;
                        }
                        root->last = last;
                    }
                }
            } putBack {root, last};
            auto piece = std::make_shared<detail::DocHolder>();
            piece->doc = doc;
            struct Lend {
                detail::DocHolder& holder;
                ~Lend() { holder.doc = nullptr; }
            } lend {*piece};
            schemas->Validate(Document(piece));
        }
        while (root->children && root->children != last) {
            xmlNodePtr child = root->children;
            take(Node(handles, child));
            xmlUnlinkNode(child);
            const HeldByNode held = CountedNodes(child);
            if (budget != nullptr) {
                // (A schema's defaults add attributes the parse never took.)
                const std::uint64_t freed = std::min(held.nodes, state.taken - state.rootTaken);
                budget->Give(freed);
                state.taken -= freed;
            }
            state.textHeld -= std::min(held.textBytes, state.textHeld);
            xmlFreeNode(child);
        }
    };
    // Pieces of this size keep what is held at once small, and what they
    // free is used again by the next.
    constexpr size_t kPiece = size_t(1) << 18;
    for (size_t at = 0;;) {
        const size_t size = std::min(kPiece, utf8.size() - at);
        const bool end = at + size == utf8.size();
        xmlParseChunk(ctxt.get(), utf8.data() + at, static_cast<int>(size), end ? 1 : 0);
        at += size;
        // A text is handed over as it is read; what the parser must hold
        // before it can go on (a tag with its attributes, a comment) it
        // searches again with every piece: past the parser's own limit of
        // such a look ahead, the reading is refused as the parser refuses
        // it without the option above, before the search grows long.
        if (ctxt->input != nullptr && ctxt->input->end - ctxt->input->cur > XML_MAX_LOOKUP_LIMIT && !ctxt->disableSAX) {
            if (!state.failed) {
                state.failed = true;
                state.line = ctxt->input->line;
                state.message = "Huge input lookup";
                state.code = XML_ERR_INTERNAL_ERROR;
                state.number = 0;
            }
            xmlStopParser(ctxt.get());
        }
        if (state.overBudget) {
            giveBack.kept = true;
            throw StoppedParse(state, *budget);
        }
        if (end || state.doctype || !ctxt->wellFormed || !ctxt->nsWellFormed) {
            break;
        }
        handOver(ctxt->myDoc, false);
        if (holding) {
            holding(state.textHeld, ctxt->input != nullptr ? ctxt->input->line : 0);
        }
    }
    xmlDocPtr doc = std::exchange(ctxt->myDoc, nullptr);
    ThrowIfRefused(*ctxt, state, doc);
    handles->doc = doc;
    Document document(handles);
    if (!xmlDocGetRootElement(doc)) {
        throw ParseError({DomErrorCode::ParseFailed, 0, 0, u"The document has no root element.", ParseReason::NoRoot});
    }
    handOver(doc, true);
    giveBack.kept = true;
    return document;
}

std::uint64_t Document::CountNodes(std::string_view utf8, NodeBudget& budget, std::optional<ParseErrorInfo>* fault)
{
    if (fault != nullptr) {
        fault->reset();
    }
    RefuseWhatCannotBeParsed(utf8);
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!ctxt) {
        throw DomError(DomErrorCode::Fail, "cannot create an XML parser");
    }
    ParseState state;
    state.budget = &budget;
    state.build = false;
    ctxt->_private = &state;
    // A document type declaration is read past and nothing of it is kept
    // or used; errors are read past as well, so that every node the text
    // holds is counted, whatever another parser makes of it.
    xmlSAXHandler& sax = *ctxt->sax;
    sax.internalSubset = nullptr;
    sax.externalSubset = nullptr;
    sax.entityDecl = nullptr;
    sax.attributeDecl = nullptr;
    sax.elementDecl = nullptr;
    sax.notationDecl = nullptr;
    sax.unparsedEntityDecl = nullptr;
    sax.getEntity = nullptr;
    sax.getParameterEntity = nullptr;
    sax.resolveEntity = nullptr;
    sax.serror = fault != nullptr ? RecordFirstError : nullptr;
    CountNodesOf(sax, false);
    const int options
        = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC | XML_PARSE_RECOVER;
    xmlDocPtr doc
        = xmlCtxtReadMemory(ctxt.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
    if (doc) {
        xmlFreeDoc(doc);
    }
    if (state.overBudget) {
        throw StoppedParse(state, budget);
    }
    if (fault != nullptr && (!ctxt->wellFormed || !ctxt->nsWellFormed)) {
        ParseErrorInfo& info = fault->emplace();
        info.code = DomErrorCode::ParseFailed;
        info.line = state.failed ? state.line : ctxt->lastError.line;
        info.linePos = state.failed ? state.column : ctxt->lastError.int2;
        info.reason = state.failed    ? TrimmedMessage(state.message.c_str())
            : ctxt->lastError.message ? TrimmedMessage(ctxt->lastError.message)
                                      : std::u16string();
        info.parserCode = state.failed ? state.code : ctxt->lastError.code;
        info.number = state.failed ? state.number : ctxt->lastError.int1;
        info.why = ReasonOfParserError(info.parserCode, info.number);
        if (info.reason.empty()) {
            info.reason = u"The document is not well-formed XML.";
        }
    }
    return state.taken;
}

Node Document::DocumentElement() const
{
    if (!m_holder) {
        return {};
    }
    return Node(m_holder, xmlDocGetRootElement(m_holder->doc));
}

Node Document::AsNode() const
{
    if (!m_holder) {
        return {};
    }
    return Node(m_holder, reinterpret_cast<xmlNodePtr>(m_holder->doc));
}

void Document::SetSelectionNamespace(const std::u16string& prefix, const std::u16string& uri)
{
    if (m_holder) {
        m_holder->selectionNamespaces[prefix] = uri;
    }
}

_xmlDoc* Document::Raw() const
{
    return m_holder ? m_holder->doc : nullptr;
}

Node::Node(std::shared_ptr<detail::DocHolder> holder, _xmlNode* node)
    : m_holder(node ? std::move(holder) : nullptr)
    , m_node(node)
{
}

NodeType Node::Type() const
{
    if (!m_node) {
        return NodeType::Other;
    }
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        return NodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return NodeType::Attribute;
    case XML_TEXT_NODE:
        return NodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return NodeType::CData;
    case XML_ENTITY_REF_NODE:
        return NodeType::EntityReference;
    case XML_PI_NODE:
        return NodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return NodeType::Comment;
    case XML_DOCUMENT_NODE:
        return NodeType::Document;
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE:
        return NodeType::DocumentType;
    default:
        return NodeType::Other;
    }
}

std::u16string Node::NodeName() const
{
    if (!m_node) {
        return {};
    }
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return QualifiedName(m_node->name, m_node->ns);
    case XML_TEXT_NODE:
        return u"#text";
    case XML_CDATA_SECTION_NODE:
        return u"#cdata-section";
    case XML_COMMENT_NODE:
        return u"#comment";
    case XML_DOCUMENT_NODE:
        return u"#document";
    default:
        return FromXmlChar(m_node->name);
    }
}

std::u16string Node::BaseName() const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE)) {
        return NodeName();
    }
    return FromXmlChar(m_node->name);
}

std::u16string Node::Prefix() const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE) || !m_node->ns) {
        return {};
    }
    return FromXmlChar(m_node->ns->prefix);
}

std::u16string Node::NamespaceUri() const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE) || !m_node->ns) {
        return {};
    }
    return FromXmlChar(m_node->ns->href);
}

std::u16string Node::Text() const
{
    std::string text;
    AppendTextUtf8(text);
    return ptext::Utf8ToUtf16(text);
}

std::string_view Node::ContentUtf8() const
{
    if (!m_node || !m_node->content) {
        return {};
    }
    switch (m_node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return C(m_node->content);
    default:
        return {};
    }
}

void Node::AppendTextUtf8(std::string& out) const
{
    if (!m_node) {
        return;
    }
    switch (m_node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        out += ContentUtf8();
        return;
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_ENTITY_REF_NODE:
        AppendText(m_node, out);
        return;
    default:
        return;
    }
}

bool Node::HasName(std::string_view qualifiedName) const
{
    if (!m_node) {
        return false;
    }
    if (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE) {
        return ToUtf8(NodeName()) == qualifiedName;
    }
    if (m_node->ns && m_node->ns->prefix) {
        const std::string_view prefix = C(m_node->ns->prefix);
        if (!qualifiedName.starts_with(prefix) || qualifiedName.size() <= prefix.size()
            || qualifiedName[prefix.size()] != ':') {
            return false;
        }
        qualifiedName.remove_prefix(prefix.size() + 1);
    }
    return qualifiedName == C(m_node->name);
}

std::string_view Node::LocalNameUtf8() const
{
    return m_node && m_node->type == XML_ELEMENT_NODE && m_node->name ? std::string_view(C(m_node->name))
                                                                      : std::string_view();
}

std::string_view Node::NamespaceUriUtf8() const
{
    return m_node && m_node->type == XML_ELEMENT_NODE && m_node->ns && m_node->ns->href
        ? std::string_view(C(m_node->ns->href))
        : std::string_view();
}

bool Node::VisitAttributes(const std::function<bool(std::string_view uri, std::string_view localName)>& visit) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE) {
        return true;
    }
    for (const xmlAttr* attr = m_node->properties; attr; attr = attr->next) {
        const std::string_view uri
            = attr->ns && attr->ns->href ? std::string_view(C(attr->ns->href)) : std::string_view();
        if (!visit(uri, C(attr->name))) {
            return false;
        }
    }
    return true;
}

std::string_view Node::NodeNameUtf8(std::string& storage) const
{
    if (m_node && (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE)
        && !(m_node->ns && m_node->ns->prefix)) {
        return C(m_node->name);
    }
    storage = ToUtf8(NodeName());
    return storage;
}

std::u16string Node::Xml() const
{
    std::u16string out;
    if (m_node) {
        AppendXml(m_node, out);
    }
    return out;
}

std::optional<std::u16string> Node::GetAttribute(std::u16string_view qualifiedName) const
{
    std::string storage;
    const std::optional<std::string_view> value = GetAttributeUtf8(ToUtf8(qualifiedName), storage);
    if (!value) {
        return std::nullopt;
    }
    return ptext::Utf8ToUtf16(*value);
}

std::optional<std::string_view> Node::GetAttributeUtf8(std::string_view qualifiedName, std::string& storage) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    if (qualifiedName == "xmlns" || qualifiedName.starts_with("xmlns:")) {
        const bool prefixed = qualifiedName.size() > 5;
        const std::string_view prefix = prefixed ? qualifiedName.substr(6) : std::string_view();
        for (const xmlNs* ns = m_node->nsDef; ns; ns = ns->next) {
            if (prefixed ? (ns->prefix && prefix == C(ns->prefix)) : !ns->prefix) {
                return ns->href ? std::string_view(C(ns->href)) : std::string_view();
            }
        }
        return std::nullopt;
    }
    std::string_view prefix;
    std::string_view local = qualifiedName;
    if (const size_t colon = qualifiedName.find(':'); colon != std::string_view::npos) {
        prefix = qualifiedName.substr(0, colon);
        local = qualifiedName.substr(colon + 1);
    }
    for (xmlAttr* attr = m_node->properties; attr; attr = attr->next) {
        if (local != C(attr->name)) {
            continue;
        }
        const bool attrPrefixed = attr->ns && attr->ns->prefix;
        if (prefix.empty() ? attrPrefixed : (!attrPrefixed || prefix != C(attr->ns->prefix))) {
            continue;
        }
        // A value of one text node is read in place.
        const xmlNode* only = attr->children;
        if (only && !only->next && only->type == XML_TEXT_NODE) {
            return only->content ? std::string_view(C(only->content)) : std::string_view();
        }
        storage.clear();
        AppendText(reinterpret_cast<const xmlNode*>(attr), storage);
        return std::string_view(storage);
    }
    return std::nullopt;
}

bool Node::HasAttribute(std::u16string_view qualifiedName) const
{
    return GetAttribute(qualifiedName).has_value();
}

std::vector<std::pair<std::u16string, std::u16string>> Node::Attributes() const
{
    std::vector<std::pair<std::u16string, std::u16string>> result;
    if (!m_node || m_node->type != XML_ELEMENT_NODE) {
        return result;
    }
    for (const xmlNs* ns = m_node->nsDef; ns; ns = ns->next) {
        result.emplace_back(
            ns->prefix ? u"xmlns:" + FromXmlChar(ns->prefix) : std::u16string(u"xmlns"), FromXmlChar(ns->href));
    }
    for (const xmlAttr* attr = m_node->properties; attr; attr = attr->next) {
        result.emplace_back(QualifiedName(attr->name, attr->ns), TextOf(reinterpret_cast<const xmlNode*>(attr)));
    }
    return result;
}

namespace {
bool IsTreeNode(const xmlNode* node)
{
    // DTD nodes and XInclude markers are not part of the DOM the callers see.
    return node->type != XML_DTD_NODE && node->type != XML_XINCLUDE_START && node->type != XML_XINCLUDE_END;
}
} // namespace

long Node::Line() const
{
    return m_node ? std::max(0L, xmlGetLineNo(m_node)) : 0;
}

Node Node::ParentNode() const
{
    if (!m_node || m_node->type == XML_DOCUMENT_NODE) {
        return {};
    }
    if (m_node->type == XML_ATTRIBUTE_NODE) {
        return {};
    }
    return Node(m_holder, m_node->parent);
}

Node Node::FirstChild() const
{
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE) {
        return {};
    }
    xmlNode* child = m_node->children;
    while (child && !IsTreeNode(child)) {
        child = child->next;
    }
    return Node(m_holder, child);
}

Node Node::LastChild() const
{
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE) {
        return {};
    }
    xmlNode* child = m_node->last;
    while (child && !IsTreeNode(child)) {
        child = child->prev;
    }
    return Node(m_holder, child);
}

Node Node::NextSibling() const
{
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE || m_node->type == XML_DOCUMENT_NODE) {
        return {};
    }
    xmlNode* next = m_node->next;
    while (next && !IsTreeNode(next)) {
        next = next->next;
    }
    return Node(m_holder, next);
}

Node Node::PreviousSibling() const
{
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE || m_node->type == XML_DOCUMENT_NODE) {
        return {};
    }
    xmlNode* prev = m_node->prev;
    while (prev && !IsTreeNode(prev)) {
        prev = prev->prev;
    }
    return Node(m_holder, prev);
}

std::vector<Node> Node::ChildNodes() const
{
    std::vector<Node> result;
    for (Node child = FirstChild(); child; child = child.NextSibling()) {
        result.push_back(child);
    }
    return result;
}

Document Node::OwnerDocument() const
{
    return Document(m_holder);
}

std::vector<Node> Node::SelectNodes(std::u16string_view xpath) const
{
    std::vector<Node> result;
    if (!m_node) {
        return result;
    }
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(
        xmlXPathNewContext(m_holder->doc), &xmlXPathFreeContext);
    if (!ctx) {
        throw DomError(DomErrorCode::Fail, "cannot create an XPath context");
    }
    ctx->node = m_node;
    ctx->error = [](void*, xmlErrorPtr) {}; // a bad expression is reported by the exception below
    for (const auto& [prefix, uri] : m_holder->selectionNamespaces) {
        xmlXPathRegisterNs(ctx.get(), X(ToUtf8(prefix)), X(ToUtf8(uri)));
    }
    const std::string expression = ToUtf8(xpath);
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> object(
        xmlXPathEvalExpression(X(expression), ctx.get()), &xmlXPathFreeObject);
    if (!object) {
        throw DomError(DomErrorCode::InvalidArg, "invalid XPath expression: " + expression);
    }
    if (object->type != XPATH_NODESET || !object->nodesetval) {
        return result;
    }
    for (int i = 0; i < object->nodesetval->nodeNr; ++i) {
        xmlNodePtr found = object->nodesetval->nodeTab[i];
        if (found && found->type != XML_NAMESPACE_DECL) {
            result.push_back(Node(m_holder, found));
        }
    }
    return result;
}

Node Node::SelectSingleNode(std::u16string_view xpath) const
{
    auto nodes = SelectNodes(xpath);
    return nodes.empty() ? Node() : nodes.front();
}

bool IsXmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsWhitespaceOnly(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), IsXmlSpace);
}

bool IsWhitespaceOnly(std::string_view utf8)
{
    // The white space characters are ASCII: no byte of another character is one.
    return std::all_of(
        utf8.begin(), utf8.end(), [](char c) { return IsXmlSpace(char16_t(static_cast<unsigned char>(c))); });
}

} // namespace pxml
