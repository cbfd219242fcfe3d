/*
 * Runs the simulator binary as a child with its stdout and stderr on pipes, and gives a test its
 * first output line, exit code and error text. Construction spawns the child and blocks until that
 * line is complete, the output ends or 5 seconds pass. A positive pid_ means a child not yet
 * reaped; WaitExit resets it, after which Signal and the destructor send nothing.
 */
#include "SimProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zantor::simtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStartBound{5000};
constexpr std::chrono::milliseconds kReapBound{2000};

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so the child keeps its two outputs while the pipes'
    // own descriptors close at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(ZANTOR_SIM_PATH)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, ZANTOR_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    stdout_ = out[0];
    stderr_ = err[0];
    fcntl(stderr_, F_SETFL, O_NONBLOCK);
    ReadFirstLine(kStartBound);
}

SimProcess::~SimProcess() {
    if (pid_ > 0 && !WaitExit(std::chrono::milliseconds(0))) {
        kill(pid_, SIGKILL);
        WaitExit(kReapBound);
    }
    if (stdout_ >= 0) close(stdout_);
    if (stderr_ >= 0) close(stderr_);
}

void SimProcess::ReadFirstLine(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    std::string line;
    while (pid_ > 0 && Clock::now() < deadline) {
        pollfd fd{stdout_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions of a millisecond; adding 1 turns 0.4 ms left into a 1 ms wait
        // instead of a busy loop.
        if (poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char c;
        if (read(stdout_, &c, 1) != 1) return;
        if (c == '\n') {
            linePath_ = line;
            return;
        }
        line += c;
    }
}

std::optional<int> SimProcess::WaitExit(std::chrono::milliseconds bound) {
    if (pid_ <= 0) return exitCode_;
    const auto deadline = Clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // The system may reuse a reaped pid, so it is forgotten here and later calls return
            // the stored code.
            pid_ = -1;
            // Death by signal becomes 128 plus its number: SIGKILL, 9, gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (done < 0 || Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void SimProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

std::string SimProcess::Stderr() {
    char buffer[4096];
    ssize_t got;
    while ((got = read(stderr_, buffer, sizeof buffer)) > 0) errText_.append(buffer, static_cast<size_t>(got));
    return errText_;
}

}  // namespace zantor::simtest
