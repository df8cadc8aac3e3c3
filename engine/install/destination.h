// Where the medium's rows are installed. A row names a place below a drive's root, the
// product's folder first ("My Tool\Data\App.exe"): it goes to the chosen drive, or, where /DIR=
// named another folder for the product ("C:\Program Files\My Tool"), into that folder instead
// of the product's folder at the root.
#pragma once

#include <string>
#include <vector>

#include "engine/core/message.h"
#include "engine/medium/medium.h"

namespace zelph {

struct Installation;

// The full path a row of Target.inf or Folders.inf is installed at.
std::string InstalledPath(const Installation& run, const std::string& row);
// The same for a drive and the folder /DIR= chose ("" for the default place).
std::string PlaceOfRow(char drive, const std::string& chosenFolder, const std::string& product, const std::string& row);
// Where a path leads once the part of it that is there already is followed through its links to
// where it really is; the rest as named.
std::string ResolvedPlace(const std::string& path);
// The rows that would be installed in the Windows folder, judged where they really lead: refused
// before anything is written, whatever the mode.
std::vector<Message> WindowsFolderRefusals(char drive, const std::string& chosenFolder, const std::string& product,
                                           const Rows& targets, const Rows& folders);

// What a /DIR= value asks for: the drive, and the product's folder where it is not the default
// place at that drive's root ("" for a drive root or <drive>:\<product>). `problem` says why the
// value cannot be used ("" when it can): it must be a full path on a local drive, outside the
// Windows folder, not a file, with names Windows keeps, and every row must fit below it.
struct DirChoice {
    char drive = 0;
    std::string folder;
    std::string problem;
};
DirChoice ChooseDir(const std::string& dir, const std::string& product, const std::vector<std::string>& rows);

}  // namespace zelph
