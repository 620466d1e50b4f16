/*
 * Gives the layout walk a base driver whose visits and draws answer false and whose brackets
 * answer true, holding origin, page size, tables and font manager as plain state that the
 * document's render walk sets. The Resolve operations bind resource references against the tables
 * received through TakeTables or the Set...Table calls, so those tables must be set before
 * preparing. TakeWalkSteps and TakePathPoints share one counting routine that checks each request
 * against the current document budget or the fixed walk limit, with separate totals and logged
 * flags for steps and points. A single flag records whether the font manager is borrowed or owned,
 * and both the destructor and SetTypeManager read it.
 */
#include "render/document/elements/oxa_driver.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_budget.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_path.h"
#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/resources/oxa_resource_ref.h"

#include <cstring>

OxaDriver::~OxaDriver()
{
    // Only a manager made through the factory branch of GetTypeManager is owned; shared or given
    // managers outlive the driver.
    if (m_ownsTypeManager) {
        delete m_typeManager;
    }
}

bool OxaDriver::SearchLinkedFile(OxaWString& name) const
{
    return OxaSearchFile(name, m_linkBase);
}

void OxaDriver::TakeTables(OxaDocument* document)
{
    // A null document leaves every table as it was rather than clearing them.
    if (!document) {
        return;
    }
    SetTypeResourceTable(document->GetTypeResourceTable());
    SetFontTable(document->GetFontTable());
    SetColorTable(document->GetColorTable());
    SetImageDataTable(document->GetImageDataTable());
    SetOverlayTable(document->GetOverlayTable());
    SetPropertyTable(document->GetPropertyTable());
}

void OxaDriver::SetTypeManager(OxaTypeManager* manager)
{
    // The pointer comparison keeps a call that passes the current manager again from deleting the
    // object about to be stored.
    if (m_ownsTypeManager && m_typeManager != manager) {
        delete m_typeManager;
    }
    m_typeManager = manager;
    m_ownsTypeManager = false;
}

OxaTypeManager* OxaDriver::GetTypeManager()
{
    if (m_typeManager) {
        return m_typeManager;
    }
    // Preference order: a manager already held, then the application's shared one (borrowed), then
    // a new one from the application that the driver owns. If that also yields null, m_typeManager
    // stays null, so a later call tries again.
    if (OxaTypeManager* shared = OxaGetApplication().GetTypeManager()) {
        m_typeManager = shared;
        m_ownsTypeManager = false;
        return shared;
    }
    std::unique_ptr<OxaTypeManager> own = OxaGetApplication().CreateTypeManager();
    if (own) {
        m_typeManager = own.release();
        m_ownsTypeManager = true;
    }
    return m_typeManager;
}

void OxaDriver::SetPageSize(const OxaUnit& width, const OxaUnit& height)
{
    m_pageWidth = width;
    m_pageHeight = height;
}

void OxaDriver::MoveOriginTo(double x, double y)
{
    // Routed through the virtual Translate so that a subclass tracking the origin sees the move;
    // from (12.5, -3), MoveOriginTo(2, 2) translates by (-10.5, 5).
    Translate(x - m_originX.value, y - m_originY.value);
}

void OxaDriver::Translate(double dx, double dy)
{
    m_originX.value += dx;
    m_originY.value += dy;
}

bool OxaDriver::BeginLabel(OxaLabel*)
{
    return true;
}

bool OxaDriver::BeginGroup(OxaGroup*)
{
    return true;
}

bool OxaDriver::EndLabel(OxaLabel*)
{
    return true;
}

bool OxaDriver::EndGroup(OxaGroup*)
{
    return true;
}

bool OxaDriver::OnLanguage(OxaLanguage*)
{
    return false;
}

bool OxaDriver::OnBookmark(OxaBookmark*)
{
    return false;
}

bool OxaDriver::OnLink(OxaLink*)
{
    return false;
}

bool OxaDriver::OnOverlayRef(OxaOverlayRef*)
{
    return false;
}

bool OxaDriver::OnTextWidths(OxaTextWidths*)
{
    return false;
}

bool OxaDriver::OnFixedSpace(OxaFixedSpace*)
{
    return false;
}

bool OxaDriver::OnHyphen(OxaHyphen*)
{
    return false;
}

bool OxaDriver::OnBackColorref(OxaBackColorref*)
{
    return false;
}

bool OxaDriver::OnColorref(OxaColorref*)
{
    return false;
}

bool OxaDriver::OnFontref(OxaFontref*)
{
    return false;
}

bool OxaDriver::OnBaseline(OxaBaseline*)
{
    return false;
}

bool OxaDriver::OnLinebreak(OxaLinebreak*)
{
    return false;
}

bool OxaDriver::OnParagraph(OxaParagraph*)
{
    return false;
}

bool OxaDriver::OnCharacters(OxaCharacters*)
{
    return false;
}

bool OxaDriver::DrawClipPath(OxaClipPath*)
{
    return false;
}

bool OxaDriver::DrawBarcode(OxaBarcode*)
{
    return false;
}

