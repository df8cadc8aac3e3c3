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

// Compares two versions as installers of the field do: part by part between the dots, each by
// the number it starts with, a missing part as 0 ("2.0" = "2", "1.10" > "1.9"); negative when
// `a` is older, 0 when both are the same, positive when `a` is newer.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace zelph
