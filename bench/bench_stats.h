// What the benchmarks make of repeated runs.
#pragma once

#include <algorithm>
#include <vector>

// The middle value (the upper one of an even count); values must not be empty.
inline double Median(std::vector<double> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
