/*
 * Runs the package and memory-file crypt passes on behalf of the host and reports their failures
 * through its message sink. Each file operation checks the key, reads the input in memory up to
 * kMaxPackageBytes, runs one pass over a QByteArray and writes the result with
 * WriteBytesAtomically. The memory-file variants copy a CZipMemFile's bytes out and put them back
 * only after a pass succeeds. Whole packages go through SaveZipAsPackage and LoadPackagePayload
 * with the built-in key and the user key. CEncryptionPassword applies the dialog's rules to a
 * typed text and keeps the text it accepts.
 */
#include "filler/document/encryptor.h"

#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_reader.h"
#include "filler/document/package_writer.h"
#include "filler/document/settings_table.h"
#include "filler/zip/zip_archive.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace pxtcrypt;

namespace {
// The text the program has always carried; the key is its first 11
// characters.
constexpr char kBuiltInKeyText[] = "Rq7mWz2kTb9xLp4v";
constexpr int kBuiltInKeyLength = 11;
} // namespace

QString CEncryptor::DefaultBuiltInKey()
{
    return QString::fromLatin1(kBuiltInKeyText).left(kBuiltInKeyLength);
}

CEncryptor::CEncryptor(IDocumentHost& host)
    : m_host(host)
{
}

QString CEncryptor::GetBuiltInKey() const
{
    return settings::BuiltInKey(m_host);
}

// A file over the limit is refused before it is read, with a message that names the path. A
// missing file skips this check and is left to ReadWholeFile, which also receives the limit.
bool CEncryptor::ReadInput(const QString& path, QByteArray& bytes)
{
    QFileInfo info(path);
    if (info.exists() && info.size() > kMaxPackageBytes) {
        m_host.Messages().Show(IDS_PACKAGE_TOO_LARGE, {path});
        return false;
    }
    return ReadWholeFile(path, bytes, kMaxPackageBytes);
}

bool CEncryptor::WriteOutput(const QString& path, const QByteArray& bytes)
{
    return WriteBytesAtomically(path, bytes);
}

// Without padding (any pad other than 1), the input must be a non-empty whole number of 8-byte
// blocks: 24 bytes pass, while 20 or 0 bytes are refused. With pad 1, any size is accepted.
bool CEncryptor::EncryptPass(QByteArray& bytes, const QString& key, int pad)
{
    if (pad != 1 && (bytes.isEmpty() || bytes.size() % 8 != 0)) {
        m_host.Messages().Show(IDS_UNSUPPORTED_INPUT_FILE_SIZE);
        return false;
    }
    EncryptBytes(bytes, KeyBytes(key), pad == 1);
    return true;
}

// The size check happens inside DecryptBytes. BadSize is always shown, but BadPadding is shown
// only when reportPadding is set, so the memory-file path can report a wrong password itself.
bool CEncryptor::DecryptPass(QByteArray& bytes, const QString& key, int pad, bool reportPadding)
{
    switch (DecryptBytes(bytes, KeyBytes(key), pad == 1)) {
    case DecryptResult::Ok:
        return true;
    case DecryptResult::BadSize:
        m_host.Messages().Show(IDS_UNSUPPORTED_INPUT_FILE_SIZE);
        return false;
    case DecryptResult::BadPadding:
        if (reportPadding) {
            m_host.Messages().Show(IDS_PACKAGE_PADDING_DAMAGED);
        }
        return false;
    }
    // Reached only for a result that no case names.
    return false;
}

bool CEncryptor::EncryptFile(const QString& inputPath, const QString& outputPath, const QString& key, int pad)
{
    if (key.isEmpty()) {
        m_host.Messages().Show(IDS_KEY_CANNOT_BE_EMPTY);
        return false;
    }
    QByteArray bytes;
    // The && chain stops at the first failure, so a failed read or pass never writes the output.
    return ReadInput(inputPath, bytes) && EncryptPass(bytes, key, pad) && WriteOutput(outputPath, bytes);
}

bool CEncryptor::DecryptFile(const QString& inputPath, const QString& outputPath, const QString& key, int pad)
{
    if (key.isEmpty()) {
        m_host.Messages().Show(IDS_KEY_CANNOT_BE_EMPTY);
        return false;
    }
    QByteArray bytes;
    return ReadInput(inputPath, bytes) && DecryptPass(bytes, key, pad, true) && WriteOutput(outputPath, bytes);
}

bool CEncryptor::EncryptMemFile(CZipMemFile& file, const QString& key, int pad)
{
    if (key.isEmpty()) {
        m_host.Messages().Show(IDS_KEY_CANNOT_BE_EMPTY);
        return false;
    }
    QByteArray bytes = MemFileBytes(file);
    if (!EncryptPass(bytes, key, pad)) {
        return false;
    }
    // The memory file is replaced only after a successful pass; a refused pass leaves its bytes as
    // they were.
    ReplaceMemFileBytes(file, bytes);
    return true;
}

