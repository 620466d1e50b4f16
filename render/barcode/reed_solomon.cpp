/*
 * Builds GF(2^m) from exponent and logarithm tables, and GF(929) from plain modular arithmetic,
 * for the two-dimensional symbologies. In both fields a generator polynomial is built by
 * multiplying (x - root) over consecutive powers of the primitive element, highest coefficient
 * first. Check symbols are the remainder of dividing the data, shifted up by the check count, by
 * that generator. The two binary fields are function-local statics, built on first use and shared
 * by every caller afterwards.
 */
#include "render/barcode/reed_solomon.h"

namespace KelvBarcode {

BinaryField::BinaryField(int size, int polynomial)
    : m_size(size)
    , m_exp(size)
    , m_log(size)
{
    // value walks alpha^0, alpha^1, and so on: each shift multiplies by x, and when the x^m bit
    // appears, XOR with the full polynomial clears it and reduces the value. Entry 0 of m_log is
    // never written, which is why Multiply tests for zero first.
    int value = 1;
    for (int i = 0; i < size - 1; ++i) {
        m_exp[i] = value;
        m_log[value] = i;
        value <<= 1;
        if (value >= size) {
            value ^= polynomial;
        }
    }
    m_exp[size - 1] = 1;
}

int BinaryField::Multiply(int a, int b) const
{
    if (a == 0 || b == 0) {
        return 0;
    }
    // The nonzero elements form a cyclic group of order size - 1, so logarithms add modulo size -
    // 1; in GF(64), logs 40 and 30 give 70 % 63 = 7.
    return m_exp[(m_log[a] + m_log[b]) % (m_size - 1)];
}

int BinaryField::Evaluate(std::span<const int> coefficients, int x) const
{
    int result = 0;
    for (int c : coefficients) {
        // Horner's rule over the highest-first coefficients, with XOR as field addition.
        result = Multiply(result, x) ^ c;
    }
    return result;
}

const BinaryField& DataMatrixField()
{
    // A local static is constructed once, on first call, and the language makes that
    // initialisation thread-safe.
    static const BinaryField field(256, 301);
    return field;
}

const BinaryField& MaxicodeField()
{
    static const BinaryField field(64, 67);
    return field;
}

std::vector<int> BinaryGenerator(const BinaryField& field, int count, int first)
{
    // Each round raises the degree by one; with count 1 and first 1 the result is {1, alpha}.
    std::vector<int> g {1};
    for (int i = 0; i < count; ++i) {
        // g(x) * (x - root); subtraction is addition in GF(2^m).
        const int root = field.Exp(first + i);
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            // Keeping g[j] at index j in the longer list is the x * g(x) term; root * g[j] shifts
            // one place lower in degree, to j + 1.
            next[j + 1] ^= field.Multiply(g[j], root);
        }
        g = std::move(next);
    }
    return g;
}

std::vector<int> BinaryCheckSymbols(const BinaryField& field, std::span<const int> data, int count, int first)
{
    const std::vector<int> g = BinaryGenerator(field, count, first);
    // Division as a shift register: remainder holds count coefficients, highest first, and each
    // data symbol folds into the leading one. g[0] is the monic 1 and is skipped. count must be at
    // least 1, because remainder[count - 1] is indexed.
    std::vector<int> remainder(count, 0);
    for (int d : data) {
        const int factor = d ^ remainder[0];
        for (int j = 0; j + 1 < count; ++j) {
            remainder[j] = remainder[j + 1] ^ field.Multiply(factor, g[j + 1]);
        }
        remainder[count - 1] = field.Multiply(factor, g[count]);
    }
    return remainder;
}

namespace {

constexpr int kPrime = 929;

} // namespace

int Power929(int base, int exponent)
{
    int result = 1;
    for (int i = 0; i < exponent; ++i) {
        // Repeated multiplication with a reduction at each step; with operands below 929 every
        // product stays far inside int range.
        result = result * base % kPrime;
    }
    return result;
}

int Evaluate929(std::span<const int> coefficients, int x)
{
    int result = 0;
    for (int c : coefficients) {
        // Horner's rule, reduced after every step so that inputs below 929 cannot overflow.
        result = (result * x + c) % kPrime;
    }
    return result;
}

std::vector<int> PrimeGenerator929(int count)
{
    std::vector<int> g {1};
    int root = 1;
    for (int i = 0; i < count; ++i) {
        // The roots are 3^1 through 3^count.
        root = root * 3 % kPrime;
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] = (next[j] + g[j]) % kPrime;
            // Adding kPrime before subtracting keeps the value non-negative, since the C++ %
            // operator keeps the sign of a negative left side.
            next[j + 1] = (next[j + 1] + kPrime - g[j] * root % kPrime) % kPrime;
        }
        g = std::move(next);
    }
    return g;
}

std::vector<int> PrimeCheckSymbols929(std::span<const int> data, int count)
{
    // Long division of data(x) x^count by the monic generator; the check
    // codewords are the negated remainder, so that data x^count + check is
    // a multiple of the generator.
    const std::vector<int> g = PrimeGenerator929(count);
    // work holds data(x) * x^count: the data followed by count zeros.
    std::vector<int> work(data.begin(), data.end());
    work.resize(data.size() + count, 0);
    for (size_t i = 0; i < data.size(); ++i) {
        // The generator is monic, so subtracting factor times g zeroes work[i]. That lets j start
        // at 1, and a zero leading term needs no step.
        const int factor = work[i] % kPrime;
        if (factor == 0) {
            continue;
        }
        for (int j = 1; j <= count; ++j) {
            work[i + j] = (work[i + j] + kPrime - factor * g[j] % kPrime) % kPrime;
        }
    }
    std::vector<int> check(count);
    for (int j = 0; j < count; ++j) {
        // (kPrime - r) % kPrime negates r and maps a zero remainder to 0, not to 929.
        check[j] = (kPrime - work[data.size() + j]) % kPrime;
    }
    return check;
}

} // namespace KelvBarcode
