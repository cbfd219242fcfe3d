// What the program needs of its operating system besides the serial line:
// one small seam, one file per OS behind it. Everything else is standard C++.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zantor {

// Folder of the running executable, resolved, ending with the separator.
std::string ExecutableFolder();

enum class FileKind { Missing, Regular, Folder, Other };
FileKind KindOf(const std::string& path);

// True when this user may create files in `folder`.
bool IsWritableFolder(const std::string& folder);

// The user's configuration folder ($XDG_CONFIG_HOME or ~/.config; %APPDATA%
// on Windows), ending with the separator; empty when there is none.
std::string UserConfigFolder();

// The program's arguments after its name, in UTF-8 whatever the OS hands
// over, so that file names in any language reach the job intact.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// std::fopen for a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Opens `path` to read only when it is a regular file, and never waits in the
// open (a FIFO without a writer, a device). nullptr otherwise, with `error`
// saying why: "is a folder", "is a FIFO, not a regular file", "cannot be opened: ...".
std::FILE* OpenRegularFile(const std::string& path, std::string& error);

// Opens `path` to write without waiting in the open, only when it is a
// regular file or missing (then made). `fresh` empties it, but only once it
// is known to be a regular file; else what is written goes to its end.
// nullptr otherwise, with `error` saying why: "is a FIFO, not a regular file",
// or the system's reason ("Permission denied").
std::FILE* OpenOutputFile(const std::string& path, bool fresh, std::string& error);
// True when `a` and `b` both exist and are one file however named (links,
// "./x" and "x"): the same device and inode, or on Windows the same volume
// and file index; two names of one device count as one too.
bool SameFile(const std::string& a, const std::string& b);

// This machine's name; empty when it has none.
std::string HostName();

// Appends `line` to `path` (made when missing) in one write on a file opened
// for appending, then flushes it to the disk: programs that share the file
// leave whole lines. False with `error` saying why.
bool AppendWholeLine(const std::string& path, const std::string& line, std::string& error);

// Called first in main(): a standard stream that is closed is opened on the
// null device, so that no file or port opened later takes its place, and a
// reader that goes away ends no program (what cannot be written is dropped).
void GuardStandardStreams();
// 1 or 2 when writing to `path` would reach standard output or standard error
// as well (the same file, pipe or terminal); 0 when neither.
int StandardStreamAt(const std::string& path);

// True when `stream` is a terminal (for progress lines drawn in place).
bool IsTerminal(std::FILE* stream);
// Columns of that terminal, or 0 when unknown.
int TerminalColumns(std::FILE* stream);

}  // namespace zantor
