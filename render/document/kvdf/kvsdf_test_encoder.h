// An encoder of KvDF files written for the tests from the file format alone,
// sharing no code with the container. It produces what the container's
// writer never does (decimal numbers, code-unit strings, rectangles, unknown
// type bytes, other schema orders, small list pages) and damaged files.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline void Be32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// A compressed integer, shortest form.
inline Bytes Int(int32_t v)
{
    int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
    if (v == 0) {
        return {0};
    }
    if (a <= 107) {
        return {static_cast<uint8_t>(108 + v)};
    }
    if (a <= 1131) {
        int64_t m = a - 108;
        return {static_cast<uint8_t>((v > 0 ? 216 : 220) + m / 256), static_cast<uint8_t>(m % 256)};
    }
    if (a <= 32767) {
        uint16_t u = static_cast<uint16_t>(v);
        return {224, static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u & 0xFF)};
    }
    Bytes out {225};
    Be32(out, static_cast<uint32_t>(v));
    return out;
}

// A double as 226 and its eight bytes, big-endian.
inline Bytes Dbl(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Bytes out {226};
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return out;
}

inline Bytes Decimal(int32_t mantissa, int32_t scale)
{
    return Cat({{227}, Int(mantissa), Int(scale)});
}

inline Bytes Block(const Bytes& content)
{
    return Cat({Int(static_cast<int32_t>(content.size())), content});
}

// A packed payload with the given headers (kind, length), listed in the
// order a reader meets them, and data.
inline Bytes Payload(std::initializer_list<std::pair<uint8_t, int32_t>> headers, const Bytes& data)
{
    Bytes head;
    for (const auto& [kind, length] : headers) {
        head.push_back(kind);
        Bytes l = Int(length);
        head.insert(head.end(), l.begin(), l.end());
    }
    head.push_back(0);
    head.push_back(0);
    return Block(Cat({head, data}));
}

// A narrow string value without any packing step.
inline Bytes Str(const std::string& s)
{
    if (s.empty()) {
        return {0};
    }
    Bytes data(s.begin(), s.end());
    data.push_back(0);
    return Cat({{235}, Payload({}, data)});
}

// A wide string stored as one compressed integer per code unit (step 4).
inline Bytes WideAsInts(const std::u16string& s)
{
    Bytes data;
    for (char16_t c : s) {
        Bytes i = Int(c);
        data.insert(data.end(), i.begin(), i.end());
    }
    data.push_back(0);
    return Cat({{236}, Payload({{4, static_cast<int32_t>(s.size() + 1)}}, data)});
}

inline Bytes Zlib(const Bytes& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

struct Prop {
    std::string name;
    int32_t kind = 1;
    Bytes defaultValue {0}; // the encoded default (for kinds 7 and 8: default, count, items)
};

struct Class {
    std::string name;
    int32_t listRoot = 0;
    int32_t lastObject = 0;
    std::vector<Prop> props;
    std::vector<std::pair<std::string, Bytes>> extraTags;
};

// Kinds 7 and 8: the default, the item count and the items.
inline Bytes EnumDefault(int32_t defaultValue, std::initializer_list<std::pair<std::string, int32_t>> items)
{
    Bytes out = Cat({Int(defaultValue), Int(static_cast<int32_t>(items.size()))});
    for (const auto& [name, value] : items) {
        out = Cat({out, Str(name), Int(value)});
    }
    return out;
}

class File {
public:
    uint32_t version = 0x60002;
    uint32_t pageCapacity = 64;
    std::vector<Class> classes;

    // Adds an object record (class number first) and answers its number.
    int32_t Add(const Bytes& record)
    {
        m_records.push_back(record);
        return static_cast<int32_t>(m_records.size());
    }
    // An object whose properties are the given records, ended by 0.
    int32_t AddObject(int32_t classNumber, const Bytes& properties)
    {
        return Add(Cat({Int(classNumber), properties, {0}}));
    }
    // A list page record.
    int32_t AddPage(
        int32_t classNumber, int32_t total, int32_t parent, const std::vector<std::pair<int32_t, int32_t>>& entries)
    {
        Bytes r = Cat({Int(classNumber), Int(total), Int(parent), Int(static_cast<int32_t>(entries.size()))});
        for (const auto& [value, weight] : entries) {
            r = Cat({r, Int(value), Int(weight)});
        }
        return Add(r);
    }
    // Replaces a record (to point pages at pages added later).
    void Set(int32_t number, const Bytes& record) { m_records[number - 1] = record; }

    Bytes Build() const
    {
        Bytes out {'K', 'v', 'D', 'F'};
        Be32(out, version);
        Be32(out, 1000);
        Be32(out, 2000);
        Be32(out, pageCapacity);
        out.resize(64, 0);
        std::vector<std::pair<uint32_t, uint32_t>> where;
        for (const Bytes& r : m_records) {
            where.emplace_back(static_cast<uint32_t>(out.size()), static_cast<uint32_t>(r.size()));
            out.insert(out.end(), r.begin(), r.end());
        }
        const uint32_t indexOffset = static_cast<uint32_t>(out.size());
        Be32(out, 0);
        Be32(out, 0);
        Be32(out, 0);
        for (const auto& [offset, length] : where) {
            Be32(out, 0x80000000u);
            Be32(out, length);
            Be32(out, offset);
        }
        for (const Class& c : classes) {
            Bytes rec = Cat({Str("SN"), Str(c.name)});
            for (const auto& [tag, value] : c.extraTags) {
                rec = Cat({rec, Str(tag), value});
            }
            if (c.listRoot) {
                rec = Cat({rec, Str("LR"), Int(c.listRoot)});
            }
            if (c.lastObject) {
                rec = Cat({rec, Str("LO"), Int(c.lastObject)});
            }
            if (!c.props.empty()) {
                rec = Cat({rec, Str("LS"), Int(static_cast<int32_t>(c.props.size()))});
            }
            rec.push_back(0);
            for (const Prop& p : c.props) {
                rec = Cat({rec, Str(p.name), Int(p.kind), p.defaultValue});
            }
            out.insert(out.end(), rec.begin(), rec.end());
        }
        Be32(out, static_cast<uint32_t>(classes.size()));
        Be32(out, indexOffset);
        Be32(out, static_cast<uint32_t>(m_records.size() + 1));
        return out;
    }

private:
    std::vector<Bytes> m_records;
};

} // namespace kvtest
