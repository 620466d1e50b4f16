// The byte layout of a package file: a 16-byte header followed by the
// Blowfish-encrypted zip archive. These functions work on bytes in memory
// only; CEncryptor puts files and messages around them.
//
//   offset 0  2 bytes  header length, big-endian (16)
//          2  4 bytes  "PXTP"
//          6  1 byte   ":"
//          7  1 byte   "U" (built-in key only) or "P" (user key as well)
//          8  1 byte   "P"
//          9  7 bytes  zero
//         16  n bytes  payload, a multiple of 8 bytes
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace pxtcrypt {

inline constexpr qsizetype kHeaderLength = 16;

// The largest file the package passes read into memory (the zip library's
// memory files hold at most 4 GiB - 1; packages are far smaller).
inline constexpr qint64 kMaxPackageBytes = qint64(1) << 30;

// Encryption states: 0 not a package, 1 built-in key only, 2 user key as well.
enum EncryptionState { kStateNone = 0, kStateBuiltIn = 1, kStateUserKey = 2 };

// The 16-byte header of type 1 or 2.
QByteArray MakeHeader(int type);

// The state the header at the start of data announces: 0 when the data are
// shorter than 16 bytes, the magic or the key letters differ, or the length
// field is not 16 (so no payload offset is ever taken from outside the data).
int ReadHeaderState(const QByteArray& data);

// Key bytes of a key text: the text in code page 1252 (as the packages made
// on Windows have them), one byte per character.
QByteArray KeyBytes(const QString& key);
// True when code page 1252 holds every character of the key text. Others
// become "?", so such a text must not protect a new package: "???" would
// open it.
bool KeyTextFits(const QString& key);

// Encrypts in place (ECB). With pad, first appends 1 to 8 bytes each holding
// their count. Throws std::invalid_argument when the key is empty or, without
// pad, when the length is 0 or not a multiple of 8.
void EncryptBytes(QByteArray& data, const QByteArray& key, bool pad);

enum class DecryptResult { Ok, BadSize, BadPadding };

// Decrypts in place. BadSize (data untouched) when the length is 0 or not a
// multiple of 8; with unpad, BadPadding when the last byte is outside 1 to 8
// (the data are then left decrypted but unshortened). Throws
// std::invalid_argument for an empty key.
DecryptResult DecryptBytes(QByteArray& data, const QByteArray& key, bool unpad);

// A whole package from plain zip bytes: built-in key with padding, then the
// user key when there is one, behind the header of type 1 or 2.
QByteArray EncryptPackage(const QByteArray& zip, const QByteArray& builtInKey, const QByteArray& userKey);

// The length of the payload for zip bytes of the given length: 1 to 8 bytes
// of padding make it a whole number of blocks.
std::size_t PaddedLength(std::size_t zipLength);
// The payload made where it lies: `buffer` holds the zip bytes and room for
// the padding (PaddedLength bytes in all); the padding is written, then the
// built-in key's pass and the user key's (when not empty) run in place.
// Throws std::invalid_argument for an empty built-in key or a buffer of
// another length.
void EncryptPayloadInPlace(
    std::span<std::uint8_t> buffer, std::size_t zipLength, const QByteArray& builtInKey, const QByteArray& userKey);

enum class PackageResult { Ok, NotAPackage, BadSize, BadPadding, NeedsUserKey };

// The zip bytes of a whole package file. NeedsUserKey when the header says
// state 2 and the user key is empty.
PackageResult DecryptPackage(
    const QByteArray& package, const QByteArray& builtInKey, const QByteArray& userKey, QByteArray& zip);

// The same in place: the whole package file in `package` becomes its zip
// bytes, moved to the start of the buffer (the header goes, the padding is
// left behind the zip length). Nothing is copied: each pass decrypts the
// buffer where it lies. On a result other than Ok the buffer is unchanged
// for NotAPackage, NeedsUserKey and BadSize, and holds undefined bytes for
// BadPadding.
PackageResult DecryptPackageInPlace(
    std::span<std::uint8_t> package, const QByteArray& builtInKey, const QByteArray& userKey, std::size_t& zipLength);

} // namespace pxtcrypt
