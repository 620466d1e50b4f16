// The records an output passes through the edit instance one after another
// (an export, a print of every record), each copied in and calculated by
// CPXTDocument::CopyIntoCurrentInstance: their calculations are asked of
// the scripts ahead, a few records at once (a round trip to the script
// process for each record would cost more than cheap calculations), as
// many as the records answered last say take about kAheadTime. The window
// has its turn between the records' answers as it has between commits
// (CDocumentScripts::CalculateAhead, from the turns of the untimed work
// under way). After a failure the records go one by one.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

class CInstance;
class CPXTDocument;

class CRecordsAhead {
public:
    // How many records are asked at once: at first, at most, and about how
    // long they may take together.
    static constexpr size_t kFirstRecordsAhead = 2;
    static constexpr size_t kMostRecordsAhead = 64;
    static constexpr std::chrono::milliseconds kAheadTime {20};

    explicit CRecordsAhead(CPXTDocument& document);
    // Answers not taken go.
    ~CRecordsAhead();
    CRecordsAhead(const CRecordsAhead&) = delete;
    CRecordsAhead& operator=(const CRecordsAhead&) = delete;

    // records[at] is copied in next (`records` in the order they are
    // copied in, the same list each time): when it was not asked yet, it
    // and the ones after it are.
    void Before(std::span<const CInstance* const> records, size_t at);

private:
    CPXTDocument& m_document;
    bool m_ahead = true;
    size_t m_askedFrom = 0;
    size_t m_askedUntil = 0;
    size_t m_asked = kFirstRecordsAhead;
};
