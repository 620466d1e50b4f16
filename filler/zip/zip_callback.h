// Progress reporting of long archive operations.
#pragma once

#include <cstdint>
#include <string_view>

class CZipProgressCallback {
public:
    // Callback types: what an archive asks a registered callback to report.
    enum : int {
        kAdd = 1, // adding a file
        kAddTemp = 2, // copying an entry out of a temporary archive
        kAddStore = 4, // adding a file again, uncompressed
        kExtract = 8, // extracting
        kDeleteCollect = 16, // collecting the entries to delete
        kDeleteMove = 32, // moving data when deleting
        kSave = 128, // writing the central directory
    };

    virtual ~CZipProgressCallback() = default;

    // Either text may be empty.
    virtual void Init(std::u16string_view nameInArchive, std::u16string_view externalPath)
    {
        (void)nameInArchive;
        (void)externalPath;
    }
    virtual void SetTotal(std::uint64_t total) { (void)total; }
    virtual void End() { }
    // False aborts the operation.
    virtual bool Callback(std::uint64_t amount) = 0;

    // Amounts are passed on in batches of m_step requests.
    bool Request(std::uint64_t amount)
    {
        if (amount == 0)
            return true;
        if (m_step <= 1)
            return Callback(amount);
        m_pending += amount;
        if (++m_counter >= m_step) {
            const std::uint64_t sum = m_pending;
            m_counter = 1;
            m_pending = 0;
            return Callback(sum);
        }
        return true;
    }
    bool RequestLast()
    {
        if (m_pending == 0)
            return true;
        const std::uint64_t sum = m_pending;
        m_pending = 0;
        m_counter = 0;
        return Callback(sum);
    }
    void ResetPending()
    {
        m_counter = 0;
        m_pending = 0;
    }

    int m_callbackType = 0;
    int m_step = 1;
    int m_counter = 0;
    std::uint64_t m_pending = 0;
};
