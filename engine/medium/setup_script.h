// The vendor's Setup.inf: what the product needs besides its files (more shortcuts, a folder on
// PATH, file types, its own registry values, a program offered at the end, prerequisites run
// before the copy). Read and checked here once, for the builder, the medium check and the
// installation alike, so all three refuse the same rows for the same reasons.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/message.h"
#include "engine/medium/medium.h"

namespace zelph {

inline constexpr char kSetupScriptFile[] = "Setup.inf";
// What names the product's folder in a registry value.
inline constexpr char kAppFolderName[] = "{app}";

// A program of the product, below its folder, and what it is started with.
struct ProgramCall {
    std::string program;    // relative to the product's folder, as the product spells it
    std::string arguments;  // as the vendor wrote them; may be empty
    bool operator==(const ProgramCall&) const = default;
};

struct ExtraShortcut {
    std::string name;  // the shortcut's file name without ".lnk"
    ProgramCall call;
    bool operator==(const ExtraShortcut&) const = default;
};

struct FileType {
    std::string extension;  // with its dot: ".zdemo"
    std::string description;
    std::string program;    // relative to the product's folder; opens a file as "<program>" "%1"
    bool operator==(const FileType&) const = default;
};

struct ProductValue {
    std::string name, data;  // data with {app} where the product's folder goes
    bool operator==(const ProductValue&) const = default;
};

struct SetupScript {
    std::vector<ExtraShortcut> shortcuts;
    std::vector<std::string> pathFolders;  // relative to the product's folder; "" is the folder itself
    std::vector<FileType> fileTypes;
    std::vector<ProductValue> values;
    std::optional<ProgramCall> runAfter;
    std::vector<ProgramCall> prerequisites;
    // [Product]: what the entry and winget's manifest say in place of the program's version
    // resource; "" where the program's own stands.
    std::string version, publisher;

    // Nothing to write besides the files.
    bool Empty() const;
};

// What the product installs, as the medium's lists say it: the rows of Target.inf and
// Folders.inf, each starting with the product's name.
struct ProductLists {
    std::string productName;
    Rows targets, folders;
};

// The script of `text` (UTF-8, with or without its mark), checked against the product's lists:
// every row that cannot be taken goes into `refusals`, naming Setup.inf, the row and why, and is
// left out of the result.
SetupScript ReadSetupScript(const std::string& text, const ProductLists& product, std::vector<Message>& refusals);

// The script a medium holds, checked against its lists as `product` gives them: none for a medium
// without Setup.inf; one that cannot be read is a refusal.
SetupScript MediumScript(const Medium& medium, const ProductLists& product, std::vector<Message>& refusals);
// The medium's own lists.
ProductLists ListsOf(const Medium& medium);

// Why winget could not compare `version` (one to four numbers of up to nine digits joined by
// dots); none when it can.
std::optional<Message> VersionProblem(const std::string& version);

// `data` with {app} replaced by the product's folder.
std::string ExpandAppFolder(const std::string& data, const std::string& folder);

}  // namespace zelph
