/*
 * Forwards reads and writes to the wrapped stream; a null buffer or a count that is not positive
 * gives 0, and a negative result from the stream is reported as 0.
 */
#include "render/graphics/oxa_stream_adapter.h"

#include <algorithm>

int64_t OxaStreamIn::Read(void* buffer, int64_t count)
{
    if (!buffer || count <= 0) {
        return 0;
    }
    return std::max<int64_t>(m_stream.Read(buffer, count), 0);
}

bool OxaStreamOut::Flush()
{
    m_stream.Flush();
    return m_stream.IsGood();
}

int64_t OxaStreamOut::Write(const void* buffer, int64_t count)
{
    if (!buffer || count <= 0) {
        return 0;
    }
    return std::max<int64_t>(m_stream.Write(buffer, count), 0);
}
