/*
 * Builds and opens package files: a 16-byte header naming the key state, followed by a payload
 * padded to whole 8-byte blocks and encrypted with Blowfish. EncryptPackage writes the header,
 * appends the zip bytes, grows the buffer to the padded length and hands the payload to
 * EncryptPayloadInPlace, which pads it and runs the built-in key's pass and then, if one is given,
 * the user key's. DecryptPackage copies the package into DecryptPackageInPlace, which reads the
 * header state, undoes the passes in reverse order and takes the zip length from the last padding
 * byte. EncryptBytes and DecryptBytes do a single pass with one key over any buffer.
 */
#include "filler/document/package_crypt.h"

#include "filler/document/blowfish.h"
#include "platform/text/codepage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pxtcrypt {

namespace {
// Only five bytes are ever copied or compared, so the string's trailing NUL never reaches the
// header.
constexpr char kMagic[] = "PXTP:";

// A fresh cipher is built from the raw key bytes for each pass, so no cipher state is shared
// between calls.
CBlowfish MakeCipher(const QByteArray& key)
{
    return CBlowfish(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
}
} // namespace

// Bytes 9 to 15 stay zero from the constructor. Any type other than kStateUserKey gets the 'U'
// letter, so MakeHeader(0) also yields a built-in-key header.
QByteArray MakeHeader(int type)
{
    QByteArray header(kHeaderLength, '\0');
    header[0] = 0;
    // The length field is big-endian: byte 0 stays 0 and byte 1 holds 16.
    header[1] = char(kHeaderLength);
    std::memcpy(header.data() + 2, kMagic, 5);
    header[7] = type == kStateUserKey ? 'P' : 'U';
    header[8] = 'P';
    return header;
}

int ReadHeaderState(const QByteArray& data)
{
    if (data.size() < kHeaderLength) {
        return kStateNone;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    // Example: bytes 0x00 0x10 give 16 and pass; 0x10 0x10 give 4112 and are refused.
    const unsigned length = (unsigned(bytes[0]) << 8) | bytes[1];
    if (length != kHeaderLength || std::memcmp(bytes + 2, kMagic, 5) != 0 || bytes[8] != 'P') {
        return kStateNone;
    }
    // Past the magic, only bytes 7 and 8 are checked; bytes 9 to 15 may hold anything.
    if (bytes[7] == 'U') {
        return kStateBuiltIn;
    }
    if (bytes[7] == 'P') {
        return kStateUserKey;
    }
    return kStateNone;
}

QByteArray KeyBytes(const QString& key)
{
    const std::string bytes
        = ptext::ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(key.utf16()), size_t(key.size())));
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Runs the same encoding only for its lossless flag and throws the encoded bytes away.
bool KeyTextFits(const QString& key)
{
    bool lossless = true;
    ptext::EncodeCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(key.utf16()), size_t(key.size())),
        ptext::CodePage::Cp1252, '?', &lossless);
    return lossless;
}

void EncryptBytes(QByteArray& data, const QByteArray& key, bool pad)
{
    const CBlowfish cipher = MakeCipher(key);
    if (pad) {
        // Always 1 to 8: a 13-byte buffer gets three bytes of 3, and a 16-byte one gets a whole
        // extra block of eight 8s, so the last byte always says how much to strip.
        const int count = 8 - int(data.size() % 8);
        data.append(count, char(count));
    }
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    cipher.Encrypt(bytes, bytes, size_t(data.size()));
}

