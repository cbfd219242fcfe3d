/*
 * Splits an open stream into lines with one byte of lookahead. Next() builds a line from Take(),
 * which uses up the byte that Peek() fetched; the end of the file and 0x1A stay put, so later
 * calls stop there too.
 */
#include "TextLineReader.h"

#include <cerrno>

namespace zantor {

namespace {
constexpr int kEndOfFile = 0x1A;  // Ctrl-Z
constexpr int kNothing = -2;
}  // namespace

int TextLineReader::Peek() {
    if (peeked_ == kNothing) {
        peeked_ = std::getc(file_);
        if (peeked_ == EOF && std::ferror(file_)) {
            failed_ = true;
            error_ = errno;
        }
    }
    return peeked_;
}

int TextLineReader::Take() {
    const int c = Peek();
    if (c != EOF && c != kEndOfFile) peeked_ = kNothing;
    return c;
}

bool TextLineReader::Next(std::string& line, bool& truncated) {
    line.clear();
    truncated = false;
    if (stopped_) return false;
    const int first = Peek();
    if (first == EOF || first == kEndOfFile) return false;
    for (;;) {
        const int c = Take();
        if (c == EOF || c == kEndOfFile || c == '\n') break;
        if (c == '\r') {
            // Without this look ahead, the LF of a CR LF would come back as an empty line.
            if (Peek() == '\n') Take();
            break;
        }
        if (line.size() == keep_) {
            // The rest is never read: a line may not end at all (/dev/zero).
            truncated = true;
            stopped_ = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    // A last line without a line break still counts.
    return !failed_;
}

}  // namespace zantor
