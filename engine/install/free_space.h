// Drive numbering and the free-space display with its warning.
#pragma once

namespace zelph {

struct Installation;

// 1 for A up to 26 for Z; a letter outside the table counts as C.
int DriveNumber(const Installation& run, char letter);
// Shows the chosen drive's free space and warns when the listed files need more. The warning
// only informs: installing stays possible.
void ShowFreeSpace(Installation& run);
// Shows the free space once the files are installed: what they took is no reason to warn.
void ShowSpaceLeft(Installation& run);

}  // namespace zelph
