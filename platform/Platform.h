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

// True when `stream` is a terminal (for progress lines drawn in place).
bool IsTerminal(std::FILE* stream);
// Columns of that terminal, or 0 when unknown.
int TerminalColumns(std::FILE* stream);

}  // namespace zantor
