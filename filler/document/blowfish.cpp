#include "filler/document/blowfish.h"

#include <cstring>

namespace {
#include "filler/document/blowfish_tables.inc"

uint32_t LoadBigEndian(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void StoreBigEndian(uint32_t v, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
} // namespace

CBlowfish::CBlowfish(const unsigned char* key, size_t keyLength)
{
    if (keyLength == 0 || key == nullptr) {
        throw std::invalid_argument("Incorrect key length");
    }
    if (keyLength > kMaxKeyLength) {
        keyLength = kMaxKeyLength;
    }
    std::memcpy(m_p, kInitialP, sizeof(m_p));
    std::memcpy(m_s, kInitialS, sizeof(m_s));

    // The key bytes, repeated cyclically, are XORed into the P-array.
    size_t k = 0;
    for (uint32_t& p : m_p) {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = (word << 8) | key[k];
            k = (k + 1) % keyLength;
        }
        p ^= word;
    }

    uint32_t left = 0;
    uint32_t right = 0;
    for (size_t i = 0; i < 18; i += 2) {
        EncryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (size_t i = 0; i < 256; i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

inline uint32_t CBlowfish::F(uint32_t x) const
{
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= m_p[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= m_p[16];
    l ^= m_p[17];
    left = l;
    right = r;
}

void CBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 17; i > 1; --i) {
        l ^= m_p[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= m_p[1];
    l ^= m_p[0];
    left = l;
    right = r;
}

void CBlowfish::CheckLength(size_t length)
{
    if (length == 0 || length % 8 != 0) {
        throw std::invalid_argument("Incorrect buffer length");
    }
}

// Two blocks go through their rounds side by side: each round's four table
// lookups wait on the round before, so a single block leaves the processor
// idle most of the time, and a second, independent block fills it. Each
// round pair is written out without the swap of halves. Encryption takes
// the P entries upwards from P[0] and whitens with P[17] and P[16];
// decryption takes them downwards from P[17] and whitens with P[0] and P[1].
template <bool kDecrypt> void CBlowfish::Crypt(const unsigned char* input, unsigned char* output, size_t length) const
{
    CheckLength(length);
    constexpr int kStep = kDecrypt ? -1 : 1;
    constexpr int kFirst = kDecrypt ? 17 : 0;
    size_t at = 0;
    for (; at + 16 <= length; at += 16) {
        uint32_t l0 = LoadBigEndian(input + at);
        uint32_t r0 = LoadBigEndian(input + at + 4);
        uint32_t l1 = LoadBigEndian(input + at + 8);
        uint32_t r1 = LoadBigEndian(input + at + 12);
        for (int i = kFirst; i != kFirst + 16 * kStep; i += 2 * kStep) {
            l0 ^= m_p[i];
            l1 ^= m_p[i];
            r0 ^= F(l0);
            r1 ^= F(l1);
            r0 ^= m_p[i + kStep];
            r1 ^= m_p[i + kStep];
            l0 ^= F(r0);
            l1 ^= F(r1);
        }
        const uint32_t lastRight = m_p[kFirst + 17 * kStep];
        const uint32_t lastLeft = m_p[kFirst + 16 * kStep];
        StoreBigEndian(r0 ^ lastRight, output + at);
        StoreBigEndian(l0 ^ lastLeft, output + at + 4);
        StoreBigEndian(r1 ^ lastRight, output + at + 8);
        StoreBigEndian(l1 ^ lastLeft, output + at + 12);
    }
    for (; at < length; at += 8) {
        uint32_t l = LoadBigEndian(input + at);
        uint32_t r = LoadBigEndian(input + at + 4);
        if constexpr (kDecrypt) {
            DecryptBlock(l, r);
        } else {
            EncryptBlock(l, r);
        }
        StoreBigEndian(l, output + at);
        StoreBigEndian(r, output + at + 4);
    }
}

void CBlowfish::Encrypt(const unsigned char* input, unsigned char* output, size_t length) const
{
    Crypt<false>(input, output, length);
}

void CBlowfish::Decrypt(const unsigned char* input, unsigned char* output, size_t length) const
{
    Crypt<true>(input, output, length);
}
