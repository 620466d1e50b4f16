// Resources and resource tables: the shared objects of a layout document
// (fonts, colours, grids, properties, image data, type resources,
// overlays) and the tables that hold them below the document and its pages.
//
// Elements refer to a resource by its id (0: none); ids are local to one
// table. A table owns its resources in insertion order, hands out the
// smallest id that none of them uses, finds a resource by id and finds or
// adds an equal one. Every table is an OxaResourceTable; each kind of table
// is a small class that names its element and its entries' class and adds
// the lookups of its kind.
//
// Each resource kind derives from OxaResource (answering its kind query and
// IsSameResource, its equality rule) and lives in a header of its own:
// oxa_font.h, oxa_color.h, oxa_grid.h (grids and properties),
// oxa_image_data.h, oxa_type_resource.h and oxa_overlay.h. The kind tables
// are declared here, with the kinds forward-declared, so that the document
// and the driver know them without the kinds; their kind operations are
// defined beside the kinds. A table's NewEntry makes the default resource
// of its kind, which the XML and KvDF readers fill.
#pragma once

#include "render/document/elements/oxa_element.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class OxaDriver;
class OxaTypeResource;
class OxaFont;
class OxaColor;
class OxaGrid;
class OxaProperty;
class OxaImageData;
class OxaOverlay;
class OxaFontTable;
class OxaColorTable;
class OxaGridTable;
class OxaPropertyTable;
class OxaImageDataTable;
class OxaOverlayTable;
class OxaTypeResourceTable;

class OxaResource : public OxaElement {
public:
    OxaResource() = default;
    explicit OxaResource(int32_t id)
        : m_id(id)
    {
    }

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    OxaResource* AsResource() override { return this; }
    virtual OxaTypeResource* AsTypeResource() { return nullptr; }
    virtual OxaFont* AsFont() { return nullptr; }
    virtual OxaColor* AsColor() { return nullptr; }
    virtual OxaGrid* AsGrid() { return nullptr; }
    virtual OxaProperty* AsProperty() { return nullptr; }
    virtual OxaImageData* AsImageData() { return nullptr; }
    virtual OxaOverlay* AsOverlay() { return nullptr; }

    // The kind's equality rule, by which tables share equal resources (the
    // id does not count). The base: only the same object is equal.
    virtual bool IsSameResource(const OxaResource& other) const { return &other == this; }
    // Makes the resource ready to be drawn with the driver: a font finds
    // its typeface, a colour parses its value text. The base does nothing.
    virtual void Resolve(OxaDriver& driver) { (void)driver; }

protected:
    OxaResource(const OxaResource& other) = default;

    // The id from an attribute's decimal text (an empty text keeps it).
    void SetIdText(const char* text);
    // The id from its KvDF value.
    void ReadIdProperty(KelvSdf::KvSdf& sdf, int type, KelvSdf::KvSdfProperty* converter);
    // Writes the attribute's text (GetAttribute) unless the writer skips
    // defaults and the attribute is at its default.
    void WriteAttributeUnless(OxaXmlAgent& writer, const char* name, bool isDefault) const;

private:
    int32_t m_id = 0;
};

class OxaResourceTable : public OxaElement {
public:
    OxaResourceTable() = default;

    OxaResourceTable* AsResourceTable() override { return this; }
    virtual OxaFontTable* AsFontTable() { return nullptr; }
    virtual OxaColorTable* AsColorTable() { return nullptr; }
    virtual OxaGridTable* AsGridTable() { return nullptr; }
    virtual OxaPropertyTable* AsPropertyTable() { return nullptr; }
    virtual OxaImageDataTable* AsImageDataTable() { return nullptr; }
    virtual OxaOverlayTable* AsOverlayTable() { return nullptr; }
    virtual OxaTypeResourceTable* AsTypeResourceTable() { return nullptr; }

    // The class of the table's entries ("font" for a font table).
    virtual int32_t GetEntryClassNumber() const = 0;
    const char* GetEntryClassName() const { return OxaElementClassName(GetEntryClassNumber()); }
    // A new default resource of the table's kind (id 0), not yet in the
    // table; null while the kind has no class.
    virtual std::unique_ptr<OxaResource> NewEntry() const { return nullptr; }

    int32_t GetCount() const { return m_entries.GetCount(); }
    // The resources in list order (entries that are not resources are
    // passed over by every operation).
    const OxaList& GetEntries() const { return m_entries; }

    // The smallest positive id that no resource of the table uses (0 only
    // when every positive id is taken). One pass over the used ids.
    int32_t NextId() const;
    // The first resource in list order with the id, or null.
    OxaResource* FindById(int32_t id) const;
    // The first resource that equals the given one by its kind's rule;
    // otherwise a clone of it under NextId, appended. The caller keeps what
    // it passed. Null only when no clone can be had.
    virtual OxaResource* FindOrAdd(const OxaResource& resource);
    // Appends a resource as it is (keeping its id) and answers it.
    OxaResource* Add(std::unique_ptr<OxaResource> resource);
    // Deletes a resource of the table; false when it is not one.
    bool Remove(OxaResource* resource);

