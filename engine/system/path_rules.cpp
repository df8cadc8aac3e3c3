/*
 * Judges paths and names by their text alone, without looking at the disk. The problem functions
 * return a phrase to follow the name of the offending text, or an empty string when they find
 * nothing. IsInside first puts both paths through IsPlainFullPath, so a malformed one counts as
 * outside.
 */
#include "engine/system/path_rules.h"

#include <cctype>

#include "engine/system/text_case.h"

namespace zelph {

namespace {

// Characters no file or folder name may hold, besides the separators.
bool Forbidden(char c)
{
    // Where char is signed, bytes from 128 up would be negative and fall under the control
    // character test without this cast.
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || c == '<' || c == '>' || c == '|' || c == '?' || c == '*' || c == '"' ||
           c == ':';
}

// Compares whole components: a\..\b climbs, a..b does not.
bool ClimbsUp(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        // After the last separator the search gives npos; the clamp makes the rest the final
        // component.
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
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

}  // namespace

std::string RelativePathProblem(const std::string& row)
{
    if (HasDrive(row) || (!row.empty() && (row[0] == '\\' || row[0] == '/')))
        return "is not relative to the drive's root";
    if (ClimbsUp(row)) return "climbs out of its folder with \"..\"";
    if (HoldsForbidden(row)) return "has a character Windows forbids in names";
    return "";
}

std::string ProductNameProblem(const std::string& name)
{
    if (name.empty()) return "is empty";
    if (name.find_first_of("\\/") != std::string::npos) return "holds a \"\\\" or \"/\"";
    if (name == "." || name == "..") return "is not a name";
    if (HoldsForbidden(name)) return "has a character Windows forbids in names";
    return "";
}

bool IsPlainFullPath(const std::string& path)
{
    // The drive's own colon would count as forbidden, so that check starts at index 2.
    return path.size() >= 3 && HasDrive(path) && path[2] == '\\' && !ClimbsUp(path) &&
           !HoldsForbidden(path.substr(2)) && path.find('/') == std::string::npos;
}

bool IsInside(const std::string& path, const std::string& folder)
{
    if (!IsPlainFullPath(path) || !IsPlainFullPath(folder)) return false;
    std::string base = ToLower(folder);
    while (base.size() > 3 && base.back() == '\\') base.pop_back();
    const std::string lower = ToLower(path);
    if (lower == base) return true;
    const std::string prefix = base.back() == '\\' ? base : base + "\\";
    return lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace zelph
