// Adapters between the rendering library's streams and the program's
// IStream (the form in which the program hands a layout document over).
// Each adapter borrows the IStream for the length of one call.
#pragma once

#include "platform/stream/stream.h"
#include "render/base/oxa_stream.h"

class OxaIStreamInStream final : public OxaInStream {
public:
    explicit OxaIStreamInStream(pstream::IStream* stream);

    int64_t Read(void* buffer, int64_t n) override;
    bool IsSeekable() const override { return m_stream != nullptr; }
    int64_t Seek(int64_t offset, int origin) override;
    void Rewind() override;
    int64_t Tell() override;
    int Get() override;
    int Peek() override;
    void Unget() override;
    bool IsEnd() override { return m_end; }
    bool IsGood() override { return m_good && m_stream != nullptr; }

    // The stream's whole size, -1 for a null stream or a failed call.
    int64_t GetSize() override;

private:
    pstream::IStream* m_stream;
    int m_last = -1;
    bool m_good = true;
    bool m_end = false;
};

class OxaIStreamOutStream final : public OxaOutStream {
public:
    explicit OxaIStreamOutStream(pstream::IStream* stream);
    ~OxaIStreamOutStream() override;

    int64_t Write(const void* data, int64_t n) override;
    OxaOutStream& Flush() override;
    bool IsGood() override { return m_good && m_stream != nullptr; }

    // In buffered mode writes collect in memory until Flush.
    void SetBuffered(bool buffered) { m_buffered = buffered; }

private:
    int64_t WriteThrough(const void* data, int64_t n);

    OxaMemoryStream m_buffer;
    pstream::IStream* m_stream;
    bool m_good = true;
    bool m_buffered = false;
};
