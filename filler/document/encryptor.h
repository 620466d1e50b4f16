// Reading and writing package files: the 16-byte header and the Blowfish
// passes with the built-in key and the user's key. Every pass runs in memory:
// decrypted bytes never touch the disk unless the caller names a file for
// them, and every output file is replaced atomically.
#pragma once

#include "filler/document/document_host.h"
#include "filler/document/settings_table.h"
#include "filler/model/string_table.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class CPackagePayloadFile;
class CZipArchive;
class CZipMemFile;

class CEncryptor {
public:
    // The setting that holds the built-in key, and its default: the key
    // every package made so far was written with.
    static constexpr const char* kBuiltInKeySetting = settings::kBuiltInKey.key;
    static QString DefaultBuiltInKey();

    explicit CEncryptor(IDocumentHost& host);

    // The built-in key from the settings (its default when the setting is
    // absent or empty).
    QString GetBuiltInKey() const;

    // Single passes over files and memory files. pad 1 adds (encrypting) or
    // removes (decrypting) the padding. Messages: "Key cannot be empty",
    // "Unsupported input File size", and the padding message when a removed
    // padding is invalid.
    bool EncryptFile(const QString& inputPath, const QString& outputPath, const QString& key, int pad);
    bool DecryptFile(const QString& inputPath, const QString& outputPath, const QString& key, int pad);
    bool EncryptMemFile(CZipMemFile& file, const QString& key, int pad);
    bool DecryptMemFile(CZipMemFile& file, const QString& key, int pad);

    // Headers.
    bool WriteFileHeader(const QString& inputPath, const QString& outputPath, int type);
    bool WriteMemFileHeader(CZipMemFile& file, int type);
    int GetFileEncryptionState(const QString& path);
    // When the state is not 0, removes the header: the file then holds the
    // payload only.
    bool GetMemFileEncryptionState(CZipMemFile& file, int& state);
    bool ReadFileHeaderBytes(const QString& inputPath, const QString& outputPath, int& state);

    // Whole packages.
    bool EncryptPackageFile(const QString& zipPath, const QString& packagePath, const QString& userKey);
    // Flushes the archive being written into `archiveFile` and writes it as
    // a package.
    bool EncryptPackageArchive(
        CZipArchive& archive, CZipMemFile& archiveFile, const QString& packagePath, const QString& userKey);
    bool DecryptPackageFile(const QString& packagePath, const QString& outputPath, const QString& userKey);
    // Reads and decrypts the package into a new memory file and opens the
    // archive on it. The memory file goes to `holder`, which must outlive the
    // open archive. False for state 0 (nothing opened) and for a failed pass
    // (a wrong user key usually ends here, as an invalid padding).
    bool DecryptPackageMemFile(
        const QString& packagePath, CZipArchive& archive, const QString& userKey, std::unique_ptr<CZipMemFile>& holder);

private:
    // The single passes of the file and memory-file operations over the
    // bytes, with their messages (a bad padding told only with
    // reportPadding); when false the caller writes nothing.
    bool EncryptPass(QByteArray& bytes, const QString& key, int pad);
    bool DecryptPass(QByteArray& bytes, const QString& key, int pad, bool reportPadding);
    bool ReadInput(const QString& path, QByteArray& bytes);
    // The package read through the package reader (LoadPackagePayload),
    // with the messages of the file passes on failure.
    bool ReadPackage(
        const QString& packagePath, const QString& userKey, CPackagePayloadFile& payload, bool reportPadding);
    bool WriteOutput(const QString& path, const QByteArray& bytes);
    // Zip bytes saved as a package (SaveZipAsPackage) with the built-in key
    // and the user key; a failure is shown with its reason.
    bool SavePackage(const QString& packagePath, std::span<const std::uint8_t> zip, const QString& userKey);

    IDocumentHost& m_host;
};

// The rules of the password dialog, apart from the dialog itself.
class CEncryptionPassword {
public:
    static constexpr int kMaxLength = 32;

    // The dialog's forms: asking for the password of a protected file, a
    // new password, and the new password once more to confirm it.
    static constexpr PasswordDialogOptions kEnterPassword {false, false, true};
    static constexpr PasswordDialogOptions kNewPassword {false, true, true};
    static constexpr PasswordDialogOptions kConfirmPassword {true, false, false};

    CEncryptionPassword(IDocumentHost& host, const PasswordDialogOptions& options);

    // "&Please enter the password:" or, for re-entry, "Please reenter the
    // password.".
    QString PromptText() const;

    // The OK button: true when the text is accepted (it becomes Password());
    // otherwise the host shows why and the dialog stays open.
    bool TryAccept(const QString& text);
    QString Password() const { return m_password; }

    // The message that refuses the text, if any.
    static std::optional<StringId> Check(const QString& text, const PasswordDialogOptions& options);

private:
    IDocumentHost& m_host;
    PasswordDialogOptions m_options;
    QString m_password;
};
