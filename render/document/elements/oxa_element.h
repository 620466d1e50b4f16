// OxaElement: the base of every node of a layout document.
//
// One protocol persists, builds and walks every element of the tree:
//
// - the KvDF container reads and writes an element as an object of a
//   numbered class with numbered properties (the KvPersistClass operations,
//   whose base behaviour an element inherits unchanged);
// - layout XML is read by one general reader (ReadXml): every attribute
//   becomes a SetAttribute call and every child tag a CreateChild call; each
//   class writes itself in WriteXml;
// - containers keep their children in an OxaChildList and answer it from
//   GetChildren; every child knows its container as parent;
// - kind queries (AsGraphic, AsDocument, ...) answer the element as a more
//   specific kind or null, and every walk uses them in place of casts;
// - the Find...Use queries tell whether a resource id is used anywhere
//   below an element.
//
// A container owns its children: AppendChild takes them over, RemoveChild
// and DeleteChildren delete them, and the container's child list deletes
// whatever is left when the container goes.
#pragma once

#include "render/base/oxa_string.h"
#include "render/document/elements/oxa_list.h"
#include "render/document/kvdf/kv_persist.h"

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

class OxaXmlAgent;
class OxaDriver;
class OxaDocument;
class OxaFragment;
class OxaResourceTable;
class OxaResource;
class OxaGraphic;
class OxaText;
class OxaLink;
class OxaBookmark;
class OxaLanguage;

namespace KelvSdf {
class KvSdf;
class KvSdfPropTable;
} // namespace KelvSdf

// The class numbers under which the element classes are stored in a KvDF
// container; OxaElementClassName gives the class name of each.
enum OxaClassNumber : int32_t {
    kOxaClassNone = 0,
    kOxaClassDocument = 1,
    kOxaClassPage = 2,
    kOxaClassPageTree = 3, // the document's list of pages, not an element
    kOxaClassFont = 4,
    kOxaClassFontTable = 5,
    kOxaClassColor = 6,
    kOxaClassColorTable = 7,
    kOxaClassGrid = 8,
    kOxaClassGridTable = 9,
    kOxaClassProperty = 10,
    kOxaClassPropertyTable = 11,
    kOxaClassImageData = 12,
    kOxaClassImageDataTable = 13,
    kOxaClassGroup = 15,
    kOxaClassLine = 16,
    kOxaClassBox = 17,
    kOxaClassOval = 18,
    kOxaClassImage = 19,
    kOxaClassLabel = 20,
    kOxaClassPolygon = 21,
    kOxaClassPath = 22,
    kOxaClassBarcode = 23,
    kOxaClassLink = 24,
    kOxaClassCharacters = 25, // characters and variables
    kOxaClassParagraph = 26,
    kOxaClassLinebreak = 27,
    kOxaClassBaseline = 28,
    kOxaClassFontref = 29,
    kOxaClassColorref = 30,
    kOxaClassHyphen = 31,
    kOxaClassFixedSpace = 32,
    kOxaClassFragment = 33,
    kOxaClassTextWidths = 34,
    kOxaClassBackColorref = 35,
    kOxaClassClipPath = 36,
    kOxaClassLanguage = 37,
    kOxaClassBookmark = 38,
    kOxaClassOverlayRef = 48,
    kOxaClassOverlay = 49,
    kOxaClassOverlayTable = 50,
    kOxaClassTypeResource = 51,
    kOxaClassTypeResourceTable = 52,
};

// The class name of a class number ("pagetree" for 3), or null.
const char* OxaElementClassName(int32_t number);
// The class number of a class name (compared exactly), or 0.
int32_t OxaElementClassNumber(const char* name);

class OxaElement : public KelvSdf::KvPersistClass {
public:
    OxaElement() = default;
    OxaElement& operator=(const OxaElement&) = delete;
    ~OxaElement() override = default;

