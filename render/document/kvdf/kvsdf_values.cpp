// The values inside KvDF objects: type bytes, compressed integers, numbers,
// strings and blobs with their packing, points, rectangles, matrices, colour
// references, path nodes, arrays and child objects.
#include "render/document/kvdf/kvsdf.h"

#include "platform/io/byte_reader.h"
#include "platform/text/number.h"
#include "render/base/oxa_budget.h"
#include "render/document/kvdf/kvsdf_private.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>

namespace KelvSdf {

namespace {

// A double that is an integer of the 32-bit range, as that integer.
bool FitsInt32(double value, int32_t& out)
{
    // The range test keeps the cast defined, and NaN fails both comparisons. The cast truncates:
    // 2.5 answers true with 2. PutNumber checks the round trip itself, while ReadInt takes the
    // truncated value.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return false; // also NaN
    }
    out = static_cast<int32_t>(value);
    return true;
}

double DoubleFromBigEndian(const uint8_t* p)
{
    // The file stores a double as its eight IEEE bytes, high byte first. memcpy reinterprets the
    // loaded bits without conversion.
    const uint64_t bits = pio::LoadU64BE(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Decodes one compressed integer from a byte span (the code units of a
// packed string); false when the bytes run out or do not form one.
bool DecodeInt(const uint8_t* data, size_t size, size_t& pos, int32_t& value)
{
    if (pos >= size) {
        return false;
    }
    int b = data[pos++];
    if (b <= kTypeSmallMax) {
        // Byte 0 is zero, and bytes 1..215 mean b - 108, which covers -107..107. For example, byte
        // 8 decodes to -100.
        value = b == 0 ? 0 : b - 108;
        return true;
    }
    if (b <= 223) {
        if (pos >= size) {
            return false;
        }
        int c = data[pos++];
        // The low two bits of the type add multiples of 256, which covers magnitudes 108..1131.
        // For example, 217 followed by 44 gives 1*256 + 44 + 108 = 408, and 221 followed by 44
        // gives -408.
        int32_t magnitude = (b >= kTypeNeg8 ? b - kTypeNeg8 : b - kTypePos8) * 256 + c + 108;
        value = b >= kTypeNeg8 ? -magnitude : magnitude;
        return true;
    }
    if (b == kTypeInt16) {
        if (size - pos < 2) {
            return false;
        }
        // The two bytes are sign-extended through int16_t, so 0xFFFF becomes -1.
        value = static_cast<int16_t>(pio::LoadU16BE(data + pos));
        pos += 2;
        return true;
    }
    if (b == kTypeInt32) {
        if (size - pos < 4) {
            return false;
        }
        value = static_cast<int32_t>(pio::LoadU32BE(data + pos));
        pos += 4;
        return true;
    }
    // Type bytes from 226 upward are not integer forms, so they cannot stand as a code unit.
    return false;
}

void AppendInt(std::vector<uint8_t>& out, int32_t v)
{
    // Picks the shortest form. Zero always uses byte 0, even though 108 would also decode to 0.
    if (v == 0) {
        out.push_back(0);
    } else if (v >= -107 && v <= 107) {
        out.push_back(static_cast<uint8_t>(v + 108));
    } else if (v >= -1131 && v <= 1131) {
        // Worked example for -500: m = 392, the first byte is 220 + 1 = 221 and the second is 392
        // & 0xFF = 136. Decoding gives 256 + 136 + 108 = 500, which is then negated.
        int32_t m = (v < 0 ? -v : v) - 108;
        out.push_back(static_cast<uint8_t>((v < 0 ? kTypeNeg8 : kTypePos8) + (m >> 8)));
        out.push_back(static_cast<uint8_t>(m & 0xFF));
    } else if (v >= -32767 && v <= 32767) {
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        out.push_back(kTypeInt16);
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u));
    } else {
        uint8_t word[4];
        pio::StoreU32BE(word, static_cast<uint32_t>(v));
        out.push_back(kTypeInt32);
        out.insert(out.end(), word, word + 4);
    }
}

// UTF-16 code units, each stored as two bytes in little-endian order; a zero
// unit ends the text.
std::u16string UnitsFromBytes(const std::vector<uint8_t>& bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // A trailing odd byte is ignored, and the first zero unit ends the text, so any units after it
    // are dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(pio::LoadU16LE(bytes.data() + i));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

std::string NarrowFromBytes(const std::vector<uint8_t>& bytes)
{
    // Answers the bytes up to the first zero byte, or all of them when there is no zero.
    if (bytes.empty()) {
        return std::string();
    }
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const void* zero = std::memchr(begin, 0, bytes.size());
    return std::string(begin, zero ? static_cast<const char*>(zero) - begin : bytes.size());
}

} // namespace

// --- Reading primitives ------------------------------------------------------

void KvSdf::NeedBytes(size_t n)
{
    // The first test catches a position already beyond the end, so the unsigned subtraction after
    // it cannot wrap.
    if (m_cur.pos > m_cur.end || m_cur.end - m_cur.pos < n) {
        throw KvSdfError("a value runs past the end of its object");
    }
}

uint8_t KvSdf::NextByte()
{
    NeedBytes(1);
    return m_cur.data[m_cur.pos++];
}

void KvSdf::ReadRaw(void* out, size_t n)
{
    NeedBytes(n);
    // Skipping memcpy for n = 0 avoids passing a pointer into data that may be empty.
    if (n > 0) {
        std::memcpy(out, m_cur.data.data() + m_cur.pos, n);
    }
    m_cur.pos += n;
}

int32_t KvSdf::IntAfterType(int type)
{
    // Expects the type byte to be consumed already; only the bytes that follow it are read here.
    if (type == 0) {
        return 0;
    }
    if (type <= kTypeSmallMax) {
        return type - 108;
    }
    if (type <= 223) {
        int c = NextByte();
        int32_t magnitude = (type >= kTypeNeg8 ? type - kTypeNeg8 : type - kTypePos8) * 256 + c + 108;
        return type >= kTypeNeg8 ? -magnitude : magnitude;
    }
    if (type == kTypeInt16) {
        uint8_t b[2];
        ReadRaw(b, 2);
        return static_cast<int16_t>(pio::LoadU16BE(b));
    }
    if (type == kTypeInt32) {
        uint8_t b[4];
        ReadRaw(b, 4);
        return static_cast<int32_t>(pio::LoadU32BE(b));
    }
    throw KvSdfError("an integer was expected, type byte " + std::to_string(type) + " was found");
}

void KvSdf::ReadCompressedInt(int32_t& target, int32_t* byteCount)
{
    // byteCount adds the bytes of the type byte and its extra bytes to what is already there, so a
    // caller can total several integers.
    const size_t start = m_cur.pos;
    target = IntAfterType(ReadTypeByte());
    if (byteCount) {
        *byteCount += static_cast<int32_t>(m_cur.pos - start);
    }
}

bool KvSdf::NumberAfterType(int type, double& value)
{
    // Integer forms, raw doubles and decimals become a double. Any other type answers false
    // without consuming anything.
    if (IsIntegerType(type)) {
        value = IntAfterType(type);
        return true;
    }
    if (type == kTypeDouble) {
        uint8_t b[8];
        ReadRaw(b, 8);
        value = DoubleFromBigEndian(b);
        return true;
    }
    if (type != kTypeDecimal) {
        return false;
    }
    // Mantissa m and scale s mean m * 10^-s; built as decimal text and read
    // back, which rounds exactly as the text would.
    int32_t mantissa = 0;
    int32_t scale = 0;
    ReadCompressedInt(mantissa);
    ReadCompressedInt(scale);
    // The magnitude is computed in int64_t so that negating INT32_MIN cannot overflow.
    const int64_t magnitude = mantissa < 0 ? -int64_t(mantissa) : int64_t(mantissa);
    const std::string digits = std::to_string(magnitude);
    const int64_t length = static_cast<int64_t>(digits.size());
    const int64_t s = scale;
    // This is the exact length of the text built below. For mantissa -1234: scale 2 gives "-12.34"
    // (1 + 5 = 6 characters), scale 6 gives "0.001234" (8) and scale -2 gives "123400." (7).
    int64_t needed = (mantissa < 0 ? 1 : 0) + (s >= length ? 2 + s : (s >= 0 ? length + 1 : length - s + 1));
    // Without this cap a scale near 2^31 would make the code append billions of zeros.
    if (needed > kMaxDecimalText) {
        throw KvSdfError("a decimal number needs more than " + std::to_string(kMaxDecimalText) + " characters");
    }
    std::string text = mantissa < 0 ? "-" : "";
    if (s >= length) {
        text += "0.";
        text.append(static_cast<size_t>(s - length), '0');
        text += digits;
    } else if (s >= 0) {
        text += digits.substr(0, static_cast<size_t>(length - s));
        text += '.';
        text += digits.substr(static_cast<size_t>(length - s));
    } else {
        text += digits;
        text.append(static_cast<size_t>(-s), '0');
        text += '.';
    }
    value = ptext::Atof(text);
    return true;
}

double KvSdf::ReadNumber()
{
    const int type = ReadTypeByte();
    double value = 0.0;
    if (!NumberAfterType(type, value)) {
        throw KvSdfError("a number was expected, type byte " + std::to_string(type) + " was found");
    }
    return value;
}

uint32_t KvSdf::ReadBlockLength()
{
    int32_t length = 0;
    ReadCompressedInt(length);
    // The length is checked against what remains of the current object, so a claimed length can
    // never move the position past m_cur.end.
    if (length < 0 || static_cast<size_t>(length) > m_cur.end - m_cur.pos) {
        throw KvSdfError("a block is longer than its object");
    }
    return static_cast<uint32_t>(length);
}

int32_t KvSdf::ReadCount(size_t minBytesPerItem)
{
    int32_t count = 0;
    ReadCompressedInt(count);
    // Each item needs at least minBytesPerItem bytes, so a count the remaining bytes cannot hold
    // is refused before any loop runs. For example, a count of 1000 with 10 bytes left and one
    // byte per item fails.
    if (count < 0 || static_cast<size_t>(count) * minBytesPerItem > m_cur.end - m_cur.pos) {
        throw KvSdfError("a count is larger than its block");
    }
    return count;
}

void KvSdf::SkipValue(int type)
{
    // Types 0..215 carry no bytes after the type byte. Larger integer forms still have their extra
    // bytes consumed.
    if (type <= kTypeSmallMax) {
        return;
    }
    if (type <= kTypeInt32) {
        IntAfterType(type);
        return;
    }
    switch (type) {
    case kTypeDouble:
        NeedBytes(8);
        m_cur.pos += 8;
        return;
    case kTypeDecimal: {
        int32_t ignored;
        ReadCompressedInt(ignored);
        ReadCompressedInt(ignored);
        return;
    }
    case kTypePoint:
        ReadNumber();
        ReadNumber();
        return;
    case kTypeRect:
        for (int i = 0; i < 4; ++i) {
            ReadNumber();
        }
        return;
    case kTypeMatrix:
        for (int i = 0; i < 6; ++i) {
            ReadNumber();
        }
        return;
    case kTypeColorRef: {
        int32_t ignored;
        for (int i = 0; i < 3; ++i) {
            ReadCompressedInt(ignored);
        }
        return;
    }
    case kTypeNode: {
        int32_t ignored;
        ReadCompressedInt(ignored);
        ReadNumber();
        ReadNumber();
        return;
    }
    // Every other type is treated as a length-prefixed block: strings, blobs, arrays, child values
    // and any unknown type byte. ReadBlockLength keeps the jump inside the object.
    default: {
        const uint32_t length = ReadBlockLength();
        m_cur.pos += length;
        return;
    }
    }
}

// --- Packed payloads ---------------------------------------------------------

bool KvSdf::ReadPayload(std::vector<uint8_t>& out)
{
    out.clear();
    // The layout is the total length, then headers (a kind byte and a compressed length) ending
    // with kind 0, then the data. The reader applies the steps in the order their headers appear.
    const uint32_t total = ReadBlockLength();
    if (total == 0) {
        return true; // a blob object's empty payload
    }
    const size_t payloadEnd = m_cur.pos + total;
    struct Step {
        int kind;
        int32_t length;
    };
    std::vector<Step> steps;
    {
        // The headers are read inside this scope under a Limit from m_cur.end to payloadEnd, so
        // that header reading is bounded by the payload.
        detail::Limit limit(m_cur.end, payloadEnd);
        for (;;) {
            const int kind = NextByte();
            int32_t length = 0;
            ReadCompressedInt(length);
            // The end header's length integer is still consumed before the loop stops; the writer
            // puts 0 there.
            if (kind == 0) {
                break;
            }
            if (steps.size() >= static_cast<size_t>(kMaxPackSteps)) {
                throw KvSdfError("a payload has too many packing steps");
            }
            steps.push_back({kind, length});
        }
    }
    // The position moves to payloadEnd before any step runs. Even when unpacking fails, the caller
    // continues after this value.
    std::vector<uint8_t> data(m_cur.data.begin() + static_cast<std::ptrdiff_t>(m_cur.pos),
        m_cur.data.begin() + static_cast<std::ptrdiff_t>(payloadEnd));
    m_cur.pos = payloadEnd;
    for (const Step& step : steps) {
        std::vector<uint8_t> result;
        switch (step.kind) {
        case 1: {
            // The recorded length bounds the output; deflate cannot expand
            // data more than about 1032 times, so a larger claim is a bomb.
            if (step.length < 0 || static_cast<uint32_t>(step.length) > kMaxUnpackedBytes
                || static_cast<uint64_t>(step.length) > uint64_t(data.size()) * 1032 + 64) {
                return false;
            }
            // The recorded length is the unpacked size. uncompress fails when the output would
            // need more than this, and on success the buffer is cut to what it actually wrote.
            result.resize(static_cast<size_t>(step.length));
            uLongf size = static_cast<uLongf>(result.size());
            if (uncompress(result.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK) {
                return false;
            }
            result.resize(size);
            break;
        }
        // This undoes the writer's narrowing by giving each byte a zero high byte, which restores
        // the little-endian two-byte units.
        case 2:
            if (data.size() * 2 > kMaxUnpackedBytes) {
                return false;
            }
            result.reserve(data.size() * 2);
            for (uint8_t b : data) {
                result.push_back(b);
                result.push_back(0);
            }
            break;
        // This swaps each byte pair back from high-first to little-endian order; an odd trailing
        // byte is dropped.
        case 3:
            result.reserve(data.size());
            for (size_t i = 0; i + 1 < data.size(); i += 2) {
                result.push_back(data[i + 1]);
                result.push_back(data[i]);
            }
            break;
        case 4: {
            // Each unit is a compressed integer of at least one byte, so a unit count larger than
            // the data size is refused.
            if (step.length < 0 || static_cast<size_t>(step.length) > data.size()) {
                return false;
            }
            result.reserve(static_cast<size_t>(step.length) * 2);
            size_t pos = 0;
            for (int32_t i = 0; i < step.length; ++i) {
                int32_t unit = 0;
                if (!DecodeInt(data.data(), data.size(), pos, unit)) {
                    return false;
                }
                // Each decoded unit is stored as two bytes, low byte first, which matches
                // UnitsFromBytes.
                result.push_back(static_cast<uint8_t>(unit & 0xFF));
                result.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
            }
            break;
        }
        default:
            out.clear();
            return true; // an unknown step yields an empty value
        }
        data = std::move(result);
    }
    out = std::move(data);
    return true;
}

void KvSdf::PutPayload(int type, const uint8_t* data, size_t length, bool pack)
{
    // A negative type writes no type byte; WriteBlob uses that form when it has no property table.
    std::vector<uint8_t> bytes(data, data + length);
    std::vector<std::pair<uint8_t, int32_t>> steps; // in the order applied
    // Wide text of at least 4 units whose high bytes are all zero keeps only its low bytes (step
    // 2, length = unit count). For example, "abcd" plus its terminator becomes 5 bytes under (2,
    // 5). Other wide text is swapped to high byte first (step 3).
    if (pack && type == kTypeWideString) {
        const size_t units = length / 2;
        bool narrow = units >= 4;
        for (size_t i = 0; narrow && i < units; ++i) {
            narrow = bytes[2 * i + 1] == 0;
        }
        std::vector<uint8_t> transformed;
        if (narrow) {
            for (size_t i = 0; i < units; ++i) {
                transformed.push_back(bytes[2 * i]);
            }
            steps.emplace_back(2, static_cast<int32_t>(units));
        } else {
            for (size_t i = 0; i < units; ++i) {
                transformed.push_back(bytes[2 * i + 1]);
                transformed.push_back(bytes[2 * i]);
            }
            steps.emplace_back(3, static_cast<int32_t>(units * 2));
        }
        bytes = std::move(transformed);
    }
    // Only payloads over 96 bytes are compressed, and the result is kept only below 80 percent of
    // the input. 1000 bytes deflated to 30 are kept with the header (1, 1000); 1000 bytes deflated
    // to 850 stay raw.
    if (pack && bytes.size() > 96) {
        uLongf size = compressBound(static_cast<uLong>(bytes.size()));
        std::vector<uint8_t> compressed(size);
        if (compress(compressed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) == Z_OK
            && uint64_t(size) < uint64_t(bytes.size()) * 8 / 10) {
            compressed.resize(size);
            steps.emplace_back(1, static_cast<int32_t>(bytes.size()));
            bytes = std::move(compressed);
        }
    }
    std::vector<uint8_t> headers;
    // Headers are written in reverse order of application, so the reader undoes the last step
    // first. Narrowed and compressed text carries (1, n), then (2, units), then the end header, so
    // it is inflated before it is widened.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        headers.push_back(it->first);
        AppendInt(headers, it->second);
    }
    // The end header: kind 0 followed by a zero length.
    headers.push_back(0);
    headers.push_back(0);
    if (type >= 0) {
        PutByte(static_cast<uint8_t>(type));
    }
    // The total length covers the headers and the data, which is exactly what ReadPayload reads as
    // its block length.
    PutInt(static_cast<int32_t>(headers.size() + bytes.size()));
    Put(headers.data(), headers.size());
    Put(bytes.data(), bytes.size());
}

// --- Writing primitives ------------------------------------------------------

void KvSdf::PutInt(int32_t value)
{
    std::vector<uint8_t> bytes;
    AppendInt(bytes, value);
    Put(bytes.data(), bytes.size());
}

void KvSdf::PutNumber(double value)
{
    int32_t integer = 0;
    if (value == 0.0) {
        PutByte(0);
    } else if (FitsInt32(value, integer) && static_cast<double>(integer) == value) {
        PutInt(integer);
    } else {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        uint8_t bytes[9];
        bytes[0] = kTypeDouble;
        for (int i = 0; i < 8; ++i) {
            // The eight bytes are written high byte first, which is the order DoubleFromBigEndian
            // reads.
            bytes[1 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        }
        Put(bytes, sizeof bytes);
    }
}

void KvSdf::PutStringValue(const char* text)
{
    // Null and empty text are both written as one 0 byte, which ReadString reads back as a cleared
    // string.
    if (!text || !*text) {
        PutByte(0);
        return;
    }
    // The length includes the terminating zero, and NarrowFromBytes stops reading there.
    PutPayload(kTypeString, reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1, true);
}

void KvSdf::PutWideStringValue(const char16_t* text)
{
    if (!text || !*text) {
        PutByte(0);
        return;
    }
    std::vector<uint8_t> bytes;
    // The loop writes the terminating zero unit too. Each unit is stored low byte first, the order
    // that steps 2 and 3 of PutPayload expect.
    for (const char16_t* p = text;; ++p) {
        bytes.push_back(static_cast<uint8_t>(*p & 0xFF));
        bytes.push_back(static_cast<uint8_t>(*p >> 8));
        if (*p == 0) {
            break;
        }
    }
    PutPayload(kTypeWideString, bytes.data(), bytes.size(), true);
}

void KvSdf::PutPoint(const OxaPoint& point)
{
    // Only the values are stored after the point type; the units matter only for choosing the zero
    // form.
    if (point.x.value == 0.0 && point.y.value == 0.0 && point.x.unit == 0 && point.y.unit == 0) {
        PutByte(0);
        return;
    }
    PutByte(kTypePoint);
    PutNumber(point.x.value);
    PutNumber(point.y.value);
}

void KvSdf::PutRect(const double* r)
{
    if (r[0] == 0.0 && r[1] == 0.0 && r[2] == 0.0 && r[3] == 0.0) {
        PutByte(0);
        return;
    }
    PutByte(kTypeRect);
    for (int i = 0; i < 4; ++i) {
        PutNumber(r[i]);
    }
}

void KvSdf::PutNode(const KvSdfNode& node)
{
    // A kind-4 node at the origin is written as one 0 byte, and ReadOneNode reads a 0 as exactly
    // that. Kind 0 takes the point form and carries no kind. Every other kind is stored before its
    // coordinates.
    if (node.kind == 4 && node.x.value == 0.0 && node.y.value == 0.0 && node.x.unit == 0 && node.y.unit == 0) {
        PutByte(0);
    } else if (node.kind == 0) {
        PutByte(kTypePoint);
        PutNumber(node.x.value);
        PutNumber(node.y.value);
    } else {
        PutByte(kTypeNode);
        PutInt(node.kind);
        PutNumber(node.x.value);
        PutNumber(node.y.value);
    }
}

// --- Value writes ------------------------------------------------------------

void KvSdf::WriteInt(KvSdfPropTable& table, const char* name, int32_t key, int32_t value, int32_t defaultValue)
{
    // The property is registered before the default test, so it is in the table even when no
    // record is written. A record is the table's property number followed by the value.
    const int32_t number = table.RegisterInt(name, defaultValue, key);
    if (value == defaultValue || !Writable()) {
        return;
    }
    PutInt(number);
    PutInt(value);
}

void KvSdf::WriteIntAt(
    KvSdfPropTable& table, const char* name, int32_t key, const int32_t* value, const int32_t* defaultValue)
{
    WriteInt(table, name, key, value ? *value : 0, defaultValue ? *defaultValue : 0);
}

void KvSdf::WriteByte(KvSdfPropTable& table, const char* name, int32_t key, int32_t value, int32_t defaultValue)
{
    const int32_t number = table.RegisterInt(name, defaultValue, key);
    // Only the low byte is compared and written, so a value of 0x1FF against a default of 0xFF
    // writes nothing.
    if ((value & 0xFF) == (defaultValue & 0xFF) || !Writable()) {
        return;
    }
    PutInt(number);
    PutInt(value & 0xFF);
}

void KvSdf::WriteEnum(KvSdfPropTable& table, const char* name, int32_t key, int32_t value, int32_t defaultValue,
    const char* const* itemNames, const int32_t* itemValues, bool flags)
{
    const int32_t number = table.RegisterEnum(name, defaultValue, key, itemNames, itemValues, flags);
    if (value == defaultValue || !Writable()) {
        return;
    }
    PutInt(number);
    PutInt(value);
}

void KvSdf::WriteDouble(KvSdfPropTable& table, const char* name, int32_t key, double value, double defaultValue)
{
    const int32_t number = table.RegisterDouble(name, defaultValue, key);
    if (value == defaultValue || !Writable()) {
        return;
    }
    PutInt(number);
    PutNumber(value);
}

void KvSdf::WriteDoubleAt(
    KvSdfPropTable& table, const char* name, int32_t key, const double* value, const double* defaultValue)
{
    WriteDouble(table, name, key, value ? *value : 0.0, defaultValue ? *defaultValue : 0.0);
}

void KvSdf::WriteString(
    KvSdfPropTable& table, const char* name, int32_t key, const char* value, const char* defaultValue)
{
    const int32_t number = table.RegisterString(name, defaultValue, key);
    const bool valueEmpty = !value || !*value;
    // Null and empty text count as equal: a null value matches a default of "", and "" matches a
    // null default.
    bool equal;
    if (!defaultValue) {
        equal = valueEmpty;
    } else if (!value) {
        equal = !*defaultValue;
    } else {
        equal = std::strcmp(value, defaultValue) == 0;
    }
    if (equal || !Writable()) {
        return;
    }
    PutInt(number);
    PutStringValue(value);
}

void KvSdf::WriteWideString(
    KvSdfPropTable& table, const char* name, int32_t key, const char16_t* value, const char16_t* defaultValue)
{
    const int32_t number = table.RegisterWideString(name, defaultValue, key);
    const bool valueEmpty = !value || !*value;
    bool equal;
    if (!defaultValue) {
        equal = valueEmpty;
    } else if (!value) {
        equal = !*defaultValue;
    } else {
        equal = std::u16string_view(value) == std::u16string_view(defaultValue);
    }
    if (equal || !Writable()) {
        return;
    }
    PutInt(number);
    PutWideStringValue(value);
}

void KvSdf::WritePoint(
    KvSdfPropTable& table, const char* name, int32_t key, const OxaPoint& value, const OxaPoint* defaultValue)
{
    const int32_t number = table.RegisterPoint(name, defaultValue, key);
    const OxaPoint zero;
    const OxaPoint& d = defaultValue ? *defaultValue : zero;
    // Only the values are compared with the default, not the units.
    if ((value.x.value == d.x.value && value.y.value == d.y.value) || !Writable()) {
        return;
    }
    PutInt(number);
    PutPoint(value);
}

void KvSdf::WriteRect(
    KvSdfPropTable& table, const char* name, int32_t key, const OxaRect& value, const OxaRect* defaultValue)
{
    const int32_t number = table.RegisterRect(name, defaultValue, key);
    const OxaRect zero;
    const OxaRect& d = defaultValue ? *defaultValue : zero;
    if ((value.x0 == d.x0 && value.y0 == d.y0 && value.x1 == d.x1 && value.y1 == d.y1) || !Writable()) {
        return;
    }
    PutInt(number);
    const double fields[4] = {value.x0, value.y0, value.x1, value.y1};
    PutRect(fields);
}

void KvSdf::WriteMatrix(KvSdfPropTable& table, const char* name, int32_t key, const KvSdfMatrix& value)
{
    // A matrix is registered as an integer with default 0, and the identity writes nothing.
    const int32_t number = table.RegisterInt(name, 0, key);
    if (value.IsIdentity() || !Writable()) {
        return;
    }
    PutInt(number);
    const double* m = value.m;
    // A pure translation is stored in the point form as just m4 and m5. ReadMatrix reads that form
    // back as the identity with that translation.
    if (m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1) {
        PutByte(kTypePoint);
        PutNumber(m[4]);
        PutNumber(m[5]);
    } else {
        PutByte(kTypeMatrix);
        for (int i = 0; i < 6; ++i) {
            PutNumber(m[i]);
        }
    }
}

void KvSdf::WriteColorRef(
    KvSdfPropTable& table, const char* name, int32_t key, const KvSdfColorRef& value, const KvSdfColorRef* defaultValue)
{
    const int32_t defaultId = defaultValue ? defaultValue->id : 0;
    const int32_t number = table.RegisterInt(name, defaultId, key);
    // The plain case matches the struct defaults: overprint on and allSeparations off. A plain
    // reference is stored as a bare id, and ReadColorRef's integer path then changes only the id.
    const bool plain = value.overprint && !value.allSeparations;
    if ((plain && value.id == defaultId) || !Writable()) {
        return;
    }
    PutInt(number);
    if (plain) {
        PutInt(value.id);
    } else {
        PutByte(kTypeColorRef);
        PutInt(value.id);
        PutInt(value.overprint ? 1 : 0);
        PutInt(value.allSeparations ? 1 : 0);
    }
}

void KvSdf::WriteIntArray(
    KvSdfPropTable& table, const char* name, int32_t key, const int32_t* values, int32_t count, int32_t defaultValue)
{
    const int32_t number = table.RegisterInt(name, defaultValue, key);
    if (!values || count <= 0) {
        return;
    }
    bool allDefault = true;
    bool allZero = true;
    bool allEqual = true;
    for (int32_t i = 0; i < count; ++i) {
        allDefault = allDefault && values[i] == defaultValue;
        allZero = allZero && values[i] == 0;
        allEqual = allEqual && values[i] == values[0];
    }
    if (allDefault || !Writable()) {
        return;
    }
    PutInt(number);
    // When all entries are zero, one 0 byte is written. When all are equal, one integer is written
    // and ReadIntArray copies it into every slot. Otherwise the array form follows, which the
    // reader reads as a block length, a count and then the items.
    if (allZero) {
        PutByte(0);
    } else if (allEqual) {
        PutInt(values[0]);
    } else {
        PutByte(kTypeArray);
        BeginBlock(count);
        for (int32_t i = 0; i < count; ++i) {
            PutInt(values[i]);
        }
        EndBlock();
    }
}

void KvSdf::WriteUnitArray(KvSdfPropTable& table, const char* name, int32_t key, const OxaUnit* values, int32_t count,
    const OxaUnit& defaultValue)
{
    // The property is registered as a double using the default's value only.
    const int32_t number = table.RegisterDouble(name, defaultValue.value, key);
    if (!values || count <= 0) {
        return;
    }
    bool allDefault = true;
    bool allZero = true;
    bool allEqual = true;
    for (int32_t i = 0; i < count; ++i) {
        allDefault = allDefault && values[i].value == defaultValue.value;
        allZero = allZero && values[i].value == 0.0;
        allEqual = allEqual && values[i].value == values[0].value;
    }
    if (allDefault || !Writable()) {
        return;
    }
    PutInt(number);
    if (allZero) {
        PutByte(0);
    } else if (allEqual) {
        PutNumber(values[0].value);
    } else {
        PutByte(kTypeArray);
        BeginBlock(count);
        for (int32_t i = 0; i < count; ++i) {
            PutNumber(values[i].value);
        }
        EndBlock();
    }
}

void KvSdf::WriteNumberList(KvSdfPropTable& table, const char* name, int32_t key, const std::vector<double>& list)
{
    const int32_t number = table.RegisterDouble(name, 0.0, key);
    // Nothing is written for an empty list. A size beyond INT32_MAX is also left out, because the
    // count is written as an int32.
    if (list.empty() || list.size() > INT32_MAX || !Writable()) {
        return;
    }
    PutInt(number);
    PutByte(kTypeArray);
    BeginBlock(static_cast<int32_t>(list.size()));
    for (double value : list) {
        PutNumber(value);
    }
    EndBlock();
}

void KvSdf::WritePointList(KvSdfPropTable& table, const char* name, int32_t key, const std::vector<OxaPoint>& list)
{
    const int32_t number = table.RegisterInt(name, 0, key);
    if (list.empty() || list.size() > INT32_MAX || !Writable()) {
        return;
    }
    PutInt(number);
    PutByte(kTypeArray);
    BeginBlock(static_cast<int32_t>(list.size()));
    for (const OxaPoint& point : list) {
        // Each point carries its own type byte, so a zero point takes one byte. ReadPointList
        // reads each one through ReadTypedPoint.
        PutPoint(point);
    }
    EndBlock();
}

void KvSdf::WriteNodeList(KvSdfPropTable& table, const char* name, int32_t key, const std::vector<KvSdfNode>& list)
{
    const int32_t number = table.RegisterInt(name, 0, key);
    if (list.empty() || list.size() > INT32_MAX || !Writable()) {
        return;
    }
    PutInt(number);
    PutByte(kTypeArray);
    BeginBlock(static_cast<int32_t>(list.size()));
    for (const KvSdfNode& node : list) {
        PutNode(node);
    }
    EndBlock();
}

void KvSdf::WriteBlob(
    KvSdfPropTable* table, const char* name, int32_t key, const uint8_t* data, int32_t length, bool pack)
{
    int32_t number = 0;
    // Without a table no property number and no type byte are written, so only the bare payload is
    // stored.
    if (table) {
        number = table->RegisterInt(name, 0, key);
    }
    if (!Writable()) {
        return;
    }
    if (table) {
        PutInt(number);
    }
    // No data is written as a single 0 byte. Read as a type, that is kTypeZero; read as a bare
    // payload length, it is ReadPayload's empty payload.
    if (!data || length <= 0) {
        PutByte(0);
        return;
    }
    // Unpacked payloads carry only the end header, so that every reader can
    // read them back.
    PutPayload(table ? kTypeBlob : -1, data, static_cast<size_t>(length), pack);
}

void KvSdf::PutChildBlock(KvPersistClass& child, int32_t classNumber, KvSdfPropTable& table, int32_t flag)
{
    // The block starts with the class number, which ReadChildObject reads first. The child's
    // property records follow, and a 0 byte ends them.
    BeginBlock(classNumber);
    child.WriteProperties(table, *this, flag);
    PutByte(0);
    EndBlock();
}

void KvSdf::WriteChild(KvSdfPropTable& table, const char* name, int32_t key, KvPersistClass* child, int32_t flag)
{
    if (!child || !Writable()) {
        return;
    }
    const int32_t number = table.RegisterInt(name, 0, key);
    KvSdfPropTable* childTable = nullptr;
    // RegisterClass answers the class number together with the property table that the child's
    // records are registered in.
    const int32_t classNumber = RegisterClass(child->GetClassName(), child->GetClassNumber(), &childTable);
    if (classNumber <= 0 || !childTable) {
        // The failure is recorded through Fail, and nothing is written for this child.
        Fail("a child without a class name cannot be stored");
        return;
    }
    PutInt(number);
    PutByte(kTypeChild);
    PutChildBlock(*child, classNumber, *childTable, flag);
}

void KvSdf::WriteChildren(KvSdfPropTable& table, const char* name, int32_t key, std::span<KvPersistClass* const> list,
    bool separate, int32_t flag)
{
    if (list.empty() || !Writable()) {
        return;
    }
    if (separate) {
        for (KvPersistClass* child : list) {
            // Each child gets its own record under the same property number. Null children and
            // children whose class number is 0 are passed over.
            if (child && child->GetClassNumber() != 0) {
                WriteChild(table, name, key, child, flag);
            }
        }
        return;
    }
    // In list form every non-null child is framed with the first non-null child's class number and
    // property table, and count is the number of non-null entries.
    KvPersistClass* first = nullptr;
    int32_t count = 0;
    for (KvPersistClass* child : list) {
        if (child) {
            first = first ? first : child;
            ++count;
        }
    }
    if (!first) {
        return;
    }
    const int32_t number = table.RegisterInt(name, 0, key);
    KvSdfPropTable* childTable = nullptr;
    const int32_t classNumber = RegisterClass(first->GetClassName(), first->GetClassNumber(), &childTable);
    if (classNumber <= 0 || !childTable) {
        Fail("a child without a class name cannot be stored");
        return;
    }
    PutInt(number);
    PutByte(kTypeChildList);
    BeginBlock(count);
    for (KvPersistClass* child : list) {
        if (child) {
            PutChildBlock(*child, classNumber, *childTable, flag);
        }
    }
    EndBlock();
}

// --- Value reads -------------------------------------------------------------

void KvSdf::ApplyConverterInt(int32_t& value, KvSdfProperty* converter)
{
    // The converter maps the number read from the file onto the element's own value.
    if (converter) {
        value = converter->MapValue(value);
    }
}

void KvSdf::ReadInt(int32_t& target, int type, KvSdfProperty* converter)
{
    // kTypeDefault consumes nothing. Without a converter the target keeps its value.
    if (type == kTypeDefault) {
        if (converter) {
            target = converter->GetDefaultInt();
        }
        return;
    }
    int32_t value = 0;
    if (IsIntegerType(type)) {
        value = IntAfterType(type);
    } else if (type == kTypeDouble || type == kTypeDecimal) {
        double number = 0.0;
        NumberAfterType(type, number);
        // A fractional number is truncated by FitsInt32 (3.9 becomes 3). A number outside int32
        // leaves the target unchanged.
        if (!FitsInt32(number, value)) {
            return; // refused: no integer holds it
        }
    } else if (type == kTypeColorRef) {
        KvSdfColorRef ref;
        ReadColorRef(ref, type, nullptr);
        value = ref.id;
    } else {
        // Any other type is skipped, and the target keeps its value.
        SkipValue(type);
        return;
    }
    ApplyConverterInt(value, converter);
    target = value;
}

void KvSdf::ReadShort(int16_t& target, int type, KvSdfProperty* converter)
{
    // Starting from the current value keeps the target as it was when ReadInt leaves the value
    // untouched. The result is then truncated, so 300 read into a byte becomes 44.
    int32_t value = target;
    ReadInt(value, type, converter);
    target = static_cast<int16_t>(value);
}

void KvSdf::ReadByte(uint8_t& target, int type, KvSdfProperty* converter)
{
    int32_t value = target;
    ReadInt(value, type, converter);
    target = static_cast<uint8_t>(value);
}

void KvSdf::ReadBool(bool& target, int type, KvSdfProperty* converter)
{
    int32_t value = target ? 1 : 0;
    ReadInt(value, type, converter);
    target = value != 0;
}

void KvSdf::ReadDouble(double& target, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter) {
            target = converter->GetDefaultDouble();
        }
        return;
    }
    if (IsIntegerType(type)) {
        int32_t value = IntAfterType(type);
        ApplyConverterInt(value, converter);
        target = value;
    } else if (type == kTypeDouble || type == kTypeDecimal) {
        // Doubles and decimals bypass the converter, which is applied only to integer forms.
        NumberAfterType(type, target);
    } else if (type == kTypeColorRef) {
        KvSdfColorRef ref;
        ReadColorRef(ref, type, nullptr);
        target = ref.id;
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadUnit(OxaUnit& target, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter) {
            target = OxaUnit(converter->GetDefaultDouble());
        }
        return;
    }
    // Every type from point upward is skipped, including colour references, which ReadDouble
    // itself would accept.
    if (type >= kTypePoint) {
        SkipValue(type);
        return;
    }
    double value = 0.0;
    ReadDouble(value, type, converter);
    target = OxaUnit(value);
}

void KvSdf::ReadTypedUnit(OxaUnit& target, KvSdfProperty* converter)
{
    ReadUnit(target, ReadTypeByte(), converter);
}

void KvSdf::ReadString(OxaString& target, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter) {
            target = converter->GetDefaultString();
        }
        return;
    }
    if (type == kTypeZero) {
        target.Clear();
        return;
    }
    if (type != kTypeString && type != kTypeWideString) {
        SkipValue(type);
        return;
    }
    std::vector<uint8_t> bytes;
    // A payload that fails to unpack clears the target instead of leaving old text in it.
    if (!ReadPayload(bytes)) {
        target.Clear();
        return;
    }
    // Each kind of payload is accepted in both string kinds: wide text read into an OxaString goes
    // through AssignWide, and narrow text read into an OxaWString goes through AssignNarrow.
    if (type == kTypeString) {
        target = std::string_view(NarrowFromBytes(bytes));
    } else {
        target.AssignWide(UnitsFromBytes(bytes).c_str());
    }
}

