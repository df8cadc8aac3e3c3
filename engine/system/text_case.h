// Upper and lower case of 8-bit text, as names are compared without regard to case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace zelph {

inline std::string ToUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

inline std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether two names are the same when case is not regarded.
inline bool SameText(const std::string& a, const std::string& b)
{
    return ToLower(a) == ToLower(b);
}

}  // namespace zelph
