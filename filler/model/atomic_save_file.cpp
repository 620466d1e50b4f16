/*
 * Adapts pio::AtomicFile to QIODevice: open() creates the file beside the target, Qt's write()
 * reaches writeData(), which passes the bytes on, and commit() either discards the file or has
 * AtomicFile put it in place. Both failing paths copy the AtomicFile's error number into errno.
 */
#include "filler/model/atomic_save_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

AtomicSaveFile::AtomicSaveFile(const QString& path)
    : m_path(path)
{
}

AtomicSaveFile::~AtomicSaveFile() = default; // the AtomicFile discards an unfinished file

bool AtomicSaveFile::open(OpenMode mode)
{
    // Any flag outside these, such as ReadOnly inside ReadWrite, makes open() fail without
    // creating a file.
    const OpenMode allowed = WriteOnly | Truncate | Unbuffered;
    if (isOpen() || !(mode & WriteOnly) || (mode & ~allowed)) {
        setErrorString(QStringLiteral("a file being saved opens for writing only"));
        return false;
    }
    std::string error;
    if (!m_file.Open(QFile::encodeName(m_path).toStdString(), error)) {
        setErrorString(QString::fromStdString(error));
        errno = m_file.ErrorCode();
        return false;
    }
    // Clears a cancel left from an earlier open so that it cannot discard this save.
    m_cancelled = false;
    // Unbuffered makes every write() reach writeData() at once.
    return QIODevice::open(mode | Unbuffered);
}

qint64 AtomicSaveFile::readData(char*, qint64)
{
    return -1;
}

qint64 AtomicSaveFile::writeData(const char* data, qint64 size)
{
    if (size < 0 || !m_file.Write(data, static_cast<size_t>(size))) {
        setErrorString(QString::fromStdString(
            std::string("cannot write ") + m_file.Target() + ": " + std::strerror(m_file.ErrorCode())));
        return -1;
    }
    return size;
}

void AtomicSaveFile::cancelWriting()
{
    // Before open() there is nothing to discard, so the call is ignored.
    if (isOpen())
        m_cancelled = true;
}

bool AtomicSaveFile::commit()
{
    if (!isOpen())
        return false;
    // The device closes first, so isOpen() is false after every outcome, including a failed
    // commit.
    QIODevice::close();
    if (m_cancelled) {
        m_file.Discard();
        m_cancelled = false;
        setErrorString(QStringLiteral("writing was cancelled"));
        return false;
    }
    std::string error;
    if (!m_file.Commit(error)) {
        setErrorString(QString::fromStdString(error));
        errno = m_file.ErrorCode();
        return false;
    }
    return true;
}
