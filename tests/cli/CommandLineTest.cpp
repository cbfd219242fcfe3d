// zantor-cli as a new user meets it, against zantor-sim: options typed the
// GNU way, odd port names, a trace aimed at the program's own output, a
// reader that goes away mid-write, and the user's own terminal named as the
// port.
#include "CliWorkbench.h"
#include "PtyPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/stat.h>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::Lines;
using test::ReadWholeFile;
using test::SimChip;

using test::kDevice;

// Gives every test a data.mot in the bench folder and the flash image that writing it must
// produce. Tests start their chips through StartChip, run the program, and then compare a chip's
// flash with that image.
class CommandLine : public ::testing::Test {
protected:
    // image_ is what the flash must hold.
    void SetUp() override { image_ = test::WriteRandomSRecords(Path("data.mot"), '1', {{0x100, 6000}}, 15); }
    std::string Path(const std::string& name) const { return bench.Path(name); }

    // The number tells chips that run at the same time apart; a test with a single chip can leave
    // it at 0. The device goes first, followed by the caller's options in their order.
    SimChip StartChip(const std::string& device, const std::vector<std::string>& options, int number = 0) const {
        std::vector<std::string> simArgs{"--device", device};
        simArgs.insert(simArgs.end(), options.begin(), options.end());
        return bench.StartChip(simArgs, number);
    }

    // True when the chip ended holding exactly the file.
    bool HoldsTheFile(const SimChip& chip) const { return chip.Flash() == image_; }

    test::CliWorkbench bench{"zantor-command-line"};
    // Filled by SetUp before each test body and only read afterwards, so several chips can be
    // compared with it.
    std::vector<uint8_t> image_;
};

// An empty text gives "" instead of calling back() on an empty list, so a program that printed
// nothing shows up as a failed comparison.
std::string LastLine(const std::string& text) {
    const auto lines = Lines(text);
    return lines.empty() ? "" : lines.back();
}

// `{port}`, `{err}` and `{trace}` in an argument become the chip's port, the
// file that standard error goes to and a trace file.
std::vector<std::string> Filled(std::vector<std::string> args, const std::map<std::string, std::string>& values) {
    // Works on its own copy of the arguments, so the table keeps its placeholders. After a
    // replacement the search goes on behind the inserted value; searching from the start again
    // would loop for ever if a value contained its own key.
    for (auto& arg : args)
        for (const auto& [key, value] : values)
            for (auto at = arg.find(key); at != std::string::npos; at = arg.find(key, at + value.size()))
                arg.replace(at, key.size(), value);
    return args;
}

