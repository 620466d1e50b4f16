// Which label names a field on its page: the nearest label on the field's
// row before it (after it for a check box), else the nearest label just
// above it. A caption further up than half the field's height (a caption
// over a part of the page, a form's title) names none of the fields under
// it, and neither does a line just under another field (a hint shown for
// that field's value). Of two labels as near, the first of the page names
// the field. Readers hear a field by this label, and messages name a field
// without a name of its own by it.
#pragma once

#include <QRect>

#include <optional>
#include <vector>

class CControlProps;

namespace fieldlabel {

// How far a label stands before the field on its row (after it for a check
// box); nothing for a label that does not.
std::optional<int> DistanceOnRow(const QRect& field, const QRect& label, bool checkbox);
// Whether the label stands on the field's row (it spans the field's middle).
bool OnRow(const QRect& field, const QRect& label);
// How far a label stands just above the field, within half its height;
// nothing for one that does not.
std::optional<int> DistanceAbove(const QRect& field, const QRect& label);
// How much further up than the field's top a label above it is looked for.
int ReachAbove(const QRect& field);
// Whether a label `distance` pixels above a field stands nearer under
// `other`, another field of its part of the page: it then hangs under that
// one.
bool HangsUnder(const QRect& other, const QRect& label, int distance);

// The choice between two labels found so far: one on the row beats one
// above, a nearer one a further one, the first of the page the later.
struct Choice {
    int place = -1; // none yet
    bool onRow = false;
    int distance = 0;
    bool BeatenBy(int otherPlace, bool otherOnRow, int otherDistance) const;
};

// The shown label of the field's part of the page (its segment) that names
// the field; null for none. `controls` are the controls of that part in the
// page's order.
const CControlProps* LabelOf(const CControlProps& field, const std::vector<CControlProps*>& controls);

} // namespace fieldlabel
