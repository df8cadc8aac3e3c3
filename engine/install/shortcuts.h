// The two shortcuts, written from the medium's ready-made shortcut file.
#pragma once

#include <string>

namespace zelph {

struct Installation;

// The medium's shortcut template, retargeted to the chosen drive, or moved to the folder /DIR=
// chose. Raises the file errors, or SetupError when a template to move is no shortcut.
std::string ShortcutFor(Installation& run);
// Writes it to the desktop and into a new program group of the Start menu.
void CreateShortcuts(Installation& run, const std::string& link);

}  // namespace zelph
