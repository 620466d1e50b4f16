// XML schemas by namespace, for validating documents as they are parsed.
//
// A schema is read from a file; it may include or import further schema
// files from its own folder, and nothing else: the entity loader refuses any
// other file and every network address.
#pragma once

#include "platform/xml/dom.h"

#include <map>
#include <memory>
#include <string>

namespace pxml {

namespace detail {
struct CompiledSchema;
}

class SchemaCache {
public:
    SchemaCache();
    ~SchemaCache();
    SchemaCache(const SchemaCache&) = delete;
    SchemaCache& operator=(const SchemaCache&) = delete;

    // Reads and compiles the schema file and registers it under the namespace
    // (replacing one registered before). Throws DomError (SchemaFailed) with
    // the reason when the file is missing or is not a valid schema.
    void Add(const std::u16string& namespaceUri, const std::string& path);
    bool Has(const std::u16string& namespaceUri) const;

    // The most child elements one element may have in a document that is
    // validated. The validator keeps what it matched of an element's content
    // until the element ends, in memory and work that grow with its
    // children (some 130 bytes each where the content is open), and it
    // takes no steps of the work meanwhile; no honest document holds so many
    // children in one element.
    static constexpr std::uint64_t kMaxValidatedChildren = 200000;

    // Validates the document against the schema registered under its root
    // element's namespace, adding the schema's default attributes to the
    // tree. Throws ParseError (ValidationFailed) with the first error.
    // Before the validator sees the tree, each of its nodes is a step of the
    // thread's piece of work (pclock::WorkStep): a work past its time throws
    // ParseError (WorkLimit) and nothing is validated; an element with more
    // than kMaxValidatedChildren child elements throws ParseError
    // (ValidationFailed, CrowdedElement) naming it, on its line.
    void Validate(const Document& document) const;

private:
    std::map<std::u16string, std::unique_ptr<detail::CompiledSchema>> m_schemas;
};

} // namespace pxml
