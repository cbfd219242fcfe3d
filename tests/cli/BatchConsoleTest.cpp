// The batch's console on its own: every line it prints names its port.
#include "BatchConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace zantor {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
    return text;
}

// A chip's refusal may be explained over several lines (the cause, then what
// to do); with boards speaking at once, each line must say whose it is.
TEST(BatchConsole, EveryLineOfAPortsMessageStartsWithItsPort) {
    const struct {
        const char* what;
        std::string text;
        std::string printed;
    } cases[] = {
        {"one line", "cannot open port: busy", "zantor-cli: ttyUSB1: cannot open port: busy\n"},
        {"two lines", "no answer to 3 bursts\nis the board in boot mode?",
         "zantor-cli: ttyUSB1: no answer to 3 bursts\nzantor-cli: ttyUSB1: is the board in boot mode?\n"},
        {"a line break at the end", "the line went away\n", "zantor-cli: ttyUSB1: the line went away\n"},
    };
    for (const auto& c : cases) {
        File out(std::tmpfile(), std::fclose), err(std::tmpfile(), std::fclose);
        ASSERT_TRUE(out && err);
        BatchConsole console(out.get(), err.get(), nullptr, {"ttyUSB0", "ttyUSB1"});
        console.Diagnostic(1, c.text);
        EXPECT_EQ(Contents(err.get()), c.printed) << c.what;
        EXPECT_EQ(Contents(out.get()), "") << c.what;
    }
}

}  // namespace
}  // namespace zantor
