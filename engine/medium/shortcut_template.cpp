/*
 * Finds drive letters in raw shortcut bytes, in either character width, and swaps them by
 * overwriting the letter's byte alone.
 */
#include "engine/medium/shortcut_template.h"

namespace zelph {

DrivePair DrivePairAt(const std::string& bytes, std::size_t p, char letter)
{
    if (p + 1 >= bytes.size() || bytes[p] != letter) return DrivePair::None;
    if (bytes[p + 1] == ':') return DrivePair::Narrow;
    if (p + 3 < bytes.size() && bytes[p + 1] == '\0' && bytes[p + 2] == ':' && bytes[p + 3] == '\0')
        return DrivePair::Wide;
    return DrivePair::None;
}

void RetargetDrive(std::string& bytes, const std::string& from, char to)
{
    // A `from` of any other length, the empty string included, changes nothing.
    if (from.size() != 1) return;
    for (std::size_t p = 0; p < bytes.size(); ++p)
        if (DrivePairAt(bytes, p, from[0]) != DrivePair::None) bytes[p] = to;
}

}  // namespace zelph