    // --- persistence ---------------------------------------------------------
    // ReadProperty, WriteProperties, GetClassName, GetClassNumber,
    // GetPropertyNumber, GetChildClassNumber and Reserved come from
    // KvPersistClass: false, true, null, 0, 0, 0 and nothing in the base.
    // A child of a class that GetChildClassNumber accepts is the one
    // CreateChild makes for the class name (CreateChildOfClass).
    bool CreateChildByClassNumber(int32_t key, KelvSdf::KvPersistClass*& child) override
    {
        return CreateChildOfClass(key, child);
    }
    // A child the KvDF reader has read finishes its reading
    // (OnPropertiesRead).
    void Reserved(KelvSdf::KvPersistClass* child) override;
    // Called when the KvDF reader has read every property of the element;
    // the kinds finish what the properties left to do, as their layout XML
    // readers do at the end of an element. The base does nothing.
    virtual void OnPropertiesRead() { }

    virtual OxaElement* AsElement() { return this; }

    // A deep copy of the element and what it owns. A copy is free-standing
    // until it is appended, but keeps its source's parent pointer meanwhile.
    virtual std::unique_ptr<OxaElement> Clone() const = 0;
    // A copy without entries where the class has entries (resource tables);
    // Clone otherwise.
    virtual std::unique_ptr<OxaElement> CloneEmpty() const { return Clone(); }

    // --- layout XML ------------------------------------------------------------
    // The general reader: called when the reader's current name is the
    // element's own tag, just after the name. Reads the attributes into
    // SetAttribute, then the children into CreateChild (or the reader's
    // fallback factory) up to the element's own end tag, and calls
    // OnReadEnd unless the input ended first. A text line (current name
    // "#text") becomes the attribute "content".
    virtual void ReadXml(OxaXmlAgent& reader);
    // The base writes each child in list order and answers the last child's
    // result (true without children); every class writes its own tag.
    virtual bool WriteXml(OxaXmlAgent& writer);

    virtual bool GetAttribute(const char* name, OxaString& value) const
    {
        (void)name, (void)value;
        return false;
    }
    virtual bool SetAttribute(const char* name, const char* value)
    {
        (void)name, (void)value;
        return false;
    }
    virtual bool GetDefaultAttribute(const char* name, OxaString& value) const
    {
        (void)name, (void)value;
        return false;
    }
    // Writes the attribute's text from GetAttribute, or nothing when the
    // writer skips defaults and the text equals GetDefaultAttribute's. False
    // when the element has no such attribute.
    virtual bool WriteAttribute(const char* name, OxaXmlAgent& writer) const;
    // Writes the attribute's text from GetAttribute unless the writer skips
    // defaults and `isDefault` holds; an attribute that gives no text is not
    // written.
    void WriteAttributeUnless(OxaXmlAgent& writer, const char* name, bool isDefault) const;

    // A new child for a tag (ASCII case ignored), appended by the container,
    // or an element that reads in its place (an existing table, the element
    // itself); null when the tag is not the container's.
    virtual OxaElement* CreateChild(const char* name)
    {
        (void)name;
        return nullptr;
    }
    // Called when the XML reader has read the element completely.
    virtual void OnReadEnd() { }
    // Binds the element's own resource references to the tables of the
    // document being read: called by the general reader when the element
    // is read, and for every element again once the whole document is read
    // and every table exists, so that a reference read before its table
    // (or without one) binds as it will when the document is read again.
    // The base does nothing.
    virtual void BindReferences(const OxaXmlAgent& reader) { (void)reader; }
    // BindReferences of the element and of everything below it.
    void BindReferencesDeep(const OxaXmlAgent& reader);

