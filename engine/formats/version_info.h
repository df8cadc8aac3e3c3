// What a program's version resource says of it, for the system's program list and winget's
// manifest.
#pragma once

#include <string>

namespace zelph {

struct ProgramVersion {
    std::string version;  // ProductVersion, else FileVersion; "" when neither is there
    std::string company;  // CompanyName, "" when absent
    std::string description;  // FileDescription, "" when absent
};

// What the version resource in a program's bytes says, read by its published layout as the
// system's version calls read it: the strings of the first language its translation list names
// (US English in Unicode when it names none). Empty values when it has none; raises SetupError
// when the bytes are no program.
ProgramVersion VersionOf(const std::string& image);

// The same, with empty values for bytes that are no program or hold no version.
ProgramVersion VersionOrNone(const std::string& image);

}  // namespace zelph
