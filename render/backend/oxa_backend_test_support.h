// What the back end's tests share: a font catalogue filled by hand and the
// paragraph formatter installed for the labels of one test.
#pragma once

#include "render/backend/oxa_text_formatter.h"
#include "render/document/elements/oxa_backend_seams.h"
#include "render/document/resources/oxa_typeface.h"

#include <memory>

namespace oxabackendtest {

// One family "Test" with one face: every character 0.5 of the size, a blank
// 0.25, "B" 0.6, "M" 5; character height, line height and ascent all
// 0.735 of the size (a 10-point line 7.35 up and 2.65 down).
class HandCatalog : public OxaTypeCatalog {
public:
    HandCatalog()
    {
        OxaTypefaceInfo info;
        info.emRatio = 1.0;
        info.baselineRatio = 0.735;
        auto face = std::make_unique<OxaTypeface>(info);
        for (int c = 0; c < 256; ++c) {
            const char16_t ch = static_cast<char16_t>(c);
            face->SetWidth(ch, ch == u' ' ? 0.25 : ch == u'B' ? 0.6 : ch == u'M' ? 5.0 : 0.5);
        }
        AddTypeface(AddFamily(u"Test", 0, 0), std::move(face));
    }
    bool EnumerateFonts() override { return true; }
};

// Installs the paragraph formatter for labels while it lives.
class InstalledFormatter {
public:
    InstalledFormatter()
        : m_before(OxaSetLabelFormatterFactory(OxaTextFormatterFactory()))
    {
    }
    ~InstalledFormatter() { OxaSetLabelFormatterFactory(m_before); }
    InstalledFormatter(const InstalledFormatter&) = delete;
    InstalledFormatter& operator=(const InstalledFormatter&) = delete;

private:
    OxaLabelFormatterFactory m_before;
};

} // namespace oxabackendtest
