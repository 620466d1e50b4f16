/*
 * Compiles XML schema files with libxml2, keeps them by namespace, and validates a parsed document
 * against the schema registered for its root element's namespace. Add checks the path and passes
 * the schema's folder to detail::AllowSchemaFolder. It then parses the file, with RecordError
 * keeping the first error-level report in a FirstError, and stores the result in m_schemas as a
 * CompiledSchema that frees it. Validate finds that schema and walks the tree with
 * RefuseWhatCannotBeValidated before any validation runs. It then validates with default
 * attributes created, and turns the first recorded error into a ParseError whose reason comes from
 * ReasonOfValidationError.
 */
#include "platform/xml/schema_cache.h"

#include "platform/xml/dom_private.h"

#include "platform/clock/work_clock.h"
#include "platform/text/unicode.h"

#include <libxml/xmlschemas.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace pxml {

namespace detail {
// Sole owner of a compiled schema; copying is deleted so the schema is freed once, when the map
// entry or a failed Add drops it.
struct CompiledSchema {
    CompiledSchema() = default;
    CompiledSchema(const CompiledSchema&) = delete;
    CompiledSchema& operator=(const CompiledSchema&) = delete;
    ~CompiledSchema()
    {
        // After a failed parse the pointer stays null, and the object is destroyed while Add
        // throws.
        if (schema) {
            xmlSchemaFree(schema);
        }
    }
    xmlSchemaPtr schema = nullptr;
};
} // namespace detail

namespace {

// Keeps the first error a parser or validator reports.
struct FirstError {
    bool set = false;
    long line = 0;
    long column = 0;
    std::string message;
    int code = 0;
    std::u16string element; // the element the error is about
};

// What a validator's error is about, by libxml2's code.
ParseReason ReasonOfValidationError(int code)
{
    // Element-content codes map to SchemaElement, attribute codes to SchemaAttribute, facet and
    // datatype codes to SchemaValue. Any other code falls back to Schema.
    switch (code) {
    case XML_SCHEMAV_ELEMENT_CONTENT:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_1:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_3:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_4:
    case XML_SCHEMAV_CVC_ELT_1:
    case XML_SCHEMAV_CVC_ELT_4_2:
    case XML_SCHEMAV_CVC_ELT_4_3:
        return ParseReason::SchemaElement;
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_1:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_2:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_4:
        return ParseReason::SchemaAttribute;
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1:
    case XML_SCHEMAV_CVC_TYPE_3_1_2:
    case XML_SCHEMAV_CVC_LENGTH_VALID:
    case XML_SCHEMAV_CVC_MINLENGTH_VALID:
    case XML_SCHEMAV_CVC_MAXLENGTH_VALID:
    case XML_SCHEMAV_CVC_MININCLUSIVE_VALID:
    case XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID:
    case XML_SCHEMAV_CVC_TOTALDIGITS_VALID:
    case XML_SCHEMAV_CVC_FRACTIONDIGITS_VALID:
    case XML_SCHEMAV_CVC_PATTERN_VALID:
    case XML_SCHEMAV_CVC_ENUMERATION_VALID:
    case XML_SCHEMAV_CVC_ATTRIBUTE_3:
        return ParseReason::SchemaValue;
    default:
        return ParseReason::Schema;
    }
}

void RecordError(void* userData, xmlErrorPtr error)
{
    auto* first = static_cast<FirstError*>(userData);
    // Only the first report at XML_ERR_ERROR or above is kept: warnings are skipped and later
    // errors never overwrite it.
    if (!first || first->set || !error || error->level < XML_ERR_ERROR) {
        return;
    }
    first->set = true;
    first->line = error->line;
    first->column = error->int2;
    first->message = error->message ? error->message : "";
    first->code = error->code;
    // The element, or the element of the attribute, the error is about.
    const auto* node = static_cast<const xmlNode*>(error->node);
    // An attribute's error is reported against the attribute node; its parent gives the element to
    // name.
    if (node && node->type == XML_ATTRIBUTE_NODE) {
        node = node->parent;
    }
    if (node && node->type == XML_ELEMENT_NODE && node->name) {
        first->element = detail::FromXmlChar(node->name);
    }
    // Trailing newlines and spaces are trimmed, so "Element 'a': missing.\n" becomes "Element 'a':
    // missing.".
    while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' ')) {
        first->message.pop_back();
    }
}

// The name of an element as written, with its prefix.
std::u16string WrittenName(const xmlNode& element)
{
    // With prefix "x" and local name "item" this gives "x:item"; without a namespace or prefix it
    // gives "item".
    std::string name;
    if (element.ns != nullptr && element.ns->prefix != nullptr) {
        name = reinterpret_cast<const char*>(element.ns->prefix);
        name += ':';
    }
    name += reinterpret_cast<const char*>(element.name);
    return ptext::Utf8ToUtf16(name);
}

