// A bag of durations and the few figures the stats file gives of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace zantor::sim {

class Durations {
public:
    using Duration = std::chrono::nanoseconds;

    void Add(Duration value) { values_.push_back(value); }
    std::size_t Count() const { return values_.size(); }
    Duration Sum() const;
    // All of these are nullopt when there are no values.
    // An even count gives the mean of the two middle values.
    std::optional<Duration> Median() const;
    // Nearest rank: the smallest value that `percent` % of the values do not exceed.
    std::optional<Duration> Percentile(unsigned percent) const;
    std::optional<Duration> Max() const;

private:
    std::vector<Duration> Sorted() const;

    std::vector<Duration> values_;
};

}  // namespace zantor::sim
