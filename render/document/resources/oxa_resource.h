// Resources and resource tables: the shared objects of a layout document
// (fonts, colours, grids, properties, image data, type resources,
// overlays) and the tables that hold them below the document and its pages.
//
// Elements refer to a resource by its id (0: none); ids are local to one
// table. A table owns its resources in insertion order, hands out the
// smallest id that none of them uses, finds a resource by id and finds or
// adds an equal one. Every table is an OxaResourceTable; each kind of table
// is a small class that names its element and its entries' class.
//
// A resource kind plugs in by deriving from OxaResource (answering its kind
// query and IsSameResource, its equality rule) and by making its table's
// NewEntry answer a new default resource of the kind; until then a table
// reads no entries. The hooks below (Resolve, AddDefaultEntries,
// ImportEntry, MergeFrom, FindOrAddLink, LoadLinked) have the behaviour of
// the plain kinds; fonts, colours, image data, overlays and properties
// override the ones their kind needs.
#pragma once

#include "render/document/elements/oxa_element.h"

#include <cstdint>
#include <memory>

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

    // The smallest positive id that no resource of the table uses.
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
};

class OxaColorTable : public OxaTableOf<OxaColorTable, kOxaClassColorTable, kOxaClassColor> {
public:
    OxaColorTable* AsColorTable() override { return this; }
};

class OxaGridTable : public OxaTableOf<OxaGridTable, kOxaClassGridTable, kOxaClassGrid> {
public:
    OxaGridTable* AsGridTable() override { return this; }
};

class OxaPropertyTable : public OxaTableOf<OxaPropertyTable, kOxaClassPropertyTable, kOxaClassProperty> {
public:
    OxaPropertyTable* AsPropertyTable() override { return this; }
};

class OxaImageDataTable : public OxaTableOf<OxaImageDataTable, kOxaClassImageDataTable, kOxaClassImageData> {
public:
    OxaImageDataTable* AsImageDataTable() override { return this; }
    // The linked (not embedded) entry for a file name, found or added under
    // the next id; null while the image-data kind has no class.
    OxaResource* FindOrAddLink(const OxaWString& source);
};

class OxaOverlayTable : public OxaTableOf<OxaOverlayTable, kOxaClassOverlayTable, kOxaClassOverlay> {
public:
    OxaOverlayTable* AsOverlayTable() override { return this; }
    // Loads the content of the linked overlays that have none (each
    // resolved against the table's link base).
    virtual void LoadLinked(OxaDriver& driver) { (void)driver; }
};

class OxaTypeResourceTable
    : public OxaTableOf<OxaTypeResourceTable, kOxaClassTypeResourceTable, kOxaClassTypeResource> {
public:
    OxaTypeResourceTable* AsTypeResourceTable() override { return this; }
};

// A copy of a table, of the table's own class, with `parent` as parent.
template <typename Table> std::unique_ptr<Table> OxaCloneTable(const Table& table, OxaElement* parent)
{
    std::unique_ptr<Table> copy(static_cast<Table*>(table.Clone().release()));
    copy->SetParent(parent);
    return copy;
}
