#include "PortChoices.h"

namespace zantor {

// No enumerator yet: the user types the name, as in the Qt window.
std::vector<std::string> PortChoices() { return {}; }

}  // namespace zantor
