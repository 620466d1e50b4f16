// The bounded codeword buffer of DataMatrix and Maxicode.
#pragma once

#include <cstdint>
#include <vector>

namespace KelvBarcode {

// A zero-filled byte buffer of fixed capacity with a current length. Put
// fails once the length has reached the capacity; PutBytes fails when the
// block would reach it (a block never fills the last byte).
class DataStream {
public:
    explicit DataStream(int capacity)
        : m_bytes(capacity, 0)
    {
    }
    virtual ~DataStream() = default;

    virtual bool Put(uint8_t byte);
    virtual bool PutBytes(const uint8_t* bytes, int count);

    void Clear();
    int Length() const { return m_length; }
    int Capacity() const { return static_cast<int>(m_bytes.size()); }
    uint8_t* Data() { return m_bytes.data(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    uint8_t operator[](int i) const { return m_bytes[i]; }

protected:
    std::vector<uint8_t> m_bytes;
    int m_length = 0;
};

// DataMatrix's stream: 2178 bytes, of which at most 1558 are data.
class DataMatrixStream final : public DataStream {
public:
    static constexpr int kCapacity = 2178;
    static constexpr int kDataLimit = 1558;

    DataMatrixStream()
        : DataStream(kCapacity)
    {
    }
    bool Put(uint8_t byte) override;
    bool PutBytes(const uint8_t* bytes, int count) override;
};

} // namespace KelvBarcode
