// What output (printing, page images) takes of the view: each output page
// is one piece of work of PageLimit() (tests set a small one); a page that
// passed it keeps what was drawn, and each output command says so once, in
// the person's language, through the frame.
#pragma once

#include "filler/model/string_table.h"
#include "filler/view/view_host.h"
#include "platform/clock/work_clock.h"

#include <chrono>

class COutputWork {
public:
    explicit COutputWork(IViewFrame& frame)
        : m_frame(frame)
    {
    }

    std::chrono::milliseconds PageLimit() const { return m_pageLimit; }
    void SetPageLimit(std::chrono::milliseconds limit) { m_pageLimit = limit; }
    // A new output command: a cut page is told again.
    void Begin() { m_told = false; }
    // A page of the command passed its limit.
    void OnPageCut()
    {
        if (!m_told) {
            m_told = true;
            m_frame.ReportLeftOut(LoadString(IDS_OUTPUT_PAGES_LEFT_OUT));
        }
    }

private:
    IViewFrame& m_frame;
    std::chrono::milliseconds m_pageLimit = pclock::kDefaultWorkLimit;
    bool m_told = false;
};
