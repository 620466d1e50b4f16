// A driver that draws nothing and writes a line per visitor call: the
// document walk is tested by the calls it makes, against traces written by
// hand.
//
// Each line is the operation's name, its key values and the driver's
// origin after the call, e.g.
//
//     SetPageSize 595.2756,841.8898 @0,0
//     BeginPage @0,0
//     Translate 10,20 @10,20
//     DrawLine @15,25
//     ResolveFontRef 1->3 @0,0
//     OnCharacters "ab" 0,7.35 [5 5] line 0,10 @30,40
//
// (a run laid out by a formatter: its text, x and baseline, the advance
// of each character and its line's top and bottom.)
// Numbers have at most four decimals. Queries (IsRepetitionStopped,
// RendersAllPages, GetTypeManager, GetResolution) are answered as set and
// not written. The set-up calls (the document's name, link base, tables and
// font manager) are written unless turned off.
#pragma once

#include "render/document/elements/oxa_driver.h"

#include <string>
#include <vector>

class OxaRecordingDriver : public OxaDriver {
public:
    OxaRecordingDriver() = default;

    OxaRecordingDriver* AsRecordingDriver() override { return this; }

    const std::vector<std::string>& Lines() const { return m_lines; }
    // The lines, each ended by a line feed.
    std::string Text() const;
    void Clear() { m_lines.clear(); }

    // Whether the set-up calls are written (they are at first).
    void SetRecordSetup(bool record) { m_recordSetup = record; }
    // The answer of RendersAllPages (true at first).
    void SetRendersAllPages(bool all) { m_rendersAllPages = all; }
    // IsRepetitionStopped answers true after this many cells in all (-1:
    // never, the first setting).
    void StopRepetitionAfter(int cells) { m_stopAfter = cells; }
    // The answer of BeginLabel (true at first).
    void SetBeginLabelAnswer(bool answer) { m_beginLabelAnswer = answer; }
    // The answer of OnOverlayRef (false at first).
    void SetSkipOverlays(bool skip) { m_skipOverlays = skip; }

    void SetDocumentName(const OxaWString& name) override;
    void SetLinkBase(const OxaWString& folder) override;
    void SetOutput(OxaOutStream* output) override;
    void SetTypeResourceTable(OxaTypeResourceTable* table) override;
    void SetFontTable(OxaFontTable* table) override;
    void SetColorTable(OxaColorTable* table) override;
    void SetImageDataTable(OxaImageDataTable* table) override;
    void SetOverlayTable(OxaOverlayTable* table) override;
    void SetPropertyTable(OxaPropertyTable* table) override;
    void SetTypeManager(OxaTypeManager* manager) override;
    void SetPageSize(const OxaUnit& width, const OxaUnit& height) override;
    void MoveOriginTo(double x, double y) override;
    void Translate(double dx, double dy) override;

    void BeginDocument() override;
    void EndDocument() override;
    void BeginPage() override;
    void EndPage() override;
    void BeginFragment() override;
    void EndFragment() override;
    bool BeginLabel(OxaLabel* label) override;
    bool BeginGroup(OxaGroup* group) override;
    bool EndLabel(OxaLabel* label) override;
    bool EndGroup(OxaGroup* group) override;

    bool OnLanguage(OxaLanguage* language) override;
    bool OnBookmark(OxaBookmark* bookmark) override;
    bool OnLink(OxaLink* link) override;
    bool OnOverlayRef(OxaOverlayRef* reference) override;
    bool OnTextWidths(OxaTextWidths* widths) override;
    bool OnFixedSpace(OxaFixedSpace* space) override;
    bool OnHyphen(OxaHyphen* hyphen) override;
    bool OnBackColorref(OxaBackColorref* reference) override;
    bool OnColorref(OxaColorref* reference) override;
    bool OnFontref(OxaFontref* reference) override;
    bool OnBaseline(OxaBaseline* baseline) override;
    bool OnLinebreak(OxaLinebreak* linebreak) override;
    bool OnParagraph(OxaParagraph* paragraph) override;
    bool OnCharacters(OxaCharacters* characters) override;
    bool DrawClipPath(OxaClipPath* clipPath) override;
    bool DrawBarcode(OxaBarcode* barcode) override;
    bool DrawPath(OxaPath* path) override;
    bool DrawPolygon(OxaPolygon* polygon) override;
    bool DrawImage(OxaImage* image) override;
    bool DrawOval(OxaOval* oval) override;
    bool DrawBox(OxaBox* box) override;
    bool DrawLine(OxaLine* line) override;

    bool WriteOutput(const char* text, int64_t length) override;
    bool IsRepetitionStopped() override;
    bool RendersAllPages() override { return m_rendersAllPages; }

    bool ResolveOverlayRef(OxaResourceRef* reference) override;
    bool ResolveImageRef(OxaImageRef* reference) override;
    bool ResolveColorRef(OxaResourceRef* reference) override;
    bool ResolveFontRef(OxaResourceRef* reference) override;

    // A number as the trace writes it: at most four decimals, no trailing
    // zeros, no decimal point for whole numbers.
    static std::string Number(double value);

protected:
    // Writes "name[ fields] @x,y".
    void Record(const char* name, const std::string& fields = {});
    void RecordSetup(const char* name, const std::string& fields);
    bool RecordVisit(const char* name, bool answer = false);
    // Writes "name before->after" for a reference the base resolved.
    bool RecordResolve(const char* name, OxaResourceRef* reference, bool answer, int32_t before);

private:
    std::vector<std::string> m_lines;
    bool m_recordSetup = true;
    bool m_rendersAllPages = true;
    bool m_beginLabelAnswer = true;
    bool m_skipOverlays = false;
    int m_stopAfter = -1;
    int m_cells = 0;
};
