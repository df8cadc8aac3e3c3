// The medium's ready-made shortcut, made for an installation on one drive: where it names that
// drive, and the same bytes made for another.
#pragma once

#include <cstddef>
#include <string>

namespace zelph {

// What starts at byte `p`: a drive pair of `letter`, 8-bit ("C:") or UTF-16 ("C\0:\0" as shell
// links store their wide strings), or neither.
enum class DrivePair { None, Narrow, Wide };
DrivePair DrivePairAt(const std::string& bytes, std::size_t p, char letter);

// Replaces, in place, every drive pair of `from` (one letter) with `to`: the 8-bit pair
// "C:" and the 16-bit pair "C\0:\0" that shell links use for their wide strings. Every other
// byte stays, so the shortcut keeps its length and layout.
void RetargetDrive(std::string& bytes, const std::string& from, char to);

}  // namespace zelph
