// libFuzzer target: a layout document read from arbitrary bytes (layout XML
// or KvDF, whichever the bytes are) into the real element and resource
// classes, written as layout XML, read back and written again: the second
// write of the elements (the pages and the overlays' content) must equal
// the first. The resource tables' own entries are not compared here (the
// resources' tests hold their round trips). The document is also prepared
// and drawn with a recording driver, and written to KvDF and read back.
//
// Built with clang by tools/fuzz/document.sh, xml.sh and kvdf.sh, which
// also make the seeds (the fixtures and their KvDF forms) and pass the
// dictionary of the layout names.
#include "render/base/oxa_settings.h"
#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string WriteXml(OxaDocument& document)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    document.WriteXml(writer);
    return std::string(out.GetText());
}

// The elements of the document as layout XML: the overlays and every child.
std::string WriteElements(OxaDocument& document)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    if (OxaOverlayTable* overlays = document.GetOverlayTable()) {
        overlays->WriteXml(writer);
    }
    for (OxaElement* child : *document.GetChildren()) {
        document.WritePage(writer, child);
    }
    return std::string(out.GetText());
}

bool ReadXml(OxaDocument& document, const std::string& text)
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    return document.LoadFromStream(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OxaSetFixedOutput(true);
    OxaDocument document;
    OxaMemoryStream in(data, static_cast<int64_t>(size));
    if (!document.LoadFromStream(in) || !document.LoadAllPages()) {
        return 0;
    }
    const std::string written = WriteXml(document);
    const std::string first = WriteElements(document);

    OxaDocument again;
    ReadXml(again, written);
    const std::string second = WriteElements(again);
    if (second != first) {
        std::fprintf(stderr, "The second write differs from the first:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
            second.c_str());
        std::abort();
    }

    OxaMemoryStream kvdf;
    if (document.SaveKvdf(kvdf)) {
        OxaDocument fromKvdf;
        OxaMemoryStream kvdfIn(kvdf.GetBytes().data(), kvdf.GetLength());
        if (fromKvdf.LoadFromStream(kvdfIn)) {
            fromKvdf.LoadAllPages();
            WriteXml(fromKvdf);
        }
    }

    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    document.Render(driver, -1);
    return 0;
}
