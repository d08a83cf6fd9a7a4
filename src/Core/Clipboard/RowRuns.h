#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace pastrelo {

// Rows that change together reach the views run by run of neighbouring rows while there are at
// most this many runs; past that, as one reset, which costs a view less than so many steps.
inline constexpr std::size_t kMaxRowRuns = 64;

// The runs of neighbouring rows in ascending `rows`, as (first, last) pairs.
template <typename Row>
std::vector<std::pair<Row, Row>> runsOf(const std::vector<Row>& rows)
{
    std::vector<std::pair<Row, Row>> runs;
    for (const Row row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}

} // namespace pastrelo
