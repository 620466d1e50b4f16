// The one account of what an open document holds: the nodes of its XML
// documents (the package documents for as long as the document is open,
// each layout document while a page shows it), the records of its data
// document (read one at a time, charged by what each holds), the help texts its shown
// controls carry and the pixels of its decoded pictures (those of the
// controls shown, printed or saved as images, and of their help texts).
//
// A budget bounds what is held at one time. Whatever takes from the account
// gets a charge back, a handle that gives its amount back when it goes: a
// layout released with the page that showed it, a help text whose control
// is gone, a refused document that never was held. However many pages are
// shown, printed or saved as images one after the other, and in whatever
// order, the account holds what the pages at hand hold.
//
// Charges are taken on the thread the document lives on; a charge may go on
// any thread (a picture decoded in the background is let go where its last
// copy goes), except a charge of nodes, which goes where it was taken.
#pragma once

#include "platform/xml/dom.h"

#include <array>
#include <cstdint>
#include <memory>

class IDocumentHost;

class CDocumentAccount {
public:
    enum class Line {
        Nodes, // the nodes of the document's XML trees (settings::kMaxDocumentNodes)
        HelpCharacters, // the characters of the help texts shown (settings::kHelpTextKiB)
        HelpTags, // the tags of the help texts shown (settings::kHelpTextTags)
        PicturePixels, // the pixels of the pictures decoded (settings::kMaxDocumentPictureMegapixels)
        Data, // the bytes the data document's records hold (settings::kMaxDataMiB)
    };
    static constexpr size_t kLines = 5;
    using Limits = std::array<std::uint64_t, kLines>;

    // The limits the host's settings give (a value below 1 gives the default).
    static Limits LimitsOf(IDocumentHost& host);
    // The default limits of the settings table.
    static Limits DefaultLimits();

    explicit CDocumentAccount(const Limits& limits = DefaultLimits());
    ~CDocumentAccount();
    CDocumentAccount(const CDocumentAccount&) = delete;
    CDocumentAccount& operator=(const CDocumentAccount&) = delete;

    // What one taking holds, given back when the charge goes (or is
    // reset). A charge may outlive its account: it then gives back to
    // nobody. Moves, never copies.
    class CCharge {
    public:
        CCharge() = default;
        ~CCharge() { Reset(); }
        CCharge(CCharge&& other) noexcept;
        CCharge& operator=(CCharge&& other) noexcept;
        CCharge(const CCharge&) = delete;
        CCharge& operator=(const CCharge&) = delete;

        // Whether the taking fitted (an empty charge of 0 holds nothing but
        // fitted as well).
        bool Fitted() const { return m_fitted; }
        explicit operator bool() const { return m_fitted; }
        std::uint64_t Amount() const { return m_amount; }
        // Takes `amount` more on the same line of the same account; false,
        // with nothing more taken, when less is left (or the charge holds
        // nothing to add to).
        bool Add(std::uint64_t amount);
        // Gives back what the charge holds.
        void Reset();

    private:
        friend class CDocumentAccount;
        struct State;
        std::shared_ptr<State> m_state;
        Line m_line = Line::Nodes;
        std::uint64_t m_amount = 0;
        bool m_fitted = false;
    };

    // A charge of `amount` on the line; one that did not fit (holding
    // nothing) when less is left.
    CCharge Take(Line line, std::uint64_t amount);
    // The node budget the account's parses take from as they go; each
    // parse's nodes then pass to a charge (AdoptNodes).
    pxml::NodeBudget& Nodes();
    // A charge of nodes a parse took from Nodes() already.
    CCharge AdoptNodes(std::uint64_t count);

    std::uint64_t Held(Line line) const;
    std::uint64_t Limit(Line line) const;

    // Counts from now on what `other` counts, with its limits and the
    // charges taken from it (the account of a package read elsewhere);
    // charges taken from this account before give back to nobody that
    // counts. Whoever holds this account keeps holding it.
    void Adopt(const CDocumentAccount& other) { m_state = other.m_state; }

private:
    std::shared_ptr<CCharge::State> m_state;
};

using CAccountCharge = CDocumentAccount::CCharge;

// What the program freed goes back to the system. The allocator keeps freed
// heap for later use, so that a register refused past the data's budget,
// or an export of many records, would otherwise leave hundreds of megabytes
// taken until the program ends. Called after such a piece of work ends,
// never inside one.
void GiveBackFreedMemory();
