// Where the medium's rows are installed. A row names a place below a drive's root, the
// product's folder first ("My Tool\Data\App.exe"): it goes to the chosen drive, or, where /DIR=
// named another folder for the product ("C:\Program Files\My Tool"), into that folder instead
// of the product's folder at the root.
#pragma once

#include <string>
#include <vector>

namespace zelph {

struct Installation;

// The full path a row of Target.inf or Folders.inf is installed at.
std::string InstalledPath(const Installation& run, const std::string& row);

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
