/*
 * Keeps a document: six resource tables in fixed slots, plus child pages, fragments and bookmarks.
 * It reads and writes the document as XML, where the tables and children may travel as one
 * compressed, base64-encoded text body, and as KvDF properties. It draws the document through a
 * driver, calling Prepare before any page is rendered. Tables are created on demand by TableOf and
 * handed to drivers and XML agents. When a KvDF reader is attached, pages are read lazily by index
 * into m_pageCache and appended as children. They are then moved so the children stay in index
 * order. Both the fragment index and the KvDF node map are rebuilt only when the children's change
 * count moves.
 */
#include "render/document/elements/oxa_document.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_marks.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>

namespace {

// Persistent property numbers.
enum : int32_t {
    // ReadProperty switches on these keys and WriteProperties writes them, so each number must
    // stay the same on both sides.
    kPropId = 1,
    kPropVersion = 2,
    kPropCreator = 3,
    kPropCreated = 4,
    kPropDescription = 5,
    kPropFontTable = 6,
    kPropColorTable = 7,
    kPropImageTable = 8,
    kPropPropertyTable = 9,
    kPropOverlayTable = 10,
    kPropTypefaceTable = 11,
};

// The version text a KvDF writer takes as default.
constexpr char kKvdfDefaultVersion[] = "1.00.000";

// Ties a slot to the class number used to match XML names and tables in SetTable, and to the KvDF
// property it is written under.
struct SlotInfo {
    OxaTableSlot slot;
    int32_t classNumber;
    int32_t property;
};

// In the order in which the tables are written.
constexpr SlotInfo kSlots[kOxaTableSlotCount] = {
    {OxaTableSlot::TypeResource, kOxaClassTypeResourceTable, kPropTypefaceTable},
    {OxaTableSlot::Font, kOxaClassFontTable, kPropFontTable},
    {OxaTableSlot::Color, kOxaClassColorTable, kPropColorTable},
    {OxaTableSlot::Property, kOxaClassPropertyTable, kPropPropertyTable},
    {OxaTableSlot::ImageData, kOxaClassImageDataTable, kPropImageTable},
    {OxaTableSlot::Overlay, kOxaClassOverlayTable, kPropOverlayTable},
};

// KvDF writes the tables in this order.
constexpr OxaTableSlot kKvdfTableOrder[] = {OxaTableSlot::TypeResource, OxaTableSlot::Font, OxaTableSlot::Color,
    OxaTableSlot::ImageData, OxaTableSlot::Property, OxaTableSlot::Overlay};

// Linear search over the six entries; a slot not listed falls back to the first entry instead of
// failing.
const SlotInfo& InfoOf(OxaTableSlot slot)
{
    for (const SlotInfo& info : kSlots) {
        if (info.slot == slot) {
            return info;
        }
    }
    return kSlots[0];
}

// TableOf uses the result without a null check, so only these six slots may reach it.
std::unique_ptr<OxaResourceTable> NewTable(OxaTableSlot slot)
{
    switch (slot) {
    case OxaTableSlot::TypeResource:
        return std::make_unique<OxaTypeResourceTable>();
    case OxaTableSlot::Font:
        return std::make_unique<OxaFontTable>();
    case OxaTableSlot::Color:
        return std::make_unique<OxaColorTable>();
    case OxaTableSlot::Property:
        return std::make_unique<OxaPropertyTable>();
    case OxaTableSlot::ImageData:
        return std::make_unique<OxaImageDataTable>();
    case OxaTableSlot::Overlay:
        return std::make_unique<OxaOverlayTable>();
    }
    return nullptr;
}

// A null name never matches; case is ignored through OxaCompareNoCase.
bool Is(const char* name, const char* expected)
{
    return name && OxaCompareNoCase(name, expected) == 0;
}

// The slot of a table class name (ASCII case ignored), or false.
bool SlotOfName(const char* name, OxaTableSlot& slot)
{
    for (const SlotInfo& info : kSlots) {
        if (Is(name, OxaElementClassName(info.classNumber))) {
            slot = info.slot;
            return true;
        }
    }
    return false;
}

} // namespace

// Fixed output uses its own version text, so that fixed runs write a version that does not change.
OxaDocument::OxaDocument()
    : m_version(OxaGetApplication().IsFixedOutput() ? kOxaFixedDocumentVersion : kOxaDocumentVersion)
{
}

