// OxaOverlay: a layout that a document borrows as a whole (a form
// background, a letterhead), kept in the document's overlay table and drawn
// by overlay references at their positions.
//
// An embedded overlay holds its content as fragments. A linked overlay names
// another layout file, which is read on demand: the file is looked for in
// the document's folder and then in data/overlays/ below the installation
// folder, loaded like any layout document, and its first page becomes the
// overlay's one fragment while its fonts, colours and other resources are
// merged into the borrowing document.
//
// Overlays may reach themselves: content that refers to its own overlay,
// two overlays that refer to each other, a file that links itself (which
// the table's reuse of linked overlays by source turns into a reference to
// the same overlay). An overlay is therefore marked while it is drawn,
// prepared or searched; a visit that comes back to it does nothing (logged
// once), and overlays load and draw inside one another only to a fixed
// depth.
#pragma once

#include "render/base/oxa_string.h"
#include "render/document/resources/oxa_resource.h"

#include <cstdint>
#include <memory>

class OxaInStream;

class OxaOverlay : public OxaResource {
public:
    enum Type : int32_t { kLinked = 0, kEmbedded = 1 };
    // A linked file larger than this is not loaded.
    static constexpr int64_t kMaxFileSize = int64_t(64) << 20;
    // Overlays loaded while another is being loaded, and overlays drawn
    // inside one another, go no deeper than this.
    static constexpr int kMaxLoadNesting = 8;
    static constexpr int kMaxVisitNesting = 16;

    OxaOverlay();
    // The id, type, source, resource and copies of the fragments.
    OxaOverlay(const OxaOverlay& other);
    ~OxaOverlay() override;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaOverlay>(*this); }
    OxaOverlay* AsOverlay() override { return this; }

    // 0 linked; any other value behaves as embedded.
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    bool IsLinked() const { return m_type == kLinked; }
    const OxaWString& GetSource() const { return m_source; }
    void SetSource(const OxaWString& source) { m_source = source; }
    const OxaWString& GetResource() const { return m_resource; }
    void SetResource(const OxaWString& resource) { m_resource = resource; }
    bool HasContent() const { return !m_children.IsEmpty(); }

    // Loads missing content (a linked overlay only with a driver that loads
    // linked overlays), then prepares the fragments with the driver. Nothing
    // with a driver that skips overlays.
    void Prepare(OxaDriver& driver) override { Prepare(&driver); }
    void Prepare(OxaDriver* driver);
    // Finds the source file (the document's folder, then data/overlays/
    // below the installation folder) and merges it; false, logged, when it
    // is not found or cannot be read.
    bool LoadContent();
    // Loads the stream as a layout document, merges its resources into the
    // owning document and takes its first page as the one fragment. Linked
    // files of the stream are looked for in `linkBase`. False without an
    // owning document or without a page.
    bool MergeContent(OxaInStream& stream, const OxaWString& linkBase = OxaWString());
    // Renders every fragment with the driver, in list order.
    void Render(OxaDriver& driver);

    // --- element protocol ------------------------------------------------------
    OxaList* GetChildren() override { return &m_children; }
    // "fragment": a new fragment of the content.
    OxaElement* CreateChild(const char* name) override;
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    // A linked overlay writes no content.
    bool WriteXml(OxaXmlAgent& writer) override;
    void* FindImageUse(int32_t id) override;
    void* FindFontUse(int32_t id) override;
    void* FindColorUse(int32_t id) override;
    void* FindOverlayUse(int32_t id) override;

    const char* GetClassName() const override { return "overlay"; }
    int32_t GetClassNumber() const override { return kOxaClassOverlay; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    class Visit;
    using FindQuery = void* (OxaElement::*)(int32_t);
    void* FindInContent(FindQuery query, int32_t id);
    void LogOnce(const char* text);

    int32_t m_type = kEmbedded;
    OxaWString m_source {u""};
    OxaWString m_resource;
    OxaChildList m_children;
    // Set while the overlay is drawn or prepared, and while it is searched.
    bool m_visiting = false;
    bool m_searching = false;
    uint64_t m_searchedIn = 0; // the last search that looked into it
    bool m_logged = false;
};
