// What a full draw of the page on the window cost, part by part: each layout
// document and each control. After the draw the part that held the window
// is named to the person once per document: the layout or the control that
// took most of a draw cut by its clock (or the page, when no one part did),
// and a layout or control whose draw alone costs a good share of the clock
// even when the page fits. The person learns which part makes the page
// slow, not only that something was left out.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class CDrawCosts {
public:
    using Clock = std::chrono::nanoseconds;
    // A part whose draw alone takes this share of the draw's clock (or
    // more) is named even when the page fits.
    static constexpr int kCostlyShareOfLimit = 4; // a quarter
    // A draw cut by its clock names the part that took at least this share
    // of it; without such a part the page is named.
    static constexpr int kCulpritShareOfDraw = 4; // a quarter

    // Starts the costs of one draw (what a previous one noted is dropped).
    void Begin();
    // The draw's parts, as they are drawn. `cut`: the part's draw was cut
    // by the clock (its layout answered that something was left out while
    // the draw's time was up).
    void NoteLayout(const QString& member, Clock cost, bool cut);
    void NoteControl(const QString& name, Clock cost);
    // Whether a draw is being measured (between Begin and End).
    bool Measuring() const { return m_measuring; }

    // Ends the draw: `elapsed` its whole cost, `limit` its clock's, `past`
    // whether it passed it. Hands the notice (already in the person's
    // language) to `tell`, once per document and part; nothing for a draw
    // that fitted without a costly part.
    void End(const QString& page, Clock elapsed, Clock limit, bool past, const std::function<void(QString)>& tell);

private:
    bool m_measuring = false;
    // The costliest part of the draw so far.
    enum class Kind { None, Layout, Control };
    Kind m_kind = Kind::None;
    QString m_part;
    Clock m_cost {};
    bool m_cut = false;
    int m_layouts = 0;
    int m_controls = 0;
    // What was told already (kind, page and part).
    QSet<QString> m_told;
};
