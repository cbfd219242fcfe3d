// User text (a port name, a sequence, a file name) goes back to a terminal
// in messages: a control character in it must not move the cursor, clear
// the screen or overwrite a line, so it is shown as \xNN. A line break
// stays: the program's own messages may run over several lines, each of
// which is printed whole. UTF-8 stays as it is.
#pragma once

#include <cstdio>
#include <string>

namespace zantor {

inline std::string Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7F) || c == '\n') {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

}  // namespace zantor
