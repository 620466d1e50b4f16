/*
 * Implements copying and binding of a resource reference. A copy clones the inline resource and
 * shares the borrowed table pointer. Binding switches the reference from its inline resource to
 * the table's resource and takes that resource's id.
 */
#include "render/document/resources/oxa_resource_ref.h"

#include "render/document/resources/oxa_resource.h"

OxaResourceRef::OxaResourceRef(const OxaResourceRef& other)
{
    *this = other;
}

OxaResourceRef& OxaResourceRef::operator=(const OxaResourceRef& other)
{
    if (this == &other) {
        return *this;
    }
    // Stays null unless the other side owns an inline resource whose clone is a resource, so a
    // failed clone leaves the copy without one.
    std::unique_ptr<OxaResource> copy;
    if (other.m_inline) {
        std::unique_ptr<OxaElement> clone = other.m_inline->Clone();
        if (clone && clone->AsResource()) {
            copy.reset(clone.release()->AsResource());
        }
    }
    m_id = other.m_id;
    m_renumberStamp = other.m_renumberStamp;
    // The table resource is borrowed, so both references point to the same object.
    m_resource = other.m_resource;
    m_inline = std::move(copy);
    return *this;
}

OxaResourceRef::OxaResourceRef(OxaResourceRef&& other) noexcept = default;
OxaResourceRef& OxaResourceRef::operator=(OxaResourceRef&& other) noexcept = default;
OxaResourceRef::~OxaResourceRef() = default;

OxaResource* OxaResourceRef::GetResource() const
{
    return m_resource ? m_resource : m_inline.get();
}

void OxaResourceRef::SetInline(std::unique_ptr<OxaResource> resource)
{
    m_inline = std::move(resource);
}

void OxaResourceRef::Bind(OxaResource& resource)
{
    // Binding to its own inline resource keeps it, because resetting first would delete the
    // resource about to be pointed to.
    if (m_inline.get() != &resource) {
        m_inline.reset();
    }
    m_resource = &resource;
    m_id = resource.GetId();
}