// Each table is cloned with this document as its parent, so the copy owns its tables. The KvDF
// reader, page cache and index caches are not copied here.
OxaDocument::OxaDocument(const OxaDocument& other)
    : OxaElement(other)
{
    CopyChildrenFrom(other);
    m_id = other.m_id;
    m_version = other.m_version;
    m_creator = other.m_creator;
    m_created = other.m_created;
    m_description = other.m_description;
    m_compressed = other.m_compressed;
    m_sourcePath = other.m_sourcePath;
    m_linkBase = other.m_linkBase;
    m_loaded = other.m_loaded;
    m_currentPage = other.m_currentPage;
    m_scale = other.m_scale;
    for (int i = 0; i < kOxaTableSlotCount; ++i) {
        if (other.m_tables[i]) {
            m_tables[i] = OxaCloneTable(*other.m_tables[i], this);
        }
    }
}

OxaDocument::~OxaDocument()
{
    Clear();
}

// Tables created later take m_linkBase in SetTable and TableOf, so it does not matter whether the
// base is set before or after they exist.
void OxaDocument::SetLinkBase(const OxaWString& folder)
{
    m_linkBase = folder;
    for (std::unique_ptr<OxaResourceTable>& table : m_tables) {
        if (table) {
            table->SetLinkBase(folder);
        }
    }
}

// ---------------------------------------------------------------------------
// Tables

OxaTypeResourceTable* OxaDocument::GetTypeResourceTable() const
{
    // GetTable can give null, as EnsureDefaultResources shows, so each typed getter passes null
    // through rather than creating the table.
    OxaResourceTable* table = GetTable(OxaTableSlot::TypeResource);
    return table ? table->AsTypeResourceTable() : nullptr;
}

OxaFontTable* OxaDocument::GetFontTable() const
{
    OxaResourceTable* table = GetTable(OxaTableSlot::Font);
    return table ? table->AsFontTable() : nullptr;
}

OxaColorTable* OxaDocument::GetColorTable() const
{
    OxaResourceTable* table = GetTable(OxaTableSlot::Color);
    return table ? table->AsColorTable() : nullptr;
}

OxaImageDataTable* OxaDocument::GetImageDataTable() const
{
    OxaResourceTable* table = GetTable(OxaTableSlot::ImageData);
    return table ? table->AsImageDataTable() : nullptr;
}

OxaPropertyTable* OxaDocument::GetPropertyTable() const
{
    OxaResourceTable* table = GetTable(OxaTableSlot::Property);
    return table ? table->AsPropertyTable() : nullptr;
}

OxaOverlayTable* OxaDocument::GetOverlayTable() const
{
    OxaResourceTable* table = GetTable(OxaTableSlot::Overlay);
    return table ? table->AsOverlayTable() : nullptr;
}

// A table is placed by its class number and replaces any table in that slot. A table of another
// class is rejected and destroyed when its unique_ptr goes out of scope.
bool OxaDocument::SetTable(std::unique_ptr<OxaResourceTable> table)
{
    if (!table) {
        return false;
    }
    for (const SlotInfo& info : kSlots) {
        if (table->GetClassNumber() == info.classNumber) {
            table->SetParent(this);
            table->SetLinkBase(m_linkBase);
            m_tables[static_cast<int>(info.slot)] = std::move(table);
            return true;
        }
    }
    return false;
}

// Creates the slot's table on first use, already parented and given the link base, so callers
// never see null.
OxaResourceTable* OxaDocument::TableOf(OxaTableSlot slot)
{
    std::unique_ptr<OxaResourceTable>& table = m_tables[static_cast<int>(slot)];
    if (!table) {
        table = NewTable(slot);
        table->SetParent(this);
        table->SetLinkBase(m_linkBase);
    }
    return table.get();
}

void OxaDocument::EnsureDefaultResources()
{
    // An empty table is written as no table at all: it gets the defaults a
    // missing one gets, so that the document reads back as it was.
    for (OxaTableSlot slot : {OxaTableSlot::Font, OxaTableSlot::Color}) {
        OxaResourceTable* table = GetTable(slot);
        if (!table || table->GetCount() == 0) {
            TableOf(slot)->AddDefaultEntries();
        }
    }
    // The other four tables are created empty, so the getters and the agents handed these slots
    // find them afterwards.
    TableOf(OxaTableSlot::ImageData);
    TableOf(OxaTableSlot::Property);
    TableOf(OxaTableSlot::Overlay);
    TableOf(OxaTableSlot::TypeResource);
}