void KvSdf::ReadWideString(OxaWString& target, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter) {
            target = converter->GetDefaultWideString();
        }
        return;
    }
    if (type == kTypeZero) {
        target.Clear();
        return;
    }
    if (type != kTypeString && type != kTypeWideString) {
        SkipValue(type);
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadPayload(bytes)) {
        target.Clear();
        return;
    }
    if (type == kTypeWideString) {
        target = std::u16string_view(UnitsFromBytes(bytes));
    } else {
        target.AssignNarrow(NarrowFromBytes(bytes).c_str());
    }
}

void KvSdf::ReadPoint(OxaPoint& target, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter) {
            target = converter->GetDefaultPoint();
        }
        return;
    }
    if (type == kTypeZero) {
        target = OxaPoint();
    } else if (type == kTypePoint || type == kTypeNode) {
        // In the node form the kind is read and dropped; only the coordinates reach the point.
        if (type == kTypeNode) {
            int32_t kind;
            ReadCompressedInt(kind);
        }
        target.x.value = ReadNumber();
        target.y.value = ReadNumber();
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadTypedPoint(OxaPoint& target, KvSdfProperty* converter)
{
    ReadPoint(target, ReadTypeByte(), converter);
}

void KvSdf::ReadOneNode(KvSdfNode& node, int type)
{
    // A 0 byte is a kind-4 node at the origin, mirroring PutNode.
    if (type == kTypeZero) {
        node = KvSdfNode();
        node.kind = 4;
    } else if (type == kTypePoint) {
        node.kind = 0;
        node.x.value = ReadNumber();
        node.y.value = ReadNumber();
    } else if (type == kTypeNode) {
        ReadCompressedInt(node.kind);
        node.x.value = ReadNumber();
        node.y.value = ReadNumber();
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadNode(KvSdfNode& target, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    ReadOneNode(target, type);
}

void KvSdf::ReadTypedNode(KvSdfNode& target, KvSdfProperty* converter)
{
    ReadNode(target, ReadTypeByte(), converter);
}

void KvSdf::ReadRect(OxaRect& target, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter) {
            target = converter->GetDefaultRect();
        }
        return;
    }
    if (type == kTypeZero) {
        target = OxaRect();
    } else if (type == kTypeRect) {
        // The order in which the writer writes the fields.
        target.x0 = ReadNumber();
        target.y0 = ReadNumber();
        target.x1 = ReadNumber();
        target.y1 = ReadNumber();
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadMatrix(KvSdfMatrix& target, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    if (type == kTypeZero) {
        target = KvSdfMatrix();
    } else if (type == kTypePoint) {
        // The point form is the identity with only the translation m4 and m5 set.
        target = KvSdfMatrix();
        target.m[4] = ReadNumber();
        target.m[5] = ReadNumber();
    } else if (type == kTypeMatrix) {
        for (double& value : target.m) {
            value = ReadNumber();
        }
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadColorRef(KvSdfColorRef& target, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter) {
            target.id = converter->GetDefaultInt();
        }
        return;
    }
    // An integer form replaces only the id; the two flags keep whatever the target held.
    if (IsIntegerType(type)) {
        int32_t id = IntAfterType(type);
        ApplyConverterInt(id, converter);
        target.id = id;
    } else if (type == kTypeDouble || type == kTypeDecimal) {
        double number = 0.0;
        NumberAfterType(type, number);
        int32_t id = 0;
        if (FitsInt32(number, id)) {
            target.id = id;
        }
    } else if (type == kTypeColorRef) {
        int32_t id = 0;
        int32_t overprint = 0;
        int32_t allSeparations = 0;
        ReadCompressedInt(id);
        ReadCompressedInt(overprint);
        ReadCompressedInt(allSeparations);
        target.id = id;
        // The flags are taken from the low byte only, so a stored 256 reads as false.
        target.overprint = static_cast<uint8_t>(overprint) != 0;
        target.allSeparations = static_cast<uint8_t>(allSeparations) != 0;
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadTypedColorRef(KvSdfColorRef& target, KvSdfProperty* converter)
{
    ReadColorRef(target, ReadTypeByte(), converter);
}

void KvSdf::ReadIntArray(int32_t* values, int32_t count, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        // kTypeDefault fills every slot with the converter's default and consumes nothing from the
        // file.
        if (converter && values) {
            for (int32_t i = 0; i < count; ++i) {
                values[i] = converter->GetDefaultInt();
            }
        }
        return;
    }
    // Without a place to store the values, the value is still consumed so that reading stays in
    // step.
    if (!values || count <= 0) {
        SkipValue(type);
        return;
    }
    if (IsIntegerType(type)) {
        int32_t value = IntAfterType(type);
        ApplyConverterInt(value, converter);
        for (int32_t i = 0; i < count; ++i) {
            values[i] = value;
        }
    } else if (type == kTypeArray) {
        const size_t blockEndLength = ReadBlockLength();
        const size_t blockEnd = m_cur.pos + blockEndLength;
        detail::Limit limit(m_cur.end, blockEnd);
        // Each item takes at least one byte. Items beyond count are read and dropped, and slots
        // past the stored items keep their old values.
        const int32_t n = ReadCount(1);
        for (int32_t i = 0; i < n; ++i) {
            int32_t value = 0;
            ReadCompressedInt(value);
            ApplyConverterInt(value, converter);
            if (i < count) {
                values[i] = value;
            }
        }
        // Jumping to blockEnd also passes over any bytes left in the block after the items.
        m_cur.pos = blockEnd;
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadUnitArray(OxaUnit* values, int32_t count, int type, KvSdfProperty* converter)
{
    if (type == kTypeDefault) {
        if (converter && values) {
            for (int32_t i = 0; i < count; ++i) {
                values[i] = OxaUnit(converter->GetDefaultDouble());
            }
        }
        return;
    }
    if (!values || count <= 0) {
        SkipValue(type);
        return;
    }
    if (IsIntegerType(type) || type == kTypeDouble || type == kTypeDecimal) {
        double value = 0.0;
        ReadDouble(value, type, converter);
        for (int32_t i = 0; i < count; ++i) {
            values[i] = OxaUnit(value);
        }
    } else if (type == kTypeArray) {
        const size_t blockEndLength = ReadBlockLength();
        const size_t blockEnd = m_cur.pos + blockEndLength;
        detail::Limit limit(m_cur.end, blockEnd);
        const int32_t n = ReadCount(1);
        double last = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            double value = 0.0;
            ReadDouble(value, ReadTypeByte(), converter);
            if (i < count) {
                values[i] = OxaUnit(value);
                last = value;
            }
        }
        // When fewer items are stored than count, the remaining slots repeat the last stored
        // value. For example, count 3 with the file holding [1, 2] gives 1, 2, 2; with no items
        // stored they become 0.
        for (int32_t i = n; i < count; ++i) {
            values[i] = OxaUnit(last);
        }
        m_cur.pos = blockEnd;
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadNumberList(std::vector<double>& list, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    if (type != kTypeArray) {
        SkipValue(type);
        return;
    }
    const size_t blockEndLength = ReadBlockLength();
    const size_t blockEnd = m_cur.pos + blockEndLength;
    detail::Limit limit(m_cur.end, blockEnd);
    const int32_t n = ReadCount(1);
    for (int32_t i = 0; i < n; ++i) {
        // Numbers are appended; the list is not cleared first, so earlier contents stay at the
        // front.
        list.push_back(ReadNumber());
    }
    m_cur.pos = blockEnd;
}

void KvSdf::ReadPointList(std::vector<OxaPoint>& list, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    if (type != kTypeArray) {
        SkipValue(type);
        return;
    }
    const size_t blockEndLength = ReadBlockLength();
    const size_t blockEnd = m_cur.pos + blockEndLength;
    detail::Limit limit(m_cur.end, blockEnd);
    const int32_t n = ReadCount(1);
    for (int32_t i = 0; i < n; ++i) {
        OxaPoint point;
        ReadTypedPoint(point, nullptr);
        list.push_back(point);
    }
    m_cur.pos = blockEnd;
}

void KvSdf::ReadNodeList(std::vector<KvSdfNode>& list, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    if (type != kTypeArray) {
        SkipValue(type);
        return;
    }
    const size_t blockEndLength = ReadBlockLength();
    const size_t blockEnd = m_cur.pos + blockEndLength;
    detail::Limit limit(m_cur.end, blockEnd);
    const int32_t n = ReadCount(1);
    for (int32_t i = 0; i < n; ++i) {
        KvSdfNode node;
        ReadOneNode(node, ReadTypeByte());
        list.push_back(node);
    }
    m_cur.pos = blockEnd;
}

void KvSdf::ReadBlob(std::vector<uint8_t>& data, int32_t& length, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    if (type == kTypeZero) {
        data.clear();
        length = 0;
    } else if (type == kTypeBlob) {
        if (ReadPayload(data)) {
            length = static_cast<int32_t>(data.size());
        } else {
            data.clear();
            // A length of -1 marks a payload that could not be unpacked, as distinct from an empty
            // one.
            length = -1;
        }
    } else {
        SkipValue(type);
    }
}

void KvSdf::ReadBlob(uint8_t* buffer, int32_t capacity, int32_t& length, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    if (!buffer || capacity <= 0 || (type != kTypeZero && type != kTypeBlob)) {
        SkipValue(type);
        return;
    }
    // The buffer is zeroed first. length is set to the full payload size even when that exceeds
    // capacity, and only capacity bytes are copied: a 10-byte payload into capacity 4 gives length
    // 10 and copies 4 bytes.
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    if (type == kTypeZero) {
        length = 0;
        return;
    }
    std::vector<uint8_t> data;
    if (!ReadPayload(data)) {
        length = -1;
        return;
    }
    length = static_cast<int32_t>(data.size());
    if (!data.empty()) {
        std::memcpy(buffer, data.data(), std::min(data.size(), static_cast<size_t>(capacity)));
    }
}

void KvSdf::ReadChildObject(KvPersistClass& parent, size_t blockEnd)
{
    detail::DepthGuard guard(m_depth);
    // Each child object is read under a DepthGuard on m_depth and a Limit ending at blockEnd.
    detail::Limit limit(m_cur.end, blockEnd);
    int32_t classNumber = 0;
    ReadCompressedInt(classNumber);
    KvSdfClass* cls = m_classes.GetClass(classNumber);
    if (cls && !cls->GetName().IsEmpty()) {
        // The child key is cached per class number in m_classes, so the parent is asked only while
        // the cached key is not positive. A 0 answer is therefore asked again on the next child of
        // that class.
        int32_t key = m_classes.GetChildKey(classNumber);
        if (key <= 0) {
            key = parent.GetChildClassNumber(cls->GetName().c_str());
            m_classes.SetChildKey(classNumber, key);
        }
        KvPersistClass* child = nullptr;
        // Past the document's budget of elements a child is skipped unmade.
        if (key > 0 && OxaTakeLoadedElement() && parent.CreateChildByClassNumber(key, child) && child) {
            ReadProperties(*child, cls->GetPropTable());
            // Reserved is called only after the child's properties have been read.
            parent.Reserved(child);
        }
    }
    // The position moves to blockEnd whether or not a child was made, so an unknown or refused
    // child is skipped whole.
    m_cur.pos = blockEnd;
}

void KvSdf::ReadChildren(KvPersistClass& parent, int type, KvSdfProperty* /*converter*/)
{
    if (type == kTypeDefault) {
        return;
    }
    if (type == kTypeChild) {
        const size_t blockEndLength = ReadBlockLength();
        const size_t blockEnd = m_cur.pos + blockEndLength;
        ReadChildObject(parent, blockEnd);
    } else if (type == kTypeChildList) {
        const size_t listEndLength = ReadBlockLength();
        const size_t listEnd = m_cur.pos + listEndLength;
        detail::Limit limit(m_cur.end, listEnd);
        // Each child in the list needs at least two bytes, its block length and its class number,
        // and that bounds the count.
        const int32_t n = ReadCount(2);
        for (int32_t i = 0; i < n; ++i) {
            const size_t blockEndLength = ReadBlockLength();
            const size_t blockEnd = m_cur.pos + blockEndLength;
            ReadChildObject(parent, blockEnd);
        }
        // After the loop the position is set to the list's end, which also passes over any bytes
        // left after the last child.
        m_cur.pos = listEnd;
    } else {
        SkipValue(type);
    }
}

} // namespace KelvSdf