bool CEncryptor::DecryptMemFile(CZipMemFile& file, const QString& key, int pad)
{
    if (key.isEmpty()) {
        m_host.Messages().Show(IDS_KEY_CANNOT_BE_EMPTY);
        return false;
    }
    // A bad padding is usually a wrong password: the caller says so, and the
    // file stays unchanged.
    QByteArray bytes = MemFileBytes(file);
    if (!DecryptPass(bytes, key, pad, false)) {
        return false;
    }
    ReplaceMemFileBytes(file, bytes);
    return true;
}

bool CEncryptor::WriteFileHeader(const QString& inputPath, const QString& outputPath, int type)
{
    QByteArray bytes;
    if (!ReadInput(inputPath, bytes)) {
        return false;
    }
    // The output is the header followed by the unchanged input bytes.
    return WriteOutput(outputPath, MakeHeader(type) + bytes);
}

bool CEncryptor::WriteMemFileHeader(CZipMemFile& file, int type)
{
    // Cannot fail, so it always reports success.
    ReplaceMemFileBytes(file, MakeHeader(type) + MemFileBytes(file));
    return true;
}

int CEncryptor::GetFileEncryptionState(const QString& path)
{
    // Only a regular file: a named pipe nobody writes would hold the caller.
    QString reason;
    const int fd = OpenFileToRead(path, reason);
    QFile file;
    if (fd < 0) {
        return kStateNone;
    }
    // QFile takes the descriptor with AutoCloseHandle. If the open fails, the descriptor is still
    // this function's to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return kStateNone;
    }
    // At most kHeaderLength bytes are read. A shorter file hands fewer bytes to ReadHeaderState,
    // and an unreadable file gives kStateNone.
    return ReadHeaderState(file.read(kHeaderLength));
}

bool CEncryptor::GetMemFileEncryptionState(CZipMemFile& file, int& state)
{
    const QByteArray bytes = MemFileBytes(file);
    state = ReadHeaderState(bytes);
    // With no recognised header, the memory file is left untouched.
    if (state == kStateNone) {
        return false;
    }
    // Only the payload remains: a file of kHeaderLength + 1024 bytes keeps its last 1024.
    ReplaceMemFileBytes(file, bytes.mid(kHeaderLength));
    return true;
}

bool CEncryptor::ReadFileHeaderBytes(const QString& inputPath, const QString& outputPath, int& state)
{
    QByteArray bytes;
    // The state is set first, so that a failed read reports kStateNone.
    state = kStateNone;
    if (!ReadInput(inputPath, bytes)) {
        return false;
    }
    state = ReadHeaderState(bytes);
    if (state == kStateNone) {
        return false;
    }
    return WriteOutput(outputPath, bytes.mid(kHeaderLength));
}

bool CEncryptor::EncryptPackageFile(const QString& zipPath, const QString& packagePath, const QString& userKey)
{
    QByteArray zip;
    if (!ReadInput(zipPath, zip)) {
        // The encryption-failed message is shown only when no user key was given. With a user key,
        // only what ReadInput showed reaches the person.
        if (userKey.isEmpty()) {
            m_host.Messages().Show(IDS_ENCRYPTION_FAILED);
        }
        return false;
    }
    return SavePackage(
        packagePath, std::span(reinterpret_cast<const std::uint8_t*>(zip.constData()), size_t(zip.size())), userKey);
}

bool CEncryptor::EncryptPackageArchive(
    CZipArchive& archive, CZipMemFile& archiveFile, const QString& packagePath, const QString& userKey)
{
    // The archive is flushed first, so archiveFile holds the complete archive before its bytes are
    // viewed.
    archive.Flush();
    return SavePackage(packagePath, std::span(archiveFile.GetData(), size_t(archiveFile.GetLength())), userKey);
}

bool CEncryptor::SavePackage(const QString& packagePath, std::span<const std::uint8_t> zip, const QString& userKey)
{
    QString error;
    // Both keys go through KeyBytes. The reason SaveZipAsPackage writes into error is shown
    // together with the path.
    if (!SaveZipAsPackage(packagePath, zip, KeyBytes(GetBuiltInKey()), KeyBytes(userKey), error)) {
        m_host.Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {packagePath, error});
        return false;
    }
    return true;
}

