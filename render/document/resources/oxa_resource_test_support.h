// Helpers of the resource tests: elements and documents written to and
// read from layout XML and KvDF in memory, a font catalogue filled by hand
// and a typeface with widths of its own.
#pragma once

#include "render/base/oxa_settings.h"
#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_element.h"
#include "render/document/resources/oxa_typeface.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oxatest {

// The element's layout XML.
inline std::string WriteXml(OxaElement& element, bool skipDefaults = true)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    writer.SetSkipDefaults(skipDefaults);
    element.WriteXml(writer);
    return std::string(out.GetText());
}

// Reads the first element of the text into the element through the
// general reader.
inline void ReadXml(OxaElement& element, const std::string& text)
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    OxaXmlAgent reader;
    reader.SetInputStream(&in);
    const char* name = reader.NextElement();
    while (name && OxaXmlAgent::IsTextName(name)) {
        name = reader.NextElement();
    }
    ASSERT_NE(name, nullptr) << text;
    reader.SetCurrentName(name);
    element.ReadXml(reader);
}

// A new element of the kind read from the text.
template <typename T> std::unique_ptr<T> FromXml(const std::string& text)
{
    auto element = std::make_unique<T>();
    ReadXml(*element, text);
    return element;
}

inline std::string SaveXml(OxaDocument& document, bool skipDefaults = true)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    writer.SetSkipDefaults(skipDefaults);
    EXPECT_TRUE(document.WriteXml(writer));
    return std::string(out.GetText());
}

inline bool LoadText(OxaDocument& document, const std::string& text)
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    return document.LoadFromStream(in);
}

inline std::vector<uint8_t> SaveKvdf(OxaDocument& document)
{
    OxaMemoryStream out;
    EXPECT_TRUE(document.SaveKvdf(out));
    return {out.GetBytes().begin(), out.GetBytes().end()};
}

inline bool LoadBytes(OxaDocument& document, const std::vector<uint8_t>& bytes)
{
    OxaMemoryStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
    return document.LoadFromStream(in);
}

// Documents written while it lives carry fixed version and time texts.
class FixedOutput {
public:
    FixedOutput() { OxaSetFixedOutput(true); }
    ~FixedOutput() { OxaSetFixedOutput(false); }
    FixedOutput(const FixedOutput&) = delete;
    FixedOutput& operator=(const FixedOutput&) = delete;
};

// A face whose widths are given per character; LoadWidths measures the
// blocks of the characters it knows and counts its calls.
class TestTypeface : public OxaTypeface {
public:
    explicit TestTypeface(const OxaTypefaceInfo& info, std::map<char16_t, double> widths = {})
        : OxaTypeface(info)
        , m_known(std::move(widths))
    {
    }
    bool LoadWidths(const OxaWString& text) override
    {
        ++loads;
        bool any = false;
        for (char16_t c : text.View()) {
            const int first = c & 0xFF00;
            for (const auto& [code, width] : m_known) {
                if ((code & 0xFF00) == first) {
                    SetWidth(code, width);
                    any = true;
                }
            }
        }
        return any;
    }
    int loads = 0;

private:
    std::map<char16_t, double> m_known;
};

// A catalogue that enumerates nothing: the test fills it.
class TestCatalog : public OxaTypeCatalog {
public:
    bool EnumerateFonts() override { return GetTypefaceCount() > 0; }
    // A family with one face.
    TestTypeface* AddFace(
        const char16_t* family, uint8_t charset, const OxaTypefaceInfo& info, std::map<char16_t, double> widths = {})
    {
        OxaFontFamily* entry = nullptr;
        for (int32_t i = 0; i < GetFamilyCount(); ++i) {
            if (GetFamily(i)->name.Equals(family) && GetFamily(i)->charset == charset) {
                entry = GetFamily(i);
            }
        }
        if (!entry) {
            entry = AddFamily(OxaWString(family), charset, 0);
        }
        return static_cast<TestTypeface*>(AddTypeface(entry, std::make_unique<TestTypeface>(info, std::move(widths))));
    }
};

} // namespace oxatest
