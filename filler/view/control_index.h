// The page's controls as a screen reader asks of them: where each one
// stands among the page's controls, which label names a field, and which
// hints a condition shows under it.
//
// A reader asks these of every field it hears of, and a commit may change
// many results at once: a walk over every control for each question made
// such a commit cost the square of the fields. The index works the answers
// out once for the page as it stands, and again only after the page's
// controls were made or dropped, or one of them was shown or hidden (which
// label is nearest, and which field a hint hangs under, change with them).
// The captions themselves are read at each question: a label that shows
// values says what it shows now.
//
// Labels and fields are found through bands of the page's height, so that
// each question looks only at the controls near the asking one.
#pragma once

#include <QRect>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CControl;
class CLabelControl;
class QObject;

class CControlIndex {
public:
    // Over the page's controls, which it reads and never changes.
    explicit CControlIndex(const std::vector<std::unique_ptr<CControl>>& controls);
    ~CControlIndex();
    CControlIndex(const CControlIndex&) = delete;
    CControlIndex& operator=(const CControlIndex&) = delete;

    // What was found goes: the controls were made or dropped, or one of
    // them was shown or hidden. The next question finds it again.
    void Forget();

    // The control's place among the page's controls; -1 when it is none of
    // them.
    int IndexOf(const CControl* control) const;
    // The place of the control whose window this is; -1 for none.
    int IndexOfWindow(const QObject* window) const;
    // The label that names the field (CControl::OwnLabelCaption); null for
    // none.
    const CLabelControl* LabelOf(const CControl& field) const;
    // The field a label hangs under as a hint (CControl::FieldAboveHint);
    // null for none.
    const CControl* FieldAbove(const CControl& hint) const;
    // The hints shown under the field (labels a condition shows that hang
    // under it), in the page's order.
    std::vector<const CControl*> HintsUnder(const CControl& field) const;

    // How many controls the index has looked at since it was made: each
    // control of every build, each one a question looked at near the
    // asking one. What a reader's questions cost grows with this count, so
    // it shows whether they cost a walk over the page each.
    std::uint64_t ControlsLookedAt() const { return m_lookedAt; }

private:
    // The controls whose rectangles meet a band of the page's height, by
    // their places.
    class CBands {
    public:
        void Add(int from, int to, int place);
        // Every place added over a band that [from, to] meets (a place may
        // come more than once); `lookedAt` counts them.
        template <typename Visit> void ForEach(int from, int to, std::uint64_t& lookedAt, Visit&& visit) const;
        void Clear();

    private:
        std::unordered_map<int, std::vector<int>> m_bands;
        // The places of controls too high for bands.
        std::vector<int> m_everywhere;
    };

    void Build() const;
    // Whether a label above the field, `distance` pixels away, stands
    // nearer under another field of its segment.
    bool HangsUnderAnotherField(const CControl& field, const QRect& label, int distance) const;
    void FindHints() const;

    const std::vector<std::unique_ptr<CControl>>& m_controls;
    mutable std::uint64_t m_lookedAt = 0;
    mutable bool m_built = false;
    mutable bool m_hintsFound = false;
    mutable std::unordered_map<const CControl*, int> m_places;
    mutable std::unordered_map<const QObject*, int> m_windows;
    // The shown labels, over the rows they span and by their bottom edges.
    mutable CBands m_labelRows;
    mutable CBands m_labelBottoms;
    // The shown fields that take input, by their bottom edges, and over the
    // reach under them in which a label hangs under them as a hint.
    mutable CBands m_fieldBottoms;
    mutable CBands m_fieldReaches;
    mutable std::unordered_map<const CControl*, const CLabelControl*> m_labels;
    mutable std::unordered_map<const CControl*, const CControl*> m_fieldsAbove;
    mutable std::unordered_map<const CControl*, std::vector<const CControl*>> m_hints;
};
