// A serial line that tells a trace everything passing through it: the bytes
// each way with the time, one line per run of one direction (wrapped every
// 16 bytes), and opens, closes, rate changes, waits that ended empty, a line
// that went away and aborts. It wraps the system line only when a trace is
// asked for, so an untraced job pays nothing. Standard C++ only.
#pragma once

#include "SerialLine.h"
#include "TraceFile.h"

#include <memory>
#include <string>

namespace zantor {

// `tag`, when not empty, starts every line, to tell lines that share one
// trace apart.
std::unique_ptr<SerialLine> MakeTracingSerialLine(std::unique_ptr<SerialLine> line,
                                                  std::shared_ptr<TraceFile> trace, std::string tag = {});

// A note that belongs to no one line (the job's files, read before any port
// opens), in the form the lines write theirs.
void WriteTraceNote(TraceFile& trace, const std::string& text);

// The system's line, wrapped only when `trace` is set.
std::unique_ptr<SerialLine> MakeSystemSerialLine(const std::shared_ptr<TraceFile>& trace, std::string tag = {});

}  // namespace zantor
