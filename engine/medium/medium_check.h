// Checking a medium without installing it: what a vendor runs before shipping.
#pragma once

#include <string>
#include <vector>

#include "engine/medium/medium.h"
#include "engine/medium/medium_source.h"

namespace zelph {

struct MediumReport {
    std::vector<std::string> lines;  // what was found, problems marked "PROBLEM: "
    int problems = 0;
    bool WouldInstall() const { return problems == 0; }
};

// Checks a medium as read: every list readable, the product's name and every row fit to install,
// "Source.inf" as long as "Target.inf", every source present, folders listed after their
// parents, every file's folder created, the logo and the shortcut template usable. `templateDrive` is the drive the template
// was made for. `placeRefusals` are what this machine refuses of where the rows would go (the
// Windows folder), which only the running setup can judge.
MediumReport CheckMedium(const Medium& medium, const MediumSource& source, const LogoCheck& checkLogo,
                         const std::string& templateDrive, const std::vector<Message>& placeRefusals = {});

}  // namespace zelph
