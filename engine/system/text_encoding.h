// 8-bit text in the system's code page, as the program keeps its names, written as UTF-8 for
// files that other tools read.
#pragma once

#include <string>

namespace zelph {

std::string Utf8FromSystem(const std::string& text);
// The same text in UTF-16, for the system's interfaces that take only that.
std::wstring WideFromSystem(const std::string& text);
// UTF-16 from the system's interfaces in the program's 8-bit text.
std::string SystemFromWide(const std::wstring& text);

}  // namespace zelph