void OxaDocument::HandTablesTo(OxaDriver& driver)
{
    driver.SetTypeResourceTable(GetTypeResourceTable());
    driver.SetFontTable(GetFontTable());
    driver.SetColorTable(GetColorTable());
    driver.SetImageDataTable(GetImageDataTable());
    driver.SetOverlayTable(GetOverlayTable());
}

void OxaDocument::HandTablesTo(OxaXmlAgent& reader)
{
    // The element readers find the tables the document creates as the read
    // goes on: each slot is the document's holder of one table (a
    // std::unique_ptr<OxaResourceTable>), font, colour, image data, overlay
    // and typeface in this order.
    const OxaTableSlot readerSlots[OxaXmlAgent::kResourceTableCount] = {OxaTableSlot::Font, OxaTableSlot::Color,
        OxaTableSlot::ImageData, OxaTableSlot::Overlay, OxaTableSlot::TypeResource};
    for (int i = 0; i < OxaXmlAgent::kResourceTableCount; ++i) {
        reader.SetResourceTable(i, &m_tables[static_cast<int>(readerSlots[i])]);
    }
}

void OxaDocument::BindReferencesTo(OxaElement& element)
{
    // A fresh agent that knows only the tables is enough to bind a page read lazily from KvDF.
    OxaXmlAgent binder;
    HandTablesTo(binder);
    element.BindReferencesDeep(binder);
}

// ---------------------------------------------------------------------------
// Pages

const OxaDocument::FragmentIndex& OxaDocument::Fragments() const
{
    // For children [page, fragment, page], pagesBefore is {0, 1, 1} and pageCount is 2; bookmarks
    // are not indexed.
    if (m_fragmentIndex.changes != m_children.GetChangeCount()) {
        FragmentIndex index;
        int32_t pages = 0;
        for (OxaElement* child : m_children) {
            if (OxaFragment* fragment = child ? child->AsFragment() : nullptr) {
                index.fragments.push_back(fragment);
                index.pagesBefore.push_back(pages);
                pages += fragment->AsPage() ? 1 : 0;
            }
        }
        index.pageCount = pages;
        index.changes = m_children.GetChangeCount();
        m_fragmentIndex = std::move(index);
    }
    return m_fragmentIndex;
}

int32_t OxaDocument::GetFragmentCount() const
{
    // The KvDF page tree holds pages only, so the page cache size counts both fragments and pages,
    // whether or not they are loaded.
    if (m_kvdfReader) {
        return static_cast<int32_t>(m_pageCache.size());
    }
    return static_cast<int32_t>(Fragments().fragments.size());
}

int32_t OxaDocument::GetPageCount() const
{
    if (m_kvdfReader) {
        return static_cast<int32_t>(m_pageCache.size());
    }
    return Fragments().pageCount;
}

OxaFragment* OxaDocument::GetPage(int32_t index)
{
    // An index out of range gives null. A page already read comes from the cache; otherwise it is
    // read now.
    if (m_kvdfReader) {
        if (index < 0 || index >= static_cast<int32_t>(m_pageCache.size())) {
            return nullptr;
        }
        if (m_pageCache[index]) {
            return m_pageCache[index];
        }
        // The page is appended before it is read and removed again if reading fails, so a failed
        // read leaves the children as they were.
        OxaPage* page = AppendNew<OxaPage>();
        if (!page) {
            return nullptr;
        }
        // A page read later spends from the budget of the load.
        const OxaBudgetScope scope(m_budget);
        if (!m_kvdfReader->ReadListObject(index, "pagetree", kOxaClassPageTree, *page)) {
            OxaLogMessage(
                "Cannot read a page of the document: ", OxaWString::FromNarrow(m_kvdfReader->GetLastError().c_str()));
            RemoveChild(page);
            return nullptr;
        }
        // Parent, references and list position are set in this order, and only then is the page
        // cached.
        page->SetParentDeep(this);
        BindReferencesTo(*page);
        PlaceKvdfPage(page, index);
        m_pageCache[index] = page;
        return page;
    }
    const FragmentIndex& fragments = Fragments();
    // Indexes count fragments only, as Fragments() stores them, not bookmarks.
    if (index < 0 || static_cast<size_t>(index) >= fragments.fragments.size()) {
        return nullptr;
    }
    return fragments.fragments[static_cast<size_t>(index)];
}

