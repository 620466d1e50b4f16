// A reference from an element to a resource of its document, as the
// element hands it to the driver while it is prepared.
//
// The reference names the resource by id (0: none). While the id is 0 it
// may own an inline resource (a font or colour written into the element
// itself); resolving it against the document's table finds or adds the
// table's equal resource, deletes the inline one, points to the table's and
// takes its id. A resolved reference borrows the table's resource.
//
// Font and colour references (in graphics and as text items) and overlay
// references hold an OxaResourceRef; an image element holds an OxaImageRef,
// which adds the name of its file.
#pragma once

#include "render/base/oxa_string.h"
#include "render/document/resources/oxa_resource.h"

#include <cstdint>
#include <memory>

class OxaResourceRef {
public:
    OxaResourceRef() = default;
    explicit OxaResourceRef(int32_t id)
        : m_id(id)
    {
    }
    // A copy has the id and a copy of the inline resource; it points to the
    // same table resource.
    OxaResourceRef(const OxaResourceRef& other);
    OxaResourceRef& operator=(const OxaResourceRef& other);
    OxaResourceRef(OxaResourceRef&& other) noexcept;
    OxaResourceRef& operator=(OxaResourceRef&& other) noexcept;
    virtual ~OxaResourceRef();

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    // The table's resource it points to, else its inline resource, else null.
    OxaResource* GetResource() const;
    OxaResource* GetInline() const { return m_inline.get(); }
    void SetInline(std::unique_ptr<OxaResource> resource);
    // Points to a table's resource (borrowed; null forgets it).
    void PointTo(OxaResource* resource) { m_resource = resource; }
    // Deletes the inline resource, points to the table's resource and takes
    // its id.
    void Bind(OxaResource& resource);

    // The mark of the last renumbering of the id (0: none), so that one
    // merge renumbers a reference once.
    uint64_t GetRenumberStamp() const { return m_renumberStamp; }
    void SetRenumberStamp(uint64_t stamp) { m_renumberStamp = stamp; }

private:
    int32_t m_id = 0;
    uint64_t m_renumberStamp = 0;
    OxaResource* m_resource = nullptr;
    std::unique_ptr<OxaResource> m_inline;
};

// An image element's reference to its image data: the id and the file the
// image names, from which a linked entry is made when the id names none.
class OxaImageRef : public OxaResourceRef {
public:
    OxaImageRef() = default;
    OxaImageRef(int32_t id, const OxaWString& source)
        : OxaResourceRef(id)
        , m_source(source)
    {
    }

    const OxaWString& GetSource() const { return m_source; }
    void SetSource(const OxaWString& source) { m_source = source; }

private:
    OxaWString m_source;
};
