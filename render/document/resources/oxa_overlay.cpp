/*
 * Implements overlays, which are layouts a document borrows and draws through references to them.
 * Prepare loads content that is missing: LoadContent finds the source file, and MergeContent reads
 * it as a separate document, keeps its first page as the overlay's fragment and merges its
 * resources into the owning document. Render draws the fragments, and the Find*Use methods search
 * the children. A Visit marks an overlay while it is drawn, prepared or searched, and thread-local
 * counters bound the nesting of visits and loads, so overlays that reach themselves stop. The
 * overlay table imports overlays, reusing an entry of the same kind and source where the content
 * comes from a file.
 */
#include "render/document/resources/oxa_overlay.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/base/oxa_path.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/resources/oxa_resource_map.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <algorithm>
#include <vector>

namespace {

// KvDF keys of the overlay's properties; WriteProperties writes them and ReadProperty matches
// them, so both must keep the same numbers.
enum : int32_t {
    kPropChildren = 1,
    kPropId = 2,
    kPropType = 3,
    kPropSource = 4,
    kPropResource = 5,
};

// The folder below the installation folder where linked overlays are kept.
constexpr char16_t kOverlayFolder[] = u"data/overlays/";

// How deep overlays are loaded and visited inside one another on this
// thread.
thread_local int t_loadNesting = 0;
// Counts every entered Visit, whether it draws, prepares or searches, and is compared against
// kMaxVisitNesting (16).
thread_local int t_visitNesting = 0;
// Overlays searched inside one another, and the number of the search.
thread_local int t_searchNesting = 0;
// Advances only when an outermost search starts. Because it is at least 1 by the time any
// comparison is made, an overlay whose m_searchedIn is still 0 never counts as already searched.
thread_local uint64_t t_search = 0;
// The documents whose resources are being merged into another on this
// thread: their overlays were taken over before, and they go afterwards.
thread_local std::vector<const OxaDocument*> t_mergeSources;

// Scoped push and pop, so the documents form a stack that matches the nesting of the merges.
class MergeSource {
public:
    explicit MergeSource(const OxaDocument& document) { t_mergeSources.push_back(&document); }
    ~MergeSource() { t_mergeSources.pop_back(); }
    MergeSource(const MergeSource&) = delete;
    MergeSource& operator=(const MergeSource&) = delete;
};

// Starts at the parent, not at the element itself, and returns the nearest document above it, or
// null for a loose overlay.
OxaDocument* OwningDocument(const OxaElement& element)
{
    for (OxaElement* parent = element.GetParent(); parent; parent = parent->GetParent()) {
        if (OxaDocument* document = parent->AsDocument()) {
            return document;
        }
    }
    return nullptr;
}

// A null document is never a merge source; the stack is searched linearly.
bool IsMergeSource(const OxaDocument* document)
{
    return document && std::find(t_mergeSources.begin(), t_mergeSources.end(), document) != t_mergeSources.end();
}

// Raises the counter for the lifetime of its scope and lowers it again on every exit path.
class NestingGuard {
public:
    explicit NestingGuard(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~NestingGuard() { --m_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& m_depth;
};

// The folders a linked overlay is looked for in after the document's.
std::vector<OxaWString> OverlayFolders()
{
    // The list is empty when the application reports no installation path.
    std::vector<OxaWString> folders;
    OxaWString install;
    if (OxaGetApplication().GetInstallPath(install)) {
        std::u16string folder(install.View());
        // A separator is added only when it is missing, so "app" and "app/" both give
        // "app/data/overlays/".
        if (!OxaIsPathSeparator(folder.back())) {
            folder += u'/';
        }
        folder += kOverlayFolder;
        folders.emplace_back(folder);
    }
    return folders;
}

} // namespace

// Marks an overlay as visited (drawn or prepared, or searched) for as long
// as it lives; a visit that finds the mark set, or too many overlays inside
// one another, is refused.
class OxaOverlay::Visit {
public:
    // The member pointer selects m_visiting or m_searching, so searching an overlay while it is
    // being drawn is allowed, but drawing it twice is not. A refused visit leaves m_entered false,
    // so the destructor undoes nothing.
    Visit(OxaOverlay& overlay, bool OxaOverlay::*mark)
        : m_overlay(overlay)
        , m_mark(mark)
    {
        // The self-reference check comes before the depth check, so a cycle is reported as such
        // rather than as too deep.
        if (overlay.*mark) {
            overlay.LogOnce("An overlay that contains itself is not visited again: ");
            return;
        }
        if (t_visitNesting >= kMaxVisitNesting) {
            overlay.LogOnce("Overlays nested too deeply, not visited: ");
            return;
        }
        overlay.*mark = true;
        ++t_visitNesting;
        m_entered = true;
    }
    ~Visit()
    {
        if (m_entered) {
            m_overlay.*m_mark = false;
            --t_visitNesting;
        }
    }
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

