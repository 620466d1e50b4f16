/*
 * Checks the Reed-Solomon helpers in two ways: against fixed DataMatrix values, and by showing
 * that data followed by its check symbols has vanishing syndromes in GF(256), GF(64) and GF(929).
 * A fixed random seed keeps that data the same on every run.
 */
#include "render/barcode/reed_solomon.h"

#include "render/barcode/syndrome_test.h"

#include <gtest/gtest.h>

#include <random>

using namespace KelvBarcode;
using KelvBarcodeTest::BinarySyndromesZero;
using KelvBarcodeTest::PrimeSyndromesZero;

namespace {

// a is taken by value and returned, so the caller gets the data with the check symbols appended
// after it, the order the syndrome helpers expect.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReedSolomon, DataMatrixGeneratorOfFiveCheckCodewords)
{
    // The five-codeword generator of ECC 200, highest degree first.
    EXPECT_EQ(BinaryGenerator(DataMatrixField(), 5, 1), (std::vector<int> {1, 62, 111, 15, 48, 228}));
}

TEST(ReedSolomon, DataMatrixCheckCodewordsOfDigitPairs)
{
    // "123456" in ASCII digit pairs and its five check codewords.
    const std::vector<int> data {142, 164, 186};
    EXPECT_EQ(BinaryCheckSymbols(DataMatrixField(), data, 5), (std::vector<int> {114, 25, 5, 88, 102}));
}

TEST(ReedSolomon, SyndromesVanishInEveryField)
{
    std::mt19937 random(7);
    for (int count : {2, 5, 10, 20, 28, 62, 68}) {
        std::vector<int> data(40);
        for (int& d : data) {
            d = static_cast<int>(random() % 256);
        }
        EXPECT_TRUE(
            BinarySyndromesZero(Concat(data, BinaryCheckSymbols(DataMatrixField(), data, count)), count, 256, 301))
            << count;
        for (int& d : data) {
            // Reducing the same bytes modulo 64 turns them into GF(64) symbols for the Maxicode
            // field.
            d %= 64;
        }
        EXPECT_TRUE(BinarySyndromesZero(Concat(data, BinaryCheckSymbols(MaxicodeField(), data, count)), count, 64, 67))
            << count;
    }
    for (int count : {2, 4, 8, 16, 64, 512}) {
        std::vector<int> data(60);
        for (int& d : data) {
            d = static_cast<int>(random() % 929);
        }
        EXPECT_TRUE(PrimeSyndromesZero(Concat(data, PrimeCheckSymbols929(data, count)), count)) << count;
    }
}

TEST(ReedSolomon, PrimeGeneratorHasItsRoots)
{
    const std::vector<int> g = PrimeGenerator929(8);
    ASSERT_EQ(g.size(), 9u);
    for (int i = 1; i <= 8; ++i) {
        // Each of 3^1 .. 3^8 must be a root of the degree-8 generator, while 3^9, one past the
        // range, must not be.
        EXPECT_EQ(Evaluate929(g, Power929(3, i)), 0) << i;
    }
    EXPECT_NE(Evaluate929(g, Power929(3, 9)), 0);
}

} // namespace