std::map<int32_t, OxaListNode*>& OxaDocument::KvdfNodes()
{
    // Walks the children once and records the list node of each page read from KvDF, keyed by its
    // page index.
    if (m_kvdfPageNodes.changes != m_children.GetChangeCount()) {
        m_kvdfPageNodes.nodes.clear();
        for (OxaListNode* node = m_children.First(); node != m_children.End(); node = node->next) {
            const auto page = m_kvdfPageIndex.find(node->value);
            if (page != m_kvdfPageIndex.end()) {
                m_kvdfPageNodes.nodes[page->second] = node;
            }
        }
        m_kvdfPageNodes.changes = m_children.GetChangeCount();
    }
    return m_kvdfPageNodes.nodes;
}

void OxaDocument::PlaceKvdfPage(OxaFragment* page, int32_t index)
{
    // The page was just appended: when the nodes were current before that,
    // they take it without a walk.
    OxaListNode* last = m_children.Last();
    // Appending bumps the change count by exactly one, so a map that was current before needs only
    // the new entry.
    if (last != m_children.End() && last->value == page && m_kvdfPageNodes.changes + 1 == m_children.GetChangeCount()) {
        m_kvdfPageNodes.nodes[index] = last;
        m_kvdfPageNodes.changes = m_children.GetChangeCount();
    }
    m_kvdfPageIndex[page] = index;
    std::map<int32_t, OxaListNode*>& nodes = KvdfNodes();
    // Pages 2 and 5 are read and page 3 arrives at the end: upper_bound finds page 5's node, page
    // 3 is inserted before it and its node at the end is erased.
    const auto later = nodes.upper_bound(index);
    const auto own = nodes.find(index);
    if (later == nodes.end() || own == nodes.end()) {
        return; // already the last of the pages read
    }
    // The map is marked current again only after both the insert and the erase have moved the
    // count. If the insert fails, the page stays last.
    OxaListNode* moved = m_children.Insert(later->second, page);
    if (moved) {
        m_children.Erase(own->second);
        own->second = moved;
        m_kvdfPageNodes.changes = m_children.GetChangeCount();
    }
}

bool OxaDocument::LoadAllPages()
{
    if (!m_kvdfReader) {
        return true;
    }
    bool all = true;
    for (int32_t index = 0; index < static_cast<int32_t>(m_pageCache.size()); ++index) {
        // GetPage comes first so that every page is attempted even after a failure; with 'all &&'
        // first, the later pages would be skipped.
        all = GetPage(index) != nullptr && all;
    }
    return all;
}

std::vector<OxaFragment*> OxaDocument::FragmentsInOrder()
{
    std::vector<OxaFragment*> fragments;
    const int32_t count = GetFragmentCount();
    fragments.reserve(static_cast<size_t>(count));
    for (int32_t index = 0; index < count; ++index) {
        // Pages that fail to load are left out, so the vector can be shorter than the count.
        if (OxaFragment* fragment = GetPage(index)) {
            fragments.push_back(fragment);
        }
    }
    return fragments;
}

void OxaDocument::GetPageSize(OxaUnit& width, OxaUnit& height)
{
    width = OxaUnit(0.0);
    height = OxaUnit(0.0);
    // Only children already present are checked; a KvDF page not yet read is not loaded here. The
    // size is 0 by 0 when there is no page.
    for (OxaElement* child : m_children) {
        OxaFragment* fragment = child ? child->AsFragment() : nullptr;
        if (fragment && fragment->AsPage()) {
            width = fragment->GetWidth();
            height = fragment->GetHeight();
            return;
        }
    }
}

OxaLabel* OxaDocument::GetFirstLabel(int32_t pageIndex)
{
    OxaFragment* page = GetPage(pageIndex);
    if (!page) {
        return nullptr;
    }
    // Only the page's direct children are checked; GetPage loads the page if needed.
    for (OxaElement* child : *page->GetChildren()) {
        if (OxaGraphic* graphic = child ? child->AsGraphic() : nullptr) {
            if (OxaLabel* label = graphic->AsLabel()) {
                return label;
            }
        }
    }
    return nullptr;
}

bool OxaDocument::RemoveNode(OxaListNode* node)
{
    if (!node || node == m_children.End()) {
        return false;
    }
    OxaElement* element = node->value;
    // Whether the node map was current is taken before Erase moves the change count.
    const bool nodesCurrent = m_kvdfPageNodes.changes == m_children.GetChangeCount();
    const auto page = m_kvdfPageIndex.find(element);
    if (page != m_kvdfPageIndex.end()) {
        // Clearing the cache slot makes the next GetPage read the page again from KvDF.
        m_pageCache[static_cast<size_t>(page->second)] = nullptr;
        m_kvdfPageNodes.nodes.erase(page->second);
        m_kvdfPageIndex.erase(page);
    }
    m_children.Erase(node);
    if (nodesCurrent) {
        m_kvdfPageNodes.changes = m_children.GetChangeCount();
    }
    // The document owns its children, so the removed element is deleted.
    delete element;
    return true;
}

