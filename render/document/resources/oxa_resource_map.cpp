#include "render/document/resources/oxa_resource_map.h"

#include "render/base/oxa_log.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/resources/oxa_resource_ref.h"

#include <atomic>

namespace {

std::atomic<uint64_t> g_nextStamp {1};

// Takes every resource of the source's table into the target's, sharing
// equal ones, and renumbers the source's resources; the renumberings go
// into the map. Copies that the target took rather than shared are
// prepared with the map when asked, so that references inside them are
// renumbered too.
void MergeTable(OxaResourceMap& map, OxaResourceMap::Map kind, OxaResourceTable* target, OxaResourceTable* source,
    bool prepareCopies)
{
    if (!target || !source) {
        return;
    }
    for (OxaElement* element : source->GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        if (!resource) {
            continue;
        }
        bool copied = false;
        OxaResource* taken = target->ImportEntry(*resource, copied);
        if (!taken) {
            continue; // keeps its id; its references stay as they are
        }
        if (taken->GetId() != resource->GetId()) {
            map.AddMapping(kind, resource->GetId(), taken->GetId());
            resource->SetId(taken->GetId());
        }
        if (copied && prepareCopies) {
            taken->Prepare(map);
        }
    }
}

} // namespace

OxaResourceMap::OxaResourceMap()
    : m_stamp(g_nextStamp++)
{
}

bool OxaResourceMap::AddMapping(Map map, int32_t oldId, int32_t newId)
{
    auto& pairs = m_maps[static_cast<int>(map)];
    for (const auto& pair : pairs) {
        if (pair.first == oldId) {
            if (pair.second != newId) {
                OxaLogMessage("Error in resource map");
            }
            return false;
        }
    }
    pairs.emplace_back(oldId, newId);
    return true;
}

bool OxaResourceMap::Lookup(Map map, int32_t oldId, int32_t& newId) const
{
    for (const auto& pair : m_maps[static_cast<int>(map)]) {
        if (pair.first == oldId) {
            newId = pair.second;
            return true;
        }
    }
    return false;
}

bool OxaResourceMap::Renumber(Map map, OxaResourceRef* reference)
{
    if (!reference || reference->GetRenumberStamp() == m_stamp) {
        return false;
    }
    int32_t newId = 0;
    if (!Lookup(map, reference->GetId(), newId)) {
        return false;
    }
    reference->SetId(newId);
    reference->SetRenumberStamp(m_stamp);
    return true;
}

bool OxaResourceMap::ResolveOverlayRef(OxaResourceRef* reference)
{
    return Renumber(Map::Overlay, reference);
}

bool OxaResourceMap::ResolveImageRef(OxaImageRef* reference)
{
    return Renumber(Map::ImageData, reference);
}

bool OxaResourceMap::ResolveColorRef(OxaResourceRef* reference)
{
    return Renumber(Map::Color, reference);
}

bool OxaResourceMap::ResolveFontRef(OxaResourceRef* reference)
{
    return Renumber(Map::Font, reference);
}

bool OxaResourceMap::MergeDocumentResources(OxaDocument& target, OxaDocument& source)
{
    if (&target == &source) {
        return false;
    }
    target.EnsureDefaultResources();
    OxaResourceMap map;
    map.Options().noOverlayLoading = true;
    MergeTable(map, Map::Font, target.GetTable(OxaTableSlot::Font), source.GetTable(OxaTableSlot::Font), false);
    MergeTable(map, Map::Color, target.GetTable(OxaTableSlot::Color), source.GetTable(OxaTableSlot::Color), false);
    MergeTable(
        map, Map::ImageData, target.GetTable(OxaTableSlot::ImageData), source.GetTable(OxaTableSlot::ImageData), false);
    MergeTable(map, Map::Overlay, target.GetTable(OxaTableSlot::Overlay), source.GetTable(OxaTableSlot::Overlay), true);
    source.Prepare(map, -1);
    if (OxaResourceTable* properties = source.GetTable(OxaTableSlot::Property)) {
        target.GetTable(OxaTableSlot::Property)->MergeFrom(*properties);
    }
    return true;
}

void OxaResourceMap::RemoveUnusedResources(OxaDocument& document)
{
    using FindQuery = void* (OxaDocument::*)(int32_t);
    // The colours a new document has always stay.
    std::unique_ptr<OxaElement> defaults;
    if (OxaResourceTable* colors = document.GetTable(OxaTableSlot::Color)) {
        defaults = colors->CloneEmpty();
        defaults->AsResourceTable()->AddDefaultEntries();
    }
    const auto isDefaultColor = [&](const OxaResource& resource) {
        if (!defaults) {
            return false;
        }
        for (OxaElement* element : defaults->AsResourceTable()->GetEntries()) {
            OxaResource* standard = element ? element->AsResource() : nullptr;
            if (standard && standard->IsSameResource(resource)) {
                return true;
            }
        }
        return false;
    };
    const struct {
        OxaTableSlot slot;
        FindQuery query;
    } kinds[] = {
        {OxaTableSlot::Overlay, &OxaDocument::FindOverlayUse},
        {OxaTableSlot::Font, &OxaDocument::FindFontUse},
        {OxaTableSlot::Color, &OxaDocument::FindColorUse},
        {OxaTableSlot::ImageData, &OxaDocument::FindImageUse},
    };
    for (const auto& kind : kinds) {
        OxaResourceTable* table = document.GetTable(kind.slot);
        if (!table) {
            continue;
        }
        OxaListNode* node = table->GetChildren()->First();
        while (node != table->GetChildren()->End()) {
            OxaListNode* next = node->next;
            OxaResource* resource = node->value ? node->value->AsResource() : nullptr;
            if (resource && !(document.*kind.query)(resource->GetId())
                && !(kind.slot == OxaTableSlot::Color && isDefaultColor(*resource))) {
                table->Remove(resource);
            }
            node = next;
        }
    }
}
