/*
 * Asks the scripts to calculate a window of the next records ahead of time, sizing each window
 * from the time per record of the last one. When anything was asked, the destructor asks for no
 * records so that answers not taken go.
 */
#include "filler/document/records_ahead.h"

#include "filler/document/pxt_document.h"
#include "filler/script/document_scripts.h"

#include <algorithm>

CRecordsAhead::CRecordsAhead(CPXTDocument& document)
    : m_document(document)
{
}

CRecordsAhead::~CRecordsAhead()
{
    if (CForm* form = m_document.GetForm(); form && m_askedUntil > 0) {
        m_document.GetScriptProcessor().CalculateAhead(*form, {}, m_document.GetScriptWorkLimit());
    }
}

void CRecordsAhead::Before(std::span<const CInstance* const> records, size_t at)
{
    CForm* form = m_document.GetForm();
    // Nothing is asked once asking ahead has failed, without a form, for a record already in the
    // window asked, or past the list's end.
    if (!m_ahead || !form || (at >= m_askedFrom && at < m_askedUntil) || at >= records.size()) {
        return;
    }
    m_askedFrom = at;
    m_askedUntil = std::min(records.size(), at + m_asked);
    const auto start = std::chrono::steady_clock::now();
    // A false result keeps every later call out.
    m_ahead = m_document.GetScriptProcessor().CalculateAhead(
        *form, records.subspan(m_askedFrom, m_askedUntil - m_askedFrom), m_document.GetScriptWorkLimit());
    // For example, 2 records taking 4 ms give 2 ms each, so 20 ms / 2 ms asks 10 next. Each record
    // counts at least 1 µs, and the window is clamped to 1..64.
    const auto each = (std::chrono::steady_clock::now() - start) / std::max<size_t>(m_askedUntil - m_askedFrom, 1);
    m_asked = std::clamp<size_t>(
        size_t(kAheadTime / std::max<std::chrono::nanoseconds>(each, std::chrono::microseconds(1))), 1,
        kMostRecordsAhead);
}
