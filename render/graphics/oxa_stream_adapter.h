// The raster library's streams over the layout model's streams, so that the
// formats read from an OxaInStream and write to an OxaOutStream. Each adapter
// borrows its stream and leaves it alone when it goes.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/graphics/stream.h"

// Reads and seeks through the wrapped input stream; takes no bytes.
class OxaStreamIn final : public KelvGraphics::StreamBase {
public:
    explicit OxaStreamIn(OxaInStream& stream)
        : m_stream(stream)
    {
    }

    bool IsSeekable() override { return m_stream.IsSeekable(); }
    int64_t Seek(int64_t offset, int origin) override { return m_stream.Seek(offset, origin); }
    int64_t Tell() override { return m_stream.Tell(); }
    bool Flush() override { return true; }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* /*buffer*/, int64_t /*count*/) override { return 0; }

private:
    OxaInStream& m_stream;
};

// Writes through the wrapped output stream; cannot seek, tell or read.
class OxaStreamOut final : public KelvGraphics::StreamBase {
public:
    explicit OxaStreamOut(OxaOutStream& stream)
        : m_stream(stream)
    {
    }

    bool IsSeekable() override { return false; }
    int64_t Seek(int64_t /*offset*/, int /*origin*/) override { return -1; }
    int64_t Tell() override { return -1; }
    // Flushes the wrapped stream; false once it has failed.
    bool Flush() override;
    int64_t Read(void* /*buffer*/, int64_t /*count*/) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override;

private:
    OxaOutStream& m_stream;
};
