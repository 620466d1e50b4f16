#include "render/base/oxa_budget.h"

#include "render/base/oxa_log.h"

#include <algorithm>

namespace {

thread_local OxaDocumentBudget* t_current = nullptr;

const char* LeftOutText(OxaBudgetKind kind)
{
    switch (kind) {
    case OxaBudgetKind::Elements:
        return "The document holds more layout elements than its budget (maxLayoutElements): the rest is left out";
    case OxaBudgetKind::PathPoints:
        return "The document's paths and polygons hold more points than its budget (maxPathPoints): the rest is "
               "left out";
    case OxaBudgetKind::Pixels:
        return "The document's pictures hold more pixels than its budget (maxDocumentPixels) or than the pictures "
               "held at once may take: the rest are drawn as placeholders";
    case OxaBudgetKind::Conversion:
        return "The document's picture conversions took all of their time budget (maxConversionMs): the rest are "
               "drawn as placeholders";
    }
    return "";
}

} // namespace

bool OxaDocumentBudget::TakeLoadedElement()
{
    if (m_loadedElements >= m_limits.maxElements) {
        NoteLeftOut(OxaBudgetKind::Elements);
        return false;
    }
    ++m_loadedElements;
    return true;
}

bool OxaDocumentBudget::TakePixels(int64_t pixels)
{
    if (pixels < 0 || pixels > m_limits.maxPixels - m_pixels) {
        NoteLeftOut(OxaBudgetKind::Pixels);
        return false;
    }
    m_pixels += pixels;
    return true;
}

int64_t OxaDocumentBudget::ConversionTimeLeftMs() const
{
    return std::max<int64_t>(m_limits.maxConversionMs - m_conversionMs, 0);
}

void OxaDocumentBudget::SpendConversionTime(int64_t milliseconds)
{
    m_conversionMs += std::max<int64_t>(milliseconds, 0);
}

void OxaDocumentBudget::NoteLeftOut(OxaBudgetKind kind)
{
    m_leftOut = true;
    const unsigned bit = 1u << static_cast<int>(kind);
    if ((m_logged & bit) == 0) {
        m_logged |= bit;
        OxaLogMessage(LeftOutText(kind));
    }
}

void OxaDocumentBudget::Reset()
{
    m_loadedElements = 0;
    m_pixels = 0;
    m_conversionMs = 0;
    m_leftOut = false;
    m_logged = 0;
}

OxaDocumentBudget* OxaCurrentBudget()
{
    return t_current;
}

OxaBudgetScope::OxaBudgetScope(OxaDocumentBudget& budget)
{
    if (!t_current) {
        t_current = &budget;
        m_installed = true;
    }
}

OxaBudgetScope::~OxaBudgetScope()
{
    if (m_installed) {
        t_current = nullptr;
    }
}

bool OxaTakeLoadedElement()
{
    return !t_current || t_current->TakeLoadedElement();
}

bool OxaTakeDecodedPixels(int64_t pixels)
{
    return !t_current || t_current->TakePixels(pixels);
}
