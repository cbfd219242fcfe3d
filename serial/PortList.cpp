#include "PortList.h"

#include <algorithm>
#include <cctype>

namespace zantor {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool NaturalLess(const std::string& left, const std::string& right) {
    std::size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            // Leading zeros do not make a number larger.
            std::size_t a = i, b = j;
            while (a < left.size() && left[a] == '0') ++a;
            while (b < right.size() && right[b] == '0') ++b;
            std::size_t endA = a, endB = b;
            while (endA < left.size() && IsDigit(left[endA])) ++endA;
            while (endB < right.size() && IsDigit(right[endB])) ++endB;
            if (endA - a != endB - b) return endA - a < endB - b;
            const int digits = left.compare(a, endA - a, right, b, endB - b);
            if (digits != 0) return digits < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (left[i] != right[j]) return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]);
        ++i;
        ++j;
    }
    if (left.size() - i != right.size() - j) return left.size() - i < right.size() - j;
    // Same by number ("ttyS01", "ttyS1"): any fixed order keeps the list stable.
    return left < right;
}

void SortPortsNaturally(std::vector<PortInfo>& ports) {
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.path, b.path); });
}

std::string FormatPortLine(const PortInfo& port) {
    std::string line = port.path + "  " + (port.description.empty() ? "serial port" : port.description);
    if (!port.vendorId.empty() || !port.productId.empty()) line += " [" + port.vendorId + ":" + port.productId + "]";
    if (!port.serial.empty()) line += " serial " + port.serial;
    if (!port.byIdLink.empty()) line += " (" + port.byIdLink + ")";
    return line;
}

}  // namespace zantor
