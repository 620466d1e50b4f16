// The program's filters of the events it sends to readers (a view's events
// kept back while output lays its pages out, a focus report held back
// until the keyboard settles, a password's characters masked). Qt keeps one
// update handler; filters that each put themselves in front of it and put
// back, as they ended, the handler they had found took out whatever had
// come in front meanwhile. Here one handler stands for all, from the first
// filter on: each filter is added and taken out on its own, whatever came
// and went between, and every event passes the filters from the newest to
// the oldest before it goes on to the readers.
#pragma once

#include <QAccessible>

#include <functional>

class CAccessibleEventFilter final {
public:
    // Answers true when it took the event: dropped it, or sent another in
    // its place through PassOn.
    using Filter = std::function<bool(QAccessibleEvent*)>;

    explicit CAccessibleEventFilter(Filter filter);
    ~CAccessibleEventFilter();
    CAccessibleEventFilter(const CAccessibleEventFilter&) = delete;
    CAccessibleEventFilter& operator=(const CAccessibleEventFilter&) = delete;

    // Sends `event` on through the filters older than this one.
    void PassOn(QAccessibleEvent* event) const;

private:
    friend struct CAccessibleEventChain;
    Filter m_filter;
};

// Where the events that passed every filter go in place of the readers (a
// test's recorder); null gives them back to the readers. Answers the
// destination it replaces.
QAccessible::UpdateHandler RedirectAccessibleEvents(QAccessible::UpdateHandler destination);
