// A QIODevice that saves a file through pio::AtomicFile, for writers that
// need a device (the XML archive, QTextStream). It has QSaveFile's shape:
// open(WriteOnly), write, then commit() puts the whole file in place, while
// cancelWriting() or destruction without commit() leaves the old file as it
// was. Code that writes bytes without a device uses pio::AtomicFile itself.
#pragma once

#include "platform/io/atomic_file.h"

#include <QIODevice>
#include <QString>

class AtomicSaveFile final : public QIODevice {
public:
    explicit AtomicSaveFile(const QString& path);
    ~AtomicSaveFile() override;

    // Only QIODevice::WriteOnly (with Truncate or Unbuffered) is accepted.
    // False, with the reason in errorString() and errno set, when the file
    // cannot be made beside the target.
    bool open(OpenMode mode) override;
    // Puts the new file in place. False, with the reason in errorString(),
    // when anything failed on the way or writing was cancelled; the old file
    // is then whole and the temporary file gone.
    bool commit();
    // The next commit() discards the new file.
    void cancelWriting();

    QString fileName() const { return m_path; }
    // The system's error number of the last failure, 0 when there was none.
    int errorCode() const { return m_file.ErrorCode(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QString m_path;
    pio::AtomicFile m_file;
    bool m_cancelled = false;
};
