// The two shortcuts, written from the medium's ready-made shortcut file.
#pragma once

#include <string>

namespace zelph {

struct Installation;

// The medium's shortcut template, retargeted to the chosen drive, or moved to the folder /DIR=
// chose. Raises the file errors, or SetupError when a template to move is no shortcut.
std::string ShortcutFor(Installation& run);
// Writes a shortcut file at `path`, what was there kept aside first, and records it; a file error
// names the path.
void WriteShortcut(Installation& run, const std::string& path, const std::string& bytes);
// Writes it to the scope's desktop and into a new program group of its Start menu, each unless the
// run leaves it out.
void CreateShortcuts(Installation& run, const std::string& link);

}  // namespace zelph
