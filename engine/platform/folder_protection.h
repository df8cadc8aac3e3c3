// Access lists for folders that hold what an administrator runs. A folder made at a drive's root
// inherits the root's entry that lets every signed-in user add and change files in it; one of
// these lists replaces that, so nobody but an administrator can change the programs inside.
#pragma once

#include <string>

namespace zelph {

// As Program Files gives its children, in SDDL: full control for SYSTEM, Administrators and
// TrustedInstaller (where the system has that account); read and run for Users and for all
// application packages; nothing inherited from the folder above. Files and sub-folders inherit it.
std::string ProgramFolderAccessList();
// Full control for SYSTEM, Administrators and the running account only.
std::string PrivateFolderAccessList();

// Creates the folder with the list, so it is never open even for a moment; false when it
// exists already (then nothing is changed). Throws EInOutError.
bool CreateFolderWithAccessList(const std::string& path, const std::string& sddl);

}  // namespace zelph
