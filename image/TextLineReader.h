// Reads an S-record file line by line: a lone CR, a lone LF and CR LF each
// end one line, and the byte 0x1A ends the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace zantor {

// What the record loaders keep of a line: the longest record of either format
// and room for blanks after it.
constexpr std::size_t kKeptRecordLine = 1024;

class TextLineReader {
public:
    // A line longer than `keep` characters is cut and Next() says so; the
    // reading stops there, the rest of the file is never read.
    explicit TextLineReader(std::FILE* file, std::size_t keep = 4096) : file_(file), keep_(keep) {}

    // False at the end of the file (its physical end or 0x1A) or on a read
    // error; then Failed() tells which.
    bool Next(std::string& line, bool& truncated);
    bool Failed() const { return failed_; }
    int Error() const { return error_; }  // errno of the failed read

private:
    int Peek();
    int Take();

    std::FILE* file_;
    std::size_t keep_;
    int peeked_ = -2;  // -2: nothing peeked
    bool failed_ = false;
    bool stopped_ = false;  // a line was cut
    int error_ = 0;
};

}  // namespace zantor
