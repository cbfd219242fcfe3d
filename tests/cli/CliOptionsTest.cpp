/*
 * Feeds argument lists to ParseCliOptions and compares what comes back: the filled CliOptions when
 * it returns true, the error text when it returns false. Every parse starts from a CliOptions of
 * its own, so no value can leak from one command line into the next. Spellings that mean the same
 * must give equal fields, and wrong usage must give both a refusal and a message. Comparing port
 * names can involve the file system, so one test makes a real symbolic link and removes it again.
 * The later tests are tables in which a single column holds both the expected value and, when
 * empty or null, the expected refusal.
 */
#include "CliOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace zantor {
namespace {

TEST(CliOptions, Parses) {
    CliOptions options;
    std::string error;
    // The list starts at the first option, with no program name before it. "2.5" is read as
    // seconds and comes out as 2500 ms. ASSERT ends the test on a refusal, because the checks that
    // follow would read fields that were not filled in.
    ASSERT_TRUE(ParseCliOptions({"-p", "ttyUSB0", "--device", "SH/7706A", "--read-timeout", "2.5", "--trace",
                                 "wire.txt", "prog.mot"},
                                options, error))
        << error;
    EXPECT_EQ(options.action, CliOptions::Action::Write);
    EXPECT_EQ(options.ports, std::vector<std::string>{"ttyUSB0"});
    EXPECT_EQ(options.device, "SH/7706A");
    EXPECT_EQ(options.readTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(options.tracePath, "wire.txt");
    EXPECT_EQ(options.file, "prog.mot");

    // The same as GNU tools take them: the value after "=", or right after -p and -d.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--port=ttyUSB0", "--device=SH/7706A", "--read-timeout=2.5", "--trace=wire.txt",
                                   "prog.mot"},
          std::vector<std::string>{"-pttyUSB0", "-dSH/7706A", "--read-timeout", "2.5", "--trace", "wire.txt",
                                   "prog.mot"}}) {
        // Declared inside the loop: ports is a list that repeated options add to, so a shared
        // object would carry ttyUSB0 over from the first spelling to the second.
        CliOptions joined;
        ASSERT_TRUE(ParseCliOptions(args, joined, error)) << args[0] << ": " << error;
        EXPECT_EQ(joined.ports, std::vector<std::string>{"ttyUSB0"}) << args[0];
        EXPECT_EQ(joined.device, "SH/7706A") << args[0];
        EXPECT_EQ(joined.readTimeout, std::chrono::milliseconds(2500)) << args[0];
        EXPECT_EQ(joined.tracePath, "wire.txt") << args[0];
        EXPECT_EQ(joined.file, "prog.mot") << args[0];
    }
    CliOptions checkJoined;
    // Only the first "=" separates the option from its value. "--check=a=b.mot" therefore names
    // the file "a=b.mot", not "a".
    ASSERT_TRUE(ParseCliOptions({"--check=a=b.mot"}, checkJoined, error)) << error;
    EXPECT_EQ(checkJoined.file, "a=b.mot");

    CliOptions dashed;
    // After "--" a word that begins with a dash is a file name. Without it "-odd.mot" would be
    // taken for an option.
    ASSERT_TRUE(ParseCliOptions({"--", "-odd.mot"}, dashed, error)) << error;
    EXPECT_EQ(dashed.file, "-odd.mot");
    EXPECT_TRUE(dashed.ports.empty());

    CliOptions batch;
    // "-p" and "--port" fill the same list, and the list keeps the order of the command line:
    // ttyUSB1 stays ahead of ttyUSB0.
    ASSERT_TRUE(ParseCliOptions({"-p", "ttyUSB1", "--port", "ttyUSB0", "-p", "com1", "a.mot"}, batch, error)) << error;
    EXPECT_EQ(batch.ports, (std::vector<std::string>{"ttyUSB1", "ttyUSB0", "com1"}));
    EXPECT_FALSE(dashed.tracePath.has_value());

    CliOptions check;
    ASSERT_TRUE(ParseCliOptions({"--check", "a.mot"}, check, error));
    EXPECT_EQ(check.action, CliOptions::Action::Check);
    EXPECT_EQ(check.file, "a.mot");

    CliOptions ports;
    ASSERT_TRUE(ParseCliOptions({"--list-ports"}, ports, error)) << error;
    EXPECT_EQ(ports.action, CliOptions::Action::ListPorts);
}