    bool Entered() const { return m_entered; }

private:
    OxaOverlay& m_overlay;
    bool OxaOverlay::*m_mark;
    bool m_entered = false;
};

OxaOverlay::OxaOverlay() = default;

// The marks, m_searchedIn and m_logged take their defaults, so a copy made during a visit is
// neither marked nor silenced.
OxaOverlay::OxaOverlay(const OxaOverlay& other)
    : OxaResource(other)
    , m_type(other.m_type)
    , m_source(other.m_source)
    , m_resource(other.m_resource)
{
    CopyChildrenFrom(other);
}

OxaOverlay::~OxaOverlay() = default;

// Only the first message for each overlay is written, whatever its text. It names the source, or
// "overlay <id>" when the source is empty.
void OxaOverlay::LogOnce(const char* text)
{
    if (m_logged) {
        return;
    }
    m_logged = true;
    OxaLogEntry entry;
    entry.Log().WriteText(text);
    if (m_source.IsEmpty()) {
        entry.Log().WriteText("overlay ");
        entry.Log().WriteNumber(GetId());
    } else {
        entry.Log().WriteWideText(m_source);
    }
}

// ---------------------------------------------------------------------------
// Content

void OxaOverlay::Prepare(OxaDriver* driver)
{
    // Returns before marking, so a skipping driver neither loads nor prepares anything.
    if (driver && driver->Options().skipOverlays) {
        return;
    }
    Visit visit(*this, &OxaOverlay::m_visiting);
    if (!visit.Entered()) {
        return;
    }
    // An overlay of a document that is being merged into another needs no
    // content: the other document has taken its overlays over already.
    if (m_children.IsEmpty() && !IsMergeSource(OwningDocument(*this))) {
        // A linked overlay loads only with a driver that allows it. An embedded overlay with a
        // source loads even without a driver.
        if (m_type == kLinked) {
            if (driver && !driver->Options().noOverlayLoading) {
                LoadContent();
            }
        } else if (!m_source.IsEmpty()) {
            LoadContent();
        }
    }
    // Without a driver, only loading happens.
    if (!driver) {
        return;
    }
    // Children that are null or are not fragments are passed over.
    for (OxaElement* child : m_children) {
        if (OxaFragment* fragment = child ? child->AsFragment() : nullptr) {
            fragment->Prepare(*driver);
        }
    }
}

bool OxaOverlay::LoadContent()
{
    // The depth is checked before any file search. Loads that start while a merge is running see a
    // depth one higher, and at 8 they stop.
    if (t_loadNesting >= kMaxLoadNesting) {
        LogOnce("Linked overlays nested too deeply, not loaded: ");
        return false;
    }
    OxaWString base;
    // The link base comes from the parent only when the parent is a resource table; otherwise it
    // stays empty.
    if (OxaElement* parent = GetParent()) {
        if (OxaResourceTable* table = parent->AsResourceTable()) {
            base = table->GetLinkBase();
        }
    }
    OxaWString path(m_source);
    const std::vector<OxaWString> folders = OverlayFolders();
    // On success the found file is read from path, which started as the source text.
    if (!OxaFindDocumentFile(path, base, folders)) {
        OxaLogMessage("Linked overlay file not found: ", m_source);
        return false;
    }
    OxaMemoryStream bytes;
    if (!OxaReadRegularFile(path, kMaxFileSize, bytes)) {
        return false;
    }
    OxaWString folder;
    // The file's own folder becomes the link base of the loaded document, so files it links are
    // looked for beside it.
    OxaGetFileFolder(path, folder);
    NestingGuard nesting(t_loadNesting);
    return MergeContent(bytes, folder);
}

bool OxaOverlay::MergeContent(OxaInStream& stream, const OxaWString& linkBase)
{
    // An owner is required, because the loaded resources are merged into it.
    OxaDocument* owner = OwningDocument(*this);
    if (!owner) {
        return false;
    }
    // Creates the overlay table when it is missing, so the loaded file's overlays have somewhere
    // to be imported.
    if (!owner->GetOverlayTable() && !owner->CreateChild("overlaytable")) {
        return false;
    }

    // A local document that is destroyed on return; the content is cloned out of it first.
    OxaDocument loaded;
    // An empty link base falls back to the owner's.
    loaded.SetLinkBase(linkBase.IsEmpty() ? owner->GetLinkBase() : linkBase);
    loaded.LoadFromStream(stream);

    // Only the first page is taken; what only the other pages use goes.
    OxaFragment* first = loaded.GetPage(0);
    bool removed = false;
    OxaList* children = loaded.GetChildren();
    // The next node is saved before RemoveNode unlinks the current one. Only fragments other than
    // the first are removed; tables and other children stay.
    for (OxaListNode* node = children->First(); node != children->End();) {
        OxaListNode* next = node->next;
        OxaFragment* fragment = node->value ? node->value->AsFragment() : nullptr;
        if (fragment && fragment != first) {
            loaded.RemoveNode(node);
            removed = true;
        }
        node = next;
    }
    // Pruning happens only when pages were dropped, so a single-page file brings all its
    // resources, including unused ones.
    if (removed || loaded.GetFragmentCount() > 1) {
        OxaResourceMap::RemoveUnusedResources(loaded);
    }
    {
        // While this is set, Prepare on any overlay still owned by loaded skips loading, because
        // the owner receives those overlays through the merge.
        MergeSource merging(loaded);
        OxaResourceMap::MergeDocumentResources(*owner, loaded);
    }

    // The resources have already been merged even when this returns false.
    if (!first) {
        OxaLogMessage("Linked overlay did not have any content: ", m_source);
        return false;
    }
    OxaElement* created = CreateChild("fragment");
    OxaFragment* content = created ? created->AsFragment() : nullptr;
    if (!content) {
        return false;
    }
    // The new fragment takes the first page's size and clones of its children, not the page
    // itself.
    content->SetSize(first->GetWidth(), first->GetHeight());
    for (OxaElement* child : *first->GetChildren()) {
        if (child) {
            content->AppendClone(child);
        }
    }
    // Sets this overlay as the parent throughout the new content, so an OwningDocument walk from
    // inside reaches the owner.
    content->SetParentDeep(this);
    return true;
}

void OxaOverlay::Render(OxaDriver& driver)
{
    // Uses the same mark as Prepare, so a render of this overlay is refused while it is being
    // prepared, and the reverse.
    Visit visit(*this, &OxaOverlay::m_visiting);
    if (!visit.Entered()) {
        return;
    }
    for (OxaElement* child : m_children) {
        if (OxaFragment* fragment = child ? child->AsFragment() : nullptr) {
            fragment->Render(driver);
        }
    }
}

// Suppose overlay A refers to B twice. The outermost search of A sets t_search to n. The first
// reference searches B and stores n in it; the second finds n already stored and returns null at
// once. The outermost call itself is never skipped.
void* OxaOverlay::FindInContent(FindQuery query, int32_t id)
{
    // One search, from the outermost overlay searched, looks into each
    // overlay once: one searched already found no use (a use ends the
    // search), so that overlays reached by many references are not
    // searched again and again.
    if (t_searchNesting == 0) {
        ++t_search;
    } else if (m_searchedIn == t_search) {
        return nullptr;
    }
    // Set before the Visit, so an overlay whose visit is refused still counts as searched.
    m_searchedIn = t_search;
    Visit visit(*this, &OxaOverlay::m_searching);
    if (!visit.Entered()) {
        return nullptr;
    }
    // Built only after the visit has been entered, so nested calls from the children see a nonzero
    // nesting and compare search numbers.
    struct Nesting {
        Nesting() { ++t_searchNesting; }
        ~Nesting() { --t_searchNesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    } nesting;
    for (OxaElement* child : m_children) {
        if (child) {
            // The first non-null result ends the search and is returned as the child gave it.
            if (void* use = (child->*query)(id)) {
                return use;
            }
        }
    }
    return nullptr;
}

// Each of these public searches runs FindInContent with the matching element query.
void* OxaOverlay::FindImageUse(int32_t id)
{
    return FindInContent(&OxaElement::FindImageUse, id);
}

void* OxaOverlay::FindFontUse(int32_t id)
{
    return FindInContent(&OxaElement::FindFontUse, id);
}

void* OxaOverlay::FindColorUse(int32_t id)
{
    return FindInContent(&OxaElement::FindColorUse, id);
}

void* OxaOverlay::FindOverlayUse(int32_t id)
{
    return FindInContent(&OxaElement::FindOverlayUse, id);
}

// ---------------------------------------------------------------------------
// Layout XML

OxaElement* OxaOverlay::CreateChild(const char* name)
{
    // Any name other than "fragment" gets null, so that child is not created.
    return OxaIsName(name, "fragment") ? AppendNew<OxaFragment>() : nullptr;
}

bool OxaOverlay::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
    } else if (OxaIsName(name, "type")) {
        // Types other than 0 and 1 are written as an empty text.
        value = m_type == kLinked ? "link" : m_type == kEmbedded ? "embedded" : "";
    } else if (OxaIsName(name, "source")) {
        value = OxaUtf8Of(m_source).c_str();
    } else if (OxaIsName(name, "resource")) {
        value = OxaUtf8Of(m_resource).c_str();
    } else {
        return false;
    }
    return true;
}

bool OxaOverlay::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "id")) {
        SetIdText(value);
    } else if (OxaIsName(name, "type")) {
        // OxaIsName ignores case here, so "LINK" is linked, while any other text, the empty text
        // included, is embedded.
        m_type = OxaIsName(value, "link") ? kLinked : kEmbedded;
    } else if (OxaIsName(name, "source")) {
        m_source = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "resource")) {
        m_resource = OxaWideOfUtf8(value);
    } else {
        return false;
    }
    return true;
}

