// 8-bit text in the system's code page, as the program keeps its names, written as UTF-8 for
// files that other tools read.
#pragma once

#include <string>

namespace zelph {

std::string Utf8FromSystem(const std::string& text);

}  // namespace zelph