bool OxaDriver::DrawPath(OxaPath*)
{
    return false;
}

bool OxaDriver::DrawPolygon(OxaPolygon*)
{
    return false;
}

bool OxaDriver::DrawImage(OxaImage*)
{
    return false;
}

bool OxaDriver::DrawOval(OxaOval*)
{
    return false;
}

bool OxaDriver::DrawBox(OxaBox*)
{
    return false;
}

bool OxaDriver::DrawLine(OxaLine*)
{
    return false;
}

bool OxaDriver::WriteOutput(const char* text, int64_t length)
{
    if (!text || !m_output) {
        return false;
    }
    // A negative length means a zero-terminated string: "abc" with length -1 writes 3 bytes, while
    // length 0 writes nothing but still reports the stream state.
    const int64_t n = length < 0 ? static_cast<int64_t>(std::strlen(text)) : length;
    m_output->Write(text, n);
    return m_output->IsGood();
}

bool OxaDriver::IsRepetitionStopped()
{
    return false;
}

namespace {

// Takes `amount` of what `taken` counts against the limit: the current
// document budget's when there is one, else kOxaMaxWalkSteps. False, taking
// nothing, when too little is left: the budget hears of it, or the first
// refusal of a walk without one is logged. The amount is also a step of the
// thread's piece of work, which refuses it once the work has passed its
// limit.
bool TakeFromWalk(int64_t amount, int64_t& taken, bool& logged, int64_t OxaBudgetLimits::*limit, OxaBudgetKind kind)
{
    OxaDocumentBudget* budget = OxaCurrentBudget();
    const int64_t most = budget ? budget->Limits().*limit : kOxaMaxWalkSteps;
    // Comparing against most - taken instead of taken + amount keeps the sum from overflowing.
    // With most 5000000 and taken 4999990, a request of 20 is refused whole, and a negative amount
    // is always refused.
    if (amount < 0 || amount > most - taken) {
        if (budget) {
            budget->NoteLeftOut(kind);
        } else if (!logged) {
            logged = true;
            OxaLogMessage("The page holds more to draw than a walk takes; the rest is not drawn");
        }
        return false;
    }
    // A refusal here leaves taken unchanged and, unlike the limit check above, neither tells the
    // budget nor logs.
    if (!OxaWorkStep(amount)) {
        return false;
    }
    taken += amount;
    return true;
}

} // namespace

bool OxaDriver::TakeWalkSteps(int64_t steps)
{
    return TakeFromWalk(steps, m_walkSteps, m_walkStepsLogged, &OxaBudgetLimits::maxElements, OxaBudgetKind::Elements);
}

bool OxaDriver::TakePathPoints(int64_t points)
{
    return TakeFromWalk(
        points, m_pathPoints, m_pathPointsLogged, &OxaBudgetLimits::maxPathPoints, OxaBudgetKind::PathPoints);
}

int64_t OxaDriver::GetCellSteps(OxaGraphic&)
{
    return 1;
}

bool OxaDriver::RendersAllPages()
{
    return true;
}

bool OxaDriver::ResolveOverlayRef(OxaResourceRef*)
{
    // The reference is not inspected; only the presence of an overlay table decides the answer.
    return m_overlayTable != nullptr;
}

bool OxaDriver::ResolveImageRef(OxaImageRef* reference)
{
    if (!m_imageDataTable) {
        return false;
    }
    // A null reference passes unchanged, and an id that already names an entry is kept. When
    // FindOrAddLink yields nothing, the old id stays.
    if (reference && (reference->GetId() == 0 || !m_imageDataTable->FindById(reference->GetId()))) {
        if (OxaResource* entry = m_imageDataTable->FindOrAddLink(reference->GetSource())) {
            reference->SetId(entry->GetId());
        }
    }
    return true;
}

bool OxaDriver::ResolveInTable(OxaResourceRef* reference, OxaResourceTable* table, bool resolveInline)
{
    if (!table) {
        return false;
    }
    // The table check comes first, so a missing table fails even for a null reference, which
    // otherwise counts as resolved.
    if (!reference) {
        return true;
    }
    if (reference->GetId() != 0) {
        // A nonzero id wins over any inline resource; the reference points to null when the table
        // has no entry of that id.
        reference->PointTo(table->FindById(reference->GetId()));
        return true;
    }
    OxaResource* owned = reference->GetInline();
    if (!owned) {
        return true;
    }
    // With resolveInline, the inline copy is resolved before FindOrAdd so the lookup sees resolved
    // values; otherwise only the table entry the reference gets bound to is resolved.
    if (resolveInline) {
        owned->Resolve(*this);
    }
    if (OxaResource* entry = table->FindOrAdd(*owned)) {
        reference->Bind(*entry);
        if (!resolveInline) {
            entry->Resolve(*this);
        }
    }
    return true;
}

bool OxaDriver::ResolveColorRef(OxaResourceRef* reference)
{
    return ResolveInTable(reference, m_colorTable, false);
}

bool OxaDriver::ResolveFontRef(OxaResourceRef* reference)
{
    return ResolveInTable(reference, m_fontTable, true);
}
