// The programmatic identifier (ProgID) a product's file type is registered under: the shell's
// name for "documents that open with this program", below Software\Classes.
#pragma once

#include <string>

namespace zelph {

// The ProgID of a file type of the product: its name's Latin letters and digits, a dot, the
// extension's (without its dot, in lower case).
std::string ProgIdFor(const std::string& productName, const std::string& extension);
// The ProgIDs of a product all start so ("ZelphDemo."): the removal takes back no other.
std::string ProgIdStem(const std::string& productName);

}  // namespace zelph
