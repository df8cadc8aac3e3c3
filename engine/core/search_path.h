// The PATH value's list of folders, edited one entry at a time: a setup adds its folder to the
// end and takes exactly that entry out again, and leaves every other entry, its spelling, its
// variables and its separators as they were.
#pragma once

#include <optional>
#include <string>

namespace zelph {

// True when `list` names `folder` (without regard to case, or to a last "\").
bool PathListNames(const std::string& list, const std::string& folder);
// `list` with `folder` at its end; none when it names the folder already.
std::optional<std::string> PathListWith(const std::string& list, const std::string& folder);
// `list` without its last entry naming `folder`, and the ";" that joined it; none when no entry
// names it.
std::optional<std::string> PathListWithout(const std::string& list, const std::string& folder);

}  // namespace zelph