bool CEncryptor::ReadPackage(
    const QString& packagePath, const QString& userKey, CPackagePayloadFile& payload, bool reportPadding)
{
    int state = kStateNone;
    qint64 size = 0;
    QString detail;
    // The user key comes from a callback that always returns it, so the reader has no other source
    // to ask. The state, size and detail it reports are not used here.
    switch (LoadPackagePayload(
        packagePath, GetBuiltInKey(), [&]() -> std::optional<QString> { return userKey; }, payload, state, size,
        detail)) {
    // Only TooLarge, Damaged and WrongPassword produce a message; every other result returns false
    // without one.
    case PackageOpenResult::Ok:
        return true;
    case PackageOpenResult::TooLarge:
        m_host.Messages().Show(IDS_PACKAGE_TOO_LARGE, {packagePath});
        break;
    case PackageOpenResult::Damaged:
        m_host.Messages().Show(IDS_PACKAGE_DAMAGED, {packagePath});
        break;
    case PackageOpenResult::WrongPassword:
        // Usually a wrong password, which the memory-file caller tells.
        if (reportPadding) {
            m_host.Messages().Show(IDS_PACKAGE_PADDING_DAMAGED);
        }
        break;
    case PackageOpenResult::CannotRead:
    case PackageOpenResult::NotAPackage:
    case PackageOpenResult::PastBudget: // the archive is not opened here
    case PackageOpenResult::PasswordMissing:
    case PackageOpenResult::NotAnArchive:
    case PackageOpenResult::Ambiguous: // the payload alone is read here
        break;
    }
    return false;
}

bool CEncryptor::DecryptPackageFile(const QString& packagePath, const QString& outputPath, const QString& userKey)
{
    CPackagePayloadFile payload;
    if (!ReadPackage(packagePath, userKey, payload, true)) {
        return false;
    }
    // The whole payload is decrypted before it is written. fromRawData wraps the payload's bytes
    // without copying them, and the payload lives until after WriteOutput.
    payload.DecryptAll();
    return WriteOutput(outputPath,
        QByteArray::fromRawData(reinterpret_cast<const char*>(payload.GetData()), qsizetype(payload.GetLength())));
}

bool CEncryptor::DecryptPackageMemFile(
    const QString& packagePath, CZipArchive& archive, const QString& userKey, std::unique_ptr<CZipMemFile>& holder)
{
    // The holder takes the file before the archive sees it, so that a caller
    // who closes the archive after an exception finds the file still there.
    // The file is read into it and decrypted where it lies as the archive
    // reads it.
    auto payload = std::make_unique<CPackagePayloadFile>();
    CPackagePayloadFile& file = *payload;
    holder = std::move(payload);
    if (ReadPackage(packagePath, userKey, file, false)) {
        // The holder keeps the file even when OpenMemory fails, and the result of the open is
        // returned as it is.
        return archive.OpenMemory(file, 0);
    }
    // After a failed read, the caller's holder ends up empty.
    holder.reset();
    return false;
}

CEncryptionPassword::CEncryptionPassword(IDocumentHost& host, const PasswordDialogOptions& options)
    : m_host(host)
    , m_options(options)
{
}

QString CEncryptionPassword::PromptText() const
{
    return m_options.reentry ? QCoreApplication::translate("CEncryptionPassword", "Please reenter the password.")
                             : QCoreApplication::translate("CEncryptionPassword", "&Please enter the password:");
}

std::optional<StringId> CEncryptionPassword::Check(const QString& text, const PasswordDialogOptions& options)
{
    // Length counts QString units, and the checks run in this order. With kNewPassword, a 33-unit
    // text gets the too-long message, "a" is too short, "aaaa" is refused as one repeated
    // character, and "ab" passes. With kConfirmPassword, an empty text passes.
    if (text.size() > kMaxLength) {
        return IDS_PASSWORD_TOO_LONG;
    }
    if (options.minimumLength && text.size() <= 1) {
        return IDS_PASSWORD_TOO_SHORT;
    }
    if (options.sameCharacterCheck && text.size() >= 2) {
        bool allSame = true;
        for (const QChar c : text) {
            // Each character is compared with the first; one difference makes allSame false.
            allSame = allSame && c == text[0];
        }
        if (allSame) {
            return IDS_PASSWORD_SAME_CHARACTER;
        }
    }
    return std::nullopt;
}

bool CEncryptionPassword::TryAccept(const QString& text)
{
    if (const auto refusal = Check(text, m_options)) {
        if (*refusal == IDS_PASSWORD_TOO_LONG) {
            // Only the too-long message takes an argument: kMaxLength fills its %1.
            m_host.Messages().Show(*refusal, {QString::number(kMaxLength)});
        } else {
            m_host.Messages().Show(*refusal);
        }
        return false;
    }
    // The password is kept only on acceptance, so a refused text leaves the earlier one in place.
    m_password = text;
    return true;
}
