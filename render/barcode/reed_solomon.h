// Reed-Solomon error correction of the two-dimensional symbologies.
//
// The binary fields GF(64) and GF(256) are built from their primitive
// polynomials, the prime field GF(929) from its primitive element 3; every
// generator polynomial is the product of (x - root) over its consecutive
// roots, computed when asked for and never typed in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace KelvBarcode {

// GF(2^m) with exponent and logarithm tables over a primitive polynomial.
class BinaryField {
public:
    // size is 2^m (64 or 256); polynomial includes the x^m term (67, 301).
    BinaryField(int size, int polynomial);

    int Size() const { return m_size; }
    int Exp(int power) const { return m_exp[power % (m_size - 1)]; }
    int Multiply(int a, int b) const;
    // The value of a polynomial given highest coefficient first at x.
    int Evaluate(std::span<const int> coefficients, int x) const;

private:
    int m_size;
    std::vector<int> m_exp;
    std::vector<int> m_log;
};

// The fields of the symbologies: DataMatrix's GF(256) (x^8+x^5+x^3+x^2+1)
// and Maxicode's GF(64) (x^6+x+1).
const BinaryField& DataMatrixField();
const BinaryField& MaxicodeField();

// Coefficients of prod (x - alpha^i) for i = first .. first + count - 1,
// highest first, the leading 1 included (count + 1 values).
std::vector<int> BinaryGenerator(const BinaryField& field, int count, int first);

// The count check symbols of data: the remainder of data(x) * x^count
// divided by the generator, highest first.
std::vector<int> BinaryCheckSymbols(const BinaryField& field, std::span<const int> data, int count, int first = 1);

// GF(929): the generator prod (x - 3^i), i = 1 .. count, highest first.
std::vector<int> PrimeGenerator929(int count);

// The count check codewords of PDF417 and MicroPDF417: the negated
// remainder of data(x) * x^count divided by PrimeGenerator929(count).
std::vector<int> PrimeCheckSymbols929(std::span<const int> data, int count);

// Evaluation in GF(929) of a polynomial given highest coefficient first.
int Evaluate929(std::span<const int> coefficients, int x);
int Power929(int base, int exponent);

} // namespace KelvBarcode