// The command lines a user types, each against a chip of its own: a line
// that is wrong usage (exit 2) leaves the chip untouched.
TEST_F(CommandLine, TakesWhatAUserTypesAndRefusesWhatCannotWork) {
    // An exit of 0 means more than a status here: it also selects the full check of flash, last
    // status line and trace. The other rows all expect 2 and a chip that saw nothing.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string error;  // a part of standard error; empty: nothing there
    } cases[] = {
        {"long options with =",
         {"--port={port}", "--device=H8/3069F 25MHz", "--read-timeout=2", "--trace={trace}", "data.mot"}, 0, ""},
        {"short options with their value attached", {"-p{port}", "-dH8/3069F 25MHz", "data.mot"}, 0, ""},
        {"a relative path to the chip's link", {"-p", "./chip-link", "-d", kDevice, "data.mot"}, 0, ""},
        {"an empty port name", {"-p", "", "-d", kDevice, "data.mot"}, 2, "-p needs a port name"},
        {"an empty port name after =", {"--port=", "-d", kDevice, "data.mot"}, 2, "--port needs a port name"},
        {"a value for an option that takes none", {"--list-devices=all"}, 2, "--list-devices takes no value"},
        {"a trace to standard output", {"-p{port}", "-d", kDevice, "--trace", "/dev/stdout", "data.mot"}, 2,
         "the trace file /dev/stdout is this program's standard output"},
        {"a trace into the file of standard error", {"-p{port}", "-d", kDevice, "--trace={err}", "data.mot"}, 2,
         "is this program's standard error"},
        // What the program reads is never opened for writing, however named.
        {"a trace that is the file to write", {"-p{port}", "-d", kDevice, "--trace", "data.mot", "data.mot"}, 2,
         "the trace file data.mot is the file to write"},
        {"a trace through a hard link to the file", {"-p{port}", "-d", kDevice, "--trace=hard.mot", "data.mot"}, 2,
         "is the file to write"},
        {"a trace that is the boot program", {"-p{port}", "-d", "H8/3052F", "--trace", "boot3052.bin", "data.mot"}, 2,
         "is the boot program file"},
        {"a trace that is the port", {"-p{port}", "-d", kDevice, "--trace={port}", "data.mot"}, 2, "is the port"},
        {"a trace into a FIFO nobody reads", {"-p{port}", "-d", kDevice, "--trace=fifo", "data.mot"}, 2,
         "it is a FIFO, not a regular file"},
        {"a verify mode as a word of its own", {"-p{port}", "-d", kDevice, "--verify", "read", "data.mot"}, 2,
         "--verify takes its mode after \"=\": --verify=read"},
        {"a file after --list-ports", {"--list-ports", "data.mot"}, 2, "--list-ports takes no file"},
        {"a network port without its number", {"-p", "rfc2217://localhost", "-d", kDevice, "data.mot"}, 2,
         "no port number (rfc2217://HOST:PORT, PORT from 1 to 65535)"},
        {"a network port number out of range", {"-p", "rfc2217://localhost:70000", "-d", kDevice, "data.mot"}, 2,
         "port 70000 is out of range"},
        {"a network port with a path", {"-p", "rfc2217://localhost:7/", "-d", kDevice, "data.mot"}, 2,
         "nothing may follow it"},
        {"one network board spelt two ways",
         {"-p", "RFC2217://localhost:7", "-p", "rfc2217://127.0.0.1:7", "-d", kDevice, "data.mot"}, 2,
         "named twice"},
        {"one IPv6 board spelt two ways", {"-p", "rfc2217://[::1]:7", "-p", "rfc2217://[0:0::1]:7", "-d", kDevice, "data.mot"},
         2, "named twice"},
        {"holding the chip on a network port", {"-p", "rfc2217://127.0.0.1:7", "-d", kDevice, "--after", "Hold", "data.mot"},
         2, "cannot hold the chip in reset"},
        {"a control character in an option", {"--bogus\x1b[2J", "data.mot"}, 2, "unknown option --bogus\\x1B[2J"},
    };
    // Read before the first case, so that a trace opened over the file, under its own name or
    // through the hard link, shows as a change.
    const std::string file = ReadWholeFile(Path("data.mot"));
    fs::remove(Path("hard.mot"));
    // A hard link is a second name for the same file, and no comparison of paths could find that
    // out. The old link is removed first because create_hard_link throws when the name exists.
    fs::create_hard_link(Path("data.mot"), Path("hard.mot"));
    fs::remove(Path("fifo"));
    // Opening a FIFO for writing blocks until somebody reads it. A program that tried to open this
    // one as its trace could hang until the time limit instead of ending with 2.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    for (const auto& c : cases) {
        const bool writes = c.exit == 0;
        const std::string link = Path("chip-link");
        // A chip that is to be written also gets the link that the relative path case uses. One
        // that must stay untouched waits a single second for a host and then ends by itself, so
        // refused cases do not hold up the test.
        SimChip chip = StartChip(kDevice, writes ? std::vector<std::string>{"--link", link}
                                                  : std::vector<std::string>{"--wait", "1"});
        const std::string out = Path("cli.out"), err = Path("cli.err"), trace = Path("wire.txt");
        // A trace from an earlier case would otherwise satisfy the search for "== open" further
        // down.
        fs::remove(trace);
        // The values differ from case to case, as each chip has a port of its own, so the
        // placeholders are filled in only now.
        const auto args = Filled(c.args, {{"{port}", chip.port}, {"{err}", err}, {"{trace}", trace}});
        const test::CliRun run = bench.Run(args, {&chip, 1}, 30s);
        const int exit = run.exit;
        const std::string errors = run.errors;
        const std::string context = std::string(c.what) + ": exit " + std::to_string(exit) + "\nstdout:\n" +
                                    ReadWholeFile(out) + "stderr:\n" + errors;
        EXPECT_EQ(exit, c.exit) << context;
        // Checked after refused and accepted lines alike: the input file and the boot program must
        // come through every case unchanged.
        EXPECT_EQ(ReadWholeFile(Path("data.mot")), file) << context << "the file to write was changed";
        EXPECT_EQ(ReadWholeFile(Path("boot3052.bin")), test::CliWorkbench::BootProgram()) << context;
        // char may be signed, so the test for c >= 0 lets bytes from 0x80 upwards pass, as in
        // UTF-8 text. An escape byte, 0x1B, is caught; the last case sends one and expects it back
        // as the four visible characters \x1B.
        EXPECT_FALSE(std::any_of(errors.begin(), errors.end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }))
            << context << "a control character reached the terminal";
        if (c.error.empty())
            EXPECT_EQ(errors, "") << context;
        else
            EXPECT_NE(errors.find(c.error), std::string::npos) << context;
        if (writes) {
            EXPECT_EQ(run.SimExit(), 0) << context << run.simErrors;
            EXPECT_TRUE(HoldsTheFile(chip)) << context;
            EXPECT_EQ(LastLine(ReadWholeFile(out)), "Write data successed.") << context;
            // Looks at the table's own arguments, because in the filled ones the placeholder has
            // already become a path.
            const bool traced = std::any_of(c.args.begin(), c.args.end(),
                                            [](const std::string& arg) { return arg.find("{trace}") != std::string::npos; });
            if (traced) {
                EXPECT_NE(ReadWholeFile(trace).find("== open " + chip.port), std::string::npos) << context;
            }
        } else {
            // The simulator ends with 3 when its wait passes without a host. Any other status
            // means that the program opened the port although it refused the command line.
            EXPECT_EQ(run.SimExit(), 3) << context << "the chip was reached: " << run.simErrors;
        }
    }
}

