/*
 * Judges paths by their text alone, without looking at the disk. The checks that return a
 * PathProblem stop at the first thing wrong: RelativePathProblem and ProductNameProblem test the
 * whole string, then leave the rules for a single name to NameProblem. The full-path functions
 * answer yes or no, and IsInside compares only two paths that both pass IsPlainFullPath, while
 * RestBelow makes no such check itself.
 */
#include "engine/core/path_rules.h"

#include <cctype>

#include "engine/core/errors.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// Characters no file or folder name may hold, besides the separators.
bool Forbidden(char c)
{
    // Where char is signed, the bytes of a non-ASCII UTF-8 letter are negative and would pass for
    // control characters without this cast.
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || c == '<' || c == '>' || c == '|' || c == '?' || c == '*' || c == '"' ||
           c == ':';
}

bool ClimbsUp(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        // The last component has no separator after it, so npos becomes the path's size; start
        // then moves past that size and ends the loop.
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        // Compares the whole component: "a\..\b" climbs, "a..b" and "..." do not.
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool HasDrive(const std::string& path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool HoldsForbidden(const std::string& text)
{
    for (char c : text)
        if (Forbidden(c)) return true;
    return false;
}

// The device names Windows reserves in every folder, with or without an extension: the console's
// own two among them, which no file can be created as. Windows takes the superscript digits
// ¹ ² ³ for ports' numbers too.
bool IsDeviceName(const std::string& name)
{
    // Only what stands before the first dot counts, without its trailing spaces: "nul.tar.gz"
    // gives "NUL" and "con .txt" gives "CON".
    std::string base = ToUpper(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (base == device) return true;
    if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0) return false;
    // One digit from 1 to 9, so "COM1" is reserved but "COM0" and "COM10" are not. The
    // superscripts take two bytes each in UTF-8 and are compared as strings.
    const std::string number = base.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" ||
           number == "\u00B2" || number == "\u00B3";
}

}  // namespace

PathProblem NameProblem(const std::string& name)
{
    // Must come first, as back() below needs at least one character.
    if (name.empty()) return Text::PathEmpty;
    if (!IsValidUtf8(name)) return Text::PathNotText;
    if (name.back() == '.' || name.back() == ' ') return Text::PathEndsWithDot;
    if (IsDeviceName(name)) return Text::PathDeviceName;
    if (Utf16Length(name) > 255) return Text::PathNameTooLong;
    return {};
}

PathProblem RelativePathProblem(const std::string& row)
{
    if (HasDrive(row) || (!row.empty() && (row[0] == '\\' || row[0] == '/'))) return Text::PathNotRelative;
    if (ClimbsUp(row)) return Text::PathClimbsOut;
    if (!IsValidUtf8(row)) return Text::PathNotText;
    if (HoldsForbidden(row)) return Text::PathForbiddenCharacter;
    // An empty row, a doubled separator or one at the end yields an empty name, which NameProblem
    // refuses: "a\" is read as "a" and "".
    for (std::size_t start = 0; start <= row.size();) {
        const std::size_t end = std::min(row.find_first_of("\\/", start), row.size());
        const std::string name = row.substr(start, end - start);
        if (PathProblem problem = NameProblem(name)) return Message(Text::PathBadName, {ShownPath(name), *problem});
        start = end + 1;
    }
    return {};
}

PathProblem InstalledLengthProblem(const std::string& row)
{
    // Counted in UTF-16 units, not bytes, as MAX_PATH is. The limit comes to 242: with 3 for the
    // drive and 14 for the ending that makes 259, leaving one for the terminating null.
    const std::size_t length = Utf16Length(row);
    if (length <= kLongestRow) return {};
    return Message(Text::PathTooLongInstalled, {Message::Count(static_cast<std::int64_t>(length)),
                                                Message::Count(static_cast<std::int64_t>(kLongestRow))});
}

PathProblem ProductNameProblem(const std::string& name)
{
    if (name.empty()) return Text::PathEmpty;
    if (name.find_first_of("\\/") != std::string::npos) return Text::ProductNameHoldsSlash;
    if (name == "." || name == "..") return Text::ProductNameNotAName;
    if (!IsValidUtf8(name)) return Text::PathNotText;
    if (HoldsForbidden(name)) return Text::PathForbiddenCharacter;
    return NameProblem(name);
}

bool IsPlainFullPath(const std::string& path)
{
    // The forbidden characters are looked for after the drive, whose own colon would fail the
    // test; a later colon, as in "C:\a:b", is still refused.
    return path.size() >= 3 && HasDrive(path) && path[2] == '\\' && !ClimbsUp(path) &&
           !HoldsForbidden(path.substr(2)) && path.find('/') == std::string::npos;
}

bool RestBelow(const std::string& path, const std::string& folder, std::string& rest)
{
    if (folder.empty() || path.size() < folder.size() || !SameText(path.substr(0, folder.size()), folder))
        return false;
    // The match must end at a separator, or "C:\App2" would count as below "C:\App". On a false
    // answer rest keeps its old value.
    if (path.size() > folder.size() && path[folder.size()] != '\\') return false;
    rest = path.substr(folder.size());
    return true;
}

bool IsInside(const std::string& path, const std::string& folder)
{
    if (!IsPlainFullPath(path) || !IsPlainFullPath(folder)) return false;
    // Trailing separators go, but three characters stay so that a drive's root remains "c:\" and
    // not "c:", which names no root.
    std::string base = ToLower(folder);
    while (base.size() > 3 && base.back() == '\\') base.pop_back();
    const std::string lower = ToLower(path);
    if (lower == base) return true;
    const std::string prefix = base.back() == '\\' ? base : base + "\\";
    return lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    // Without a backslash, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.find_last_of('\\') + 1);
}

}  // namespace zelph
