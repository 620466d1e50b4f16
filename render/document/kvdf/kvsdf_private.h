// Helpers shared by the container's source files.
#pragma once

#include "render/document/kvdf/kvsdf_types.h"

#include <cstddef>
#include <cstdint>

namespace KelvSdf::detail {

// Counts the nesting of objects being read and refuses more than the limit.
class DepthGuard {
public:
    explicit DepthGuard(int& depth)
        : m_depth(depth)
    {
        if (m_depth >= kMaxNesting) {
            throw KvSdfError("objects nest too deep");
        }
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

// Narrows the end of reading to the end of one value or block for a scope.
class Limit {
public:
    Limit(size_t& end, size_t newEnd)
        : m_end(end)
        , m_saved(end)
    {
        if (newEnd > end) {
            throw KvSdfError("a block runs past the end of its object");
        }
        end = newEnd;
    }
    ~Limit() { m_end = m_saved; }
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;

private:
    size_t& m_end;
    size_t m_saved;
};

} // namespace KelvSdf::detail
