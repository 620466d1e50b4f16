#include "filler/model/utf8_file_writer.h"

#include "filler/model/save_file.h"
#include "filler/model/text_helpers.h"

#include <QSaveFile>

namespace {
constexpr size_t kBufferSize = 1024;
}

CPXTEncodeUTFBase::CPXTEncodeUTFBase() = default;
CPXTEncodeUTFBase::~CPXTEncodeUTFBase() = default;

bool CPXTEncodeUTFBase::IsOpen() const
{
    return m_file && m_file->isOpen();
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
    const qint64 size = static_cast<qint64>(m_buffer.size());
    if (m_file->write(m_buffer.data(), size) != size)
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

CPXTEncodeUTFWrite::CPXTEncodeUTFWrite(const QString& path)
    : CPXTEncodeUTFBase()
{
    m_file = std::make_unique<QSaveFile>(path);
    if (m_file->open(QIODevice::WriteOnly)) {
        m_buffer.assign("\xEF\xBB\xBF");
    } else {
        m_file.reset();
    }
}

CPXTEncodeUTFWrite::~CPXTEncodeUTFWrite()
{
    // Without Close() the temporary file is dropped and the target stays whole.
    if (m_file)
        m_file->cancelWriting();
}

bool CPXTEncodeUTFWrite::Close()
{
    if (!m_file)
        return false;
    if (!m_pendingHigh.isEmpty()) {
        const QByteArray utf8 = ToUtf8(m_pendingHigh); // unpaired: U+FFFD
        m_buffer.append(utf8.constData(), static_cast<size_t>(utf8.size()));
        m_pendingHigh.clear();
    }
    const bool written = FlushBuffer();
    bool ok = false;
    if (written) {
        ok = CommitSaveFile(*m_file);
    } else {
        m_file->cancelWriting();
    }
    m_file.reset();
    return ok;
}
