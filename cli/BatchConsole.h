// The console of a batch: every job's status lines and messages, prefixed
// with its port, and on a terminal a block of one progress line per port,
// redrawn in place. Jobs report from their own threads at once; one lock
// keeps each line whole and the block out of the way of the lines.
#pragma once

#include "ProgressLine.h"
#include "StatusText.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace zantor {

class BatchConsole {
public:
    // Status lines go to `out`, messages to `err`; `terminal` receives the
    // progress block, or is null: no drawing.
    BatchConsole(std::FILE* out, std::FILE* err, std::FILE* terminal, std::vector<std::string> ports);
    BatchConsole(const BatchConsole&) = delete;
    BatchConsole& operator=(const BatchConsole&) = delete;

    // A status text of port number `port`, as "NAME: text" on `out`.
    void Show(std::size_t port, const std::string& text);
    // A message of that port, as "zantor-cli: NAME: text" on `err`; every line
    // of it so, a message of several lines too.
    void Diagnostic(std::size_t port, const std::string& text);
    // A line of no port, on `out` or `err`.
    void Line(std::FILE* stream, const std::string& text);
    std::FILE* Out() const { return out_; }
    std::FILE* Err() const { return err_; }

    void Started(std::size_t port);
    void StageReached(std::size_t port, Status stage);
    void ProgressStarted(std::size_t port, int maximum);
    void ProgressStepped(std::size_t port);
    void Ended(std::size_t port, const std::string& text);

    // Removes the block for good, before the summary.
    void Finish();

private:
    struct Row {
        std::string name;
        std::string text;  // the port's last status text
        ProgressLine meter{nullptr};
    };

    // The block's line for one port, at most `width` - 1 characters so that
    // the terminal never wraps it (which would break the redraw).
    std::string RenderRow(std::size_t port, std::chrono::steady_clock::time_point now, int width) const;
    // The port's latest text, kept for the block and printed as its line.
    void ShowLocked(std::size_t port, const std::string& text);
    void PrintLocked(std::FILE* stream, const std::string& line);
    void ClearBlockLocked();
    void DrawBlockLocked();
    void DrawThrottledLocked();

    std::mutex mutex_;
    std::FILE* out_;
    std::FILE* err_;
    std::FILE* terminal_;
    std::vector<Row> rows_;
    bool blockShown_ = false;  // the block is on the terminal, the cursor just below it
    bool started_ = false;     // a job has begun: the block has something to show
    bool finished_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace zantor