// A pipe whose reader is gone, or a stream closed outright: the chip is still
// written to the end and the exit status tells how the write ended.
TEST_F(CommandLine, AReaderThatGoesAwayCostsLinesNeverTheWrite) {
    const struct {
        const char* what;
        // PIPESTATUS[0] is the status of the program itself; the plain status of the pipeline
        // would be that of `true`, which is 0 whatever happened. It is a bash feature, so the
        // command runs under /bin/bash and not sh.
        const char* shell;  // runs the command line as "$@"
        const char* device;
        std::vector<std::vector<std::string>> chips;  // the options of each chip
        int exit;
    } cases[] = {
        {"standard output to a pipe closed at once", "\"$@\" | true; exit ${PIPESTATUS[0]}", "H8/3052F", {{}}, 0},
        {"both streams to a pipe closed at once", "\"$@\" 2>&1 | true; exit ${PIPESTATUS[0]}", "SH/7706A", {{}}, 0},
        {"standard output closed", "exec \"$@\" >&-", "H8/3052F", {{}}, 0},
        {"a batch, its standard output to a pipe closed at once", "\"$@\" | true; exit ${PIPESTATUS[0]}",
         "H8/3069F 20MHz", {{}, {}}, 0},
        {"a chip that refuses a page, standard output gone", "\"$@\" 2>&1 | true; exit ${PIPESTATUS[0]}",
         "H8/3052F", {{"--status-byte", "2:0x45"}}, 1},
    };
    for (const auto& c : cases) {
        std::vector<SimChip> chips;
        // The index becomes the chip's number, which keeps the chips of a batch apart.
        for (std::size_t i = 0; i < c.chips.size(); ++i) chips.push_back(StartChip(c.device, c.chips[i], int(i)));
        // The word after the -c script becomes $0, here "bash". What follows it is "$@", so the
        // program path and its options reach the script as separate words and the blank in
        // "H8/3069F 20MHz" survives.
        std::vector<std::string> argv{"/bin/bash", "-c", c.shell, "bash", bench.Program(), "-d", c.device,
                                      "--read-timeout", "2"};
        // One -p for each chip, in the order of the vector, turns the run into a batch.
        for (const SimChip& chip : chips) argv.insert(argv.end(), {"-p", chip.port});
        argv.push_back(Path("data.mot"));
        ChildProcess cli(argv, Path("shell.out"), Path("shell.err"));
        // The limit covers the whole batch. The status is the shell's, which the scripts set to
        // that of the program through `exit` or `exec`.
        const int exit = cli.Wait(60s);
        const std::string context = std::string(c.what) + ": exit " + std::to_string(exit) + ", " +
                                    ReadWholeFile(Path("shell.err"));
        EXPECT_EQ(exit, c.exit) << context;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            // Waits for the simulator before its flash is compared, so the image is not read while
            // the chip is still taking bytes.
            EXPECT_NE(chips[i].Wait(10s), -1) << context;
            const std::string simErrors = chips[i].Errors();
            // The chip that refuses a page cannot hold the whole file, so for it the exit status
            // of 1 is the only result checked.
            if (c.exit == 0) {
                EXPECT_TRUE(HoldsTheFile(chips[i])) << context << ", chip " << i << ": " << simErrors;
            }
        }
    }
}