bool OxaOverlay::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("overlay");
    // Each attribute is left out when it holds its default: id 0, embedded type, or an empty
    // source or resource.
    WriteAttributeUnless(writer, "id", GetId() == 0);
    WriteAttributeUnless(writer, "type", m_type == kEmbedded);
    WriteAttributeUnless(writer, "source", m_source.IsEmpty());
    WriteAttributeUnless(writer, "resource", m_resource.IsEmpty());
    // A linked or childless overlay is written as a self-closing element, so a loaded link's
    // content never reaches XML.
    if (m_type == kLinked || m_children.IsEmpty()) {
        writer.CloseStartTag();
        writer.EndElement("overlay");
        return true;
    }
    writer.BeginContent();
    // The base class writes the fragments.
    OxaElement::WriteXml(writer);
    writer.SetElementEmpty(false);
    writer.EndElement("overlay");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaOverlay::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"children", kPropChildren},
        {"id", kPropId},
        {"type", kPropType},
        {"source", kPropSource},
        {"resource", kPropResource},
    };
    // Requests for enumeration values get 0; names are looked up in the table above.
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

int32_t OxaOverlay::GetChildClassNumber(const char* className)
{
    // Fragments are the only child class accepted; any other class gives 0.
    return OxaElementClassNumber(className) == kOxaClassFragment ? kOxaClassFragment : 0;
}

