/*
 * Maps element class numbers to their stored names and back, and gives every layout document
 * element its shared base behaviour. ReadXml is a general XML reader: it turns each attribute into
 * a SetAttribute call and each child tag into a CreateChild call. It reads the new child
 * recursively, then calls OnReadEnd and BindReferences on the element. Recursive walks write the
 * children's XML, bind references again and repair parent links. Child management takes ownership
 * of what it is given, and copies are made before the old children are deleted. The KvDF helpers
 * create children by class number and write child lists, and the resource queries answer the first
 * use they find, depth first in list order.
 */
#include "render/document/elements/oxa_element.h"

#include "render/base/oxa_budget.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pairs a class number with the name under which that class is stored; kClasses is searched
// linearly in both directions.
struct ClassEntry {
    int32_t number;
    const char* name;
};

// One entry per named class, 42 in all, each number and each name appearing once, so the two
// lookups below are inverses. Numbers not listed, such as 14, have no name. Some stored names
// differ from the enum names: kOxaClassImageDataTable is "imagetable", kOxaClassTextWidths is
// "widths" and kOxaClassTypeResource is "typeface".
constexpr ClassEntry kClasses[] = {
    {kOxaClassDocument, "document"},
    {kOxaClassPage, "page"},
    {kOxaClassPageTree, "pagetree"},
    {kOxaClassFont, "font"},
    {kOxaClassFontTable, "fonttable"},
    {kOxaClassColor, "color"},
    {kOxaClassColorTable, "colortable"},
    {kOxaClassGrid, "grid"},
    {kOxaClassGridTable, "gridtable"},
    {kOxaClassProperty, "property"},
    {kOxaClassPropertyTable, "propertytable"},
    {kOxaClassImageData, "imagedata"},
    {kOxaClassImageDataTable, "imagetable"},
    {kOxaClassGroup, "group"},
    {kOxaClassLine, "line"},
    {kOxaClassBox, "box"},
    {kOxaClassOval, "oval"},
    {kOxaClassImage, "image"},
    {kOxaClassLabel, "label"},
    {kOxaClassPolygon, "polygon"},
    {kOxaClassPath, "path"},
    {kOxaClassBarcode, "barcode"},
    {kOxaClassLink, "link"},
    {kOxaClassCharacters, "characters"},
    {kOxaClassParagraph, "paragraph"},
    {kOxaClassLinebreak, "linebreak"},
    {kOxaClassBaseline, "baseline"},
    {kOxaClassFontref, "fontref"},
    {kOxaClassColorref, "colorref"},
    {kOxaClassHyphen, "hyphen"},
    {kOxaClassFixedSpace, "fixedspace"},
    {kOxaClassFragment, "fragment"},
    {kOxaClassTextWidths, "widths"},
    {kOxaClassBackColorref, "backcolorref"},
    {kOxaClassClipPath, "clippath"},
    {kOxaClassLanguage, "language"},
    {kOxaClassBookmark, "bookmark"},
    {kOxaClassOverlayRef, "overlayref"},
    {kOxaClassOverlay, "overlay"},
    {kOxaClassOverlayTable, "overlaytable"},
    {kOxaClassTypeResource, "typeface"},
    {kOxaClassTypeResourceTable, "typefacetable"},
};

} // namespace

// A linear scan of kClasses. Unlisted numbers, kOxaClassNone included, give null; for example, 3
// gives "pagetree" and 14 gives null.
const char* OxaElementClassName(int32_t number)
{
    for (const ClassEntry& entry : kClasses) {
        if (entry.number == number) {
            return entry.name;
        }
    }
    return nullptr;
}

// Compares with strcmp, so case matters: "Group" gives kOxaClassNone, while "group" gives
// kOxaClassGroup.
int32_t OxaElementClassNumber(const char* name)
{
    if (!name) {
        return kOxaClassNone;
    }
    for (const ClassEntry& entry : kClasses) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.number;
        }
    }
    return kOxaClassNone;
}

