// One simulated chip, playing its family's side of one write job.
#pragma once

#include "DeviceTable.h"
#include "Faults.h"
#include "FlashImage.h"
#include "HostLine.h"

#include <memory>

namespace zantor::sim {

class Chip {
public:
    virtual ~Chip() = default;
    // Returns or throws only as JobEnd.h describes; never returns normally
    // before the host has finished or broken the job.
    virtual void Serve() = 0;
};

std::unique_ptr<Chip> MakeChip(const DeviceProfile& device, const Faults& faults, HostLine& line,
                               FlashImage& image);

}  // namespace zantor::sim
