/*
 * Records each driver call as one line of text, the call's name and fields followed by "@x,y" with
 * the origin at that moment, so a rendering can be compared as a whole text. Setup calls forward
 * to the base driver and are recorded only when m_recordSetup is set. Element visits record a line
 * and answer either true, a configured value (m_beginLabelAnswer, m_skipOverlays) or RecordVisit's
 * default. Resolve calls record a reference's id before and after the base resolves it. Text()
 * joins the lines collected so far.
 */
#include "render/document/elements/oxa_recording_driver.h"

#include "render/document/elements/oxa_text.h"
#include "render/document/resources/oxa_resource_ref.h"

#include <cstdint>

#include "platform/text/number.h"
#include "platform/text/unicode.h"

namespace {

// Records hold UTF-8, converted from the driver's UTF-16 texts.
std::string Utf8(const OxaWString& text)
{
    return ptext::Utf16ToUtf8(text.View());
}

// Pointer arguments are recorded only as "set" or "null".
const char* SetOrNull(const void* pointer)
{
    return pointer ? "set" : "null";
}

} // namespace

// Formats with four decimals, then drops trailing zeros and a bare dot, and turns "-0" into "0":
// 2.5 gives "2.5000" and then "2.5", 3 gives "3", and -0.00001 gives "-0.0000", then "-0", then
// "0".
std::string OxaRecordingDriver::Number(double value)
{
    std::string text = ptext::FormatFixed(value, 4);
    // The zeros are stripped only after a dot, so a text such as "100" keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text == "-0" ? "0" : text;
}