bool OxaOverlay::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropChildren:
        sdf.ReadChildren(*this, type, converter);
        return true;
    case kPropId:
        ReadIdProperty(sdf, type, converter);
        return true;
    case kPropType:
        sdf.ReadInt(m_type, type, converter);
        // Any other value is embedded, as layout XML reads a text other
        // than "link".
        if (m_type != kLinked) {
            m_type = kEmbedded;
        }
        return true;
    case kPropSource:
        sdf.ReadWideString(m_source, type, converter);
        return true;
    case kPropResource:
        sdf.ReadWideString(m_resource, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaOverlay::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    sdf.WriteInt(table, "id", kPropId, GetId(), 0);
    sdf.WriteInt(table, "type", kPropType, m_type, kEmbedded);
    sdf.WriteWideString(table, "source", kPropSource, m_source.Get(), u"");
    sdf.WriteWideString(table, "resource", kPropResource, m_resource.Get(), nullptr);
    // Children are written here even for a linked overlay, unlike in WriteXml, so content that was
    // loaded travels with the file.
    WriteChildElements(table, sdf, "children", kPropChildren, false, flag);
    return true;
}

// ---------------------------------------------------------------------------
// OxaOverlayTable

std::unique_ptr<OxaResource> OxaOverlayTable::NewEntry() const
{
    // A default entry is an embedded overlay with no source.
    return std::make_unique<OxaOverlay>();
}

