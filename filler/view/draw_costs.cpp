#include "filler/view/draw_costs.h"

#include "filler/model/string_table.h"

namespace {

QString Milliseconds(std::chrono::nanoseconds cost)
{
    return QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(cost).count());
}

} // namespace

void CDrawCosts::Begin()
{
    m_measuring = true;
    m_kind = Kind::None;
    m_part.clear();
    m_cost = {};
    m_cut = false;
    m_layouts = 0;
    m_controls = 0;
}

void CDrawCosts::NoteLayout(const QString& member, Clock cost, bool cut)
{
    ++m_layouts;
    m_cut = m_cut || cut;
    if (cost > m_cost || m_kind == Kind::None) {
        m_kind = Kind::Layout;
        m_part = member;
        m_cost = cost;
    }
}

void CDrawCosts::NoteControl(const QString& name, Clock cost)
{
    ++m_controls;
    if (cost > m_cost || m_kind == Kind::None) {
        m_kind = Kind::Control;
        m_part = name;
        m_cost = cost;
    }
}

void CDrawCosts::End(
    const QString& page, Clock elapsed, Clock limit, bool past, const std::function<void(QString)>& tell)
{
    m_measuring = false;
    // The costliest part is the culprit when it took a good share: of the
    // clock for a draw that fitted, of the draw for one that did not.
    const bool named = m_kind != Kind::None
        && (past ? m_cost * kCulpritShareOfDraw >= elapsed : m_cost * kCostlyShareOfLimit >= limit);
    if (!past && !named) {
        return;
    }
    QString key;
    QString text;
    if (!named) {
        key = QStringLiteral("page|") + page;
        text = FormatString(IDS_DRAW_PAGE_CUT, {page, QString::number(m_layouts), QString::number(m_controls)});
    } else if (m_kind == Kind::Layout) {
        // A layout is one member of the package, whichever page shows it.
        key = QStringLiteral("layout|") + m_part;
        text = past && m_cut ? FormatString(IDS_DRAW_LAYOUT_CUT, {m_part, page})
                             : FormatString(IDS_DRAW_LAYOUT_SLOW, {m_part, page, Milliseconds(m_cost)});
    } else {
        key = QStringLiteral("control|") + page + u'|' + m_part;
        text = FormatString(IDS_DRAW_CONTROL_SLOW, {m_part, page, Milliseconds(m_cost)});
    }
    if (!m_told.contains(key)) {
        m_told.insert(key);
        tell(text);
    }
}
