#include "filler/widgets/accessible_events.h"

#include <QAccessible>

#include <algorithm>
#include <utility>
#include <vector>

struct CAccessibleEventChain {
    // Oldest first (the window's thread only).
    std::vector<const CAccessibleEventFilter*> filters;
    // The handler that stood in Qt's place before the chain's own (the
    // readers), and the one that takes the events instead (a recorder).
    QAccessible::UpdateHandler previous = nullptr;
    QAccessible::UpdateHandler destination = nullptr;
    bool installed = false;

    static CAccessibleEventChain& Get()
    {
        static CAccessibleEventChain chain;
        return chain;
    }

    bool Has(const CAccessibleEventFilter* filter) const
    {
        return std::find(filters.begin(), filters.end(), filter) != filters.end();
    }

    // The event through the `count` oldest filters, newest first, then on
    // to the handler before the chain.
    void Send(size_t count, QAccessibleEvent* event)
    {
        // A filter may add or take out filters as it runs: each of these
        // still there is asked once.
        const std::vector<const CAccessibleEventFilter*> asked(
            filters.begin(), filters.begin() + std::min(count, filters.size()));
        for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
            if (Has(*it) && (*it)->m_filter(event)) {
                return;
            }
        }
        const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(destination ? destination : previous);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(self);
    }

    // Stands in Qt's place from the first use on.
    void Install()
    {
        if (!installed) {
            installed = true;
            previous = QAccessible::installUpdateHandler(&Dispatch);
        }
    }

    static void Dispatch(QAccessibleEvent* event)
    {
        CAccessibleEventChain& chain = Get();
        chain.Send(chain.filters.size(), event);
    }
};

CAccessibleEventFilter::CAccessibleEventFilter(Filter filter)
    : m_filter(std::move(filter))
{
    CAccessibleEventChain& chain = CAccessibleEventChain::Get();
    chain.filters.push_back(this);
    chain.Install();
}

CAccessibleEventFilter::~CAccessibleEventFilter()
{
    std::erase(CAccessibleEventChain::Get().filters, this);
}

void CAccessibleEventFilter::PassOn(QAccessibleEvent* event) const
{
    CAccessibleEventChain& chain = CAccessibleEventChain::Get();
    const auto at = std::find(chain.filters.begin(), chain.filters.end(), this);
    chain.Send(size_t(at - chain.filters.begin()), event);
}

QAccessible::UpdateHandler RedirectAccessibleEvents(QAccessible::UpdateHandler destination)
{
    CAccessibleEventChain& chain = CAccessibleEventChain::Get();
    chain.Install();
    return std::exchange(chain.destination, destination);
}