TEST(CliOptions, RefusesWrongUsage) {
    // The repeated ports are compared by the device they stand for, not by their spelling. On
    // Windows case and the "\\.\" prefix make no difference; elsewhere "ttyUSB0" equals
    // "/dev/ttyUSB0" and "com1" equals "/dev/ttyS0". The repeat need not be adjacent: in one case
    // another port stands between the two.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-p"},
        {"-p", "com1"},
        {"--device"},
        {"a.mot", "b.mot"},
        {"--check"},
        {"--check", "a.mot", "--help"},
        {"--help", "a.mot"},
        {"--list-ports", "a.mot"},
        {"--list-ports", "--list-devices"},
        {"--read-timeout", "-1", "a.mot"},
        {"--read-timeout", "soon", "a.mot"},
        {"-x", "a.mot"},
        {"-p", "ttyUSB0", "--port", "ttyUSB0", "a.mot"},
#ifdef _WIN32
        {"-p", "com1", "-p", "\\\\.\\COM1", "a.mot"},
        {"-p", "COM3", "-p", "com3", "a.mot"},
#else
        {"-p", "ttyUSB0", "-p", "ttyUSB1", "-p", "/dev/ttyUSB0", "a.mot"},
        {"-p", "com1", "-p", "/dev/ttyS0", "a.mot"},
#endif
        {"--trace", "a.mot"},
        {"--trace", "", "a.mot"},
        {"--trace=", "a.mot"},
        {"-p", "", "a.mot"},
        {"--port=", "a.mot"},
        {"--help=yes"},
        {"--list-ports=all"},
        {"--bogus=1", "a.mot"},
        {"--read-timeout=", "a.mot"},
    };
    for (const auto& args : cases) {
        CliOptions options;
        std::string error;
        std::string joined;
        // The whole command line goes into the failure message, since many cases share their first
        // word and the first case has no words to show.
        for (const auto& a : args) joined += a + " ";
        EXPECT_FALSE(ParseCliOptions(args, options, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

// Two names of one port, one of them a link as /dev/serial/by-id/ has them.
// A link to a device node is how Linux names an adapter by its serial number.
#ifndef _WIN32
TEST(CliOptions, RefusesALinkToAPortNamedBefore) {
    // The process id keeps two test runs on one machine from fighting over the same link.
    const auto link = std::filesystem::path(::testing::TempDir()) / ("cli-options-link-" + std::to_string(getpid()));
    // A link left by a run that was cut short would make create_symlink throw; remove does nothing
    // when there is none.
    std::filesystem::remove(link);
    // /dev/null is present without any adapter plugged in, so the link resolves on every machine
    // that runs this test.
    std::filesystem::create_symlink("/dev/null", link);
    CliOptions options;
    std::string error;
    EXPECT_FALSE(ParseCliOptions({"-p", "/dev/null", "-p", link.string(), "a.mot"}, options, error));
    EXPECT_NE(error.find("named twice"), std::string::npos) << error;
    std::filesystem::remove(link);
}
#endif

// A network port is a name, never a path: kept as given, and twice only when
// given twice (a path would lose its "//" and meet the relative path "rfc2217:/h:1").
TEST(CliOptions, NetworkPortsAreKeptAsGiven) {
    // The second case holds two names that a path clean-up would make equal, since "//" would
    // shrink to "/". Both must survive as separate ports; the third case repeats a name letter for
    // letter and is refused.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> ports;  // empty: refused as named twice
    } cases[] = {
        {{"--port=rfc2217://[::1]:2217", "-prfc2217://rack1:3001", "a.mot"}, {"rfc2217://[::1]:2217", "rfc2217://rack1:3001"}},
        {{"-p", "rfc2217://rack1:3001", "-p", "rfc2217:/rack1:3001", "a.mot"}, {"rfc2217://rack1:3001", "rfc2217:/rack1:3001"}},
        {{"-p", "rfc2217://rack1:3001", "-p", "rfc2217://rack1:3001", "a.mot"}, {}},
    };
    for (const auto& c : cases) {
        CliOptions options;
        std::string error;
        // One comparison covers both outcomes: a filled ports column demands success, an empty one
        // demands refusal.
        EXPECT_EQ(ParseCliOptions(c.args, options, error), !c.ports.empty()) << c.args[1] << ": " << error;
        if (c.ports.empty()) {
            EXPECT_NE(error.find("named twice"), std::string::npos) << error;
        } else {
            EXPECT_EQ(options.ports, c.ports);
        }
    }
}

}  // namespace
}  // namespace zantor