bool OxaDocument::RemoveAt(int32_t index)
{
    OxaListNode* node = m_children.NodeAt(index);
    return node != m_children.End() && RemoveNode(node);
}

bool OxaDocument::ReleaseNode(OxaListNode* node)
{
    if (!node || node == m_children.End()) {
        return false;
    }
    // The fragment is unloaded but stays in the children. A child that is not a fragment still
    // counts as released.
    if (OxaFragment* fragment = node->value ? node->value->AsFragment() : nullptr) {
        fragment->Unload();
    }
    return true;
}

bool OxaDocument::ReleasePage(int32_t index)
{
    // A KvDF page that is read is removed and deleted, to be read again on demand. Otherwise the
    // index is a child position (NodeAt), which counts bookmarks too.
    if (m_kvdfReader && index >= 0 && index < static_cast<int32_t>(m_pageCache.size()) && m_pageCache[index]) {
        const auto node = KvdfNodes().find(index);
        return node != KvdfNodes().end() && RemoveNode(node->second);
    }
    return ReleaseNode(m_children.NodeAt(index));
}

// ---------------------------------------------------------------------------
// Emptying

void OxaDocument::Clear()
{
    // The tables go first, then the KvDF state, then the children, so the cache never points at
    // deleted pages.
    for (OxaTableSlot slot : {OxaTableSlot::Font, OxaTableSlot::Color, OxaTableSlot::Property, OxaTableSlot::ImageData,
             OxaTableSlot::Overlay, OxaTableSlot::TypeResource}) {
        m_tables[static_cast<int>(slot)].reset();
    }
    // The page cache points into the children: it goes with them.
    ReleaseKvdf();
    m_children.DeleteAll();
    m_loaded = false;
    // Emptying also resets the budget, so a new load starts with a fresh one.
    m_budget.Reset();
}

void OxaDocument::Reset()
{
    Clear();
    m_version = "";
    m_creator = "";
    m_created = "";
    m_compressed = false;
}

// ---------------------------------------------------------------------------
// Drawing

void OxaDocument::Prepare(OxaDriver& driver, int32_t pageIndex)
{
    // Linked overlays load only with a type manager, and fonts and colours are resolved before the
    // overlays are prepared.
    HandTablesTo(driver);
    const OxaDriverOptions& options = driver.Options();
    OxaOverlayTable* overlays = GetOverlayTable();
    if (overlays && !options.skipOverlays && !options.noOverlayLoading && driver.GetTypeManager()) {
        overlays->LoadLinked(driver);
    }
    if (!options.keepResources) {
        if (OxaResourceTable* fonts = GetTable(OxaTableSlot::Font)) {
            fonts->ResolveAll(driver);
        }
        if (OxaResourceTable* colors = GetTable(OxaTableSlot::Color)) {
            colors->ResolveAll(driver);
        }
    }
    if (overlays && !options.skipOverlays) {
        overlays->Prepare(driver);
    }
    // A page index of 0 or more prepares only that page; any other index prepares every fragment
    // and, when held in memory, the bookmarks.
    if (pageIndex >= 0) {
        if (OxaFragment* fragment = GetPage(pageIndex)) {
            fragment->Prepare(driver);
        }
        return;
    }
    if (m_kvdfReader) {
        for (OxaFragment* fragment : FragmentsInOrder()) {
            fragment->Prepare(driver);
        }
        return;
    }
    for (OxaElement* child : m_children) {
        if (!child) {
            continue;
        }
        if (OxaFragment* fragment = child->AsFragment()) {
            fragment->Prepare(driver);
        } else if (child->AsBookmark()) {
            child->Prepare(driver);
        }
    }
}

