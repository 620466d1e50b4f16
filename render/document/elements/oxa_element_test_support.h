// Helpers of the element tests: one element read from or written to a
// layout XML snippet, whole documents through layout XML and KvDF, and
// fakes of the parts the model reaches through its seams.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_backend_seams.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_element.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace oxatest {

// Reads the first element of the snippet whose tag is `tag` into `element`
// (no document: no tables).
inline bool ReadInto(OxaElement& element, const std::string& xml, const char* tag)
{
    OxaMemoryStream in(xml.data(), static_cast<int64_t>(xml.size()));
    OxaXmlAgent reader;
    reader.SetInputStream(&in);
    if (!reader.begin(tag)) {
        return false;
    }
    element.ReadXml(reader);
    return true;
}

// A new T read from the snippet; its tag is the class name unless given.
template <typename T> std::unique_ptr<T> Read(const std::string& xml, const char* tag = nullptr)
{
    auto element = std::make_unique<T>();
    EXPECT_TRUE(ReadInto(*element, xml, tag ? tag : element->GetClassName())) << xml;
    return element;
}

// The element as layout XML, without the line break the writer puts before
// every start tag.
inline std::string Write(OxaElement& element, bool skipDefaults = true)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    writer.SetSkipDefaults(skipDefaults);
    element.WriteXml(writer);
    std::string text(out.GetText());
    return text.rfind("\r\n", 0) == 0 ? text.substr(2) : text;
}

inline bool LoadDocument(OxaDocument& document, const std::string& text)
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    return document.LoadFromStream(in);
}

inline std::string SaveDocument(OxaDocument& document, bool skipDefaults = true)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    writer.SetSkipDefaults(skipDefaults);
    EXPECT_TRUE(document.WriteXml(writer));
    return std::string(out.GetText());
}

// The document written as KvDF and read back into `copy` with every page.
inline bool ThroughKvdf(OxaDocument& document, OxaDocument& copy)
{
    OxaMemoryStream out;
    if (!document.SaveKvdf(out)) {
        return false;
    }
    OxaMemoryStream in(out.GetBytes().data(), out.GetLength());
    return copy.LoadFromStream(in) && copy.LoadAllPages();
}

// A document of one page holding the snippet.
inline std::string OnPage(const std::string& content)
{
    return "<s-oxa><page>" + content + "</page></s-oxa>";
}

// The first child of the document's first page.
template <typename T> T* FirstOnPage(OxaDocument& document)
{
    OxaFragment* page = document.GetPage(0);
    OxaElement* first = page ? page->GetFirstChild() : nullptr;
    return dynamic_cast<T*>(first);
}

// Installs a factory for the life of the object and puts the one before
// back.
template <typename Factory, Factory (*Set)(Factory)> class Installed {
public:
    explicit Installed(Factory factory)
        : m_previous(Set(std::move(factory)))
    {
    }
    ~Installed() { Set(std::move(m_previous)); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    Factory m_previous;
};
using InstalledFormatter = Installed<OxaLabelFormatterFactory, &OxaSetLabelFormatterFactory>;
using InstalledImageLoader = Installed<OxaImageSizeLoaderFactory, &OxaSetImageSizeLoaderFactory>;

} // namespace oxatest