// Walks the tree the validator is about to see, each node (and each
// attribute) a step of the work, and refuses it where the work has passed
// its time or an element holds more children than may be validated.
void RefuseWhatCannotBeValidated(const xmlNode& root)
{
    // Pre-order walk done with a loop rather than recursion, so a deep tree costs no stack depth.
    const xmlNode* at = &root;
    while (at != nullptr) {
        // One step for the node plus one per attribute: an element with three attributes costs
        // four steps.
        std::uint32_t weight = 1;
        if (at->type == XML_ELEMENT_NODE) {
            for (const xmlAttr* attribute = at->properties; attribute != nullptr; attribute = attribute->next) {
                ++weight;
            }
        }
        // A false result means the piece of work has passed its time; the throw carries the node's
        // line.
        if (!pclock::WorkStep(weight)) {
            throw ParseError({DomErrorCode::WorkLimit, static_cast<long>(xmlGetLineNo(at)), 0,
                u"Validating the document took longer than its work may take.", ParseReason::WorkLimit});
        }
        if (at->type == XML_ELEMENT_NODE && at->children != nullptr) {
            std::uint64_t elements = 0;
            // Only element children are counted; text and comments are not. The 200001st element
            // child triggers the throw, naming the parent as written.
            for (const xmlNode* child = at->children; child != nullptr; child = child->next) {
                if (child->type == XML_ELEMENT_NODE && ++elements > SchemaCache::kMaxValidatedChildren) {
                    ParseErrorInfo info;
                    info.code = DomErrorCode::ValidationFailed;
                    info.line = xmlGetLineNo(at);
                    info.name = WrittenName(*at);
                    info.reason = u"The element '" + info.name + u"' has more than "
                        + ptext::Utf8ToUtf16(std::to_string(SchemaCache::kMaxValidatedChildren)) + u" child elements.";
                    info.why = ParseReason::CrowdedElement;
                    info.number = static_cast<long long>(SchemaCache::kMaxValidatedChildren);
                    throw ParseError(std::move(info));
                }
            }
            // Children are checked for crowding before any of them is visited.
            at = at->children;
            continue;
        }
        // On to the next node in document order below the root.
        while (at != nullptr && at != &root && at->next == nullptr) {
            at = at->parent;
        }
        // Reaching the root, or null, ends the walk.
        at = at == nullptr || at == &root ? nullptr : at->next;
    }
}

} // namespace

SchemaCache::SchemaCache()
{
    // Runs before any schema can be read through this cache.
    detail::EnsureInitialised();
}

SchemaCache::~SchemaCache() = default;

void SchemaCache::Add(const std::u16string& namespaceUri, const std::string& path)
{
    std::error_code error;
    // The error_code overloads keep std::filesystem from throwing; a missing file or a directory
    // gives SchemaFailed.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw DomError(DomErrorCode::SchemaFailed, "the schema file " + path + " cannot be read");
    }
    // Made absolute so that parent_path yields a folder even for a bare name such as "a.xsd".
    const std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) {
        throw DomError(DomErrorCode::SchemaFailed, "the schema file " + path + " cannot be read");
    }
    // Done before parsing, since includes and imports are resolved inside xmlSchemaParse.
    detail::AllowSchemaFolder(file.parent_path().string());
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewParserCtxt(detail::FileLocation(file).c_str()), &xmlSchemaFreeParserCtxt);
    if (!parser) {
        throw DomError(DomErrorCode::SchemaFailed, "cannot create a schema parser");
    }
    FirstError first;
    xmlSchemaSetParserStructuredErrors(parser.get(), RecordError, &first);
    auto compiled = std::make_unique<detail::CompiledSchema>();
    compiled->schema = xmlSchemaParse(parser.get());
    if (!compiled->schema) {
        std::string message = "the schema " + path + " is not valid";
        if (first.set) {
            message += ": " + first.message;
        }
        throw DomError(DomErrorCode::SchemaFailed, message);
    }
    // Replacing an existing entry destroys the old CompiledSchema and frees its schema.
    m_schemas[namespaceUri] = std::move(compiled);
}

bool SchemaCache::Has(const std::u16string& namespaceUri) const
{
    return m_schemas.count(namespaceUri) != 0;
}

void SchemaCache::Validate(const Document& document) const
{
    const Node root = document.DocumentElement();
    if (!root) {
        throw ParseError(
            {DomErrorCode::ValidationFailed, 0, 0, u"The document has no root element.", ParseReason::NoRoot});
    }
    // The lookup uses the root element's namespace only.
    const auto found = m_schemas.find(root.NamespaceUri());
    if (found == m_schemas.end()) {
        throw ParseError({DomErrorCode::ValidationFailed, root.Raw()->line, 0,
            u"No schema is registered for the namespace '" + root.NamespaceUri() + u"' of the element '"
                + root.NodeName() + u"'.",
            ParseReason::SchemaNamespace, 0, 0, root.NamespaceUri()});
    }
    // Runs before the validator is created, so an overdue or crowded document throws and nothing
    // is validated.
    RefuseWhatCannotBeValidated(*root.Raw());
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
        xmlSchemaNewValidCtxt(found->second->schema), &xmlSchemaFreeValidCtxt);
    if (!validator) {
        throw DomError(DomErrorCode::Fail, "cannot create a schema validator");
    }
    FirstError first;
    xmlSchemaSetValidStructuredErrors(validator.get(), RecordError, &first);
    // Default attributes of the schema become part of the tree, as the
    // readers expect them.
    xmlSchemaSetValidOptions(validator.get(), XML_SCHEMA_VAL_VC_I_CREATE);
    // The tree is changed here despite the const Document, as default attributes are added. A
    // non-zero result may come with no recorded error.
    const int result = xmlSchemaValidateDoc(validator.get(), document.Raw());
    if (result != 0) {
        ParseErrorInfo info;
        info.code = DomErrorCode::ValidationFailed;
        // For example, a pattern facet failure (XML_SCHEMAV_CVC_PATTERN_VALID) gives SchemaValue;
        // with nothing recorded the reason is Schema and a generic message is used.
        info.why = first.set ? ReasonOfValidationError(first.code) : ParseReason::Schema;
        info.parserCode = first.code;
        info.name = first.element;
        info.line = first.line;
        info.linePos = first.column;
        info.reason = first.set ? ptext::Utf8ToUtf16(first.message) : u"The document does not match its schema.";
        throw ParseError(std::move(info));
    }
}

} // namespace pxml
