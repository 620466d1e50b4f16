/*
 * Appends bytes to a fixed zero-filled buffer; the DataMatrix stream adds its data limit on top of
 * the capacity check.
 */
#include "render/barcode/data_stream.h"

#include <algorithm>

namespace KelvBarcode {

bool DataStream::Put(uint8_t byte)
{
    if (m_length >= Capacity()) {
        return false;
    }
    m_bytes[m_length++] = byte;
    return true;
}

bool DataStream::PutBytes(const uint8_t* bytes, int count)
{
    // A negative count, or a block that would end exactly at the capacity, is refused.
    if (count < 0 || m_length + count >= Capacity()) {
        return false;
    }
    std::copy(bytes, bytes + count, m_bytes.begin() + m_length);
    m_length += count;
    return true;
}

void DataStream::Clear()
{
    std::fill(m_bytes.begin(), m_bytes.end(), uint8_t {0});
    m_length = 0;
}

bool DataMatrixStream::Put(uint8_t byte)
{
    return m_length < kDataLimit && DataStream::Put(byte);
}

bool DataMatrixStream::PutBytes(const uint8_t* bytes, int count)
{
    // Unlike the base check, a block may end exactly at the 1558 data limit.
    return m_length + count <= kDataLimit && DataStream::PutBytes(bytes, count);
}

} // namespace KelvBarcode