void OxaDocument::Render(OxaDriver& driver, int32_t pageIndex)
{
    const OxaBudgetScope scope(m_budget);
    driver.SetDocumentName(m_sourcePath);
    driver.SetLinkBase(m_linkBase);
    HandTablesTo(driver);
    // Prepare runs with the same index, so exactly what is drawn is prepared.
    Prepare(driver, pageIndex);
    const bool brackets = !driver.Options().noPageBrackets;
    if (brackets) {
        driver.BeginDocument();
    }
    // Pages are numbered from 1 among the document's pages, so that what is
    // drawn for a page (OMR marks) knows the first and the last.
    const int32_t pageCount = GetPageCount();
    int32_t pageNumber = 0;
    auto render = [&](OxaFragment* fragment) {
        if (fragment->AsPage()) {
            ++pageNumber;
            driver.SetPageNumber(pageNumber, pageNumber == pageCount);
        }
        fragment->Render(driver);
    };
    // -1 draws everything only when the driver renders all pages; otherwise -1 draws the first
    // page, and anything below -1 draws only the document brackets.
    if (pageIndex == -1 && driver.RendersAllPages()) {
        if (m_kvdfReader) {
            for (OxaFragment* fragment : FragmentsInOrder()) {
                render(fragment);
            }
        } else {
            for (OxaElement* child : m_children) {
                if (!child) {
                    continue;
                }
                if (OxaFragment* fragment = child->AsFragment()) {
                    render(fragment);
                } else if (OxaBookmark* bookmark = child->AsBookmark()) {
                    driver.OnBookmark(bookmark);
                }
            }
        }
    } else if (pageIndex >= -1) {
        const int32_t index = pageIndex < 0 ? 0 : pageIndex;
        if (OxaFragment* fragment = GetPage(index)) {
            // The pages before it (a KvDF page tree holds pages only).
            pageNumber = m_kvdfReader ? index : Fragments().pagesBefore[static_cast<size_t>(index)];
            render(fragment);
        }
    }
    if (brackets) {
        driver.EndDocument();
    }
}

// ---------------------------------------------------------------------------
// Layout XML

void OxaDocument::ReadXml(OxaXmlAgent& reader)
{
    // CreateChild returns the document itself for text in a compressed document, so each text
    // chunk comes back here and is appended to the body.
    if (m_compressed && m_compressedBody && OxaXmlAgent::IsTextName(reader.GetCurrentName())) {
        m_compressedBody->Write(reader.GetToken(), static_cast<int64_t>(reader.GetTokenLength()));
        return;
    }
    reader.SetDocumentTypeName("s-oxa");
    // Tables are handed over before the root is read, so element readers find tables as soon as
    // they are created.
    HandTablesTo(reader);
    if (!reader.begin("s-oxa")) {
        return;
    }
    OxaElement::ReadXml(reader);

    if (m_compressed && m_compressedBody && m_compressedBody->GetLength() > 0) {
        // The body is moved out first, so the nested read does not append to the body being
        // decoded. The input stream is swapped for the decoded body and restored afterwards.
        std::unique_ptr<OxaMemoryStream> body = std::move(m_compressedBody);
        if (body->DecodeBase64() && body->Uncompress()) {
            OxaInStream* outer = reader.GetInputStream();
            body->Rewind();
            reader.SetInputStream(body.get());
            reader.SetCurrentName("s-oxa");
            reader.SetElementEmpty(false);
            OxaElement::ReadXml(reader);
            reader.SetInputStream(outer);
        } else {
            OxaLogMessage("The compressed body of the document cannot be unpacked");
        }
    }
    m_compressedBody.reset();
    // Defaults are ensured before binding, so references to default fonts and colours bind.
    EnsureDefaultResources();
    // References read before their tables, or where the file has none, bind
    // now as they will when the document is read again.
    BindReferencesDeep(reader);
    if (OxaResourceTable* overlays = GetTable(OxaTableSlot::Overlay)) {
        overlays->BindReferencesDeep(reader);
    }
    // m_loaded is set only when the read produced children.
    if (!m_children.IsEmpty()) {
        m_loaded = true;
    }
}

bool OxaDocument::WriteHead(OxaXmlAgent& writer)
{
    // Page-by-page writing (WriteHead, WritePage per element, then WriteEnd) is never compressed,
    // so compressed is written as false.
    m_compressed = false;
    WriteRootStart(writer);
    for (const SlotInfo& info : kSlots) {
        if (OxaResourceTable* table = GetTable(info.slot)) {
            table->WriteXml(writer);
        }
    }
    return true;
}

