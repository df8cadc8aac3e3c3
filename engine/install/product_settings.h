// What Setup.inf asks the installation to write besides the files: more shortcuts in the
// Start-menu group, the product's own registry values, a folder on PATH and file types. Each is
// journalled before it is written, so a failure puts the registry back as it was, and recorded,
// so the uninstaller takes it away again.
#pragma once

#include <string>

namespace zelph {

struct Installation;

// Writes them, once the product's files are in place. Raises ERegistryException and the file
// errors.
void WriteProductSettings(Installation& run);

// The keys where the scope's file types and the product's values live, named with the hive.
std::string ClassesKey(const Installation& run);
std::string ProductValuesKey(const Installation& run);

}  // namespace zelph
