#include "CliOptions.h"

#include <gtest/gtest.h>

namespace zantor {
namespace {

TEST(CliOptions, Parses) {
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({"-p", "ttyUSB0", "--device", "SH/7706A", "--read-timeout", "2.5", "--trace",
                                 "wire.txt", "prog.mot"},
                                options, error))
        << error;
    EXPECT_EQ(options.action, CliOptions::Action::Write);
    EXPECT_EQ(options.port, "ttyUSB0");
    EXPECT_EQ(options.device, "SH/7706A");
    EXPECT_EQ(options.readTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(options.tracePath, "wire.txt");
    EXPECT_EQ(options.file, "prog.mot");

    CliOptions dashed;
    ASSERT_TRUE(ParseCliOptions({"--", "-odd.mot"}, dashed, error)) << error;
    EXPECT_EQ(dashed.file, "-odd.mot");
    EXPECT_FALSE(dashed.port.has_value());
    EXPECT_FALSE(dashed.tracePath.has_value());

    CliOptions check;
    ASSERT_TRUE(ParseCliOptions({"--check", "a.mot"}, check, error));
    EXPECT_EQ(check.action, CliOptions::Action::Check);
    EXPECT_EQ(check.file, "a.mot");
}

TEST(CliOptions, RefusesWrongUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-p"},
        {"-p", "com1"},
        {"--device"},
        {"a.mot", "b.mot"},
        {"--check"},
        {"--check", "a.mot", "--help"},
        {"--help", "a.mot"},
        {"--read-timeout", "-1", "a.mot"},
        {"--read-timeout", "soon", "a.mot"},
        {"-x", "a.mot"},
        {"--trace", "a.mot"},
        {"--trace", "", "a.mot"},
    };
    for (const auto& args : cases) {
        CliOptions options;
        std::string error;
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_FALSE(ParseCliOptions(args, options, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

}  // namespace
}  // namespace zantor