void OxaDocument::WriteRootStart(OxaXmlAgent& writer)
{
    writer.SetDocumentTypeName("s-oxa");
    writer.WriteProlog();
    writer.BeginElement("s-oxa");
    const bool fixed = OxaGetApplication().IsFixedOutput();
    // Version and creator are overwritten on every save, and id is cleared under fixed output;
    // created is always the current time, not m_created.
    m_version = fixed ? kOxaFixedDocumentVersion : kOxaDocumentVersion;
    if (fixed) {
        m_id = "";
    }
    OxaWString name;
    if (OxaGetApplication().GetName(name)) {
        m_creator = OxaString(name);
    }
    const bool skip = writer.GetSkipDefaults();
    if (!skip || !m_id.IsEmpty()) {
        writer.WriteAttribute("id", m_id.c_str());
    }
    writer.WriteAttribute("version", m_version.c_str());
    if (!skip || !m_creator.Equals(kOxaCreatorText)) {
        writer.WriteAttribute("creator", m_creator.c_str());
    }
    writer.WriteAttribute("created", OxaFormatTimestamp().c_str());
    if (!skip || !m_description.IsEmpty()) {
        writer.WriteAttribute("description", m_description.c_str());
    }
    if (!skip || m_compressed) {
        writer.WriteAttribute("compressed", OxaFormatBool(m_compressed));
    }
    writer.BeginContent();
}

void OxaDocument::WriteTablesAndChildren(OxaXmlAgent& writer)
{
    for (const SlotInfo& info : kSlots) {
        if (OxaResourceTable* table = GetTable(info.slot)) {
            table->WriteXml(writer);
        }
    }
    OxaElement::WriteXml(writer);
}

bool OxaDocument::WriteXml(OxaXmlAgent& writer)
{
    // Every KvDF page is loaded first, so a lazily read document writes all its pages.
    LoadAllPages();
    WriteRootStart(writer);
    if (!m_compressed) {
        WriteTablesAndChildren(writer);
    } else {
        OxaOutStream* out = writer.GetOutputStream();
        // Tables and children go to memory first. Only a non-empty body that compresses and
        // encodes is written, as raw text between the root tags.
        OxaMemoryStream body(1024);
        writer.SetOutputStream(&body);
        WriteTablesAndChildren(writer);
        writer.SetOutputStream(out);
        if (body.GetLength() > 0 && body.Compress() && body.EncodeBase64() && out) {
            out->Write(body.GetData(), body.GetLength());
        }
    }
    writer.SetElementEmpty(false);
    writer.EndElement("s-oxa");
    return writer.IsOutputGood();
}

bool OxaDocument::WritePage(OxaXmlAgent& writer, OxaElement* element)
{
    m_compressed = false;
    if (element) {
        element->WriteXml(writer);
    }
    return true;
}

bool OxaDocument::WriteEnd(OxaXmlAgent& writer)
{
    writer.SetElementEmpty(false);
    // Closes the root under the name WriteRootStart set.
    writer.EndElement(writer.GetDocumentTypeName());
    return true;
}

// ---------------------------------------------------------------------------
// Element protocol

bool OxaDocument::SetParentDeep(OxaElement* parent)
{
    for (std::unique_ptr<OxaResourceTable>& table : m_tables) {
        if (table) {
            // Tables are parented to this document, not to the given parent.
            table->SetParentDeep(this);
        }
    }
    return OxaElement::SetParentDeep(parent);
}

bool OxaDocument::GetAttribute(const char* name, OxaString& value) const
{
    if (Is(name, "id")) {
        value = m_id;
    } else if (Is(name, "version")) {
        value = m_version;
    } else if (Is(name, "creator")) {
        value = m_creator;
    } else if (Is(name, "created")) {
        value = m_created;
    } else if (Is(name, "description")) {
        value = m_description;
    } else if (Is(name, "compressed")) {
        value = OxaFormatBool(m_compressed);
    } else {
        return false;
    }
    return true;
}

bool OxaDocument::SetAttribute(const char* name, const char* value)
{
    if (Is(name, "id")) {
        m_id = value;
    } else if (Is(name, "version")) {
        m_version = value;
    } else if (Is(name, "creator")) {
        m_creator = value;
    } else if (Is(name, "created")) {
        m_created = value;
    } else if (Is(name, "description")) {
        m_description = value;
    } else if (Is(name, "compressed")) {
        // Only 'yes', in any case, turns compression on; null or any other value turns it off.
        m_compressed = value && OxaCompareNoCase(value, "yes") == 0;
    } else {
        return false;
    }
    return true;
}

OxaElement* OxaDocument::CreateChild(const char* name)
{
    if (Is(name, "page")) {
        return AppendNew<OxaPage>();
    }
    if (Is(name, "fragment")) {
        return AppendNew<OxaFragment>();
    }
    OxaTableSlot slot;
    if (SlotOfName(name, slot)) {
        // A table element reads into the document's own table of that kind, so two such elements
        // read into one table.
        return TableOf(slot);
    }
    if (OxaXmlAgent::IsTextName(name) && m_compressed) {
        if (!m_compressedBody) {
            m_compressedBody = std::make_unique<OxaMemoryStream>(1024);
        }
        return this;
    }
    if (Is(name, "bookmark")) {
        return AppendNew<OxaBookmark>();
    }
    return nullptr;
}

