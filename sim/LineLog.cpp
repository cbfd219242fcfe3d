#include "LineLog.h"

#include "JobEnd.h"
#include "Pacer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace zantor::sim {

namespace {

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

template <typename Duration>
std::string Micros(const std::optional<Duration>& value) {
    return value ? Fixed(std::chrono::duration<double, std::micro>(*value).count(), 1) : "-";
}

template <typename Duration>
std::string Millis(const std::optional<Duration>& value) {
    return value ? Fixed(std::chrono::duration<double, std::milli>(*value).count(), 1) : "-";
}

}  // namespace

LineLog::LineLog()
    : toUnixTime_(std::chrono::system_clock::now().time_since_epoch() - Clock::now().time_since_epoch()) {}

void LineLog::Byte(std::size_t count, int bitRate, Clock::time_point at) {
    if (bitRate > 0) bytesAtRate_[bitRate] += count;
    if (!first_) first_ = at;
    last_ = std::max(last_, at);
}

void LineLog::HostBytes(std::size_t count, int bitRate, Clock::time_point at) {
    if (count == 0) return;
    // The host's first bytes, a burst, or the rest of a frame: nothing was due.
    if (answeredAt_) reactions_.Add(std::max(at - *answeredAt_, Clock::duration::zero()));
    answeredAt_.reset();
    Byte(count, bitRate, at);
}

void LineLog::Answered(std::size_t count, int bitRate, Clock::time_point at, bool hostAhead, Clock::duration held) {
    if (!first_) return;  // only a host that has begun can react
    Byte(count, bitRate, at);
    holds_.Add(std::max(held, Clock::duration::zero()));
    if (hostAhead) {
        reactions_.Add(Clock::duration::zero());
        answeredAt_.reset();
    } else {
        answeredAt_ = at;
    }
}

std::chrono::nanoseconds LineLog::WireTime() const {
    long double seconds = 0;
    for (const auto& [rate, bytes] : bytesAtRate_) seconds += static_cast<long double>(bytes) * kBitsPerByte / rate;
    return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9L + 0.5L));
}

std::optional<LineLog::Clock::duration> LineLog::JobTime() const {
    if (!first_) return std::nullopt;
    return last_ - *first_;
}

std::string LineLog::UnixSeconds(Clock::time_point at) const {
    const auto since = at.time_since_epoch() + toUnixTime_;
    return Fixed(std::chrono::duration<double>(since).count(), 6);
}

std::string LineLog::Text() const {
    const std::optional<std::chrono::nanoseconds> wire = WireTime();
    std::string text;
    text += "reactions " + std::to_string(reactions_.Count()) + "\n";
    text += "reaction_median_us " + Micros(reactions_.Median()) + "\n";
    text += "reaction_p99_us " + Micros(reactions_.Percentile(99)) + "\n";
    text += "reaction_max_us " + Micros(reactions_.Max()) + "\n";
    text += "reaction_sum_ms " + Millis(std::optional(reactions_.Sum())) + "\n";
    text += "adapter_writes " + std::to_string(writes_) + "\n";
    text += "adapter_hold_median_us " + Micros(holds_.Median()) + "\n";
    text += "adapter_hold_max_us " + Micros(holds_.Max()) + "\n";
    text += "adapter_hold_sum_ms " + Millis(std::optional(holds_.Sum())) + "\n";
    text += "wire_ms " + Millis(wire) + "\n";
    text += "job_ms " + Millis(JobTime()) + "\n";
    text += "job_start_unix_s " + (first_ ? UnixSeconds(*first_) : "-") + "\n";
    text += "job_end_unix_s " + (first_ ? UnixSeconds(last_) : "-") + "\n";
    return text;
}

void LineLog::Save(const std::string& path) const {
    std::ofstream file(path, std::ios::trunc);
    file << Text();
    file.close();
    if (!file) throw SimFailure("cannot write the stats to " + path + ": " + std::strerror(errno));
}

}  // namespace zantor::sim
