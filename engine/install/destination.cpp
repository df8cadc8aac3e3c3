/*
 * Turns the rows of the medium into full paths, and judges whether a folder asked for can hold
 * them. ChooseDir checks a /DIR= value and yields a drive and a folder; PlaceOfRow later joins
 * that pair with each row. ResolvedPlace follows links for both ChooseDir and
 * WindowsFolderRefusals, so paths are compared with the Windows folder by where they lead.
 * Problems come back as text or messages for the caller to act on, and nothing here writes to the
 * disk.
 */
#include "engine/install/destination.h"

#include <cctype>
#include <map>

#include "engine/core/path_rules.h"
#include "engine/install/installation.h"
#include "engine/platform/file_services.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// The later checks rely on this form: "D:/Apps/" becomes "D:\Apps", while a root keeps its
// backslash because stripping stops at three characters.
std::string Normalised(std::string dir)
{
    for (char& c : dir)
        if (c == '/') c = '\\';
    while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';  // "D:" is the drive's root
    return dir;
}

// The text continues a sentence that begins with the folder's name; "" means the drive can be
// used.
std::string DriveProblem(const std::string& root)
{
    switch (DriveTypeOf(root)) {
    case DriveKind::Network: return "is on a network drive";
    case DriveKind::Optical: return "is on a CD or DVD drive";
    case DriveKind::Missing: return "is on a drive that is not there";
    case DriveKind::Local: return "";
    }
    return "";
}

// Why `folder` (a full path below a drive's root) cannot hold the product, or "".
std::string FolderProblem(const std::string& folder, const std::string& product, const std::vector<std::string>& rows)
{
    // The caller has made sure that the folder is longer than its three-character root.
    const std::string below = folder.substr(3);
    if (const PathProblem problem = RelativePathProblem(below)) return English().Say(*problem);
    if (std::string problem = DriveProblem(folder.substr(0, 3)); !problem.empty()) return problem;
    if (IsInside(ResolvedPlace(folder), ResolvedPlace(WindowsFolder()))) return "lies in the Windows folder";
    // Tests each level from the top: for D:\Apps\Tool first D:\Apps, then the whole path, where no
    // further backslash is found and the loop ends.
    for (std::size_t cut = folder.find('\\', 3); ; cut = folder.find('\\', cut + 1)) {
        const std::string part = folder.substr(0, cut);
        if (FileExists(part)) return "has a file, " + part + ", where a folder must be";
        if (cut == std::string::npos) break;
    }
    for (const std::string& row : rows) {
        std::string rest;
        if (!RestBelow(row, product, rest)) continue;
        // Counted in UTF-16 units, as Windows measures paths; the 3 added to the limit is the
        // root, such as "D:\".
        const std::size_t length = Utf16Length(folder + rest);
        if (length > 3 + kLongestRow)
            return "is too long: " + folder + rest + " would be " + std::to_string(length) +
                   " characters, more than the " + std::to_string(3 + kLongestRow) + " that fit in the system's longest path";
    }
    return "";
}

}  // namespace

std::string InstalledPath(const Installation& run, const std::string& row)
{
    return PlaceOfRow(run.SetForm->DriveLetter(), run.ChosenFolder, run.ProductName, row);
}

// With the folder D:\Apps\Tool and the product My Tool, "My Tool\Data\App.exe" goes to
// D:\Apps\Tool\Data\App.exe. A row outside the product's folder still goes below the drive's root.
std::string PlaceOfRow(char drive, const std::string& chosenFolder, const std::string& product, const std::string& row)
{
    std::string rest;
    if (chosenFolder.empty() || !RestBelow(row, product, rest)) return std::string(1, drive) + ":\\" + row;
    return chosenFolder + rest;
}

