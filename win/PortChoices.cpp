#include "PortChoices.h"

#include "PortList.h"

namespace zantor {

std::vector<std::string> PortChoices() {
    std::vector<std::string> names;
    try {
        for (const PortInfo& port : ListSerialPorts()) names.push_back(port.path);
    } catch (const PortListError&) {
        // The box stays free text: a list that cannot be read offers nothing.
    }
    return names;
}

}  // namespace zantor
