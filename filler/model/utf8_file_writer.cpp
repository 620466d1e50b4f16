#include "filler/model/utf8_file_writer.h"

#include "filler/model/text_helpers.h"
#include "platform/io/atomic_file.h"

#include <QFile>

namespace {
constexpr size_t kBufferSize = 1024;
}

CPXTEncodeUTFBase::CPXTEncodeUTFBase() = default;
CPXTEncodeUTFBase::~CPXTEncodeUTFBase() = default;

bool CPXTEncodeUTFBase::IsOpen() const
{
    return m_file && m_file->IsOpen();
}

void CPXTEncodeUTFBase::Write(const QString& text)
{
    if (!IsOpen())
        return;
    // Paired surrogates become one sequence and a lone one U+FFFD, so the
    // output is always valid UTF-8. A high surrogate at the end waits for the
    // next text, which may begin with its low half.
    QString whole = m_pendingHigh + text;
    m_pendingHigh.clear();
    if (!whole.isEmpty() && whole.back().isHighSurrogate()) {
        m_pendingHigh = whole.back();
        whole.chop(1);
    }
    const QByteArray utf8 = ToUtf8(whole);
    m_buffer.append(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (m_buffer.size() >= kBufferSize)
        FlushBuffer();
}

bool CPXTEncodeUTFBase::FlushBuffer()
{
    if (m_buffer.empty())
        return !m_failed;
    if (!m_file->Write(m_buffer.data(), m_buffer.size()))
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

CPXTEncodeUTFWrite::CPXTEncodeUTFWrite(const QString& path)
    : CPXTEncodeUTFBase()
{
    m_file = std::make_unique<pio::AtomicFile>();
    std::string error;
    if (m_file->Open(QFile::encodeName(path).toStdString(), error)) {
        m_buffer.assign("\xEF\xBB\xBF");
    } else {
        m_file.reset();
    }
}

// Without Close() the temporary file is dropped and the target stays whole.
CPXTEncodeUTFWrite::~CPXTEncodeUTFWrite() = default;

bool CPXTEncodeUTFWrite::Close()
{
    if (!m_file)
        return false;
    if (!m_pendingHigh.isEmpty()) {
        const QByteArray utf8 = ToUtf8(m_pendingHigh); // unpaired: U+FFFD
        m_buffer.append(utf8.constData(), static_cast<size_t>(utf8.size()));
        m_pendingHigh.clear();
    }
    std::string error;
    const bool ok = FlushBuffer() && m_file->Commit(error);
    m_file.reset();
    return ok;
}
