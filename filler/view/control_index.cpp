/*
 * Answers a screen reader's questions about the page's controls: a control's place, the label of a
 * field, the field above a hint and the hints under a field. The indexes are built on the first
 * question and kept until Forget. Build fills two place maps and four band indexes over the shown
 * controls. LabelOf and FieldAbove then search only the bands near the asking control and keep
 * each answer in a map, and FindHints runs FieldAbove over each shown conditional label to group
 * hints by field. Every band walk adds the places it visits to m_lookedAt, and no answer is
 * checked against the page again until Forget.
 */
#include "filler/view/control_index.h"

#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/control_props.h"
#include "filler/model/field_label.h"
#include "filler/view/control.h"
#include "filler/view/label_control.h"

#include <QWidget>

#include <algorithm>

namespace {

// A band is 32 page pixels high: about a line of a form.
constexpr int kBandShift = 5;
// A control higher than this many bands (a frame around a part of the page,
// a rectangle out of all measure) is looked at by every question.
constexpr int kMostBands = 4096;

int BandOf(int y)
{
    // An arithmetic shift, so negative y falls into negative bands: y = -1 gives band -1, y = 31
    // band 0, y = 32 band 1.
    return y >> kBandShift;
}

bool Shown(const CControl& control)
{
    const CControlProps* props = control.GetProps();
    // A control without props counts as hidden: it keeps its place but goes into no band.
    return props && props->IsVisible();
}

// A control of another segment stands in another part of the page.
bool SameSegment(const CControl& a, const CControl& b)
{
    // A control without props matches any segment.
    return !a.GetProps() || !b.GetProps() || a.GetProps()->GetSegment() == b.GetProps()->GetSegment();
}

} // namespace

void CControlIndex::CBands::Add(int from, int to, int place)
{
    // An empty span adds nothing, so the place is in no band at all.
    if (to < from) {
        return;
    }
    // For example, from 0 to 131104 spans bands 0 to 4097, a difference of 4097, so the place goes
    // to the everywhere list instead of taking 4098 band entries.
    if (BandOf(to) - BandOf(from) > kMostBands) {
        m_everywhere.push_back(place);
        return;
    }
    for (int band = BandOf(from); band <= BandOf(to); ++band) {
        m_bands[band].push_back(place);
    }
}

template <typename Visit>
void CControlIndex::CBands::ForEach(int from, int to, std::uint64_t& lookedAt, Visit&& visit) const
{
    if (to < from) {
        return;
    }
    // Everywhere places are visited on each call, whatever span is asked, and are counted each
    // time.
    for (const int place : m_everywhere) {
        ++lookedAt;
        visit(place);
    }
    // A question spanning more bands than kMostBands walks only its first 4097 bands.
    const int last = std::min(BandOf(to), BandOf(from) + kMostBands);
    for (int band = BandOf(from); band <= last; ++band) {
        if (const auto found = m_bands.find(band); found != m_bands.end()) {
            for (const int place : found->second) {
                ++lookedAt;
                visit(place);
            }
        }
    }
}

void CControlIndex::CBands::Clear()
{
    m_bands.clear();
    m_everywhere.clear();
}

CControlIndex::CControlIndex(const std::vector<std::unique_ptr<CControl>>& controls)
    : m_controls(controls)
{
}

CControlIndex::~CControlIndex() = default;

void CControlIndex::Forget()
{
    if (!m_built) {
        return;
    }
    // The counter m_lookedAt is not reset, so it sums over every build.
    m_built = false;
    m_hintsFound = false;
    m_places.clear();
    m_windows.clear();
    m_labelRows.Clear();
    m_labelBottoms.Clear();
    m_fieldBottoms.Clear();
    m_fieldReaches.Clear();
    m_labels.clear();
    m_fieldsAbove.clear();
    m_hints.clear();
}

void CControlIndex::Build() const
{
    if (m_built) {
        return;
    }
    m_built = true;
    // Each build counts every control once, shown or not.
    m_lookedAt += m_controls.size();
    m_places.reserve(m_controls.size());
    for (size_t i = 0; i < m_controls.size(); ++i) {
        const CControl& control = *m_controls[i];
        const int place = int(i);
        // Places are indexes into m_controls and hold only while that vector is unchanged, which
        // is why Forget must follow any change to it.
        m_places.emplace(&control, place);
        if (const QWidget* window = control.GetWindow()) {
            m_windows.emplace(window, place);
        }
        if (!Shown(control)) {
            continue;
        }
        const QRect rect = control.GetRect();
        if (dynamic_cast<const CLabelControl*>(&control)) {
            // Labels are indexed twice: by their full row span, for labels beside a field, and by
            // their bottom edge alone, for labels above one.
            m_labelRows.Add(rect.top(), rect.bottom(), place);
            m_labelBottoms.Add(rect.bottom(), rect.bottom(), place);
        }
        if (control.TakesInput()) {
            // Only fields that take input are indexed. A field with bottom 100 and height 20
            // reaches from 98 to 140 in m_fieldReaches.
            m_fieldBottoms.Add(rect.bottom(), rect.bottom(), place);
            // A hint hangs under a field from two pixels into it to twice
            // the field's height under it.
            m_fieldReaches.Add(rect.bottom() - 2, rect.bottom() + 2 * std::max(rect.height(), 1), place);
        }
    }
}

int CControlIndex::IndexOf(const CControl* control) const
{
    // Every question builds on its first use, so a new or forgotten index needs no separate call.
    Build();
    const auto found = m_places.find(control);
    return found != m_places.end() ? found->second : -1;
}

