/*
 * Keeps every typed value as text: SetText normalises the input for its type and the getters parse
 * that text back. Attributes pair a name with such a value. Barcode owns its attributes and copies
 * them deeply on copy or assignment. It makes its symbology object through CreateImplementation on
 * the first GetImplementation call, and on later calls the kept object takes the barcode's current
 * attributes again.
 */
#include "render/barcode/barcode.h"

#include "render/barcode/factory.h"
#include "render/barcode/implementation.h"

#include <utility>

namespace KelvBarcode {

bool Value::SetText(const char16_t* text)
{
    if (!text) {
        return false;
    }
    switch (m_type) {
    case kValueBool:
        // "true" is stored before the checks, so a text that is neither true nor false returns
        // false but leaves the value holding "true".
        m_text.Assign(u"true");
        if (CompareNoCase(text, u"true") == 0 || Compare(text, u"1") == 0) {
            return true;
        }
        if (CompareNoCase(text, u"false") == 0 || Compare(text, u"0") == 0) {
            m_text.Assign(u"false");
            return true;
        }
        return false;
    case kValueChar:
        if (WideLength(text) != 1) {
            return false;
        }
        m_text.Assign(text);
        return true;
    case kValueInt:
        // Any text is accepted and stored as FromLong's form of ToLong's result, so GetInt later
        // parses a normalised number rather than the caller's spelling.
        m_text = FromLong(ToLong(text, 10));
        return true;
    case kValueReal:
        m_text = FromReal(ToReal(text));
        return true;
    case kValueText:
        m_text.Assign(text);
        return true;
    default:
        return false;
    }
}

bool Value::GetBool(bool& value) const
{
    if (m_type != kValueBool) {
        return false;
    }
    value = m_text.EqualsNoCase(u"true");
    return true;
}

bool Value::GetChar(uint8_t& value) const
{
    if (m_type != kValueChar || m_text.Length() > 1) {
        return false;
    }
    value = m_text.IsEmpty() ? 0 : static_cast<uint8_t>(m_text[0] & 0xFF);
    return true;
}

bool Value::GetInt(int32_t& value) const
{
    if (m_type != kValueInt) {
        return false;
    }
    value = ToLong(m_text.c_str(), 10);
    return true;
}

bool Value::GetUnsigned(uint32_t& value) const
{
    int32_t signedValue = 0;
    if (!GetInt(signedValue)) {
        return false;
    }
    // A negative int wraps: -1 becomes 4294967295.
    value = static_cast<uint32_t>(signedValue);
    return true;
}

bool Value::GetReal(double& value) const
{
    if (m_type != kValueReal) {
        return false;
    }
    value = m_text.IsEmpty() ? 0.0 : ToReal(m_text.c_str());
    return true;
}

Attribute::Attribute(const char16_t* name, int32_t type, const char16_t* text)
    : m_name(name)
{
    m_value.SetType(type);
    // SetText's result is ignored, so an unusable text still yields an attribute, holding whatever
    // SetText left.
    m_value.SetText(text);
}

Barcode::Barcode() = default;

Barcode::Barcode(const Barcode& other)
    : m_typeName(other.m_typeName)
{
    // The implementation is not copied; the copy makes its own on the first GetImplementation
    // call.
    SetAttributes(other.m_attributes);
}

Barcode::~Barcode() = default;

Barcode& Barcode::operator=(const Barcode& other)
{
    if (this == &other) {
        return *this;
    }
    m_typeName = other.m_typeName;
    SetAttributes(other.m_attributes);
    // Only an assignee that already had an implementation rebuilds it, and only when the source
    // has one too. The new one is made from *this after the type name and attributes are replaced,
    // and its error is thrown away.
    if (m_implementation) {
        m_implementation.reset();
        if (other.m_implementation) {
            Error discarded;
            m_implementation = CreateImplementation(*this, discarded);
        }
    }
    return *this;
}

bool Barcode::AddAttribute(std::unique_ptr<Attribute> attribute)
{
    if (!attribute || attribute->IsInvalid()) {
        return false;
    }
    m_attributes.push_back(std::move(attribute));
    return true;
}

void Barcode::SetAttributes(const AttributeList& attributes)
{
    // Without this guard, clear() would empty the very list being copied.
    if (&attributes == &m_attributes) {
        return;
    }
    m_attributes.clear();
    for (const auto& attribute : attributes) {
        auto copy = std::make_unique<Attribute>();
        copy->SetName(attribute->GetName().c_str());
        copy->GetValue().SetType(attribute->GetValue().GetType());
        // The raw text is copied so the copy is not re-normalised by SetText.
        copy->GetValue().SetRawText(attribute->GetValue().GetText().c_str());
        m_attributes.push_back(std::move(copy));
    }
}

const Attribute* Barcode::FindAttribute(const char16_t* name) const
{
    if (!name || !*name) {
        return nullptr;
    }
    for (const auto& attribute : m_attributes) {
        // The comparison is case-sensitive; with duplicate names the earliest added attribute
        // wins.
        if (!attribute->GetName().IsEmpty() && attribute->GetName() == std::u16string_view(name)) {
            return attribute.get();
        }
    }
    return nullptr;
}

Attribute* Barcode::FindAttribute(const char16_t* name)
{
    return const_cast<Attribute*>(std::as_const(*this).FindAttribute(name));
}

Implementation* Barcode::GetImplementation(Error& error)
{
    if (m_implementation) {
        // Re-reading the attributes lets an AddAttribute made after the first call take effect;
        // error is left untouched on this path.
        m_implementation->TakeAttributes(*this);
        return m_implementation.get();
    }
    m_implementation = CreateImplementation(*this, error);
    if (!m_implementation && (error.code == kErrorAttributes || error.code == kErrorUnknownType)) {
        // Only for these two codes is the type name appended, so the message names the symbology
        // that failed.
        error.text.Append(m_typeName.View());
    }
    return m_implementation.get();
}

} // namespace KelvBarcode