// zantor-cli in a session of its own: `terminal` is its controlling terminal
// and its standard input, `out` its standard output. The exit status, or -1.
int RunOnTerminal(const std::vector<std::string>& argv, const std::string& terminal, const std::string& out,
                  const std::string& err) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, which leaves the place free for the one
        // opened next. The call succeeds because a forked child is not the leader of a process
        // group.
        setsid();
        // Without O_NOCTTY the first terminal a session leader opens becomes its own.
        const int tty = open(terminal.c_str(), O_RDWR);
        // O_NOCTTY matters when `out` is itself a terminal: it must not become the controlling
        // one. O_TRUNC empties a regular file and has no effect on a terminal.
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
        const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
        // _exit skips the exit handlers and stream buffers copied from the test process, which
        // must not run or be flushed a second time. 126 and 127 are the numbers shells use for a
        // command that cannot be run and one that is not found.
        if (tty < 0 || output < 0 || errors < 0) _exit(126);
        dup2(tty, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        std::vector<char*> args;
        // execv wants pointers to non-const char but does not change the strings. They belong to
        // argv, which stays alive until the call.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Returns only on failure, so the line after it is reached just when the program could not
        // be started.
        execv(args[0], args.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        // WNOHANG makes this a poll, so a hanging program cannot hold the test beyond the
        // deadline. An end by signal is reported as 128 plus its number: SIGKILL, 9, would give
        // 137.
        if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    // Collects the killed child so that no zombie stays behind. This wait may block, as SIGKILL
    // cannot be caught.
    waitpid(pid, nullptr, 0);
    return -1;
}

// Named as the port, the user's own terminal would be left raw under bytes
// meant for a chip: it is refused as a port that cannot be opened.
TEST_F(CommandLine, NeverTakesItsOwnTerminalForAPort) {
    // `terminal` plays the one the user sits at. `other` is a second terminal that is not the
    // controlling one, needed for the case where standard output goes somewhere else.
    test::PtyPair terminal, other;
    ASSERT_TRUE(terminal.Ok() && other.Ok());
    const struct {
        const char* what;
        std::string port;
        bool outputOnOther;  // standard output goes to the other terminal
        std::string why;
    } cases[] = {
        {"/dev/tty", "/dev/tty", false, "/dev/tty: the terminal this program runs in"},
        {"tty, the short name of /dev/tty", "tty", false, "the terminal this program runs in"},
        {"the terminal by its own name", terminal.SlavePath(), false, "the terminal this program runs in"},
        {"standard input", "/dev/stdin", false, "the terminal this program runs in"},
        {"the terminal standard output goes to", other.SlavePath(), true, "standard output"},
    };
    for (const auto& c : cases) {
        // Taken afresh for each case, so that a change made in one case is not blamed on the next.
        const termios before = terminal.SlaveSettings(), otherBefore = other.SlaveSettings();
        const std::string out = c.outputOnOther ? other.SlavePath() : Path("tty.out");
        const int exit = RunOnTerminal({bench.Program(), "-p", c.port, "-d", kDevice, "--read-timeout", "1",
                                        Path("data.mot")},
                                       terminal.SlavePath(), out, Path("tty.err"));
        const std::string errors = ReadWholeFile(Path("tty.err"));
        // The command line itself is well formed, so this counts as a failed job, status 1, and
        // not as wrong usage, status 2.
        EXPECT_EQ(exit, 1) << c.what << ": " << errors;
        EXPECT_NE(errors.find("cannot open port: "), std::string::npos) << c.what << ": " << errors;
        EXPECT_NE(errors.find(c.why + ", not a serial port"), std::string::npos) << c.what << ": " << errors;
        // With output on the other terminal there is no file to read back; that text arrives at
        // the far end of the pair and is looked at below.
        if (!c.outputOnOther) {
            EXPECT_EQ(LastLine(ReadWholeFile(out)), "Serial port error!") << c.what;
        }
        // Nothing meant for a chip reached either terminal, and both are as they were.
        EXPECT_TRUE(terminal.Receive(4096, 50ms).empty()) << c.what;
        // In the last case this terminal rightly receives the program's own output, so emptiness
        // cannot be demanded of it. A zero byte is searched for instead, since status text
        // contains none.
        const auto shown = other.Receive(4096, 50ms);
        EXPECT_EQ(std::string(shown.begin(), shown.end()).find('\0'), std::string::npos) << c.what;
        const termios after = terminal.SlaveSettings(), otherAfter = other.SlaveSettings();
        // The local flags hold line editing and echo, which raw mode switches off. Comparing them
        // and the speed shows whether the port set-up touched the terminal.
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.what;
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before)) << c.what;
        EXPECT_EQ(otherAfter.c_lflag, otherBefore.c_lflag) << c.what;
    }
}

}  // namespace
}  // namespace zantor
