// The USB-serial adapters the simulator can put between the chip and the
// host: how many bytes one USB packet carries, and how long a partial packet
// waits for more before the adapter sends it anyway.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zantor::sim {

struct AdapterModel {
    std::string_view name;
    std::size_t packetBytes;  // 0: no limit, an answer goes as one packet
    // From the first byte of a partial packet; none: a partial packet goes as
    // soon as the chip stops sending.
    std::optional<std::chrono::microseconds> latencyTimer;
    std::string_view what;  // for the help text
};

std::span<const AdapterModel> AdapterModels();
const AdapterModel& DefaultAdapter();
const AdapterModel* FindAdapterModel(std::string_view name);
// "stream, whole, ..." for messages.
std::string AdapterNames();

}  // namespace zantor::sim
