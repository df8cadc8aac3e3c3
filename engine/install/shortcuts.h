// The two shortcuts, written from the medium's ready-made shortcut file.
#pragma once

namespace zelph {

struct Installation;

// Writes the template, retargeted to the chosen drive, to the desktop and into a new program
// group of the Start menu.
void CreateShortcuts(Installation& run);

}  // namespace zelph
