// The settings file's reading and writing rules on arbitrary bytes.
//
// The property: values read from a file never hold CR, LF or 0x1A (a line
// ends at LF, a lone CR is dropped, 0x1A ends the text). Written out, any
// values free of CR and LF give exactly four lines, each ending in CR LF:
// "[Port]", the port, "[Processor]", the device. Read back, those four lines
// give both headers and the same values (the device without blanks after
// it), as long as the values also hold no
// 0x1A and the port is not "[Processor]" itself: the reading rule takes such
// a port line as the device header too, so the device read back is another.
// The verify choice, on, adds "[Verify]" and "sum" after those four lines;
// a reset choice and a report file add their own sections, so the four-line
// rule is checked without them.
#include "SettingsFile.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using zantor::PortAndDevice;

[[noreturn]] void Broken(const std::string& what, const PortAndDevice& values) {
    std::fprintf(stderr, "fuzz_settings: %s (port \"%s\", device \"%s\")\n", what.c_str(), values.port.c_str(),
                 values.device.c_str());
    __builtin_trap();
}

bool Holds(const std::string& text, std::string_view bytes) { return text.find_first_of(bytes) != std::string::npos; }

void CheckFormat(PortAndDevice values) {
    values.verify = false;  // tried both ways below
    values.reset.clear();   // a choice adds its own section after the four lines
    values.report.clear();  // and so does a report file
    const std::string text = zantor::FormatSettings(values);
    if (Holds(values.port, "\r\n") || Holds(values.device, "\r\n")) return;
    const std::string expected = "[Port]\r\n" + values.port + "\r\n[Processor]\r\n" + values.device + "\r\n";
    if (text != expected) Broken("written text is not the four lines", values);

    // 0x1A ends the text when it is read: the rest would be lost.
    const std::string_view endOfText("\x1A", 1);
    if (Holds(values.port, endOfText) || Holds(values.device, endOfText)) return;
    PortAndDevice again{"unset port", "unset device"};
    const zantor::SettingsFound found = zantor::ParseSettings(text, again);
    if (!found.port || !found.device) Broken("a header of the written text was not found", values);
    // Blanks after a device name are no part of it.
    const std::string device = values.device.substr(0, values.device.find_last_not_of(" \t") + 1);
    // A "[Processor]" port shifts the reading by a line.
    if (values.port == "[Processor]") return;
    if (again.port != values.port || again.device != device)
        Broken("read back as port \"" + again.port + "\", device \"" + again.device + "\"", values);
    if (found.verify || again.verify) Broken("a verify choice read from text that has none", values);

    // The verify choice, on, adds its section after the four lines and
    // leaves them as they were for a reader that knows only those.
    PortAndDevice on = values;
    on.verify = true;
    if (zantor::FormatSettings(on) != expected + "[Verify]\r\nsum\r\n") Broken("written verify section", values);
    PortAndDevice onAgain{"unset port", "unset device"};
    const zantor::SettingsFound onFound = zantor::ParseSettings(zantor::FormatSettings(on), onAgain);
    if (!onFound.verify || !onAgain.verify) Broken("the verify choice was not read back", values);
    if (onAgain.port != again.port || onAgain.device != again.device) Broken("the verify section changed a value", values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The input as a settings file.
    PortAndDevice read{zantor::kDefaultPort, zantor::kDefaultDevice};
    const zantor::SettingsFound found = zantor::ParseSettings(bytes, read);
    if (Holds(read.port, std::string_view("\r\n\x1A", 3)) || Holds(read.device, std::string_view("\r\n\x1A", 3)))
        Broken("a value read holds CR, LF or 0x1A", read);
    if (!found.port && read.port != zantor::kDefaultPort) Broken("port changed without its header", read);
    if (!found.device && read.device != zantor::kDefaultDevice) Broken("device changed without its header", read);
    if (!found.verify && read.verify) Broken("verify turned on without its header", read);
    if (!found.reset && !read.reset.empty()) Broken("a reset choice without its header", read);
    if (!found.report && !read.report.empty()) Broken("a report file without its header", read);
    CheckFormat(read);

    // The input as two values, split where its first byte says, as a front end
    // could hand them over.
    if (size > 0) {
        const std::string_view rest = bytes.substr(1);
        const std::size_t split = data[0] % (rest.size() + 1);
        CheckFormat({std::string(rest.substr(0, split)), std::string(rest.substr(split))});
    }
    return 0;
}