// ---------------------------------------------------------------------------
// Layout XML

void OxaElement::ReadXml(OxaXmlAgent& reader)
{
    // A text node carries no attributes or children. Its token becomes the "content" attribute
    // only when it is non-empty, and the method returns before OnReadEnd and BindReferences.
    if (OxaXmlAgent::IsTextName(reader.GetCurrentName())) {
        if (reader.GetTokenLength() > 0) {
            SetAttribute("content", reader.GetToken());
        }
        return;
    }

    // The name is copied before the value is asked for, so it does not depend on the reader's name
    // pointer staying valid. A missing value reaches SetAttribute as an empty string, never as
    // null. Every attribute is passed on, including those the class does not know.
    while (const char* attributeName = reader.NextAttributeName()) {
        const std::string name(attributeName);
        const char* value = reader.NextAttributeValue();
        SetAttribute(name.c_str(), value ? value : "");
    }

    // For a self-closing tag the element is complete as soon as its attributes are read, so
    // OnReadEnd runs at once.
    if (reader.IsElementEmpty()) {
        // A content target that an attribute asked for has no content to
        // take here; it must not catch the content of a later element.
        reader.TakePendingContent();
        OnReadEnd();
        BindReferences(reader);
        return;
    }

    // A content target that SetAttribute registered, such as a blob's data stream, receives the
    // text right after the start tag before any child is read.
    if (OxaMemoryStream* target = reader.TakePendingContent()) {
        reader.ReadContent(target);
    }

    // Children up to the element's own end tag. Child tags of the element's
    // own name nest (a group inside a group); the reader skips children
    // nested too deeply.
    const std::string ownName(reader.GetCurrentName());
    // The callback runs once for each child tag. Answering false makes the reader skip that child
    // together with all of its content. The result is true only if the element's own end tag was
    // reached.
    const bool ended = reader.ReadChildren(ownName.c_str(), [&](const char* name) {
        // A text child is renamed to the single text name, so both CreateChild and the child's own
        // ReadXml see the same name.
        if (OxaXmlAgent::IsTextName(name)) {
            reader.SetCurrentName(OxaXmlAgent::kTextName);
        }
        // Past the document's budget of elements a child is skipped unmade.
        if (!OxaTakeLoadedElement()) {
            return false;
        }
        // The element's own CreateChild is tried first, then the reader's fallback factory. A
        // child that the fallback makes is appended to the factory, not to this element.
        OxaElement* child = CreateChild(name);
        if (!child) {
            if (OxaElement* factory = reader.GetFallbackFactory()) {
                child = factory->CreateChild(name);
            }
        }
        if (!child) {
            return false;
        }
        // The child reads itself recursively from the position just after its tag name.
        child->ReadXml(reader);
        return true;
    });
    // Drops any content target that a child left pending, so it cannot take the text of a later
    // sibling.
    reader.TakePendingContent();
    // When the input ends early, OnReadEnd is left out at every open level, while BindReferences
    // still runs for what was read.
    if (ended) {
        OnReadEnd();
    }
    BindReferences(reader);
}

// Works pre-order: the element binds first, then each non-null child binds its own subtree.
void OxaElement::BindReferencesDeep(const OxaXmlAgent& reader)
{
    BindReferences(reader);
    if (OxaList* children = GetChildren()) {
        for (OxaElement* child : *children) {
            if (child) {
                child->BindReferencesDeep(reader);
            }
        }
    }
}

// The KvDF reader calls this for each child it has finished reading. Only children that are
// OxaElements get OnPropertiesRead.
void OxaElement::Reserved(KelvSdf::KvPersistClass* child)
{
    if (OxaElement* element = dynamic_cast<OxaElement*>(child)) {
        element->OnPropertiesRead();
    }
}

