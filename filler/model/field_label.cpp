/*
 * Picks the label that names a field among the visible labels of a page segment, by comparing
 * rectangles. LabelOf walks the controls in page order and keeps a Choice. A label on the field's
 * row (found by DistanceOnRow) is kept over one above the field (found by DistanceAbove), a nearer
 * label over a further one, and an earlier label over a later one. A label above is dropped when
 * some visible input control sits nearer above it, as HangsUnder decides. Edge tests allow two
 * pixels of overlap.
 */
#include "filler/model/field_label.h"

#include "filler/model/control_kinds.h"
#include "filler/model/control_props.h"

#include <algorithm>

namespace fieldlabel {

namespace {

// These are the controls counted as fields when deciding whether a label hangs under one: text
// boxes, check boxes, and barcodes whose input param is exactly "true".
bool TakesInput(const CControlProps& props)
{
    switch (props.GetType()) {
    case kControlText:
    case kControlCheckbox:
        return true;
    case kControlBarcode:
        return props.GetParamValue(QStringLiteral("input")) == u"true";
    default:
        return false;
    }
}

} // namespace

bool OnRow(const QRect& field, const QRect& label)
{
    // QRect's center uses inclusive edges. A field at top 100 with height 20 has bottom 119 and
    // middle 109, so a label spanning 105 to 115 is on its row.
    const int middle = field.center().y();
    return label.top() <= middle && middle <= label.bottom();
}

std::optional<int> DistanceOnRow(const QRect& field, const QRect& label, bool checkbox)
{
    if (!OnRow(field, label)) {
        return std::nullopt;
    }
    int distance = -1;
    // A label that ends up to two pixels inside the field's left edge still enters this branch.
    // Its distance is then negative, so nothing is returned and the after-side check is not tried.
    // Example: field left 200 and label right 190 give 10.
    if (label.right() <= field.left() + 2) {
        distance = field.left() - label.right();
    } else if (checkbox && label.left() >= field.right() - 2) {
        distance = label.left() - field.right();
    }
    return distance >= 0 ? std::optional<int>(distance) : std::nullopt;
}

int ReachAbove(const QRect& field)
{
    // Heights under 2 count as 2, so the reach is never below 1. Example: a height of 20 reaches
    // 10 pixels up.
    return std::max(field.height(), 2) / 2;
}

std::optional<int> DistanceAbove(const QRect& field, const QRect& label)
{
    // Rejects labels on the row, labels whose bottom lies more than two pixels below the field's
    // top, and labels that share no column with the field.
    if (OnRow(field, label) || label.bottom() > field.top() + 2 || label.left() >= field.right()
        || label.right() <= field.left()) {
        return std::nullopt;
    }
    const int distance = field.top() - label.bottom();
    // Example with field top 100 and height 20: a label bottom at 92 gives 8, within the reach of
    // 10. A bottom at 85 gives 15, out of reach. A bottom at 101 gives -1 and is refused.
    if (distance < 0 || distance > ReachAbove(field)) {
        return std::nullopt;
    }
    return distance;
}

bool HangsUnder(const QRect& other, const QRect& label, int distance)
{
    // The other control must end at most two pixels below the label's top, share a column with the
    // label, and be strictly nearer than the field is. Example: a label at top 80 with a field 8
    // below it; a field ending at 77 is 3 away, so the label hangs under that field.
    return other.bottom() <= label.top() + 2 && other.left() < label.right() && other.right() > label.left()
        && label.top() - other.bottom() < distance;
}

bool Choice::BeatenBy(int otherPlace, bool otherOnRow, int otherDistance) const
{
    // An empty choice always loses. Between a row label and a label above, the row label wins
    // whichever came first.
    if (place < 0 || otherOnRow != onRow) {
        return place < 0 || otherOnRow;
    }
    // When both are the same kind, the nearer label wins, and a tie goes to the lower place.
    // LabelOf passes increasing places, so a tie keeps the earlier label.
    return otherDistance < distance || (otherDistance == distance && otherPlace < place);
}

const CControlProps* LabelOf(const CControlProps& field, const std::vector<CControlProps*>& controls)
{
    const QRect own = field.GetRect();
    const bool checkbox = field.GetType() == kControlCheckbox;
    Choice best;
    for (size_t i = 0; i < controls.size(); ++i) {
        const CControlProps* label = controls[i];
        if (label == &field || label->GetType() != kControlLabel || !label->IsVisible()) {
            continue;
        }
        const QRect rect = label->GetRect();
        const int place = int(i);
        if (const std::optional<int> distance = DistanceOnRow(own, rect, checkbox)) {
            if (best.BeatenBy(place, true, *distance)) {
                best = {place, true, *distance};
            }
            // A label on the row is never also weighed as a label above.
            continue;
        }
        const std::optional<int> distance = DistanceAbove(own, rect);
        // The hang check over all controls runs only for a label that would take the choice.
        if (!distance || !best.BeatenBy(place, false, *distance)) {
            continue;
        }
        const bool hangs = std::any_of(controls.begin(), controls.end(), [&](const CControlProps* other) {
            // The field itself is excluded, and the label is not an input control, so it never
            // counts against itself.
            return other != &field && other->IsVisible() && TakesInput(*other)
                && HangsUnder(other->GetRect(), rect, *distance);
        });
        if (!hangs) {
            best = {place, false, *distance};
        }
    }
    return best.place < 0 ? nullptr : controls[size_t(best.place)];
}

} // namespace fieldlabel