DecryptResult DecryptBytes(QByteArray& data, const QByteArray& key, bool unpad)
{
    const CBlowfish cipher = MakeCipher(key);
    // The size is checked before decrypting, so BadSize leaves the data as they were; the cipher
    // is built earlier, so its handling of the key happens even for a bad size.
    if (data.isEmpty() || data.size() % 8 != 0) {
        return DecryptResult::BadSize;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    cipher.Decrypt(bytes, bytes, size_t(data.size()));
    if (unpad) {
        // The last decrypted byte is the padding count; outside 1 to 8 the data stay decrypted at
        // full length.
        const int count = bytes[data.size() - 1];
        if (count < 1 || count > 8) {
            return DecryptResult::BadPadding;
        }
        data.chop(count);
    }
    return DecryptResult::Ok;
}

QByteArray EncryptPackage(const QByteArray& zip, const QByteArray& builtInKey, const QByteArray& userKey)
{
    // The header type follows from whether a user key was given, matching the passes
    // EncryptPayloadInPlace will run.
    QByteArray package = MakeHeader(userKey.isEmpty() ? kStateBuiltIn : kStateUserKey);
    package.append(zip);
    package.resize(kHeaderLength + qsizetype(PaddedLength(size_t(zip.size()))));
    EncryptPayloadInPlace(std::span(reinterpret_cast<std::uint8_t*>(package.data()) + kHeaderLength,
                              size_t(package.size() - kHeaderLength)),
        size_t(zip.size()), builtInKey, userKey);
    return package;
}

std::size_t PaddedLength(std::size_t zipLength)
{
    // Adds 8 - n % 8, which is never 0: 0 gives 8, 13 gives 16 and 16 gives 24.
    return zipLength + 8 - zipLength % 8;
}

void EncryptPayloadInPlace(
    std::span<std::uint8_t> buffer, std::size_t zipLength, const QByteArray& builtInKey, const QByteArray& userKey)
{
    if (buffer.size() != PaddedLength(zipLength)) {
        throw std::invalid_argument("Incorrect buffer length");
    }
    // The gap between the zip bytes and the buffer end, 1 to 8, is both the number of padding
    // bytes and their value.
    const std::uint8_t count = std::uint8_t(buffer.size() - zipLength);
    std::fill(buffer.begin() + std::ptrdiff_t(zipLength), buffer.end(), count);
    // Built-in key inside, user key outside; DecryptPackageInPlace undoes them in the opposite
    // order.
    MakeCipher(builtInKey).Encrypt(buffer.data(), buffer.data(), buffer.size());
    if (!userKey.isEmpty()) {
        MakeCipher(userKey).Encrypt(buffer.data(), buffer.data(), buffer.size());
    }
}

PackageResult DecryptPackage(
    const QByteArray& package, const QByteArray& builtInKey, const QByteArray& userKey, QByteArray& zip)
{
    // Works on a copy, so the caller's package is untouched and zip is assigned only on Ok.
    QByteArray buffer = package;
    std::size_t length = 0;
    const PackageResult result
        = DecryptPackageInPlace(std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), std::size_t(buffer.size())),
            builtInKey, userKey, length);
    if (result == PackageResult::Ok) {
        // Drops the padding that DecryptPackageInPlace leaves behind the zip bytes.
        buffer.truncate(qsizetype(length));
        zip = std::move(buffer);
    }
    return result;
}

PackageResult DecryptPackageInPlace(
    std::span<std::uint8_t> package, const QByteArray& builtInKey, const QByteArray& userKey, std::size_t& zipLength)
{
    // At most 16 bytes are wrapped without copying; shorter input gives kStateNone, so the header
    // read never runs past the span.
    const int state = ReadHeaderState(QByteArray::fromRawData(
        reinterpret_cast<const char*>(package.data()), qsizetype(std::min<std::size_t>(package.size(), 16))));
    if (state == kStateNone) {
        return PackageResult::NotAPackage;
    }
    if (state == kStateUserKey && userKey.isEmpty()) {
        return PackageResult::NeedsUserKey;
    }
    // This cannot underflow, because any state other than none means at least 16 bytes. Exactly 16
    // bytes give a payload of 0, which is BadSize.
    const std::size_t payload = package.size() - std::size_t(kHeaderLength);
    if (payload == 0 || payload % 8 != 0) {
        return PackageResult::BadSize;
    }
    // The first pass moves the payload to the start of the buffer as it
    // decrypts it: each block is read before the block written ahead of it
    // lands there.
    std::uint8_t* const zip = package.data();
    const std::uint8_t* const source = package.data() + kHeaderLength;
    if (state == kStateUserKey) {
        // The outer user-key pass is undone first, then the built-in pass runs on the already
        // moved bytes.
        MakeCipher(userKey).Decrypt(source, zip, payload);
        MakeCipher(builtInKey).Decrypt(zip, zip, payload);
    } else {
        MakeCipher(builtInKey).Decrypt(source, zip, payload);
    }
    // Example: a 5-byte zip ends in three bytes of 3, so zipLength becomes 8 - 3 = 5.
    const unsigned count = zip[payload - 1];
    if (count < 1 || count > 8) {
        return PackageResult::BadPadding;
    }
    zipLength = payload - count;
    return PackageResult::Ok;
}

} // namespace pxtcrypt
