// CPXTEncodeUTFWrite: writes text into a file as UTF-8 behind a byte-order
// mark.
//
// The file is replaced safely: the bytes go to a temporary file beside the
// target, and only Close() puts it in place. A writer destroyed without a
// successful Close() leaves the old file as it was.
#pragma once

#include <QString>

#include <memory>
#include <string>

namespace pio {
class AtomicFile;
}

class CPXTEncodeUTFBase {
public:
    virtual ~CPXTEncodeUTFBase();

    bool IsOpen() const;
    // Appends the text as UTF-8: a character outside the basic plane becomes one
    // 4-byte sequence, also when its two halves come in two calls; an unpaired
    // surrogate becomes U+FFFD.
    void Write(const QString& text);
    // Writes out what is buffered and finishes the file. False when anything
    // failed on the way (the old file is then untouched).
    virtual bool Close() = 0;

protected:
    CPXTEncodeUTFBase();
    bool FlushBuffer();

    std::unique_ptr<pio::AtomicFile> m_file;
    std::string m_buffer;
    QString m_pendingHigh; // a high surrogate that ended the last text
    bool m_failed = false;
};

class CPXTEncodeUTFWrite final : public CPXTEncodeUTFBase {
public:
    explicit CPXTEncodeUTFWrite(const QString& path);
    ~CPXTEncodeUTFWrite() override;

    bool Close() override;
};
