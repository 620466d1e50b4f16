// OxaDocument: the root of a layout document and the object behind every
// OXA_ handle.
//
// Its children are pages, fragments and bookmarks; it owns the six resource
// tables the elements refer to by id (typefaces, fonts, colours, image
// data, properties, overlays). It reads and writes the root element "s-oxa"
// of layout XML (also with a compressed body) and its properties in the
// KvDF container, loads itself from a stream or a file in whichever form it
// comes (a raster image, KvDF, layout XML: oxa_document_io.cpp), and hands
// itself to a driver for preparing and drawing.
//
// A document read from KvDF keeps the container open and reads its pages
// when they are first asked for (GetPage); page indices are those of the
// container's page tree, and the loaded pages stand among the children in
// that order.
//
// Linked files (images, overlays) are resolved against the document's link
// base: the folder of the file it was read from, or for a stream the
// application's link base. The document hands it to its tables and, with
// its name, to every driver that draws it.
#pragma once

#include "render/base/oxa_budget.h"
#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_element.h"
#include "render/document/resources/oxa_resource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class OxaDriver;
class OxaFragment;
class OxaPage;
class OxaLabel;

namespace KelvSdf {
class KvSdf;
}

// The creator text of documents this library writes.
inline constexpr char kOxaCreatorText[] = "S-OXA Engine 1.06.001";
// The version text written into documents, and the one written in the
// fixed-output mode.
inline constexpr char kOxaDocumentVersion[] = "1.06.002";
inline constexpr char kOxaFixedDocumentVersion[] = "1.06.001";
// The KvDF version of the containers this library writes.
inline constexpr uint32_t kOxaKvdfVersion = 0x60002;
// A KvDF page tree longer than this is refused.
inline constexpr int32_t kOxaMaxKvdfPages = int32_t(1) << 20;
// The raster import takes at most this many bytes of an image.
inline constexpr int64_t kOxaMaxRasterImportSize = int64_t(256) << 20;
// A layout document file larger than this is not loaded.
inline constexpr int64_t kOxaMaxDocumentFileSize = int64_t(1) << 30;

// The six tables of a document, in the order in which they are written.
enum class OxaTableSlot : int { TypeResource, Font, Color, Property, ImageData, Overlay };
inline constexpr int kOxaTableSlotCount = 6;

