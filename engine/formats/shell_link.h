// Shell links (shortcut files) in the published binary format of the Windows shell
// ([MS-SHLLINK]), written by the program itself: the same bytes on every machine and code page.
#pragma once

#include <string>

namespace zelph {

// The bytes of a shortcut that starts `target` (a full path) in `folder`, with the target's first
// icon and `description`. The target need not exist on this machine: it names where the program
// will be.
//
// A target of plain ASCII is named in the link's location block (LinkInfo), whose 8-bit path
// every reader takes alike. A target with other characters is named in Unicode only: the
// environment-variable block's Unicode target, which Windows takes before the location, and the
// relative path, which Wine's shell takes (it reads the location's 8-bit path alone, through the
// system's code page, and would start "D:\???"). Either way the relative path, the working
// folder, the icon and the description are Unicode strings.
std::string ShellLinkBytes(const std::string& target, const std::string& folder, const std::string& description);

// The same with the command line's arguments and an icon of another file or index.
struct ShellLink {
    std::string target;
    std::string folder;
    std::string description;
    std::string arguments;
    std::string icon;  // the target's when empty
    int iconIndex = 0;
};
std::string ShellLinkBytes(const ShellLink& link);

// A shortcut's bytes moved to another place: every path in it that lies in `from` (the target,
// the working folder, the icon) is given the same place in `to`, the rest kept. Read through the
// system's shell-link interface, which takes any shortcut, and written by ShellLinkBytes.
// Raises SetupError when the shell cannot read it.
std::string RelocatedShellLink(const std::string& bytes, const std::string& from, const std::string& to);

}  // namespace zelph
