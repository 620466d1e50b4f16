/*
 * Implements the shared behaviour of resources and resource tables: helpers that read and write a
 * resource's id and attributes, and for tables the id allocation, lookup, find-or-add, merge and
 * the XML and KvDF element protocol. FindOrAdd relies on NextId and Add, and ImportEntry and
 * MergeFrom build on FindOrAdd, so a kind that overrides FindOrAdd or ImportEntry also changes how
 * merging behaves. Every loop over entries skips elements that are not resources. A table's
 * entries travel in KvDF under the single property "children", number 1.
 */
#include "render/document/resources/oxa_resource.h"

#include "render/base/oxa_number.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// The kvdf property of a table's entries.
constexpr int32_t kChildrenProperty = 1;

} // namespace

void OxaResource::SetIdText(const char* text)
{
    OxaParseInt(text, m_id);
}

void OxaResource::ReadIdProperty(KelvSdf::KvSdf& sdf, int type, KelvSdf::KvSdfProperty* converter)
{
    sdf.ReadInt(m_id, type, converter);
}

void OxaResource::WriteAttributeUnless(OxaXmlAgent& writer, const char* name, bool isDefault) const
{
    // The attribute is skipped only when both hold, so a writer that keeps defaults writes every
    // attribute.
    if (writer.GetSkipDefaults() && isDefault) {
        return;
    }
    OxaString text;
    GetAttribute(name, text);
    writer.WriteAttribute(name, text);
}

OxaResourceTable::OxaResourceTable(const OxaResourceTable& other)
    : OxaElement(other)
    , m_linkBase(other.m_linkBase)
{
    CopyChildrenFrom(other);
}

int32_t OxaResourceTable::NextId() const
{
    // With n resources the answer lies in 1..n+1: mark the ids in that
    // range, then take the first one left.
    const size_t count = static_cast<size_t>(m_entries.GetCount());
    std::vector<bool> used(count + 2, false);
    for (OxaElement* element : m_entries) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        const int32_t id = resource ? resource->GetId() : 0;
        // Ids outside 1..n+1 cannot hide the answer, since n entries leave at least one id in that
        // range free. For example, ids 1, 2 and 4 with n=3 mark slots 1, 2 and 4 of a vector of
        // size 5, so 3 is returned.
        if (id > 0 && static_cast<size_t>(id) <= count + 1) {
            used[static_cast<size_t>(id)] = true;
        }
    }
    for (size_t id = 1; id < used.size(); ++id) {
        if (!used[id]) {
            // The guard returns 0, meaning no free id, only if the table is too large for the id
            // to fit an int32_t.
            return id <= static_cast<size_t>(INT32_MAX) ? static_cast<int32_t>(id) : 0;
        }
    }
    return 0;
}

OxaResource* OxaResourceTable::FindById(int32_t id) const
{
    for (OxaElement* element : m_entries) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        if (resource && resource->GetId() == id) {
            return resource;
        }
    }
    return nullptr;
}

OxaResource* OxaResourceTable::FindOrAdd(const OxaResource& resource)
{
    for (OxaElement* element : m_entries) {
        OxaResource* entry = element ? element->AsResource() : nullptr;
        if (entry && entry->IsSameResource(resource)) {
            return entry;
        }
    }
    std::unique_ptr<OxaElement> clone = resource.Clone();
    OxaResource* copy = clone ? clone->AsResource() : nullptr;
    if (!copy) {
        // A clone that is not a resource is deleted here by its unique_ptr.
        return nullptr;
    }
    // The clone's copied id is replaced before it is appended, so the new entry never takes the
    // passed resource's id.
    copy->SetId(NextId());
    // Ownership moves from the element pointer to a resource pointer for the same object;
    // releasing first keeps a single owner.
    clone.release();
    return Add(std::unique_ptr<OxaResource>(copy));
}

OxaResource* OxaResourceTable::Add(std::unique_ptr<OxaResource> resource)
{
    OxaResource* raw = resource.get();
    return AppendChild(std::move(resource)) ? raw : nullptr;
}

bool OxaResourceTable::Remove(OxaResource* resource)
{
    return RemoveChild(resource);
}

OxaResource* OxaResourceTable::ImportEntry(const OxaResource& resource, bool& copied)
{
    const int32_t before = GetCount();
    OxaResource* entry = FindOrAdd(resource);
    // The count grows only when FindOrAdd appended a copy; when an equal entry was reused, copied
    // is false.
    copied = GetCount() > before;
    return entry;
}

void OxaResourceTable::ResolveAll(OxaDriver& driver)
{
    for (OxaElement* element : m_entries) {
        if (OxaResource* resource = element ? element->AsResource() : nullptr) {
            resource->Resolve(driver);
        }
    }
}

void OxaResourceTable::MergeFrom(const OxaResourceTable& source)
{
    // Merging a table into itself returns at once, so the list being walked is never the one being
    // appended to.
    if (&source == this) {
        return;
    }
    for (OxaElement* element : source.m_entries) {
        if (OxaResource* resource = element ? element->AsResource() : nullptr) {
            bool copied = false;
            ImportEntry(*resource, copied);
        }
    }
}

// ---------------------------------------------------------------------------
// Element protocol

OxaElement* OxaResourceTable::CreateChild(const char* name)
{
    const char* entryName = GetEntryClassName();
    // The tag is compared with ASCII case ignored, while GetChildClassNumber compares exactly.
    if (!name || !entryName || OxaCompareNoCase(name, entryName) != 0) {
        return nullptr;
    }
    return Add(NewEntry());
}

bool OxaResourceTable::WriteXml(OxaXmlAgent& writer)
{
    if (m_entries.IsEmpty()) {
        return true;
    }
    writer.BeginElement(GetClassName());
    WriteTableAttributes(writer);
    writer.BeginContent();
    OxaElement::WriteXml(writer);
    writer.SetElementEmpty(false);
    writer.EndElement(GetClassName());
    return true;
}

int32_t OxaResourceTable::GetPropertyNumber(const char* name, bool enumeration)
{
    // Enumeration queries always answer 0, and only the exact name "children" maps to the table's
    // property.
    if (enumeration || !name) {
        return 0;
    }
    return std::strcmp(name, "children") == 0 ? kChildrenProperty : 0;
}

int32_t OxaResourceTable::GetChildClassNumber(const char* className)
{
    const char* entryName = GetEntryClassName();
    if (!className || !*className || !entryName) {
        return 0;
    }
    return std::strcmp(className, entryName) == 0 ? GetEntryClassNumber() : 0;
}

bool OxaResourceTable::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    // False tells the caller the key is not one this table reads.
    if (key != kChildrenProperty) {
        return false;
    }
    sdf.ReadChildren(*this, type, converter);
    return true;
}

bool OxaResourceTable::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // Writes the entries under the same name and key that ReadProperty accepts, so a written table
    // reads back.
    WriteChildElements(table, sdf, "children", kChildrenProperty, false, flag);
    return true;
}
