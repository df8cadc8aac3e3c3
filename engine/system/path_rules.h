// The one checker for every path that comes from outside the program: the medium's rows, the
// product's name and the lines of an install record. Nothing is written or removed on a path
// that has not passed it.
#pragma once

#include <string>

namespace zelph {

// Why `row` cannot name a place below a drive's root, or "" when it can. A row must be relative
// (no drive, no leading "\", no network path), must not climb with "..", and must hold no
// character Windows forbids in names.
std::string RelativePathProblem(const std::string& row);

// Why `name` cannot be the product's name, which is a folder, a shortcut's file name and a
// registry key at once; "" when it can.
std::string ProductNameProblem(const std::string& name);

// True when `path` is `folder` itself or lies below it; both are full paths, compared without
// regard to case. A path that climbs with ".." is never inside.
bool IsInside(const std::string& path, const std::string& folder);

// True when `path` is a full path on a drive ("D:\...") with no ".." component and no forbidden
// character: the only kind of path an install record may name.
bool IsPlainFullPath(const std::string& path);

}  // namespace zelph