std::string ResolvedPlace(const std::string& path)
{
    std::string at = path;
    std::string rest;
    for (;;) {
        if (std::string resolved = ResolvedPath(at); !resolved.empty()) {
            if (resolved.ends_with('\\') && !rest.empty()) resolved.pop_back();  // a drive's root
            return resolved + rest;
        }
        const std::size_t cut = at.find_last_of('\\');
        // Without the second test an unresolved "D:\" would be cut to itself forever.
        if (cut == std::string::npos || cut + 1 == at.size()) return path;  // not even its drive is there
        rest = at.substr(cut) + rest;
        // The root keeps its backslash, since "D:" alone means the current folder on that drive.
        at = at.substr(0, cut == 2 && at[1] == ':' ? 3 : cut);
    }
}

std::vector<Message> WindowsFolderRefusals(char drive, const std::string& chosenFolder, const std::string& product,
                                           const Rows& targets, const Rows& folders)
{
    const std::string windows = ResolvedPlace(WindowsFolder());
    // Each row is judged by where its folder leads, each folder asked of the system once: a
    // medium of many files in few folders costs a few calls, not several for every file.
    std::map<std::string, std::string> folderPlaces;
    auto placeOf = [&](const std::string& path) {
        const std::size_t cut = path.find_last_of('\\');
        // A row directly at the root has no folder to share, so it is resolved by itself.
        if (cut == std::string::npos || cut < 3) return ResolvedPlace(path);
        const std::string folder = path.substr(0, cut);
        // Lower case makes spellings that differ only in case share one entry.
        auto [known, added] = folderPlaces.try_emplace(ToLower(folder));
        if (added) known->second = ResolvedPlace(folder);
        return known->second + path.substr(cut);
    };
    std::vector<Message> refusals;
    auto judge = [&](const char* list, const Rows& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Empty rows are skipped but still counted, so the number reported is the row's
            // position in its list, from 1.
            if (rows[i].empty()) continue;
            const std::string place = placeOf(PlaceOfRow(drive, chosenFolder, product, rows[i]));
            if (IsInside(place, windows))
                refusals.push_back(Message(Text::MediumRow, {list, std::to_string(i + 1), rows[i],
                                                             Message(Text::RowInWindowsFolder, {place})}));
        }
    };
    // Folders come first because RefuseBadMedium raises only the first refusal.
    judge("Folders.inf", folders);
    judge("Target.inf", targets);
    return refusals;
}

// The caller must look at the problem before using the rest: a folder may be filled in even when
// one is set.
DirChoice ChooseDir(const std::string& dir, const std::string& product, const std::vector<std::string>& rows)
{
    const std::string folder = Normalised(dir);
    DirChoice choice;
    if (folder.starts_with("\\\\")) {
        choice.problem = "is on the network; name a folder on a local drive";
        return choice;
    }
    // The cast matters: isalpha is undefined for negative char values, which bytes outside ASCII
    // can be.
    if (folder.size() < 3 || !std::isalpha(static_cast<unsigned char>(folder[0])) || folder[1] != ':' || folder[2] != '\\') {
        choice.problem = "is not a full path on a drive (such as D:\\Apps\\" + product + ")";
        return choice;
    }
    choice.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
    const std::string root = std::string(1, choice.drive) + ":\\";
    // The folder stays empty here, which makes PlaceOfRow use the default place.
    if (folder.size() == 3 || SameText(folder, root + product)) {
        choice.problem = DriveProblem(root);
        return choice;
    }
    choice.problem = FolderProblem(folder, product, rows);
    // The folder is installed where it really lies: a folder above it that is a link is followed
    // once, here, and every later step finds no link on the way.
    const std::string resolved = ResolvedPlace(folder);
    // If D:\Tool leads to E:\Real, both the folder and the drive change to E. A result without a
    // drive letter is not used.
    if (resolved.size() > 3 && std::isalpha(static_cast<unsigned char>(resolved[0])) && resolved[1] == ':') {
        choice.folder = resolved;
        choice.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(resolved[0])));
    } else {
        choice.folder = std::string(1, choice.drive) + folder.substr(1);
    }
    return choice;
}

}  // namespace zelph
