// UTF-8 inside the program, UTF-16 at the Win32 calls.
#pragma once

#include <string>

namespace zantor {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The system's text for a Win32 error code, in UTF-8, without the line end.
std::string SystemErrorText(unsigned long code);

}  // namespace zantor
