// Syndromes computed by the tests themselves, without the library's field
// tables: carry-less multiplication reduced by the primitive polynomial in
// GF(2^m), and plain modular arithmetic in GF(929).
#pragma once

#include <cstdint>
#include <span>

namespace KelvBarcodeTest {

inline int MultiplyCarryless(int a, int b, int size, int polynomial)
{
    int result = 0;
    while (b != 0) {
        if (b & 1) {
            result ^= a;
        }
        b >>= 1;
        a <<= 1;
        if (a >= size) {
            a ^= polynomial;
        }
    }
    return result;
}

// True when the codeword polynomial (highest first) vanishes at alpha^i for
// i = first .. first + count - 1, alpha = 2.
inline bool BinarySyndromesZero(std::span<const int> codewords, int count, int size, int polynomial, int first = 1)
{
    int root = 1;
    for (int i = 0; i < first; ++i) {
        root = MultiplyCarryless(root, 2, size, polynomial);
    }
    for (int i = 0; i < count; ++i) {
        int value = 0;
        for (int c : codewords) {
            value = MultiplyCarryless(value, root, size, polynomial) ^ c;
        }
        if (value != 0) {
            return false;
        }
        root = MultiplyCarryless(root, 2, size, polynomial);
    }
    return true;
}

// The same in GF(929) with the roots 3^1 .. 3^count.
inline bool PrimeSyndromesZero(std::span<const int> codewords, int count)
{
    int64_t root = 1;
    for (int i = 0; i < count; ++i) {
        root = root * 3 % 929;
        int64_t value = 0;
        for (int c : codewords) {
            value = (value * root + c) % 929;
        }
        if (value != 0) {
            return false;
        }
    }
    return true;
}

} // namespace KelvBarcodeTest