    // The defaults a new table of the document gets (a font table one
    // default font, a colour table transparent, black and white).
    virtual void AddDefaultEntries() { }
    // Resolve of every resource, in list order.
    void ResolveAll(OxaDriver& driver);
    // Takes a resource of another document's table of this kind into this
    // one: reuses an equal one or adds a copy (copied: true). The overlay
    // table reuses linked overlays by their source.
    virtual OxaResource* ImportEntry(const OxaResource& resource, bool& copied);
    // Takes over what another table of this kind holds (the property table
    // sets its properties by name): the base imports every entry.
    virtual void MergeFrom(const OxaResourceTable& source);

    // The folder against which linked files of the table are resolved: the
    // folder of the document's file, or the link base of a document read
    // from a stream.
    const OxaWString& GetLinkBase() const { return m_linkBase; }
    void SetLinkBase(const OxaWString& folder) { m_linkBase = folder; }

    // --- element protocol ------------------------------------------------------
    OxaList* GetChildren() override { return &m_entries; }
    // The entry class's tag (ASCII case ignored): a new default resource,
    // appended; any other tag: null.
    OxaElement* CreateChild(const char* name) override;
    // Nothing at all for an empty table; otherwise the element with the
    // table's attributes and its entries.
    bool WriteXml(OxaXmlAgent& writer) override;
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    // A copy with copies of every entry (the class's copy constructor
    // calls this and then nothing more).
    OxaResourceTable(const OxaResourceTable& other);
    // Copies what a table holds besides its entries (an empty copy).
    void CopyTableState(const OxaResourceTable& other) { m_linkBase = other.m_linkBase; }
    // The table's own attributes in XML (the grid table has some).
    virtual void WriteTableAttributes(OxaXmlAgent& writer) { (void)writer; }
    // The first entry that the kind query answers, with the id (any id for
    // a null one), or null.
    template <typename Kind> Kind* FindKind(Kind* (OxaResource::*query)(), const int32_t* id) const
    {
        for (OxaElement* element : m_entries) {
            OxaResource* resource = element ? element->AsResource() : nullptr;
            Kind* kind = resource ? (resource->*query)() : nullptr;
            if (kind && (!id || resource->GetId() == *id)) {
                return kind;
            }
        }
        return nullptr;
    }

private:
    OxaChildList m_entries;
    OxaWString m_linkBase;
};