// Null entries in the child list are passed over. Each child writes its own tag and its own
// subtree.
bool OxaElement::WriteXml(OxaXmlAgent& writer)
{
    bool result = true;
    if (OxaList* children = GetChildren()) {
        for (OxaElement* child : *children) {
            if (child) {
                result = child->WriteXml(writer);
            }
        }
    }
    return result;
}

// For example, with x equal to 0, a default of "0" and a writer that skips defaults, nothing is
// written but true is still answered. With x equal to 12, x="12" is written. Defaults are compared
// as text.
bool OxaElement::WriteAttribute(const char* name, OxaXmlAgent& writer) const
{
    OxaString value;
    if (!GetAttribute(name, value)) {
        return false;
    }
    if (writer.GetSkipDefaults()) {
        OxaString defaultValue;
        if (GetDefaultAttribute(name, defaultValue) && defaultValue.Str() == value.Str()) {
            return true;
        }
    }
    writer.WriteAttribute(name, value.c_str());
    return true;
}

// Unlike WriteAttribute, the caller decides whether the value counts as a default; no comparison
// with GetDefaultAttribute is made.
void OxaElement::WriteAttributeUnless(OxaXmlAgent& writer, const char* name, bool isDefault) const
{
    if (isDefault && writer.GetSkipDefaults()) {
        return;
    }
    OxaString value;
    if (GetAttribute(name, value)) {
        writer.WriteAttribute(name, value.Get());
    }
}

// ---------------------------------------------------------------------------
// Children and parent

OxaElement* OxaElement::GetFirstChild() const
{
    // Goes through GetChildList so that a const element still reaches the overridden GetChildren;
    // a leaf or an empty list gives null.
    const OxaList* children = GetChildList();
    return children && !children->IsEmpty() ? children->First()->value : nullptr;
}

// Sets this element's own parent first, then makes each child point to this element, all the way
// down.
bool OxaElement::SetParentDeep(OxaElement* parent)
{
    SetParent(parent);
    bool result = true;
    if (OxaList* children = GetChildren()) {
        for (OxaElement* child : *children) {
            if (child) {
                result = child->SetParentDeep(this);
            }
        }
    }
    return result;
}

// Each slot is nulled before its element is deleted, so the list's Clear, and the list's own
// clean-up of what is left, never see a pointer that was already deleted.
void OxaElement::DeleteChildren()
{
    OxaList* children = GetChildren();
    if (!children) {
        return;
    }
    for (OxaListNode* node = children->First(); node != children->End(); node = node->next) {
        OxaElement* element = std::exchange(node->value, nullptr);
        delete element;
    }
    children->Clear();
}

// Ownership is released only after Append succeeds. On every false return the unique_ptr still
// owns the child and deletes it.
bool OxaElement::AppendChild(std::unique_ptr<OxaElement> child)
{
    OxaList* children = GetChildren();
    if (!child || !children) {
        return false;
    }
    if (!children->Append(child.get())) {
        return false;
    }
    child.release()->SetParent(this);
    return true;
}

// Find looks only at direct children, so a grandchild gives false and nothing is deleted. The node
// is unlinked before the child is deleted.
bool OxaElement::RemoveChild(OxaElement* child)
{
    OxaList* children = GetChildren();
    if (!child || !children) {
        return false;
    }
    OxaListNode* node = children->Find(child);
    if (!node) {
        return false;
    }
    children->Erase(node);
    delete child;
    return true;
}

// The leaf check comes before Clone, so no copy is made that would only be thrown away. A Clone
// that gives null makes AppendChild answer false and this method answer null.
OxaElement* OxaElement::AppendClone(const OxaElement* element)
{
    if (!element || !GetChildren()) {
        return nullptr;
    }
    std::unique_ptr<OxaElement> clone = element->Clone();
    OxaElement* raw = clone.get();
    return AppendChild(std::move(clone)) ? raw : nullptr;
}