class OxaDocument : public OxaElement {
public:
    OxaDocument();
    // A copy of the children, texts, flags, source, link base and tables;
    // not of the KvDF state (pages not yet read are not copied).
    OxaDocument(const OxaDocument& other);
    ~OxaDocument() override;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaDocument>(*this); }
    OxaDocument* AsDocument() override { return this; }

    // --- texts and flags -------------------------------------------------------
    const OxaString& GetId() const { return m_id; }
    const OxaString& GetVersion() const { return m_version; }
    const OxaString& GetCreator() const { return m_creator; }
    const OxaString& GetDescription() const { return m_description; }
    bool IsCompressed() const { return m_compressed; }
    void SetCompressed(bool compressed) { m_compressed = compressed; }
    // Saves write KvDF instead of layout XML.
    bool GetSaveAsKvdf() const { return m_saveAsKvdf; }
    void SetSaveAsKvdf(bool kvdf) { m_saveAsKvdf = kvdf; }
    bool IsLoaded() const { return m_loaded; }
    bool IsKvdf() const { return m_kvdfReader != nullptr; }

    // The file the document was read from; empty for a stream.
    const OxaWString& GetSourcePath() const { return m_sourcePath; }
    void SetSourcePath(const OxaWString& path) { m_sourcePath = path; }
    // The folder its linked files are resolved against; handed to the tables.
    const OxaWString& GetLinkBase() const { return m_linkBase; }
    void SetLinkBase(const OxaWString& folder);

    // The viewing values of the exported interface.
    int32_t GetCurrentPage() const { return m_currentPage; }
    void SetCurrentPage(int32_t page) { m_currentPage = page; }
    double GetScale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }

    // What loading and drawing the document may cost (oxa_budget.h): every
    // load and every Render spend from it, Clear forgets what was spent.
    OxaDocumentBudget& Budget() { return m_budget; }
    const OxaDocumentBudget& Budget() const { return m_budget; }

    // --- tables ------------------------------------------------------------------
    OxaResourceTable* GetTable(OxaTableSlot slot) const { return m_tables[static_cast<int>(slot)].get(); }
    OxaTypeResourceTable* GetTypeResourceTable() const;
    OxaFontTable* GetFontTable() const;
    OxaColorTable* GetColorTable() const;
    OxaImageDataTable* GetImageDataTable() const;
    OxaPropertyTable* GetPropertyTable() const;
    OxaOverlayTable* GetOverlayTable() const;
    // Puts a table in the slot of its kind, replacing the one there; false
    // for a null table or one of no document kind.
    bool SetTable(std::unique_ptr<OxaResourceTable> table);
    // Creates the tables the document lacks: the font table with a default
    // font, the colour table with transparent, black and white (also where
    // these two are empty), and the image-data, property, overlay and
    // typeface tables empty.
    void EnsureDefaultResources();

    // --- pages -------------------------------------------------------------------
    // The number of fragments (pages included) among the children; for a
    // document read from KvDF, the length of its page tree. GetPage takes
    // indices below it.
    int32_t GetFragmentCount() const;
    // The number of pages among the children; for a document read from
    // KvDF, the length of its page tree.
    int32_t GetPageCount() const;
    // The index-th fragment (pages included) among the children, or null;
    // a KvDF document reads the page when first asked for it.
    OxaFragment* GetPage(int32_t index);
    // The "size" of the first page, both zero without a page.
    void GetPageSize(OxaUnit& width, OxaUnit& height);
    // The first child of the page that is a label, or null.
    OxaLabel* GetFirstLabel(int32_t pageIndex);
    bool RemoveNode(OxaListNode* node);
    // Removes and deletes the index-th child of any kind.
    bool RemoveAt(int32_t index);
    // Drops the content of the node's fragment.
    bool ReleaseNode(OxaListNode* node);
    // A page read from KvDF is removed so that GetPage reads it again;
    // otherwise the index-th child's content is dropped.
    bool ReleasePage(int32_t index);
    // Reads every page of a KvDF document that has not been read yet, so
    // that the children hold the whole document in page order. False when a
    // page cannot be read.
    bool LoadAllPages();

    // --- emptying ----------------------------------------------------------------
    // Deletes the tables and the children, drops the KvDF state and clears
    // the loaded flag; texts, source path and viewing values stay.
    void Clear();
    // Clear, then the version, creator and created texts empty and compressed
    // off.
    void Reset();

    // --- drawing -----------------------------------------------------------------
    // Hands the driver the tables, resolves the fonts and colours of the
    // tables (unless it keeps resources), loads linked and prepares overlays
    // (unless it skips them), then prepares the page at the index, or every
    // fragment and bookmark for a negative index.
    void Prepare(OxaDriver& driver, int32_t pageIndex);
    // Hands the driver the document's name, link base and tables, prepares
    // and draws the page at the index inside the document brackets; -1
    // draws every page when the driver renders all pages (else page 0), any
    // other negative index nothing.
    void Render(OxaDriver& driver, int32_t pageIndex);

    // --- loading and saving (oxa_document_io.cpp) ---------------------------------
    // Clears the document and reads the stream as a raster image, KvDF or
    // layout XML, in this order; answers whether it produced content. The
    // link base stays as the caller set it (the application's for the
    // exports).
    bool LoadFromStream(OxaInStream& stream);
    // Reads the whole file once and loads it as LoadFromStream does; true
    // once a file was read, whatever it held. The file's folder, made
    // absolute, becomes the link base. Anything but a regular file (a
    // folder, a FIFO, a device), or a file that cannot be read, answers
    // false at once and changes nothing.
    bool LoadFromFile(const OxaWString& path);
    bool SaveToStream(OxaOutStream& stream);
    // Writes the whole file beside the target and renames it over it; a
    // failed save leaves the old file whole.
    bool SaveToFile(const OxaWString& path);
    bool ImportRaster(OxaInStream& stream);
    bool ImportRasterFile(const OxaWString& path);
    bool LoadKvdf(OxaInStream& stream);
    bool LoadKvdf(const OxaWString& path);
    bool SaveKvdf(OxaOutStream& stream);
    bool SaveKvdf(const OxaWString& path);
    // Closes the KvDF container and forgets the pages not yet read.
    void ReleaseKvdf();

    // --- layout XML --------------------------------------------------------------
    // Reads the root "s-oxa" from the reader's input (also a compressed
    // body), completes the default resources and sets the loaded flag when
    // it found children. Nothing changes when there is no root.
    void ReadXml(OxaXmlAgent& reader) override;
    // The prolog, the root with its attributes, the tables and the children.
    bool WriteXml(OxaXmlAgent& writer) override;
    bool WriteHead(OxaXmlAgent& writer);
    bool WritePage(OxaXmlAgent& writer, OxaElement* element);
    bool WriteEnd(OxaXmlAgent& writer);

    // --- element protocol --------------------------------------------------------
    OxaList* GetChildren() override { return &m_children; }
    bool SetParentDeep(OxaElement* parent) override;
    void DeleteChildren() override { Clear(); }
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    OxaElement* CreateChild(const char* name) override;
    void* FindImageUse(int32_t id) override;
    void* FindFontUse(int32_t id) override;
    void* FindColorUse(int32_t id) override;
    void* FindOverlayUse(int32_t id) override;

    const char* GetClassName() const override { return "document"; }
    int32_t GetClassNumber() const override { return kOxaClassDocument; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    // The table of a slot, created (empty, parented, with the link base)
    // when missing.
    OxaResourceTable* TableOf(OxaTableSlot slot);
    void HandTablesTo(OxaDriver& driver);
    // Gives the XML reader the document's table slots, which the element
    // readers bind their references to.
    void HandTablesTo(OxaXmlAgent& reader);
    // Binds the references of the element and everything below it to the
    // document's tables, as the XML reader does (for what KvDF reads).
    void BindReferencesTo(OxaElement& element);
    // The prolog and the root's start tag with its attributes.
    void WriteRootStart(OxaXmlAgent& writer);
    void WriteTablesAndChildren(OxaXmlAgent& writer);
    // The child fragments in document order: a KvDF document reads every
    // page of its page tree.
    std::vector<OxaFragment*> FragmentsInOrder();
    using FindQuery = void* (OxaElement::*)(int32_t);
    void* FindUse(FindQuery query, int32_t id);
    // Moves a page just read from KvDF among the children so that the loaded
    // pages stand in page order.
    void PlaceKvdfPage(OxaFragment* page, int32_t index);
    // Puts the stream back after a probe: to p, or to its start when p is
    // unknown or where the stream stands.
    static void PutBack(OxaInStream& stream, int64_t position);
    // The load dispatch on a cleared document: a raster image, KvDF, layout
    // XML. `file` names the file the bytes came from, null for a stream.
    bool Dispatch(OxaInStream& stream, const OxaWString* file);

    // The fragments among the children in order, with the number of pages
    // before each, so that a page is found at once however long the
    // document; rebuilt when the child list has changed since.
    struct FragmentIndex {
        uint64_t changes = UINT64_MAX;
        std::vector<OxaFragment*> fragments;
        std::vector<int32_t> pagesBefore;
        int32_t pageCount = 0;
    };
    const FragmentIndex& Fragments() const;

    mutable FragmentIndex m_fragmentIndex;
    OxaString m_id;
    OxaString m_version {kOxaDocumentVersion};
    OxaString m_creator {kOxaCreatorText};
    OxaString m_created;
    OxaString m_description;
    bool m_compressed = false;
    bool m_saveAsKvdf = false;
    uint32_t m_kvdfVersion = kOxaKvdfVersion;
    std::unique_ptr<KelvSdf::KvSdf> m_kvdfReader;
    std::vector<OxaFragment*> m_pageCache; // one per page of the page tree; null until read
    // The read pages of a KvDF document: the page index of each, and the
    // child-list node of each by index, so that a page read out of order is
    // placed before the next read page at once. The nodes are those of the
    // child list as it was at `changes`; a change made elsewhere rebuilds
    // them with one walk.
    std::unordered_map<const OxaElement*, int32_t> m_kvdfPageIndex;
    struct KvdfPageNodes {
        uint64_t changes = UINT64_MAX;
        std::map<int32_t, OxaListNode*> nodes;
    };
    std::map<int32_t, OxaListNode*>& KvdfNodes();
    KvdfPageNodes m_kvdfPageNodes;
    std::unique_ptr<OxaResourceTable> m_tables[kOxaTableSlotCount];
    OxaWString m_sourcePath;
    OxaWString m_linkBase;
    OxaChildList m_children;
    bool m_loaded = false;
    std::unique_ptr<OxaMemoryStream> m_compressedBody;
    int32_t m_currentPage = 0;
    double m_scale = 1.0;
    OxaDocumentBudget m_budget;
};
