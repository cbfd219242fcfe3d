// The SH/7706A board monitor on the wire; pages then go as classic page frames.
#pragma once

#include <cstdint>

namespace zantor::monitor {

inline constexpr uint8_t kCheck = 0x31;         // "1", answered with "1"
inline constexpr uint8_t kErase = 0x45;         // "E", answered with the erase count byte
inline constexpr uint8_t kEraseDone = 0x53;     // "S"; any other byte is one step of progress
inline constexpr int kEraseCountOffset = 2;     // progress maximum = count byte - 2

// A monitor that keeps answering without "S" is given up on once it has sent
// twice the announced answers and 16 more: a real erase sends the announced
// count exactly, so this only ends a runaway.
constexpr int EraseAnswerLimit(uint8_t count) { return 2 * count + 16; }

}  // namespace zantor::monitor