// The shared part of every kind of table: its class, its entries' class
// and its copies.
template <typename Self, int32_t kClassNumber, int32_t kEntryClassNumber> class OxaTableOf : public OxaResourceTable {
public:
    OxaTableOf() = default;

    const char* GetClassName() const override { return OxaElementClassName(kClassNumber); }
    int32_t GetClassNumber() const override { return kClassNumber; }
    int32_t GetEntryClassNumber() const override { return kEntryClassNumber; }
    std::unique_ptr<OxaElement> Clone() const override
    {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
    std::unique_ptr<OxaElement> CloneEmpty() const override
    {
        auto copy = std::make_unique<Self>();
        copy->SetParent(GetParent());
        copy->CopyTableState(*this);
        return copy;
    }

protected:
    OxaTableOf(const OxaTableOf& other) = default;
};

class OxaFontTable : public OxaTableOf<OxaFontTable, kOxaClassFontTable, kOxaClassFont> {
public:
    OxaFontTable* AsFontTable() override { return this; }
    std::unique_ptr<OxaResource> NewEntry() const override;
    // One default font.
    void AddDefaultEntries() override;

    using OxaResourceTable::FindOrAdd;
    // The first font with the id, or null.
    OxaFont* FindById(int32_t id) const;
    // The first font equal to the given one (OxaFont::Equals); otherwise a
    // copy under NextId, appended.
    OxaFont* FindOrAdd(const OxaFont& font);
    // The first entry when it is a font, else null.
    OxaFont* GetFirst() const;
};

class OxaColorTable : public OxaTableOf<OxaColorTable, kOxaClassColorTable, kOxaClassColor> {
public:
    OxaColorTable* AsColorTable() override { return this; }
    std::unique_ptr<OxaResource> NewEntry() const override;
    // Transparent, black (gray 0) and white (gray 1).
    void AddDefaultEntries() override;

    using OxaResourceTable::FindOrAdd;
    OxaColor* FindById(int32_t id) const;
    // The first colour equal to the given one (OxaColor::Equals), or null.
    OxaColor* FindEqual(const OxaColor& color) const;
    OxaColor* FindOrAdd(const OxaColor& color);
    // OxaColor::ParseValues on every colour in list order.
    void ParseAll();
};

class OxaGridTable : public OxaTableOf<OxaGridTable, kOxaClassGridTable, kOxaClassGrid> {
public:
    static constexpr int32_t kDefaultActive = 4;
    static constexpr int32_t kDefaultState = 1;

    OxaGridTable* AsGridTable() override { return this; }
    std::unique_ptr<OxaResource> NewEntry() const override;

    int32_t GetActive() const { return m_active; }
    void SetActive(int32_t active) { m_active = active; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }

    // "active" and "state" (names ASCII case ignored).
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void WriteTableAttributes(OxaXmlAgent& writer) override;

private:
    int32_t m_active = kDefaultActive;
    int32_t m_state = kDefaultState;
};

class OxaPropertyTable : public OxaTableOf<OxaPropertyTable, kOxaClassPropertyTable, kOxaClassProperty> {
public:
    OxaPropertyTable* AsPropertyTable() override { return this; }
    std::unique_ptr<OxaResource> NewEntry() const override;

    // The first property of the name (exact; a null name finds only a
    // property without name), or null.
    OxaProperty* FindByName(const char16_t* name) const;
    // Gives the first property of the name the value and type text (5);
    // without one, appends a new property. True.
    bool SetText(const char16_t* name, const char16_t* value);
    // The number as a measure's text without unit, type float (4).
    bool SetFloat(const char16_t* name, double value);
    // The number as decimal text, type int (3).
    bool SetInt(const char16_t* name, int32_t value);
    // SetText for every property of the other table, in order.
    void MergeFrom(const OxaResourceTable& source) override;
    // Nothing when no property has a name or a value (those write nothing),
    // as an empty table reads back as none.
    bool WriteXml(OxaXmlAgent& writer) override;
};

class OxaImageDataTable : public OxaTableOf<OxaImageDataTable, kOxaClassImageDataTable, kOxaClassImageData> {
public:
    OxaImageDataTable* AsImageDataTable() override { return this; }
    std::unique_ptr<OxaResource> NewEntry() const override;

    OxaImageData* FindById(int32_t id) const;
    // The first entry whose content holds exactly these bytes; null for no
    // bytes.
    OxaImageData* FindByContent(std::span<const uint8_t> bytes) const;
    // The id of the entry holding these bytes: an equal one, or a new
    // embedded entry under NextId named `name` (or "inline<id>.img"). 0 for
    // no bytes.
    int32_t AddEmbedded(std::span<const uint8_t> bytes, const OxaWString& name);
    // The same for a buffer the table takes over (dropped when an equal
    // entry exists); the new entry is named "inline<id>.img".
    OxaImageData* AddEmbeddedBuffer(std::vector<uint8_t> buffer);
    // Looks for a linked file against the table's link base and the
    // configured folders only (never as given, never the current
    // directory); true, with `path` replaced by the file found, when it is a
    // regular file.
    bool ResolveLink(OxaWString& path) const;
    // The linked (not embedded) entry for a file name, kept as written: an
    // entry of the same source, case ignored, or of another source that
    // resolves to the same file (ResolveLink), or a new one under NextId.
    // Null for an empty name.
    OxaResource* FindOrAddLink(const OxaWString& source, bool tmp = false);
    // Image data of another document: its bytes or its link, found or added
    // here (OxaImageData::AddToTable).
    OxaResource* ImportEntry(const OxaResource& resource, bool& copied) override;
};

class OxaOverlayTable : public OxaTableOf<OxaOverlayTable, kOxaClassOverlayTable, kOxaClassOverlay> {
public:
    OxaOverlayTable* AsOverlayTable() override { return this; }
    std::unique_ptr<OxaResource> NewEntry() const override;

    OxaOverlay* FindById(int32_t id) const;
    // Takes an overlay of another document: an overlay that gets its
    // content from its source (linked, or embedded without content) reuses
    // this table's overlay of the same kind and source (found: true);
    // otherwise a copy with its fragments is added under the lowest free
    // id. Null when no copy can be had.
    OxaOverlay* Import(const OxaOverlay& overlay, bool& found);
    OxaResource* ImportEntry(const OxaResource& resource, bool& copied) override;
    // Loads the content of the linked overlays that have none, in list
    // order.
    virtual void LoadLinked(OxaDriver& driver);
    // Prepares every overlay with the driver, in list order.
    void Prepare(OxaDriver& driver) override;
};

class OxaTypeResourceTable
    : public OxaTableOf<OxaTypeResourceTable, kOxaClassTypeResourceTable, kOxaClassTypeResource> {
public:
    OxaTypeResourceTable* AsTypeResourceTable() override { return this; }
    std::unique_ptr<OxaResource> NewEntry() const override;

    // The first type resource for the font's face name (case ignored) and
    // its bold and italic flags, or null.
    OxaTypeResource* FindForFont(const OxaFont& font) const;
};

// A copy of a table, of the table's own class, with `parent` as parent.
template <typename Table> std::unique_ptr<Table> OxaCloneTable(const Table& table, OxaElement* parent)
{
    std::unique_ptr<Table> copy(static_cast<Table*>(table.Clone().release()));
    copy->SetParent(parent);
    return copy;
}