void* OxaDocument::FindUse(FindQuery query, int32_t id)
{
    // Overlays are searched first, then each child in order; the first non-null use is returned.
    if (OxaResourceTable* overlays = GetTable(OxaTableSlot::Overlay)) {
        if (void* use = (overlays->*query)(id)) {
            return use;
        }
    }
    for (OxaElement* child : m_children) {
        if (child) {
            if (void* use = (child->*query)(id)) {
                return use;
            }
        }
    }
    return nullptr;
}

void* OxaDocument::FindImageUse(int32_t id)
{
    return FindUse(&OxaElement::FindImageUse, id);
}

void* OxaDocument::FindFontUse(int32_t id)
{
    return FindUse(&OxaElement::FindFontUse, id);
}

void* OxaDocument::FindColorUse(int32_t id)
{
    return FindUse(&OxaElement::FindColorUse, id);
}

void* OxaDocument::FindOverlayUse(int32_t id)
{
    return FindUse(&OxaElement::FindOverlayUse, id);
}

int32_t OxaDocument::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId},
        {"version", kPropVersion},
        {"creator", kPropCreator},
        {"created", kPropCreated},
        {"description", kPropDescription},
        {"fonttable", kPropFontTable},
        {"colortable", kPropColorTable},
        {"imagetable", kPropImageTable},
        {"propertytable", kPropPropertyTable},
        {"overlaytable", kPropOverlayTable},
        {"typefacetable", kPropTypefaceTable},
    };
    // The document has no enumerated properties.
    if (enumeration) {
        return 0;
    }
    return PropertyNumberOf(name, kProperties);
}

int32_t OxaDocument::GetChildClassNumber(const char* className)
{
    const int32_t number = OxaElementClassNumber(className);
    // These are the only classes accepted as children from KvDF; bookmarks are not among them.
    switch (number) {
    case kOxaClassPage:
    case kOxaClassFragment:
    case kOxaClassFontTable:
    case kOxaClassColorTable:
    case kOxaClassPropertyTable:
    case kOxaClassImageDataTable:
    case kOxaClassOverlayTable:
    case kOxaClassTypeResourceTable:
        return number;
    // Four units in the order given, so that each case lists values in the box's own order: edges
    // from minimum y clockwise, corners from (minimum x, minimum y) clockwise.
    default:
        return 0;
    }
}

bool OxaDocument::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropId:
        sdf.ReadString(m_id, type, converter);
        return true;
    case kPropVersion:
        sdf.ReadString(m_version, type, converter);
        return true;
    case kPropCreator:
        sdf.ReadString(m_creator, type, converter);
        return true;
    case kPropCreated:
        sdf.ReadString(m_created, type, converter);
        return true;
    case kPropDescription:
        sdf.ReadString(m_description, type, converter);
        return true;
    case kPropFontTable:
    case kPropColorTable:
    case kPropImageTable:
    case kPropPropertyTable:
    case kPropOverlayTable:
    case kPropTypefaceTable:
        // All six table keys are read in the same way, as children of the document.
        sdf.ReadChildren(*this, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaDocument::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    sdf.WriteString(table, "id", kPropId, m_id.Get(), "");
    // KvDF defaults differ from the XML ones: a version equal to kKvdfDefaultVersion is treated as
    // the default.
    sdf.WriteString(table, "version", kPropVersion, m_version.Get(), kKvdfDefaultVersion);
    sdf.WriteString(table, "creator", kPropCreator, m_creator.Get(), kOxaCreatorText);
    sdf.WriteString(table, "created", kPropCreated, m_created.Get(), "");
    sdf.WriteString(table, "description", kPropDescription, m_description.Get(), "");
    // Tables follow kKvdfTableOrder, where image data comes before property, unlike the XML order
    // in kSlots; a missing table is skipped.
    for (OxaTableSlot slot : kKvdfTableOrder) {
        if (OxaResourceTable* resources = GetTable(slot)) {
            const SlotInfo& info = InfoOf(slot);
            sdf.WriteChild(table, OxaElementClassName(info.classNumber), info.property, resources, flag);
        }
    }
    return true;
}
