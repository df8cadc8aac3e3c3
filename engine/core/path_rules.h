// The one checker for every path that comes from outside the program: the medium's rows, the
// product's name and the lines of an install record. Nothing is written or removed on a path
// that has not passed it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/core/message.h"

namespace zelph {

// Why a path cannot be taken, said of the path ("is a device name Windows reserves"), to be
// said after a naming of it; none when it can be taken.
using PathProblem = std::optional<Message>;

// Why `row` cannot name a place below a drive's root, or none when it can. A row must be relative
// (no drive, no leading "\", no network path), must not climb with "..", must hold no character
// Windows forbids in names, and each of its names must be one Windows keeps as it is (see
// NameProblem).
PathProblem RelativePathProblem(const std::string& row);

// Why Windows would refuse or change `name` (one file or folder name), said of the name ("is a
// device name Windows reserves"), or none when it keeps it: empty, ending with a dot or a space
// (Windows drops them), a device name Windows reserves in any case and with any extension
// ("CON", "nul.txt", "COM1", "LPT²"), or longer than the 255 UTF-16 units Windows counts. A name that
// is not valid UTF-8 is refused as well.
PathProblem NameProblem(const std::string& name);

// The longest a row may be: joined to a drive ("D:\") with the longest ending the installation
// gives a file on its way (".zelph-partial"), its path must fit the system's MAX_PATH.
inline constexpr std::size_t kLongestRow = 260 - 1 - 3 - 14;
// Why `row`, installed below a drive's root, would be longer than the system takes; none if not.
PathProblem InstalledLengthProblem(const std::string& row);

// Why `name` cannot be the product's name, which is a folder, a shortcut's file name and a
// registry key at once; none when it can.
PathProblem ProductNameProblem(const std::string& name);

// True when `path` is `folder` itself or lies below it; both are full paths, compared without
// regard to case. A path that climbs with ".." is never inside.
bool IsInside(const std::string& path, const std::string& folder);

// When `path` is `folder` or lies below it (compared without regard to case), the rest of it
// after `folder` ("" or "\\Data\\App.exe") in `rest`; false otherwise.
bool RestBelow(const std::string& path, const std::string& folder, std::string& rest);

// True when `path` is a full path on a drive ("D:\...") with no ".." component and no forbidden
// character: the only kind of path an install record may name.
bool IsPlainFullPath(const std::string& path);

// The folder a path lies in ("" for a name without one), and its last name.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

}  // namespace zelph
