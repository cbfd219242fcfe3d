/*
 * Keeps printed lines and a redrawn progress block apart on one console. Calls that print or
 * change a row take the mutex and then use the Locked methods, which expect it held and must not
 * take it again. A status text is stored in its row and goes on to PrintLocked, which clears the
 * block, prints, and draws the block anew. Progress steps move only the row's meter and redraw at
 * a limited rate. The block needs a started job and stays away after Finish.
 */
#include "BatchConsole.h"

#include "PrintableText.h"

#include "Platform.h"

#include <algorithm>

namespace zantor {

namespace {

// Redraws of the block caused by progress steps alone; with eight boards
// stepping at once an unthrottled block would cost more than the writing.
constexpr auto kBlockRedrawInterval = std::chrono::milliseconds(100);
constexpr int kDefaultColumns = 80;

}  // namespace

BatchConsole::BatchConsole(std::FILE* out, std::FILE* err, std::FILE* terminal, std::vector<std::string> ports)
    : out_(out), err_(err), terminal_(terminal) {
    rows_.reserve(ports.size());
    for (std::string& name : ports) {
        rows_.emplace_back();
        rows_.back().name = Printable(name);
    }
}

void BatchConsole::Show(std::size_t port, const std::string& text) {
    std::lock_guard lock(mutex_);
    ShowLocked(port, text);
}

void BatchConsole::Diagnostic(std::size_t port, const std::string& text) {
    // Boards speak at once: a line without its port would belong to none.
    const std::string prefix = "zantor-cli: " + rows_[port].name + ": ";
    std::string lines;
    // Cuts the text at its newlines. A closing newline adds no empty line, and an empty text still
    // prints the bare prefix.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines += (lines.empty() ? "" : "\n") + prefix + text.substr(at, end - at);
        at = end + 1;
    }
    std::lock_guard lock(mutex_);
    PrintLocked(err_, lines.empty() ? prefix : lines);
}

void BatchConsole::Line(std::FILE* stream, const std::string& text) {
    std::lock_guard lock(mutex_);
    PrintLocked(stream, text);
}

void BatchConsole::Started(std::size_t port) {
    std::lock_guard lock(mutex_);
    rows_[port].meter.SetVisible(true);
    started_ = true;
}

void BatchConsole::StageReached(std::size_t port, Status stage) {
    std::lock_guard lock(mutex_);
    // The meter changes before ShowLocked, whose redraw then already shows the new stage.
    rows_[port].meter.SetStage(stage);
    ShowLocked(port, StatusText(stage));
}

void BatchConsole::ProgressStarted(std::size_t port, int maximum) {
    std::lock_guard lock(mutex_);
    rows_[port].meter.Start(maximum);
    DrawThrottledLocked();
}

void BatchConsole::ProgressStepped(std::size_t port) {
    std::lock_guard lock(mutex_);
    rows_[port].meter.Step(1);
    DrawThrottledLocked();
}

void BatchConsole::Ended(std::size_t port, const std::string& text) {
    std::lock_guard lock(mutex_);
    rows_[port].meter.SetVisible(false);
    ShowLocked(port, text);
}

void BatchConsole::Finish() {
    std::lock_guard lock(mutex_);
    ClearBlockLocked();
    finished_ = true;
}

std::string BatchConsole::RenderRow(std::size_t port, std::chrono::steady_clock::time_point now, int width) const {
    const Row& row = rows_[port];
    std::string line = row.name + ": ";
    // One column stays free at the right edge. At width 80, "COM3: " takes 6 characters and leaves
    // the bar 73; with no room or no bar the row shows its last status text.
    const int room = width - 1 - static_cast<int>(line.size());
    const std::string bar = room > 0 ? row.meter.Render(now, room) : std::string();
    line += bar.empty() ? row.text : bar;
    if (width > 1 && line.size() > static_cast<std::size_t>(width - 1)) line.resize(static_cast<std::size_t>(width - 1));
    return line;
}

void BatchConsole::ShowLocked(std::size_t port, const std::string& text) {
    rows_[port].text = text;
    PrintLocked(out_, rows_[port].name + ": " + text);
}

void BatchConsole::PrintLocked(std::FILE* stream, const std::string& line) {
    ClearBlockLocked();
    std::fprintf(stream, "%s\n", Printable(line).c_str());
    // The stream and the terminal are buffered apart, so the line must be out before the block is
    // drawn below it.
    std::fflush(stream);
    DrawBlockLocked();
}

void BatchConsole::ClearBlockLocked() {
    if (!blockShown_) return;
    // Up to the block's first line, then erase it and everything below.
    std::fprintf(terminal_, "\033[%zuA\r\033[J", rows_.size());
    std::fflush(terminal_);
    blockShown_ = false;
}

void BatchConsole::DrawBlockLocked() {
    if (!terminal_ || !started_ || finished_) return;
    const int columns = TerminalColumns(terminal_);
    const int width = columns > 20 ? columns : kDefaultColumns;
    lastDraw_ = std::chrono::steady_clock::now();
    std::string block;
    // With the block still shown, the cursor goes up one line per row and each row is overwritten,
    // without a full erase first.
    if (blockShown_) block = "\033[" + std::to_string(rows_.size()) + "A";
    for (std::size_t port = 0; port < rows_.size(); ++port)
        block += "\r\033[K" + RenderRow(port, lastDraw_, width) + "\n";
    // One write, so that the terminal never shows half a block.
    std::fputs(block.c_str(), terminal_);
    std::fflush(terminal_);
    blockShown_ = true;
}

void BatchConsole::DrawThrottledLocked() {
    // A step that comes too early is not drawn, but the meter has counted it, so the next draw
    // catches up. Printed lines redraw the block too and restart the interval.
    if (std::chrono::steady_clock::now() - lastDraw_ >= kBlockRedrawInterval) DrawBlockLocked();
}

}  // namespace zantor
