// Creating the product's folders on the chosen drive and copying the checked files there.
#pragma once

#include <string>
#include <vector>

#include <cstddef>

#include "engine/core/message.h"

namespace zelph {

struct Installation;

// The visible unit of the copy: every block read advances the gauge by this many bytes.
inline constexpr std::size_t kCopyBlock = 151;

// Sets InstallDrive and InstallRoot and creates every listed folder, one level each; a folder
// that cannot be created shows up later as a file that cannot be.
void CreateFolders(Installation& run);
// Copies every checked file with its time stamp, then reports the installation as finished.
// A failure ends the copy at that file; no destination is ever left half-written.
// A file a program holds is put beside it and replaces it when Windows restarts.
void CopyFiles(Installation& run);
// What the installation says when files wait for the restart.
Message RestartFinishesText(const std::vector<std::string>& files);

}  // namespace zelph
