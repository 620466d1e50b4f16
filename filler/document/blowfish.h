// The Blowfish block cipher (64-bit blocks, 16 rounds), used block by block
// (ECB) for package files. Blocks are read and written big-endian: the first
// byte of a block is the most significant byte of its left half.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

class CBlowfish {
public:
    static constexpr size_t kMaxKeyLength = 56;

    // Keys longer than 56 bytes are cut to 56; an empty key throws
    // std::invalid_argument("Incorrect key length").
    CBlowfish(const unsigned char* key, size_t keyLength);

    // ECB over the whole buffer. The length must be a nonzero multiple of 8,
    // else std::invalid_argument("Incorrect buffer length"). Input and output
    // may be the same buffer, or the output may start before the input in
    // one buffer (each block is read before anything lands on it).
    void Encrypt(const unsigned char* input, unsigned char* output, size_t length) const;
    void Decrypt(const unsigned char* input, unsigned char* output, size_t length) const;

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
    // Encrypt and Decrypt, which differ only in the order of the P entries.
    template <bool kDecrypt> void Crypt(const unsigned char* input, unsigned char* output, size_t length) const;
    uint32_t F(uint32_t x) const;
    static void CheckLength(size_t length);

    uint32_t m_p[18];
    uint32_t m_s[4][256];
};
