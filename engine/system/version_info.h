// What a program's version resource says of it, for the system's program list.
#pragma once

#include <string>

namespace zelph {

struct ProgramVersion {
    std::string version;  // ProductVersion, else FileVersion; "" when neither is there
    std::string company;  // CompanyName, "" when absent
    std::string description;  // FileDescription, "" when absent
};

// Reads the version resource of the program at `path`; empty values when it has none.
ProgramVersion ReadProgramVersion(const std::string& path);

}  // namespace zelph
