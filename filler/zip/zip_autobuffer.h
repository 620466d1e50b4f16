// The owned byte buffer of the zip library: raw names, comments, passwords,
// read and write buffers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

// Owns a heap byte array together with its length; copying duplicates the bytes, and moving
// transfers the array.
class CZipAutoBuffer {
public:
    CZipAutoBuffer() = default;
    explicit CZipAutoBuffer(std::uint32_t size, bool zero = false) { Allocate(size, zero); }
    // The copy constructor goes through assignment, which reallocates to the other buffer's length
    // and copies its bytes.
    CZipAutoBuffer(const CZipAutoBuffer& other) { *this = other; }
    CZipAutoBuffer& operator=(const CZipAutoBuffer& other)
    {
        if (this != &other) {
            Allocate(other.m_length);
            if (m_length)
                std::memcpy(m_data.get(), other.m_data.get(), m_length);
        }
        return *this;
    }
    // The defaulted move leaves the source's data null but its length unchanged.
    CZipAutoBuffer(CZipAutoBuffer&&) noexcept = default;
    CZipAutoBuffer& operator=(CZipAutoBuffer&&) noexcept = default;
    virtual ~CZipAutoBuffer() = default;

    // Keeps the buffer when it already has `size` bytes; contents are not
    // preserved across a size change.
    std::uint8_t* Allocate(std::uint32_t size, bool zero = false)
    {
        // The buffer is reallocated only on a size change; the zero fill applies either way.
        if (size != m_length) {
            Release();
            // A size of 0 leaves no allocation, so GetBuffer returns null.
            if (size)
                m_data.reset(new std::uint8_t[size]);
            m_length = size;
        }
        if (zero && m_length)
            std::memset(m_data.get(), 0, m_length);
        return m_data.get();
    }
    void Release()
    {
        m_data.reset();
        m_length = 0;
    }
    void Assign(const void* bytes, std::uint32_t count)
    {
        Allocate(count);
        if (count)
            std::memcpy(m_data.get(), bytes, count);
    }
    void Assign(std::string_view bytes) { Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }

    std::uint8_t* GetBuffer() { return m_data.get(); }
    const std::uint8_t* GetBuffer() const { return m_data.get(); }
    std::uint32_t GetSize() const { return m_length; }
    bool IsAllocated() const { return m_data != nullptr; }
    std::string_view View() const
    {
        // An empty buffer gives an empty view instead of one built from a null pointer.
        return m_length ? std::string_view(reinterpret_cast<const char*>(m_data.get()), m_length) : std::string_view();
    }
    // The index must be below GetSize; there is no bounds check.
    std::uint8_t& operator[](std::uint32_t i) { return m_data[i]; }
    std::uint8_t operator[](std::uint32_t i) const { return m_data[i]; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::uint32_t m_length = 0;
};
