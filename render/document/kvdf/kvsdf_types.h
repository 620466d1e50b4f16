// Shared vocabulary of the KvDF container: the type bytes of stored values,
// the fixed sizes of the file layout, the limits a reader enforces on what a
// file claims, the error it raises on damaged data, and the small value
// records that elements hand to the value reads and writes.
#pragma once

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace KelvSdf {

// The first byte of every stored value.
enum KvType : int {
    kTypeZero = 0, // zero, empty, null, identity (by context)
    kTypeSmallMin = 1, // 1..215: the integer b - 108
    kTypeSmallMax = 215,
    kTypePos8 = 216, // 216..219: positive, one more byte
    kTypeNeg8 = 220, // 220..223: negative, one more byte
    kTypeInt16 = 224,
    kTypeInt32 = 225,
    kTypeDouble = 226,
    kTypeDecimal = 227, // mantissa and scale, read only
    kTypePoint = 228,
    kTypeRect = 229,
    kTypeMatrix = 230,
    kTypeColorRef = 231,
    kTypeNode = 232,
    kTypeString = 235,
    kTypeWideString = 236,
    kTypeBlob = 237,
    kTypeArray = 238,
    kTypeChild = 239,
    kTypeChildList = 240,
    // Never read from a file as such: in memory it asks a read to take the
    // schema's default from its converter.
    kTypeDefault = 255,
};

inline bool IsIntegerType(int type)
{
    return type >= kTypeZero && type <= kTypeInt32;
}

// Fixed layout.
inline constexpr uint32_t kHeaderSize = 64;
inline constexpr uint32_t kTrailerSize = 12;
inline constexpr uint32_t kIndexEntrySize = 12;
inline constexpr uint32_t kMinVersion = 0x00040000;
inline constexpr int32_t kDefaultPageCapacity = 64;
inline constexpr uint32_t kEntrySet = 0x80000000u;

// Limits. A file that claims more than these is refused, whatever the
// bytes that follow would allow.
inline constexpr uint32_t kMaxFileBytes = 0x7FFFFFFFu; // positions are 32-bit
inline constexpr int32_t kMaxPageCapacity = 65536; // entries per list page
inline constexpr int kMaxListDepth = 40; // pages visited by one search
inline constexpr int kMaxNesting = 64; // nested blocks and child objects
inline constexpr uint32_t kMaxUnpackedBytes = 256u << 20; // one unpacked payload
inline constexpr int kMaxPackSteps = 8; // headers of one payload
inline constexpr int32_t kMaxClasses = 65536;
inline constexpr int32_t kMaxProperties = 65536; // per class
inline constexpr int32_t kMaxEnumItems = 65536; // per property
inline constexpr int kMaxDecimalText = 127; // characters of a decimal number

// Every 32-bit word of a KvDF file is big-endian; this is the swap between
// a word in memory and in the file.
inline uint32_t ToFileByteOrder(uint32_t word)
{
    if constexpr (std::endian::native == std::endian::big) {
        return word;
    }
    return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

// Damaged data: raised inside the reader and turned into a failed result
// (with the message kept for KvSdf::GetLastError) by the object operations.
class KvSdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A colour reference as stored: the resource id and two flags.
struct KvSdfColorRef {
    int32_t id = 0;
    bool overprint = true;
    bool allSeparations = false;
};

// An affine matrix {m0 .. m5}; the identity is {1, 0, 0, 1, 0, 0}.
struct KvSdfMatrix {
    double m[6] = {1, 0, 0, 1, 0, 0};
    bool IsIdentity() const { return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0; }
};

} // namespace KelvSdf
