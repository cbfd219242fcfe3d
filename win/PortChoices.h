// The names the port box offers when it drops down.
#pragma once

#include <string>
#include <vector>

namespace zantor {

// Asked again each time the list drops down, so that an adapter plugged in
// meanwhile shows up. UTF-8 names as the port box takes them.
std::vector<std::string> PortChoices();

}  // namespace zantor
