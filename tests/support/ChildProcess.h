// Runs a program of ours as a child process, with every wait bounded.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zantor::test {

// The child is reaped exactly once, by Running, Wait or Kill, whichever first finds it ended. That
// call sets done_ and keeps the result in status_. From then on the system may give the pid to
// another process, so no method signals or waits for it once done_ is set.
class ChildProcess {
public:
    // Standard output goes to a pipe (read with ReadLine) or, with
    // `outputFile`, to that file; standard error to `errorFile` if given
    // (which may be `outputFile` too).
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile = {},
                 const std::string& errorFile = {}, const std::string& workDir = {}) {
        int out[2] = {-1, -1};
        // Close-on-exec keeps the pipe's own descriptors out of the new program; the copy that
        // dup2 makes on standard output lacks the flag and survives. If the pipe fails, pid_ stays
        // -1 and Started is false.
        if (outputFile.empty() && pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // This comes before the files are opened and the program is run, so relative paths for
            // any of them are resolved in `workDir`.
            if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
            if (outputFile.empty()) {
                dup2(out[1], STDOUT_FILENO);
            } else {
                const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, STDOUT_FILENO);
            }
            if (!errorFile.empty() && errorFile == outputFile) {
                // Both streams share one open file and its write position. Opening the file a
                // second time would give each its own position, and they would overwrite each
                // other.
                dup2(STDOUT_FILENO, STDERR_FILENO);
            } else if (!errorFile.empty()) {
                const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, STDERR_FILENO);
            }
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            // execv does not search PATH, so argv[0] must be a path. It returns only on failure,
            // and the child then ends with 127, although Started is true.
            execv(args[0], args.data());
            _exit(127);
        }
        // The parent must give up its write end, or ReadLine would never see the end of output
        // after the child has gone.
        if (out[1] >= 0) close(out[1]);
        out_ = out[0];
    }
    ~ChildProcess() {
        Kill();
        if (out_ >= 0) close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Whether it is still there, without waiting.
    bool Running() {
        if (pid_ <= 0 || done_) return false;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
        done_ = true;
        // Death by a signal is reported as 128 plus its number, so SIGSEGV, 11, gives 139.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }

    void Signal(int number) {
        if (pid_ > 0 && !done_) kill(pid_, number);
    }

    // One line of standard output, or empty after `limit`.
    std::string ReadLine(std::chrono::milliseconds limit) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char c = 0;
        while (out_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{out_, POLLIN, 0};
            // A timeout discards the part of a line read so far.
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
            // Reading one byte at a time leaves everything after the newline in the pipe for the
            // next call. At the end of output, an unfinished last line is still returned.
            if (read(out_, &c, 1) != 1 || c == '\n') break;
            line.push_back(c);
        }
        return line;
    }

    // The exit status, or -1 when it did not end within `limit` (it is then killed).
    int Wait(std::chrono::milliseconds limit) {
        if (done_) return status_;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                done_ = true;
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status_;
            }
            // waitpid has no timeout of its own, so the child is polled every 5 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Kill();
        return -1;
    }

    void Kill() {
        if (pid_ <= 0 || done_) return;
        kill(pid_, SIGKILL);
        int raw = 0;
        // SIGKILL cannot be caught or ignored, so this wait needs no limit, and it leaves no
        // zombie behind.
        waitpid(pid_, &raw, 0);
        done_ = true;
        status_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool done_ = false;
    int status_ = -1;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b".
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace zantor::test
