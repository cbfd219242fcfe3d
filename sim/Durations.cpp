#include "Durations.h"

#include <algorithm>
#include <numeric>

namespace zantor::sim {

Durations::Duration Durations::Sum() const { return std::accumulate(values_.begin(), values_.end(), Duration{0}); }

std::vector<Durations::Duration> Durations::Sorted() const {
    std::vector<Duration> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::optional<Durations::Duration> Durations::Median() const {
    if (values_.empty()) return std::nullopt;
    const auto sorted = Sorted();
    const std::size_t middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1) return sorted[middle];
    return sorted[middle - 1] + (sorted[middle] - sorted[middle - 1]) / 2;
}

std::optional<Durations::Duration> Durations::Percentile(unsigned percent) const {
    if (values_.empty()) return std::nullopt;
    const auto sorted = Sorted();
    // In integers: a rank of 0.99 * 100 must not round up to 100.
    const std::size_t rank = (std::min(percent, 100u) * sorted.size() + 99) / 100;
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

std::optional<Durations::Duration> Durations::Max() const {
    if (values_.empty()) return std::nullopt;
    return *std::max_element(values_.begin(), values_.end());
}

}  // namespace zantor::sim
