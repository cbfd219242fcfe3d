#include "Chip.h"

#include "ClassicChip.h"
#include "InquiryChip.h"
#include "MonitorChip.h"
#include "ProfileChip.h"

namespace zantor::sim {

std::unique_ptr<Chip> MakeChip(const DeviceProfile& device, const Faults& faults, HostLine& line,
                               FlashImage& image) {
    if (device.described) return std::make_unique<ProfileChip>(*device.described, device, faults, line, image);
    switch (device.family) {
    case Family::Classic: return std::make_unique<ClassicChip>(device, faults, line, image);
    case Family::Inquiry: return std::make_unique<InquiryChip>(device, faults, line, image);
    case Family::Monitor: return std::make_unique<MonitorChip>(device, faults, line, image);
    }
    return nullptr;
}

}  // namespace zantor::sim
