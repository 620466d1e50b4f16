#include "render/document/elements/oxa_graphic.h"

#include "render/document/base/oxa_log.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_marks.h"
#include "render/document/elements/oxa_text.h"

#include <algorithm>

void OxaGraphic::SetSize(const OxaUnit& width, const OxaUnit& height)
{
    m_width = width;
    m_height = height;
}

OxaRect OxaGraphic::GetBounds(bool positioned) const
{
    OxaRect rect(0.0, 0.0, m_width.value, m_height.value);
    if (positioned) {
        rect.Offset(m_position.x.value, m_position.y.value);
    }
    if (rect.x0 > rect.x1) {
        std::swap(rect.x0, rect.x1);
    }
    if (rect.y0 > rect.y1) {
        std::swap(rect.y0, rect.y1);
    }
    return rect;
}

OxaRect OxaGraphic::GetRotatedBounds(bool positioned) const
{
    OxaRect rect = GetBounds(positioned);
    if (m_angle.value == 0.0) {
        return rect;
    }
    const OxaPoint centre((rect.x0 + rect.x1) / 2.0, (rect.y0 + rect.y1) / 2.0);
    OxaPoint corners[4];
    rect.GetCorners(m_angle.value, centre, corners);
    OxaRect rotated;
    rotated.SetFromCorners(corners);
    return rotated;
}

void OxaGraphic::Render(OxaDriver& driver)
{
    const int32_t xCount = m_repetition.xCount;
    const int32_t yCount = m_repetition.yCount;
    if (xCount <= 0 || yCount <= 0) {
        return;
    }
    if (int64_t(xCount) * int64_t(yCount) > kMaxRepetitionCells) {
        OxaLogMessage("Repetition grid too large, element not drawn");
        return;
    }
    for (int32_t i = 0; i < xCount; ++i) {
        for (int32_t j = 0; j < yCount; ++j) {
            const double dx = m_position.x.value + i * m_repetition.xDistance.value;
            const double dy = m_position.y.value + j * m_repetition.yDistance.value;
            driver.Translate(dx, dy);
            RenderCell(driver);
            driver.Translate(-dx, -dy);
            if (driver.IsRepetitionStopped()) {
                return;
            }
        }
    }
}

void OxaGraphic::RenderChildren(OxaDriver& driver)
{
    OxaList* children = GetChildren();
    if (!children) {
        return;
    }
    for (OxaElement* child : *children) {
        if (child) {
            OxaRenderChild(*child, driver);
        }
    }
}

bool OxaRenderChild(OxaElement& child, OxaDriver& driver)
{
    if (OxaGraphic* graphic = child.AsGraphic()) {
        graphic->Render(driver);
    } else if (OxaText* text = child.AsText()) {
        text->Render(driver);
    } else if (OxaLink* link = child.AsLink()) {
        link->Render(driver);
    } else if (OxaBookmark* bookmark = child.AsBookmark()) {
        bookmark->Render(driver);
    } else if (OxaLanguage* language = child.AsLanguage()) {
        language->Render(driver);
    } else {
        return false;
    }
    return true;
}
