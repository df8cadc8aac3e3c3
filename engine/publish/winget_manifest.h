// winget's multi-file manifest (1.10.0) for a one-file setup, from what the builder knows of the
// product and of Setup.exe: its switches, its exit codes, and the entry an installation writes.
#pragma once

#include <string>
#include <vector>

#include "engine/formats/version_info.h"

#include "engine/platform/file_services.h"

namespace zelph {

struct WingetRequest {
    std::string folder;      // where the three files go
    std::string identifier;  // Publisher.Package
    std::string url;         // where the one-file setup will be downloaded from
    std::string licenseType = "Proprietary";
    std::string description;  // when the program's version resource has none
};

// What the manifest says of the package, as the installation will show it.
struct PackageFacts {
    std::string name;          // the product: the uninstall entry's key and its DisplayName
    ProgramVersion version;    // of the product's program: DisplayVersion and Publisher
    std::string architecture;  // of the product's program
    std::vector<std::string> commands;        // the programs its PATH folders hold, without ".exe"
    std::vector<std::string> fileExtensions;  // the file types it registers, without their dot
};

// Why winget would reject the manifest, or the package would never upgrade; "" when nothing.
// Asked before anything is written.
std::string WingetRefusal(const WingetRequest& request, const PackageFacts& facts);

// Writes <identifier>.yaml, <identifier>.installer.yaml and <identifier>.locale.en-US.yaml,
// UTF-8, into the request's folder (created when missing), with `stamp`. Raises EInOutError.
void WriteWingetManifest(const WingetRequest& request, const PackageFacts& facts,
                         const std::string& installerSha256, PackedStamp stamp = kNoStamp);

}  // namespace zelph
