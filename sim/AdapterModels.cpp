#include "AdapterModels.h"

namespace zantor::sim {

namespace {

using std::chrono::milliseconds;

const AdapterModel kModels[] = {
    // name      packet  latency timer     what
    {"stream", 1, std::nullopt, "each byte at its wire time (an on-board UART)"},
    {"whole", 0, std::nullopt, "each answer whole, at its last byte's wire time"},
    {"ftdi", 62, milliseconds(16), "62-byte packets, the rest after a 16 ms timer"},
    {"ftdi-1ms", 62, milliseconds(1), "62-byte packets, the rest after 1 ms"},
    {"ch340", 32, std::nullopt, "32-byte packets, the rest when the chip stops"},
    {"ft232h", 510, milliseconds(16), "510-byte packets, the rest after 16 ms"},
};

}  // namespace

std::span<const AdapterModel> AdapterModels() { return kModels; }

const AdapterModel& DefaultAdapter() { return kModels[0]; }

const AdapterModel* FindAdapterModel(std::string_view name) {
    for (const auto& model : kModels)
        if (model.name == name) return &model;
    return nullptr;
}

std::string AdapterNames() {
    std::string names;
    for (const auto& model : kModels) names += (names.empty() ? "" : ", ") + std::string(model.name);
    return names;
}

}  // namespace zantor::sim
