// Building a medium from a product folder: the lists, the files with their stamps, the licence,
// the logo, the shortcut template and Setup.exe, checked as Setup.exe checks a medium before any
// of it is put in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/medium/medium_check.h"
#include "engine/medium/setup_script.h"
#include "engine/platform/file_services.h"

namespace zelph {

// What the vendor asked for; empty values take their defaults.
struct BuildRequest {
    std::string productFolder;
    std::string mediumFolder;
    std::string name;     // the product's name; default: the product folder's name
    std::string program;  // below the product folder; default: its only .exe at the top
    std::string license;  // default: License.txt at the product folder's top, if any
    std::string logo;     // default: a plain logo with the product's name
    std::string setupScript;  // the vendor's Setup.inf, if any
    std::string version;      // the product's version, in place of its program's version resource
    std::string publisher;    // the product's publisher, likewise
    // The stamp of the medium's own files (the lists, the licence, the logo, the shortcut
    // template), so that the same product gives the same medium on any day; default: the
    // newest of the product's files.
    PackedStamp stamp = kNoStamp;
};

// A request that cannot become a medium that installs; nothing was written.
class EBuildRefused : public SetupError {
public:
    using SetupError::SetupError;
};

// The product as it stands in its folder: paths relative to it, in a stable order.
struct ProductTree {
    std::vector<std::string> folders;  // parents before their children, empty ones included
    std::vector<std::string> files;
    std::int64_t bytes = 0;
    PackedStamp newest = kNoStamp;  // the latest stamp among the files
};

// Reads the product folder; raises EBuildRefused for what could not be installed.
ProductTree ScanProduct(const std::string& productFolder);

// Folders.inf's and Target.inf's rows for the product, as the medium will hold them.
ProductLists ListsFor(const BuildRequest& request, const ProductTree& tree);

// The Setup.inf the medium will hold: the vendor's, and a [Product] section with the version and
// publisher asked for; "" when there is none.
std::string SetupScriptText(const BuildRequest& request);

// Fills the defaults and refuses what cannot be installed, before anything is written.
BuildRequest Resolve(BuildRequest request, const ProductTree& tree);

// How the builder gets what lies outside the engine: the logo's check and the plain logo.
struct BuildServices {
    LogoCheck checkLogo;
    std::function<std::string(const std::string& name)> drawLogo;  // a bitmap file's bytes
    std::string setupProgram;  // the Setup.exe to put on the medium
    // Called with the new medium's folder once it is checked, before it is put in place: what is
    // made of it (the one-file setup) is made, and where that fails, nothing is put in place.
    std::function<void(const std::string& medium)> beforePlacing;
};

struct BuildResult {
    MediumReport check;
    bool replaced = false;  // an earlier medium stood in the folder and was replaced
};

// Writes the medium into a new folder beside the medium folder, checks it, and only then puts
// it in place of whatever stood there. A medium that would not install is not put in place.
BuildResult BuildMedium(const BuildRequest& request, const ProductTree& tree,
                        const BuildServices& services);

}  // namespace zelph