// Copying from itself is a no-op. The parent pointer is taken from the source along with the
// children. For a leaf, or a source without a list, no copies are made, and DeleteChildren returns
// at once.
void OxaElement::CopyChildrenFrom(const OxaElement& source)
{
    if (&source == this) {
        return;
    }
    m_parent = source.m_parent;
    // The copies are made before the old children go, so that a source that
    // lies below this element is still whole while it is copied.
    std::vector<std::unique_ptr<OxaElement>> copies;
    const OxaList* from = source.GetChildList();
    const bool copy = from && GetChildren();
    if (copy) {
        copies.reserve(static_cast<size_t>(from->GetCount()));
        for (const OxaElement* child : *from) {
            if (child) {
                // A child whose Clone gives null is left out, so the copy may have fewer children
                // than the source.
                if (std::unique_ptr<OxaElement> clone = child->Clone()) {
                    copies.push_back(std::move(clone));
                }
            }
        }
    }
    // When the source lies below this element, it is deleted here. For example, a root copying
    // from its own child group already holds clones of that group's children and now appends only
    // those clones.
    DeleteChildren();
    for (std::unique_ptr<OxaElement>& clone : copies) {
        AppendChild(std::move(clone));
    }
}

// ---------------------------------------------------------------------------
// KvDF helpers

bool OxaElement::CreateChildOfClass(int32_t classNumber, KvPersistClass*& child)
{
    // The out parameter is cleared first, so it is null on every false return.
    child = nullptr;
    const char* name = OxaElementClassName(classNumber);
    // The page tree has a class number but is not an element, so it is never created as a child.
    if (!name || classNumber == kOxaClassPageTree) {
        return false;
    }
    // The container must accept the class name under that same number. For example, a container
    // that accepts only groups and lines answers 0 for "oval", so an oval child is refused.
    if (GetChildClassNumber(name) != classNumber) {
        return false;
    }
    child = CreateChild(name);
    return child != nullptr;
}

// An exact, linear search. The first table entry with a matching name wins.
int32_t OxaElement::PropertyNumberOf(const char* name, std::span<const PropertyName> properties)
{
    if (!name) {
        return 0;
    }
    for (const PropertyName& property : properties) {
        if (std::strcmp(property.name, name) == 0) {
            return property.number;
        }
    }
    return 0;
}

// A leaf or an empty list writes nothing. Null entries are left out of the list that is passed on
// to the KvDF writer.
void OxaElement::WriteChildElements(
    KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, const char* name, int32_t key, bool separate, int32_t flag)
{
    const OxaList* children = GetChildren();
    if (!children || children->IsEmpty()) {
        return;
    }
    std::vector<KvPersistClass*> list;
    list.reserve(static_cast<size_t>(children->GetCount()));
    for (OxaElement* child : *children) {
        if (child) {
            list.push_back(child);
        }
    }
    sdf.WriteChildren(table, name, key, list, separate, flag);
}

// ---------------------------------------------------------------------------
// Resource use

void* OxaElement::FindInChildren(FindQuery query, int32_t id)
{
    // The member pointer is called on each child through virtual dispatch. A child's override can
    // answer for itself, while a container falls back here and searches its own children, which
    // gives a depth-first search whose first hit ends it.
    if (OxaList* children = GetChildren()) {
        for (OxaElement* child : *children) {
            if (child) {
                if (void* use = (child->*query)(id)) {
                    return use;
                }
            }
        }
    }
    return nullptr;
}

void* OxaElement::FindImageUse(int32_t id)
{
    // Each of the four base queries only searches the children. A leaf that does not override a
    // query therefore answers null.
    return FindInChildren(&OxaElement::FindImageUse, id);
}

void* OxaElement::FindFontUse(int32_t id)
{
    return FindInChildren(&OxaElement::FindFontUse, id);
}

void* OxaElement::FindColorUse(int32_t id)
{
    return FindInChildren(&OxaElement::FindColorUse, id);
}

void* OxaElement::FindOverlayUse(int32_t id)
{
    return FindInChildren(&OxaElement::FindOverlayUse, id);
}