// Every line ends with a newline, the last one included; with no lines the text is empty.
std::string OxaRecordingDriver::Text() const
{
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The origin is read when the line is recorded, so whether a call records before or after the base
// moves the origin decides the position shown.
void OxaRecordingDriver::Record(const char* name, const std::string& fields)
{
    std::string line = name;
    if (!fields.empty()) {
        line += ' ';
        line += fields;
    }
    line += " @" + Number(GetOriginX()) + "," + Number(GetOriginY());
    m_lines.push_back(std::move(line));
}

void OxaRecordingDriver::RecordSetup(const char* name, const std::string& fields)
{
    // The base driver is called in every case; only the line depends on m_recordSetup.
    if (m_recordSetup) {
        Record(name, fields);
    }
}

bool OxaRecordingDriver::RecordVisit(const char* name, bool answer)
{
    Record(name);
    return answer;
}

void OxaRecordingDriver::SetDocumentName(const OxaWString& name)
{
    OxaDriver::SetDocumentName(name);
    RecordSetup("SetDocumentName", "\"" + Utf8(name) + "\"");
}

void OxaRecordingDriver::SetLinkBase(const OxaWString& folder)
{
    OxaDriver::SetLinkBase(folder);
    RecordSetup("SetLinkBase", "\"" + Utf8(folder) + "\"");
}

void OxaRecordingDriver::SetOutput(OxaOutStream* output)
{
    OxaDriver::SetOutput(output);
    RecordSetup("SetOutput", SetOrNull(output));
}

void OxaRecordingDriver::SetTypeResourceTable(OxaTypeResourceTable* table)
{
    OxaDriver::SetTypeResourceTable(table);
    RecordSetup("SetTypeResourceTable", SetOrNull(table));
}

void OxaRecordingDriver::SetFontTable(OxaFontTable* table)
{
    OxaDriver::SetFontTable(table);
    RecordSetup("SetFontTable", SetOrNull(table));
}

void OxaRecordingDriver::SetColorTable(OxaColorTable* table)
{
    OxaDriver::SetColorTable(table);
    RecordSetup("SetColorTable", SetOrNull(table));
}

void OxaRecordingDriver::SetImageDataTable(OxaImageDataTable* table)
{
    OxaDriver::SetImageDataTable(table);
    RecordSetup("SetImageDataTable", SetOrNull(table));
}

void OxaRecordingDriver::SetOverlayTable(OxaOverlayTable* table)
{
    OxaDriver::SetOverlayTable(table);
    RecordSetup("SetOverlayTable", SetOrNull(table));
}

void OxaRecordingDriver::SetPropertyTable(OxaPropertyTable* table)
{
    OxaDriver::SetPropertyTable(table);
    RecordSetup("SetPropertyTable", SetOrNull(table));
}

void OxaRecordingDriver::SetTypeManager(OxaTypeManager* manager)
{
    OxaDriver::SetTypeManager(manager);
    RecordSetup("SetTypeManager", SetOrNull(manager));
}

void OxaRecordingDriver::SetPageSize(const OxaUnit& width, const OxaUnit& height)
{
    OxaDriver::SetPageSize(width, height);
    // Only the values of the page size are recorded, not their units.
    Record("SetPageSize", Number(width.value) + "," + Number(height.value));
}

void OxaRecordingDriver::MoveOriginTo(double x, double y)
{
    // The base moves through Translate, which writes its own line.
    Record("MoveOriginTo", Number(x) + "," + Number(y));
    // The base is called after recording, so this line shows the old origin and the Translate line
    // that follows shows the new one.
    OxaDriver::MoveOriginTo(x, y);
}

void OxaRecordingDriver::Translate(double dx, double dy)
{
    // The base moves first, so from origin 0,0 a Translate(5,0) records "Translate 5,0 @5,0".
    OxaDriver::Translate(dx, dy);
    Record("Translate", Number(dx) + "," + Number(dy));
}

void OxaRecordingDriver::BeginDocument()
{
    // The begin and end calls only record a line and do not call the base.
    Record("BeginDocument");
}

void OxaRecordingDriver::EndDocument()
{
    Record("EndDocument");
}

void OxaRecordingDriver::BeginPage()
{
    Record("BeginPage");
}

void OxaRecordingDriver::EndPage()
{
    Record("EndPage");
}

void OxaRecordingDriver::BeginFragment()
{
    Record("BeginFragment");
}

void OxaRecordingDriver::EndFragment()
{
    Record("EndFragment");
}

bool OxaRecordingDriver::BeginLabel(OxaLabel*)
{
    // The answer comes from m_beginLabelAnswer, which lets a test steer the label visit.
    return RecordVisit("BeginLabel", m_beginLabelAnswer);
}

bool OxaRecordingDriver::BeginGroup(OxaGroup*)
{
    return RecordVisit("BeginGroup", true);
}

bool OxaRecordingDriver::EndLabel(OxaLabel*)
{
    return RecordVisit("EndLabel", true);
}

bool OxaRecordingDriver::EndGroup(OxaGroup*)
{
    return RecordVisit("EndGroup", true);
}

bool OxaRecordingDriver::OnLanguage(OxaLanguage*)
{
    return RecordVisit("OnLanguage");
}

bool OxaRecordingDriver::OnBookmark(OxaBookmark*)
{
    return RecordVisit("OnBookmark");
}

bool OxaRecordingDriver::OnLink(OxaLink*)
{
    return RecordVisit("OnLink");
}

bool OxaRecordingDriver::OnOverlayRef(OxaOverlayRef*)
{
    // The answer for overlay references comes from m_skipOverlays.
    return RecordVisit("OnOverlayRef", m_skipOverlays);
}

bool OxaRecordingDriver::OnTextWidths(OxaTextWidths*)
{
    return RecordVisit("OnTextWidths");
}

bool OxaRecordingDriver::OnFixedSpace(OxaFixedSpace*)
{
    return RecordVisit("OnFixedSpace");
}

bool OxaRecordingDriver::OnHyphen(OxaHyphen*)
{
    return RecordVisit("OnHyphen");
}

bool OxaRecordingDriver::OnBackColorref(OxaBackColorref*)
{
    return RecordVisit("OnBackColorref");
}

bool OxaRecordingDriver::OnColorref(OxaColorref*)
{
    return RecordVisit("OnColorref");
}

bool OxaRecordingDriver::OnFontref(OxaFontref*)
{
    return RecordVisit("OnFontref");
}

bool OxaRecordingDriver::OnBaseline(OxaBaseline*)
{
    return RecordVisit("OnBaseline");
}

bool OxaRecordingDriver::OnLinebreak(OxaLinebreak*)
{
    return RecordVisit("OnLinebreak");
}

bool OxaRecordingDriver::OnParagraph(OxaParagraph*)
{
    return RecordVisit("OnParagraph");
}

bool OxaRecordingDriver::OnCharacters(OxaCharacters* characters)
{
    // Without characters or without metrics, only the call's name is recorded.
    const OxaRunMetrics* metrics = characters ? characters->GetMetrics() : nullptr;
    if (!metrics) {
        return RecordVisit("OnCharacters");
    }
    // A laid-out run: its text, its place and each character's advance.
    std::string fields
        = "\"" + Utf8(characters->GetContent()) + "\" " + Number(metrics->x) + "," + Number(metrics->baseline) + " [";
    for (int32_t i = 0; i < metrics->widths.GetCount(); ++i) {
        fields += (i > 0 ? " " : "") + Number(metrics->widths.GetAt(i));
    }
    fields += "] line " + Number(metrics->lineTop) + "," + Number(metrics->lineBottom);
    Record("OnCharacters", fields);
    return true;
}

bool OxaRecordingDriver::DrawClipPath(OxaClipPath*)
{
    return RecordVisit("DrawClipPath");
}

bool OxaRecordingDriver::DrawBarcode(OxaBarcode*)
{
    return RecordVisit("DrawBarcode");
}

bool OxaRecordingDriver::DrawPath(OxaPath*)
{
    return RecordVisit("DrawPath");
}

bool OxaRecordingDriver::DrawPolygon(OxaPolygon*)
{
    return RecordVisit("DrawPolygon");
}

bool OxaRecordingDriver::DrawImage(OxaImage*)
{
    return RecordVisit("DrawImage");
}

bool OxaRecordingDriver::DrawOval(OxaOval*)
{
    return RecordVisit("DrawOval");
}

bool OxaRecordingDriver::DrawBox(OxaBox*)
{
    return RecordVisit("DrawBox");
}

bool OxaRecordingDriver::DrawLine(OxaLine*)
{
    return RecordVisit("DrawLine");
}

bool OxaRecordingDriver::WriteOutput(const char* text, int64_t length)
{
    // The base writes first and its result is answered; the record shows "(null)" for a null text
    // and reads up to the terminator when the length is negative.
    const bool written = OxaDriver::WriteOutput(text, length);
    std::string shown = text ? std::string(text, length < 0 ? std::char_traits<char>::length(text) : size_t(length))
                             : std::string("(null)");
    Record("WriteOutput", "\"" + shown + "\"");
    return written;
}

bool OxaRecordingDriver::IsRepetitionStopped()
{
    // Each call counts one cell. With m_stopAfter at 3, the first two calls answer false and the
    // third true; at 0 the first call already stops; a negative value never stops.
    ++m_cells;
    return m_stopAfter >= 0 && m_cells >= m_stopAfter;
}

bool OxaRecordingDriver::RecordResolve(const char* name, OxaResourceRef* reference, bool answer, int32_t before)
{
    // A null reference records 0 for both ids, so a call might record "ResolveColorRef 5->12", or
    // "0->0" without a reference.
    const int32_t after = reference ? reference->GetId() : 0;
    Record(name, ptext::FormatInt(before) + "->" + ptext::FormatInt(after));
    return answer;
}

bool OxaRecordingDriver::ResolveOverlayRef(OxaResourceRef* reference)
{
    // The id is read before the base resolves the reference, since resolving may change it.
    const int32_t before = reference ? reference->GetId() : 0;
    return RecordResolve("ResolveOverlayRef", reference, OxaDriver::ResolveOverlayRef(reference), before);
}

bool OxaRecordingDriver::ResolveImageRef(OxaImageRef* reference)
{
    const int32_t before = reference ? reference->GetId() : 0;
    return RecordResolve("ResolveImageRef", reference, OxaDriver::ResolveImageRef(reference), before);
}

bool OxaRecordingDriver::ResolveColorRef(OxaResourceRef* reference)
{
    const int32_t before = reference ? reference->GetId() : 0;
    return RecordResolve("ResolveColorRef", reference, OxaDriver::ResolveColorRef(reference), before);
}

bool OxaRecordingDriver::ResolveFontRef(OxaResourceRef* reference)
{
    const int32_t before = reference ? reference->GetId() : 0;
    return RecordResolve("ResolveFontRef", reference, OxaDriver::ResolveFontRef(reference), before);
}