OxaOverlay* OxaOverlayTable::FindById(int32_t id) const
{
    return FindKind(&OxaResource::AsOverlay, &id);
}

OxaOverlay* OxaOverlayTable::Import(const OxaOverlay& overlay, bool& found)
{
    found = false;
    // An overlay that takes its content from its source (a linked one, or
    // an embedded one still without content) is the overlay of the same
    // kind and source: copying the latter would load the file again for
    // every copy, without end when the file holds such an overlay itself.
    const bool fromSource = overlay.IsLinked() || (!overlay.HasContent() && !overlay.GetSource().IsEmpty());
    if (fromSource) {
        const OxaWString& source = overlay.GetSource();
        for (OxaElement* element : GetEntries()) {
            OxaResource* resource = element ? element->AsResource() : nullptr;
            OxaOverlay* entry = resource ? resource->AsOverlay() : nullptr;
            if (!entry || entry->IsLinked() != overlay.IsLinked()) {
                continue;
            }
            const OxaWString& own = entry->GetSource();
            // A null source matches only a null source. Otherwise the texts must be exactly equal,
            // and the kind already had to match.
            const bool same = source.IsNull() ? own.IsNull() : !own.IsNull() && own.Str() == source.Str();
            if (same) {
                found = true;
                return entry;
            }
        }
    }
    // The lowest id free before the copy joins the table.
    const int32_t id = NextId();
    // The copy carries clones of the fragments and replaces the id; in an empty table the first
    // copy gets 1.
    auto copy = std::make_unique<OxaOverlay>(overlay);
    copy->SetId(id);
    OxaResource* added = Add(std::move(copy));
    return added ? added->AsOverlay() : nullptr;
}

OxaResource* OxaOverlayTable::ImportEntry(const OxaResource& resource, bool& copied)
{
    // AsOverlay is not const, hence the cast; resources that are not overlays go to the base
    // table.
    const OxaOverlay* overlay = const_cast<OxaResource&>(resource).AsOverlay();
    if (!overlay) {
        return OxaResourceTable::ImportEntry(resource, copied);
    }
    bool found = false;
    OxaOverlay* entry = Import(*overlay, found);
    // Reported as copied only when a new entry was added.
    copied = entry && !found;
    return entry;
}

void OxaOverlayTable::LoadLinked(OxaDriver&)
{
    // Overlays that loading adds to the table are visited too: the walk
    // goes on to the nodes appended behind it.
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        OxaOverlay* overlay = resource ? resource->AsOverlay() : nullptr;
        // Only linked overlays without content load here; embedded overlays with a source wait for
        // Prepare. The driver is not used.
        if (overlay && overlay->IsLinked() && !overlay->HasContent()) {
            overlay->LoadContent();
        }
    }
}

void OxaOverlayTable::Prepare(OxaDriver& driver)
{
    // Each overlay is prepared in table order, and the driver's skip and no-loading options still
    // apply.
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        if (OxaOverlay* overlay = resource ? resource->AsOverlay() : nullptr) {
            overlay->Prepare(&driver);
        }
    }
}