    // --- children and parent -------------------------------------------------
    // The child list, or null for a leaf.
    virtual OxaList* GetChildren() { return nullptr; }
    // The child list of a const element (GetChildren is the one to override).
    const OxaList* GetChildList() const { return const_cast<OxaElement*>(this)->GetChildren(); }
    virtual OxaElement* GetFirstChild() const;
    OxaElement* GetParent() const { return m_parent; }
    virtual void SetParent(OxaElement* parent) { m_parent = parent; }
    // Sets the parent, then repairs the parent links of the whole subtree.
    // Answers the last child's result (true without children).
    virtual bool SetParentDeep(OxaElement* parent);
    // Deletes every child, then clears the list.
    virtual void DeleteChildren();
    // Takes the element over as the last child. False for a null element or
    // a leaf; the element is then deleted.
    virtual bool AppendChild(std::unique_ptr<OxaElement> child);
    // Unlinks and deletes a child; false, deleting nothing, when the element
    // is not a child.
    virtual bool RemoveChild(OxaElement* child);
    // Appends a Clone of the element and answers it; null for a leaf or
    // when the element gives no copy.
    virtual OxaElement* AppendClone(const OxaElement* element);

    // Makes a T, appends it and answers it (null for a leaf).
    template <typename T, typename... Args> T* AppendNew(Args&&... args)
    {
        static_assert(std::is_base_of_v<OxaElement, T>);
        auto child = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = child.get();
        return AppendChild(std::move(child)) ? raw : nullptr;
    }

    // --- kinds -----------------------------------------------------------------
    virtual OxaDocument* AsDocument() { return nullptr; }
    virtual OxaFragment* AsFragment() { return nullptr; }
    virtual OxaResourceTable* AsResourceTable() { return nullptr; }
    virtual OxaResource* AsResource() { return nullptr; }
    virtual OxaGraphic* AsGraphic() { return nullptr; }
    virtual OxaText* AsText() { return nullptr; }
    virtual OxaLink* AsLink() { return nullptr; }
    virtual OxaBookmark* AsBookmark() { return nullptr; }
    virtual OxaLanguage* AsLanguage() { return nullptr; }

    // --- drawing -----------------------------------------------------------------
    // The preparation before the element is drawn with the driver: it hands
    // its resource references to the driver's Resolve operations or lays
    // itself out. The page walk calls it on fragments, graphics, bookmarks
    // and languages; the base does nothing.
    virtual void Prepare(OxaDriver& driver) { (void)driver; }

    // --- resource use ------------------------------------------------------------
    // Non-null (the element, or the reference inside it that names the id)
    // when the element or anything below it uses the resource id. The base
    // answers the first non-null answer of the children.
    virtual void* FindImageUse(int32_t id);
    virtual void* FindFontUse(int32_t id);
    virtual void* FindColorUse(int32_t id);
    virtual void* FindOverlayUse(int32_t id);

protected:
    // A copy starts with its source's parent pointer and no children; the
    // class's copy constructor then calls CopyChildrenFrom.
    OxaElement(const OxaElement& other)
        : KvPersistClass(other)
        , m_parent(other.m_parent)
    {
    }

    // The first step of every copy: takes the source's parent pointer and
    // replaces the children with copies of the source's children.
    void CopyChildrenFrom(const OxaElement& source);

    // CreateChildByClassNumber for containers whose child keys are class
    // numbers: the child that CreateChild makes for the class name, when
    // GetChildClassNumber accepts that class.
    bool CreateChildOfClass(int32_t classNumber, KvPersistClass*& child);
    // A property's number from a table of names (compared exactly); 0 for
    // a null name or one the table does not hold.
    struct PropertyName {
        const char* name;
        int32_t number;
    };
    static int32_t PropertyNumberOf(const char* name, std::span<const PropertyName> properties);
    // Writes the children as the property `name`/`key`: each child as an
    // object of its own class (separate), or all as one list of the first
    // child's class (only for children of one class).
    void WriteChildElements(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, const char* name, int32_t key,
        bool separate, int32_t flag);

private:
    using FindQuery = void* (OxaElement::*)(int32_t);
    void* FindInChildren(FindQuery query, int32_t id);

    OxaElement* m_parent = nullptr;
};