namespace zantor {
namespace {

TEST(CliOptions, VerifyModes) {
    // A later --verify replaces an earlier one, so "--verify=read --verify" ends as Sum. Mode
    // names are case-sensitive, and "--verify=" is refused rather than read as the plain option.
    const struct {
        std::vector<std::string> args;
        std::optional<VerifyMode> mode;  // empty: refused
    } cases[] = {
        {{"a.mot"}, VerifyMode::None},
        {{"--verify", "a.mot"}, VerifyMode::Sum},
        {{"--verify=sum", "a.mot"}, VerifyMode::Sum},
        {{"--verify=read", "a.mot"}, VerifyMode::Read},
        {{"--verify=read", "--verify", "a.mot"}, VerifyMode::Sum},
        {{"--verify=", "a.mot"}, std::nullopt},
        {{"--verify=Read", "a.mot"}, std::nullopt},
        {{"--verify=all", "a.mot"}, std::nullopt},
        {{"--verifyread", "a.mot"}, std::nullopt},
    };
    for (const auto& c : cases) {
        CliOptions options;
        std::string error;
        const bool parsed = ParseCliOptions(c.args, options, error);
        EXPECT_EQ(parsed, c.mode.has_value()) << c.args[0] << ": " << error;
        // The mode is read only when the parse succeeded and a mode was expected; a mismatch
        // between the two has already been reported above.
        if (parsed && c.mode) {
            EXPECT_EQ(options.verify, *c.mode) << c.args[0];
        }
    }
}

TEST(CliOptions, BeforeAndAfterSequences) {
    // Recipes are expected in their expanded form: "run" becomes D1|R0|W0.1|D0. With "hold"
    // followed by "run" the second replaces the first instead of being appended to it.
    const struct {
        std::vector<std::string> args;
        const char* before;  // the steps parsed; "" none
        const char* after;
        const char* error;  // null: taken
    } cases[] = {
        {{"a.mot"}, "", "", nullptr},
        {{"--before", "reset-into-boot", "--after=run", "a.mot"}, "R1|D1|W0.1|D0|W0.05", "D1|R0|W0.1|D0", nullptr},
        {{"--after", "D1|W0.2|D0", "a.mot"}, "", "D1|W0.2|D0", nullptr},
        {{"--before", "hold", "--before", "run", "a.mot"}, "D1|R0|W0.1|D0", "", nullptr},
        {{"--before", "D1|W9", "a.mot"}, nullptr, nullptr, "--before: step 2 \"W9\": a wait of at most 5 s"},
        {{"--after=", "a.mot"}, nullptr, nullptr,
         "--after: an empty sequence: give a recipe (reset-into-boot, run, hold, reset-into-boot-inverted, "
         "run-inverted, hold-inverted) or steps such as D1|W0.1|D0"},
        {{"a.mot", "--after"}, nullptr, nullptr, "--after needs a value"},
    };
    for (const auto& c : cases) {
        CliOptions options;
        std::string error;
        const bool parsed = ParseCliOptions(c.args, options, error);
        // Attaches the arguments to any failure below, including the ones that print no message of
        // their own.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        if (!c.error) {
            ASSERT_TRUE(parsed) << error;
            // The steps are turned back into text, so the comparison also shows that parsing and
            // formatting agree on every step. "" stands for no steps.
            EXPECT_EQ(FormatModemSteps(options.lines.before.steps), c.before);
            EXPECT_EQ(FormatModemSteps(options.lines.after.steps), c.after);
        } else {
            EXPECT_FALSE(parsed);
            // The whole message is compared, not a part of it, so any change of wording must be
            // made here as well.
            EXPECT_EQ(error, c.error);
        }
    }
}

}  // namespace
}  // namespace zantor
