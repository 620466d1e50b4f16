/*
 * Keeps one shared State per account, reached through a shared_ptr by the account and by every
 * charge it hands out, so a charge that outlives its account still gives back into the State it
 * shares. The Nodes line is counted by the pxml::NodeBudget that parses take from. The other lines
 * are atomic counters updated by compare-exchange, which lets a charge give back on any thread.
 * Take and AdoptNodes build the charges, and Reset or a charge's destructor returns their amounts.
 */
#include "filler/document/document_account.h"

#include "filler/document/document_host.h"
#include "filler/document/settings_table.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <utility>

struct CDocumentAccount::CCharge::State {
    explicit State(const Limits& limits)
        : nodes(limits[size_t(Line::Nodes)])
        , limits(limits)
    {
    }
    pxml::NodeBudget nodes;
    Limits limits;
    // The other lines, given back on any thread.
    std::array<std::atomic<std::uint64_t>, kLines> held {};

    std::uint64_t Held(Line line) const { return line == Line::Nodes ? nodes.Used() : held[size_t(line)].load(); }
    bool Take(Line line, std::uint64_t amount)
    {
        if (line == Line::Nodes) {
            return nodes.Take(amount);
        }
        const std::uint64_t limit = limits[size_t(line)];
        std::atomic<std::uint64_t>& counted = held[size_t(line)];
        std::uint64_t was = counted.load();
        do {
            // Room is limit minus what is held, with min keeping the subtraction from wrapping if
            // the held count is above the limit. Example: limit 100, held 60, amount 41 gives 41 >
            // 40, so the taking is refused and nothing changes.
            if (amount > limit - std::min(was, limit)) {
                return false;
            }
        } while (!counted.compare_exchange_weak(was, was + amount));
        return true;
    }
    void Give(Line line, std::uint64_t amount)
    {
        if (line == Line::Nodes) {
            nodes.Give(amount);
            return;
        }
        std::atomic<std::uint64_t>& counted = held[size_t(line)];
        std::uint64_t was = counted.load();
        // Takes back at most what is held, so the counter stops at 0 instead of wrapping.
        while (!counted.compare_exchange_weak(was, was - std::min(amount, was))) { }
    }
};

namespace {

constexpr std::uint64_t kMegapixel = 1000000;
constexpr std::uint64_t kMiB = 1 << 20;

std::uint64_t SettingLimit(IDocumentHost& host, const settings::Entry& entry, std::uint64_t unit)
{
    // Bounded so that the product stays far inside its type.
    const long long number = settings::PositiveNumber(entry, host.ReadSetting(entry.Key(), QVariant()));
    // Capping at 2^30 units keeps even the megapixel product (2^30 × 1,000,000) far below 2^64.
    // The test's "99999999999999" gives exactly that product.
    return std::uint64_t(std::min<long long>(number, 1LL << 30)) * unit;
}

} // namespace

CDocumentAccount::Limits CDocumentAccount::LimitsOf(IDocumentHost& host)
{
    return {settings::MaxDocumentNodes(host), SettingLimit(host, settings::kHelpTextKiB, 1024),
        SettingLimit(host, settings::kHelpTextTags, 1),
        SettingLimit(host, settings::kMaxDocumentPictureMegapixels, kMegapixel),
        SettingLimit(host, settings::kMaxDataMiB, kMiB)};
}

CDocumentAccount::Limits CDocumentAccount::DefaultLimits()
{
    return {std::uint64_t(settings::kMaxDocumentNodes.number), std::uint64_t(settings::kHelpTextKiB.number) * 1024,
        std::uint64_t(settings::kHelpTextTags.number),
        std::uint64_t(settings::kMaxDocumentPictureMegapixels.number) * kMegapixel,
        std::uint64_t(settings::kMaxDataMiB.number) * kMiB};
}

CDocumentAccount::CDocumentAccount(const Limits& limits)
    : m_state(std::make_shared<CCharge::State>(limits))
{
}

CDocumentAccount::~CDocumentAccount() = default;

// The moved-from charge keeps no state and an amount of 0, so its destructor gives back nothing.
CDocumentAccount::CCharge::CCharge(CCharge&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_line(other.m_line)
    , m_amount(std::exchange(other.m_amount, 0))
    , m_fitted(std::exchange(other.m_fitted, false))
{
}

CDocumentAccount::CCharge& CDocumentAccount::CCharge::operator=(CCharge&& other) noexcept
{
    if (this != &other) {
        // Gives back what this charge held before it takes over the other's.
        Reset();
        m_state = std::move(other.m_state);
        m_line = other.m_line;
        m_amount = std::exchange(other.m_amount, 0);
        m_fitted = std::exchange(other.m_fitted, false);
    }
    return *this;
}

bool CDocumentAccount::CCharge::Add(std::uint64_t amount)
{
    if (!m_state || !m_state->Take(m_line, amount)) {
        return false;
    }
    m_amount += amount;
    return true;
}

void CDocumentAccount::CCharge::Reset()
{
    if (m_state) {
        m_state->Give(m_line, m_amount);
    }
    m_state.reset();
    m_amount = 0;
    m_fitted = false;
}

CDocumentAccount::CCharge CDocumentAccount::Take(Line line, std::uint64_t amount)
{
    CCharge charge;
    charge.m_line = line;
    // A refused charge has no state, so it is not fitted and a later Add refuses too.
    if (!m_state->Take(line, amount)) {
        return charge;
    }
    charge.m_state = m_state;
    charge.m_amount = amount;
    charge.m_fitted = true;
    return charge;
}

pxml::NodeBudget& CDocumentAccount::Nodes()
{
    return m_state->nodes;
}

// Takes nothing: the parse already took `count` from Nodes(), and the charge only gives it back
// when it goes.
CDocumentAccount::CCharge CDocumentAccount::AdoptNodes(std::uint64_t count)
{
    CCharge charge;
    charge.m_state = m_state;
    charge.m_line = Line::Nodes;
    charge.m_amount = count;
    charge.m_fitted = true;
    return charge;
}

std::uint64_t CDocumentAccount::Held(Line line) const
{
    return m_state->Held(line);
}

std::uint64_t CDocumentAccount::Limit(Line line) const
{
    return m_state->limits[size_t(line)];
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    // glibc only; on other platforms the call does nothing.
    malloc_trim(0);
#endif
}
