// libFuzzer target: the layout XML reader on arbitrary bytes, driven the way
// the element tree drives it (attributes, a content target, children up to
// the own end tag, unknown children skipped), and the writer's attribute
// escaping checked against the reader on the same bytes.
//
// Build with clang:
//   cmake -S . -B build/fuzz-xml -G Ninja -DCMAKE_C_COMPILER=clang \
//     -DCMAKE_CXX_COMPILER=clang++ -DTESS_SANITIZE=ON -DQUARVEL_XML_FUZZ=ON
//   cmake --build build/fuzz-xml --target quarvel_xml_fuzz
//   build/fuzz-xml/bin/quarvel_xml_fuzz -max_total_time=60 -max_len=8192 CORPUS
#include "render/base/oxa_stream.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void ReadElement(OxaXmlAgent& agent, const std::string& own, OxaMemoryStream& content, int& budget)
{
    while (const char* name = agent.NextAttributeName()) {
        const std::string key(name);
        const char* value = agent.NextAttributeValue();
        if (key == "data") {
            agent.SetPendingContent(&content);
        }
        if (!value) {
            break;
        }
    }
    if (agent.IsElementEmpty()) {
        agent.TakePendingContent();
        return;
    }
    if (OxaMemoryStream* target = agent.TakePendingContent()) {
        agent.ReadContent(target);
    }
    agent.ReadChildren(own.c_str(), [&](const char* name) {
        if (OxaXmlAgent::IsTextName(name)) {
            return true;
        }
        const std::string child(name);
        if (child == "skip" || --budget < 0) {
            return false;
        }
        ReadElement(agent, child, content, budget);
        return true;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OxaMemoryStream in(data, static_cast<int64_t>(size));
    OxaXmlAgent reader;
    reader.SetInputStream(&in);
    OxaMemoryStream content;
    content.SetMaxSize(int64_t(1) << 20);
    int budget = 20000;
    if (reader.begin("s-oxa")) {
        ReadElement(reader, "s-oxa", content, budget);
    }

    // Any value (up to its first zero byte) written as an attribute reads
    // back unchanged.
    const std::string value(reinterpret_cast<const char*>(data), size);
    OxaMemoryStream text;
    OxaXmlAgent writer;
    writer.SetOutputStream(&text);
    writer.WriteProlog();
    writer.BeginElement("e");
    writer.WriteAttribute("a", value.c_str());
    writer.CloseStartTag();
    writer.EndElement("e");
    text.Rewind();
    OxaXmlAgent back;
    back.SetInputStream(&text);
    const char* name = back.begin("e") ? back.NextAttributeName() : nullptr;
    const char* read = name ? back.NextAttributeValue() : nullptr;
    if (!read || std::string(read) != std::string(value.c_str())) {
        __builtin_trap();
    }
    return 0;
}
