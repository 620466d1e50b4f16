/*
 * Holds one creator per control kind in a fixed table; out-of-range kinds are ignored on
 * registration and found as null, and a scoped registrar swaps a creator in and restores the
 * earlier one.
 */
#include "filler/view/control_factory.h"

#include "filler/view/control.h"

#include <array>

namespace {

constexpr int kKindCount = kControlPolygon + 1;

std::array<ControlCreator, kKindCount>& Creators()
{
    static std::array<ControlCreator, kKindCount> creators;
    return creators;
}

} // namespace

void RegisterControlCreator(int kind, ControlCreator creator)
{
    if (kind >= 0 && kind < kKindCount) {
        Creators()[size_t(kind)] = std::move(creator);
    }
}

const ControlCreator* FindControlCreator(int kind)
{
    if (kind < 0 || kind >= kKindCount || !Creators()[size_t(kind)]) {
        return nullptr;
    }
    return &Creators()[size_t(kind)];
}

CScopedControlCreator::CScopedControlCreator(int kind, ControlCreator creator)
    : m_kind(kind)
{
    // Without an earlier creator m_previous stays empty, so the destructor clears the slot.
    if (const ControlCreator* previous = FindControlCreator(kind)) {
        m_previous = *previous;
    }
    RegisterControlCreator(kind, std::move(creator));
}

CScopedControlCreator::~CScopedControlCreator()
{
    RegisterControlCreator(m_kind, std::move(m_previous));
}
