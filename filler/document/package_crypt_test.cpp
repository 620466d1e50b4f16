/*
 * Checks the package functions against a Blowfish pass done directly in the test, so padding,
 * header bytes and key order are verified apart from the package decryption path. Cases cover the
 * header bytes and each way ReadHeaderState can refuse one, round trips of lengths 0 to 33 with
 * and without a user key, damaged payloads, bad padding, the code page of key texts and empty
 * keys.
 */
#include "filler/document/package_crypt.h"

#include "filler/document/blowfish.h"

#include <gtest/gtest.h>

using namespace pxtcrypt;

namespace {

// Shared built-in key for all cases.
const QByteArray kKey = "Rq7mWz2kTb9";

// Takes data by value and decrypts the copy with one key and no unpadding, so a test can peel the
// layers off one at a time.
QByteArray Decrypted(QByteArray data, const QByteArray& key)
{
    CBlowfish cipher(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
    auto* p = reinterpret_cast<unsigned char*>(data.data());
    cipher.Decrypt(p, p, size_t(data.size()));
    return data;
}

TEST(PackageCrypt, EmptyZipBecomesOneBlockOfPadding)
{
    const QByteArray package = EncryptPackage({}, kKey, {});
    // An empty zip still gets a full block of padding: 16 header bytes plus 8 bytes that each hold
    // 8.
    ASSERT_EQ(package.size(), 24);
    EXPECT_EQ(Decrypted(package.mid(16), kKey), QByteArray(8, '\x08'));
}

TEST(PackageCrypt, SixteenBytesGetEightBytesOfPadding)
{
    const QByteArray zip(16, 'z');
    const QByteArray package = EncryptPackage(zip, kKey, {});
    // Sixteen bytes are already whole blocks, yet padding adds a whole block rather than none: 16
    // + 16 + 8 = 40.
    ASSERT_EQ(package.size(), 16 + 24);
    EXPECT_EQ(Decrypted(package.mid(16), kKey), zip + QByteArray(8, '\x08'));
}

TEST(PackageCrypt, HeaderBytes)
{
    EXPECT_EQ(MakeHeader(2), QByteArray("\x00\x10PXTP:PP\x00\x00\x00\x00\x00\x00\x00", 16));
    EXPECT_EQ(MakeHeader(1), QByteArray("\x00\x10PXTP:UP\x00\x00\x00\x00\x00\x00\x00", 16));
    // Three zip bytes get five bytes of 5 as padding, which the nested decrypt below shows once
    // both layers are removed.
    const QByteArray withUser = EncryptPackage("abc", kKey, "secret");
    EXPECT_EQ(withUser.left(16), MakeHeader(2));
    // User key outside, built-in key inside.
    EXPECT_EQ(Decrypted(Decrypted(withUser.mid(16), "secret"), kKey), QByteArray("abc\x05\x05\x05\x05\x05"));
}

TEST(PackageCrypt, HeaderStates)
{
    // Eight trailing bytes make the input longer than a header, checking that extra data do not
    // change the state.
    const QByteArray good = MakeHeader(1) + QByteArray(8, 'x');
    // Returns a copy of the good header with one byte replaced, so each case changes a single
    // field.
    auto with = [&](int offset, char value) {
        QByteArray copy = good;
        copy[offset] = value;
        return copy;
    };
    // Length cases: byte 1 set to 17 gives 17, byte 0 set to 0x10 gives 0x1010 = 4112, and byte 1
    // set to 0 gives 0; each must be refused.
    const struct {
        const char* what;
        QByteArray data;
        int state;
    } cases[] = {
        {"type 1", good, 1},
        {"type 2", MakeHeader(2), 2},
        {"15 bytes", MakeHeader(1).left(15), 0},
        {"empty", QByteArray(), 0},
        {"other magic", with(3, 'Y'), 0},
        {"no colon", with(6, ';'), 0},
        {"other key letter", with(7, 'X'), 0},
        {"other second letter", with(8, 'U'), 0},
        {"length field 17", with(1, 17), 0},
        {"length field 0x1010", with(0, 0x10), 0},
        {"length field 0", with(1, 0), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadHeaderState(c.data), c.state) << c.what;
    }
}

TEST(PackageCrypt, RoundTripsEveryLengthAroundABlock)
{
    // Lengths 0 to 33 cover empty input and the lengths just below, on and above each of the block
    // boundaries 8, 16, 24 and 32.
    for (int length = 0; length <= 33; ++length) {
        QByteArray zip(length, '\0');
        for (int i = 0; i < length; ++i) {
            // Varying bytes, so a shifted or truncated result would not compare equal by chance.
            zip[i] = char(i * 13 + 1);
        }
        for (const QByteArray& user : {QByteArray(), QByteArray("pw")}) {
            QByteArray back;
            ASSERT_EQ(DecryptPackage(EncryptPackage(zip, kKey, user), kKey, user, back), PackageResult::Ok);
            EXPECT_EQ(back, zip) << length;
        }
    }
}

TEST(PackageCrypt, RefusesDamagedPayloads)
{
    QByteArray zip;
    const QByteArray package = EncryptPackage("some zip bytes", kKey, {});
    // Not a multiple of 8, or nothing at all after the header.
    EXPECT_EQ(DecryptPackage(package.left(package.size() - 3), kKey, {}, zip), PackageResult::BadSize);
    EXPECT_EQ(DecryptPackage(package.left(16), kKey, {}, zip), PackageResult::BadSize);
    // Dropping the first byte shifts the header, so the magic check fails before any size check.
    EXPECT_EQ(DecryptPackage(package.mid(1), kKey, {}, zip), PackageResult::NotAPackage);
    // A user-key package without the user key.
    EXPECT_EQ(DecryptPackage(EncryptPackage("x", kKey, "pw"), kKey, {}, zip), PackageResult::NeedsUserKey);
    // None of the calls returned Ok, so zip was never assigned.
    EXPECT_TRUE(zip.isEmpty());
}

TEST(PackageCrypt, RefusesPaddingOutsideOneToEight)
{
    for (const int last : {0, 9, 200}) {
        // Plain bytes whose last byte is not a valid padding count.
        QByteArray plain(16, 'p');
        plain[15] = char(last);
        QByteArray payload = plain;
        // Encrypting without padding keeps the chosen last byte as the last plain byte the package
        // decrypts to.
        EncryptBytes(payload, kKey, false);
        QByteArray zip = "untouched";
        EXPECT_EQ(DecryptPackage(MakeHeader(1) + payload, kKey, {}, zip), PackageResult::BadPadding) << last;
        // DecryptPackage assigns zip only on Ok, so the old contents survive BadPadding.
        EXPECT_EQ(zip, QByteArray("untouched"));
    }
}

TEST(PackageCrypt, WrongUserKeyNeverSucceedsSilentlyWithTheRightBytes)
{
    const QByteArray zip = "PK\x03\x04 a zip archive's bytes";
    QByteArray back;
    const PackageResult result = DecryptPackage(EncryptPackage(zip, kKey, "right"), kKey, "wrong", back);
    // Either outcome is accepted: the wrong key may by chance leave a count of 1 to 8, but the
    // bytes must then differ.
    EXPECT_TRUE(result != PackageResult::Ok || back != zip);
}

TEST(PackageCrypt, KeyTextsBecomeCodePage1252)
{
    EXPECT_EQ(KeyBytes(QStringLiteral("abc")), QByteArray("abc"));
    // Non-ASCII letters and the euro sign each map to a single byte.
    EXPECT_EQ(KeyBytes(QString::fromUtf8("Grüße€")), QByteArray("Gr\xFC\xDF\x65\x80"));
    EXPECT_TRUE(KeyTextFits(QString::fromUtf8("Grüße€")));
    // These characters have no code page 1252 bytes, so each becomes "?" and KeyTextFits reports
    // false.
    EXPECT_FALSE(KeyTextFits(QString::fromUtf8("пароль")));
    EXPECT_EQ(KeyBytes(QString::fromUtf8("пароль")), QByteArray("??????"));
}

TEST(PackageCrypt, EmptyKeyThrows)
{
    // One whole block of eight bytes, so only the empty key can cause the exception the test
    // expects.
    QByteArray data(8, 'a');
    EXPECT_THROW(EncryptBytes(data, {}, false), std::invalid_argument);
    EXPECT_THROW(DecryptBytes(data, {}, false), std::invalid_argument);
}

} // namespace
