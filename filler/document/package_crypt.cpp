#include "filler/document/package_crypt.h"

#include "filler/document/blowfish.h"
#include "platform/text/codepage.h"

#include <cstring>
#include <stdexcept>

namespace pxtcrypt {

namespace {
constexpr char kMagic[] = "PXTP:";

CBlowfish MakeCipher(const QByteArray& key)
{
    return CBlowfish(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
}
} // namespace

QByteArray MakeHeader(int type)
{
    QByteArray header(kHeaderLength, '\0');
    header[0] = 0;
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
    const unsigned length = (unsigned(bytes[0]) << 8) | bytes[1];
    if (length != kHeaderLength || std::memcmp(bytes + 2, kMagic, 5) != 0 || bytes[8] != 'P') {
        return kStateNone;
    }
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
        const int count = 8 - int(data.size() % 8);
        data.append(count, char(count));
    }
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    cipher.Encrypt(bytes, bytes, size_t(data.size()));
}

DecryptResult DecryptBytes(QByteArray& data, const QByteArray& key, bool unpad)
{
    const CBlowfish cipher = MakeCipher(key);
    if (data.isEmpty() || data.size() % 8 != 0) {
        return DecryptResult::BadSize;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    cipher.Decrypt(bytes, bytes, size_t(data.size()));
    if (unpad) {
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
    QByteArray payload = zip;
    EncryptBytes(payload, builtInKey, true);
    if (!userKey.isEmpty()) {
        EncryptBytes(payload, userKey, false);
    }
    return MakeHeader(userKey.isEmpty() ? kStateBuiltIn : kStateUserKey) + payload;
}

PackageResult DecryptPackage(
    const QByteArray& package, const QByteArray& builtInKey, const QByteArray& userKey, QByteArray& zip)
{
    const int state = ReadHeaderState(package);
    if (state == kStateNone) {
        return PackageResult::NotAPackage;
    }
    if (state == kStateUserKey && userKey.isEmpty()) {
        return PackageResult::NeedsUserKey;
    }
    QByteArray payload = package.mid(kHeaderLength);
    if (state == kStateUserKey) {
        if (DecryptBytes(payload, userKey, false) != DecryptResult::Ok) {
            return PackageResult::BadSize;
        }
    }
    switch (DecryptBytes(payload, builtInKey, true)) {
    case DecryptResult::Ok:
        zip = std::move(payload);
        return PackageResult::Ok;
    case DecryptResult::BadSize:
        return PackageResult::BadSize;
    case DecryptResult::BadPadding:
        return PackageResult::BadPadding;
    }
    return PackageResult::BadPadding;
}

} // namespace pxtcrypt
