#include "platform/xml/schema_cache.h"

#include "platform/xml/dom_private.h"

#include "platform/text/unicode.h"

#include <libxml/xmlschemas.h>

#include <filesystem>

namespace pxml {

namespace detail {
struct CompiledSchema {
    CompiledSchema() = default;
    CompiledSchema(const CompiledSchema&) = delete;
    CompiledSchema& operator=(const CompiledSchema&) = delete;
    ~CompiledSchema()
    {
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
    if (node && node->type == XML_ATTRIBUTE_NODE) {
        node = node->parent;
    }
    if (node && node->type == XML_ELEMENT_NODE && node->name) {
        first->element = detail::FromXmlChar(node->name);
    }
    while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' ')) {
        first->message.pop_back();
    }
}

} // namespace

SchemaCache::SchemaCache()
{
    detail::EnsureInitialised();
}

SchemaCache::~SchemaCache() = default;

void SchemaCache::Add(const std::u16string& namespaceUri, const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw DomError(DomErrorCode::SchemaFailed, "the schema file " + path + " cannot be read");
    }
    const std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) {
        throw DomError(DomErrorCode::SchemaFailed, "the schema file " + path + " cannot be read");
    }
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
    const auto found = m_schemas.find(root.NamespaceUri());
    if (found == m_schemas.end()) {
        throw ParseError({DomErrorCode::ValidationFailed, root.Raw()->line, 0,
            u"No schema is registered for the namespace '" + root.NamespaceUri() + u"' of the element '"
                + root.NodeName() + u"'.",
            ParseReason::SchemaNamespace, 0, 0, root.NamespaceUri()});
    }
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
    const int result = xmlSchemaValidateDoc(validator.get(), document.Raw());
    if (result != 0) {
        ParseErrorInfo info;
        info.code = DomErrorCode::ValidationFailed;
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
