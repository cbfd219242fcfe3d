#include "AdapterBuffer.h"

namespace zantor::sim {

std::optional<AdapterBuffer::Clock::time_point> AdapterBuffer::TimerEnd() const {
    if (open_.bytes.empty() || !model_.latencyTimer) return std::nullopt;
    return open_.firstArrival + *model_.latencyTimer;
}

void AdapterBuffer::Close(Clock::time_point due) {
    open_.due = due;
    closed_.push_back(std::move(open_));
    open_ = Packet{};
}

void AdapterBuffer::Take(uint8_t byte, Clock::time_point arrival) {
    // The timer ran out before this byte came: the partial packet went without it.
    if (const auto end = TimerEnd(); end && arrival >= *end) Close(*end);
    if (open_.bytes.empty()) open_.firstArrival = arrival;
    open_.bytes.push_back(byte);
    lastArrival_ = arrival;
    if (model_.packetBytes != 0 && open_.bytes.size() >= model_.packetBytes) Close(arrival);
}

void AdapterBuffer::EndAnswer() {
    Packet& holder = open_.bytes.empty() && !closed_.empty() ? closed_.back() : open_;
    if (holder.bytes.empty()) return;  // an empty answer
    holder.answerEnds.push_back(lastArrival_);
    // No timer: the line falls idle, and the adapter sends what it has.
    if (!open_.bytes.empty() && !model_.latencyTimer) Close(lastArrival_);
}

std::optional<AdapterBuffer::Clock::time_point> AdapterBuffer::NextDue() const {
    if (!closed_.empty()) return closed_.front().due;
    return TimerEnd();
}

std::optional<AdapterBuffer::Packet> AdapterBuffer::TakeDue(Clock::time_point now) {
    if (const auto end = TimerEnd(); end && *end <= now) Close(*end);
    if (closed_.empty() || closed_.front().due > now) return std::nullopt;
    Packet out = std::move(closed_.front());
    closed_.pop_front();
    while (!closed_.empty() && closed_.front().due <= now) {
        Packet& next = closed_.front();
        out.bytes.insert(out.bytes.end(), next.bytes.begin(), next.bytes.end());
        out.answerEnds.insert(out.answerEnds.end(), next.answerEnds.begin(), next.answerEnds.end());
        closed_.pop_front();
    }
    return out;
}

}  // namespace zantor::sim