int CControlIndex::IndexOfWindow(const QObject* window) const
{
    Build();
    const auto found = m_windows.find(window);
    return found != m_windows.end() ? found->second : -1;
}

bool CControlIndex::HangsUnderAnotherField(const CControl& field, const QRect& label, int distance) const
{
    // A line just under a field (a hint shown for its value) belongs to
    // that field, not to the one further below.
    bool hangs = false;
    // The span covers fields whose bottom lies less than `distance` above the label's top, down to
    // two pixels into it. The walk cannot be stopped, so after a hit the remaining places are
    // still visited and counted.
    m_fieldBottoms.ForEach(label.top() - distance + 1, label.top() + 2, m_lookedAt, [&](int place) {
        const CControl& other = *m_controls[size_t(place)];
        if (hangs || &other == &field || !SameSegment(field, other)) {
            return;
        }
        hangs = fieldlabel::HangsUnder(other.GetRect(), label, distance);
    });
    return hangs;
}

const CLabelControl* CControlIndex::LabelOf(const CControl& field) const
{
    Build();
    // A stored answer, null included, is returned until Forget.
    if (const auto found = m_labels.find(&field); found != m_labels.end()) {
        return found->second;
    }
    // The rule of fieldlabel::LabelOf, over the bands near the field.
    const QRect own = field.GetRect();
    const int middle = own.center().y();
    const bool checkbox = field.GetKind() == kControlCheckbox;
    fieldlabel::Choice best;
    const auto label = [&](int place) -> const CControl* {
        const CControl* control = m_controls[size_t(place)].get();
        return control != &field && SameSegment(field, *control) ? control : nullptr;
    };
    // Only labels whose rows include the field's vertical middle are judged as labels beside it.
    m_labelRows.ForEach(middle, middle, m_lookedAt, [&](int place) {
        const CControl* candidate = label(place);
        const std::optional<int> distance
            = candidate ? fieldlabel::DistanceOnRow(own, candidate->GetRect(), checkbox) : std::nullopt;
        if (distance && best.BeatenBy(place, true, *distance)) {
            best = {place, true, *distance};
        }
    });
    const int reach = fieldlabel::ReachAbove(own);
    // Labels whose bottom lies from `reach` pixels above the field's top to two pixels into it.
    m_labelBottoms.ForEach(own.top() - reach, own.top() + 2, m_lookedAt, [&](int place) {
        const CControl* candidate = label(place);
        const QRect rect = candidate ? candidate->GetRect() : QRect();
        const std::optional<int> distance = candidate ? fieldlabel::DistanceAbove(own, rect) : std::nullopt;
        // A label above is dropped when another field of the segment stands nearer above it, since
        // it then belongs to that field.
        if (!distance || !best.BeatenBy(place, false, *distance) || HangsUnderAnotherField(field, rect, *distance)) {
            return;
        }
        best = {place, false, *distance};
    });
    const auto* chosen
        = best.place < 0 ? nullptr : static_cast<const CLabelControl*>(m_controls[size_t(best.place)].get());
    m_labels.emplace(&field, chosen);
    return chosen;
}

const CControl* CControlIndex::FieldAbove(const CControl& hint) const
{
    Build();
    if (const auto found = m_fieldsAbove.find(&hint); found != m_fieldsAbove.end()) {
        return found->second;
    }
    // The nearest field just above the hint that it overlaps; of two as
    // near, the first of the page.
    const QRect rect = hint.GetRect();
    int best = -1;
    int bestDistance = 0;
    m_fieldReaches.ForEach(rect.top(), rect.top(), m_lookedAt, [&](int place) {
        const CControl& field = *m_controls[size_t(place)];
        if (&field == &hint || !SameSegment(hint, field)) {
            return;
        }
        const QRect above = field.GetRect();
        // For example, hint top 120, field bottom 100, height 20: distance 20, within 40, so the
        // field is kept if it overlaps the hint across. A distance down to -2 lets the hint
        // overlap the field by two pixels.
        const int distance = rect.top() - above.bottom();
        if (distance < -2 || distance > 2 * std::max(above.height(), 1) || above.left() >= rect.right()
            || above.right() <= rect.left()) {
            return;
        }
        // Ties go to the lower place, so the result does not depend on band order.
        if (best < 0 || distance < bestDistance || (distance == bestDistance && place < best)) {
            best = place;
            bestDistance = distance;
        }
    });
    const CControl* chosen = best < 0 ? nullptr : m_controls[size_t(best)].get();
    m_fieldsAbove.emplace(&hint, chosen);
    return chosen;
}

void CControlIndex::FindHints() const
{
    Build();
    if (m_hintsFound) {
        return;
    }
    // Hints are grouped once per build, and Forget clears the flag.
    m_hintsFound = true;
    m_lookedAt += m_controls.size();
    for (const auto& control : m_controls) {
        const CControlProps* props = control->GetProps();
        const CCondition* shownWhen = props ? props->GetVisibleCondition() : nullptr;
        // Only visible labels of kind kControlLabel whose visible condition exists and has a
        // nonzero kind count as hints.
        if (!props || control->GetKind() != kControlLabel || !props->IsVisible() || !shownWhen
            || shownWhen->GetKind() == 0) {
            continue;
        }
        if (const CControl* field = FieldAbove(*control)) {
            // m_controls is walked in order, so each field's list is in page order.
            m_hints[field].push_back(control.get());
        }
    }
}

std::vector<const CControl*> CControlIndex::HintsUnder(const CControl& field) const
{
    FindHints();
    const auto found = m_hints.find(&field);
    // Returns a copy, or an empty vector for a field with no hints.
    return found != m_hints.end() ? found->second : std::vector<const CControl*>();
}
