// Elements and streams for the container's tests.
#pragma once

#include "base/oxa_stream.h"
#include "kvdf/kvsdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvtest {

using namespace KelvSdf;

// Writes a whole container into memory and answers the bytes.
inline std::vector<uint8_t> WriteFile(const std::function<void(KvSdf&)>& body, bool commit = true)
{
    OxaMemoryStream out;
    KvSdf sdf;
    EXPECT_TRUE(sdf.CreateOnStream(&out, 0x60002));
    body(sdf);
    if (commit) {
        EXPECT_TRUE(sdf.Commit()) << sdf.GetLastError();
    }
    sdf.Close();
    auto bytes = out.GetBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A reader over bytes; the stream goes away right after opening.
inline std::unique_ptr<KvSdf> OpenBytes(const std::vector<uint8_t>& bytes)
{
    OxaMemoryStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
    auto sdf = std::make_unique<KvSdf>();
    if (!sdf->OpenOnStream(&in)) {
        return nullptr;
    }
    return sdf;
}

// One call of ReadProperty as the element saw it.
struct ReadCall {
    int32_t key;
    int type;
    const KvSdfProperty* converter;
};

// An element whose behaviour each test gives: what it writes, how it reads,
// which names it knows.
class ScriptElement : public KvPersistClass {
public:
    std::string className = "thing";
    int32_t classNumber = 7;
    std::map<std::string, int32_t> keys;        // property name -> key
    std::map<std::string, int32_t> itemValues;  // enumeration item -> value
    std::map<std::string, int32_t> childKeys;   // child class name -> factory key
    std::function<void(KvSdfPropTable&, KvSdf&)> write;
    std::function<bool(KvSdf&, int32_t, int, KvSdfProperty*)> read;
    std::vector<ReadCall> calls;
    std::vector<std::unique_ptr<ScriptElement>> children;
    int reserved = 0;

    bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* converter) override
    {
        calls.push_back({key, type, converter});
        return read ? read(sdf, key, type, converter) : false;
    }
    bool WriteProperties(KvSdfPropTable& table, KvSdf& sdf, int32_t) override
    {
        if (write) {
            write(table, sdf);
        }
        return true;
    }
    const char* GetClassName() const override { return className.c_str(); }
    int32_t GetClassNumber() const override { return classNumber; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override
    {
        const auto& map = enumeration ? itemValues : keys;
        auto it = map.find(name);
        return it == map.end() ? 0 : it->second;
    }
    int32_t GetChildClassNumber(const char* name) override
    {
        auto it = childKeys.find(name);
        return it == childKeys.end() ? 0 : it->second;
    }
    bool CreateChildByClassNumber(int32_t key, KvPersistClass*& child) override
    {
        for (const auto& [name, k] : childKeys) {
            if (k == key) {
                auto made = std::make_unique<ScriptElement>();
                made->className = name;
                made->keys = childTemplate.keys;
                made->read = childTemplate.read;
                made->childKeys = childKeys;
                child = made.get();
                children.push_back(std::move(made));
                return true;
            }
        }
        child = nullptr;
        return false;
    }
    void Reserved(KvPersistClass*) override { ++reserved; }

    // What children created while reading know.
    struct {
        std::map<std::string, int32_t> keys;
        std::function<bool(KvSdf&, int32_t, int, KvSdfProperty*)> read;
    } childTemplate;
};

// A stream that reads memory but cannot tell its position, as the
// program's IStream adapter.
class NoTellStream final : public OxaInStream {
public:
    explicit NoTellStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t n) override
    {
        int64_t count = std::min<int64_t>(n, static_cast<int64_t>(m_bytes.size()) - m_pos);
        if (count <= 0) {
            return 0;
        }
        std::memcpy(buffer, m_bytes.data() + m_pos, static_cast<size_t>(count));
        m_pos += count;
        return count;
    }
    bool IsSeekable() const override { return true; }
    int64_t Seek(int64_t offset, int origin) override
    {
        int64_t base = origin == kOxaSeekEnd ? static_cast<int64_t>(m_bytes.size()) : origin == kOxaSeekCurrent ? m_pos : 0;
        if (base + offset < 0) {
            return -1;
        }
        m_pos = base + offset;
        return m_pos;
    }
    int64_t Tell() override { return -1; }
    int Get() override
    {
        uint8_t b;
        return Read(&b, 1) == 1 ? b : -1;
    }
    int Peek() override { return m_pos < static_cast<int64_t>(m_bytes.size()) ? m_bytes[m_pos] : -1; }
    void Unget() override { m_pos = m_pos > 0 ? m_pos - 1 : 0; }
    bool IsEnd() override { return m_pos >= static_cast<int64_t>(m_bytes.size()); }
    bool IsGood() override { return true; }

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_pos = 0;
};

// An output stream that accepts `room` bytes and then fails.
class FailingStream final : public OxaOutStream {
public:
    explicit FailingStream(int64_t room) : m_room(room) {}
    int64_t Write(const void*, int64_t n) override
    {
        int64_t put = std::min(n, m_room);
        m_room -= put;
        m_good = m_good && put == n;
        return put;
    }
    bool IsGood() override { return m_good; }

private:
    int64_t m_room;
    bool m_good = true;
};

}  // namespace kvtest
