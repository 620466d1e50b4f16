// OxaResourceMap: moves the resources of one document into another and
// renumbers the references to them.
//
// Resource ids are local to a document's tables. When the content of one
// document is taken into another (an overlay file shown in a document),
// every resource of the source finds its place in the target's tables
// (equal resources are shared) and every reference in the source's
// elements must name the target's id. The map is a driver that draws
// nothing: the source's preparation walk hands it each reference, and it
// replaces an old id by the new one of its maps.
//
// Each reference is renumbered at most once per merge: an element that
// prepares a reference again (a label laying out its text) leaves it as
// the first renumbering made it, so that swapped ids (1 and 3) do not flip
// back and chains (1 to 3, 3 to 5) do not run on.
#pragma once

#include "render/document/elements/oxa_driver.h"

#include <cstdint>
#include <utility>
#include <vector>

class OxaDocument;

class OxaResourceMap final : public OxaDriver {
public:
    // The four id maps.
    enum class Map { Font, Color, ImageData, Overlay };

    OxaResourceMap();

    OxaResourceMap* AsResourceMap() override { return this; }

    // Adds the pair (old, new) to a map. False, adding nothing, when the
    // old id is there already; a different new id for it is logged as
    // "Error in resource map" and the first pair stays in force.
    bool AddMapping(Map map, int32_t oldId, int32_t newId);
    // The new id of an old one; false when the map has none.
    bool Lookup(Map map, int32_t oldId, int32_t& newId) const;
    int32_t GetMappingCount(Map map) const { return static_cast<int32_t>(m_maps[static_cast<int>(map)].size()); }

    // Each resolver renumbers its reference through its map, once per merge.
    bool ResolveOverlayRef(OxaResourceRef* reference) override;
    bool ResolveImageRef(OxaImageRef* reference) override;
    bool ResolveColorRef(OxaResourceRef* reference) override;
    bool ResolveFontRef(OxaResourceRef* reference) override;

    // Takes the source's fonts, colours, image data and overlays into the
    // target's tables (equal ones shared), renumbers the source's resources
    // and every reference in its pages to the target's ids, and copies the
    // source's properties into the target. False for a document merged into
    // itself.
    static bool MergeDocumentResources(OxaDocument& target, OxaDocument& source);
    // Deletes the overlays, fonts, colours (but transparent, black and
    // white) and image data that nothing in the document uses.
    static void RemoveUnusedResources(OxaDocument& document);

private:
    bool Renumber(Map map, OxaResourceRef* reference);

    std::vector<std::pair<int32_t, int32_t>> m_maps[4];
    // Marks the references this map has renumbered.
    uint64_t m_stamp;
};
