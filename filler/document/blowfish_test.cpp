/*
 * Tests CBlowfish against published vectors, against an outside implementation reached through
 * RunOracle, and against its own round trip. It also checks that keys are cut to 56 bytes and that
 * bad key and buffer lengths throw. QByteArray-based hex helpers move bytes between text and
 * vectors. Encrypt builds one cipher and runs one ECB pass over a whole buffer.
 */
#include "filler/document/blowfish.h"

#include "filler/document/oracle.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> FromHex(const std::string& hex)
{
    // fromHex skips characters that are not hex digits, so a mistyped case would give fewer bytes
    // instead of failing.
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(hex));
    return {bytes.begin(), bytes.end()};
}

std::string ToHex(const std::vector<unsigned char>& bytes)
{
    // toHex writes lower-case digits, which is why the expected cipher texts are written in lower
    // case.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex().toStdString();
}

std::vector<unsigned char> Encrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& plain)
{
    CBlowfish cipher(key.data(), key.size());
    // The output has the plain text's length, and Encrypt throws unless that length is a nonzero
    // multiple of 8.
    std::vector<unsigned char> out(plain.size());
    cipher.Encrypt(plain.data(), out.data(), plain.size());
    return out;
}

// The published test vectors of the cipher's author (key, plain, cipher).
TEST(Blowfish, PublishedVectors)
{
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    };
    // Each case is one 8-byte block under an 8-byte key. The key is streamed into a failure to
    // name the case.
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(Encrypt(FromHex(c.key), FromHex(c.plain))), c.cipher) << c.key;
    }
}

TEST(Blowfish, DecryptInvertsEncryptInPlace)
{
    const auto key = FromHex("0123456789abcdef0011");
    std::vector<unsigned char> data(64);
    for (size_t i = 0; i < data.size(); ++i) {
        // The cast takes i * 7 modulo 256: for example, byte 40 is 280 mod 256 = 24. The 64 bytes
        // form eight blocks, which are four pairs for the two-block path.
        data[i] = static_cast<unsigned char>(i * 7);
    }
    const auto original = data;
    CBlowfish cipher(key.data(), key.size());
    // Input and output are the same buffer here, which is the in-place use the header allows.
    cipher.Encrypt(data.data(), data.data(), data.size());
    EXPECT_NE(data, original);
    cipher.Decrypt(data.data(), data.data(), data.size());
    EXPECT_EQ(data, original);
}

// Keys of every whole length the independent implementation accepts (4 to 56
// bytes) over several blocks.
TEST(Blowfish, AgreesWithIndependentImplementation)
{
    // The fixed seed 7 gives the same keys and plain texts on every run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    // The lengths include 4 and 56, the two ends of the range, and 55, just below the cap.
    for (const size_t keyLength : {4u, 5u, 11u, 16u, 32u, 55u, 56u}) {
        std::vector<unsigned char> key(keyLength);
        std::vector<unsigned char> plain(40);
        for (auto& b : key) {
            b = static_cast<unsigned char>(random());
        }
        for (auto& b : plain) {
            b = static_cast<unsigned char>(random());
        }
        const OracleResult oracle = RunOracle(
            {QStringLiteral("ecb"), QString::fromStdString(ToHex(key)), QString::fromStdString(ToHex(plain))});
        ASSERT_EQ(oracle.exitCode, 0) << oracle.err.toStdString();
        EXPECT_EQ(ToHex(Encrypt(key, plain)), oracle.out.toStdString()) << "key length " << keyLength;
        // And back: five blocks, two pairs and one alone.
        std::vector<unsigned char> back = FromHex(oracle.out.toStdString());
        // A new cipher built from the same key does the decryption, so the test also shows that
        // key setup gives the same tables each time.
        CBlowfish(key.data(), key.size()).Decrypt(back.data(), back.data(), back.size());
        EXPECT_EQ(back, plain) << "key length " << keyLength;
    }
}

TEST(Blowfish, KeyLongerThan56BytesWorksLikeItsFirst56)
{
    // The cycle runs 'A' to 'Z', so bytes 56 to 59, the ones that are cut off, are 'E', 'F', 'G'
    // and 'H' (56 % 26 = 4).
    std::vector<unsigned char> key(60);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<unsigned char>('A' + i % 26);
    }
    const std::vector<unsigned char> first56(key.begin(), key.begin() + 56);
    // The 16 bytes make one pair of blocks, which goes through the two-block path.
    const std::vector<unsigned char> plain(16, 0x5A);
    EXPECT_EQ(Encrypt(key, plain), Encrypt(first56, plain));
    // And the 56th byte does count.
    std::vector<unsigned char> other = first56;
    other[55] ^= 1;
    EXPECT_NE(Encrypt(other, plain), Encrypt(first56, plain));
}

TEST(Blowfish, RefusesEmptyKeyAndBadLengths)
{
    const unsigned char key[] = {1, 2, 3};
    try {
        // A key pointer that is not null still throws with length 0, because the length is checked
        // on its own.
        CBlowfish cipher(key, 0);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Incorrect key length");
    }
    // A 3-byte key is accepted even though it is below the oracle's minimum of 4; the constructor
    // refuses only length 0.
    CBlowfish cipher(key, 3);
    unsigned char buffer[16] = {};
    // Both 0 and lengths that are not multiples of 8 are refused. The 16-byte buffer covers every
    // length tried, and the check happens before any byte is touched.
    for (const size_t length : {0u, 7u, 9u, 15u}) {
        try {
            cipher.Encrypt(buffer, buffer, length);
            FAIL() << "no exception for " << length;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Incorrect buffer length");
        }
        // Decrypt is checked only for the exception type, not for its message.
        EXPECT_THROW(cipher.Decrypt(buffer, buffer, length), std::invalid_argument);
    }
}

} // namespace
