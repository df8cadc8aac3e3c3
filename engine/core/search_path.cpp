/*
 * Edits a ";"-separated list by the positions of its entries instead of splitting and rejoining
 * it, so that the untouched entries keep their bytes. Folders are compared through Plain, on both
 * sides, but the normalized form is never written back.
 */
#include "engine/core/search_path.h"

#include <vector>

#include "engine/text/text_case.h"

namespace zelph {

namespace {

struct Entry {
    std::size_t start, length;
};

std::vector<Entry> EntriesOf(const std::string& list)
{
    // There is at least one entry: an empty list gives one of length 0, and "a;;b" gives three.
    std::vector<Entry> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(';', start);
        entries.push_back({start, (end == std::string::npos ? list.size() : end) - start});
        if (end == std::string::npos) return entries;
        start = end + 1;
    }
}

std::string Plain(std::string folder)
{
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == ' ')) folder.pop_back();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
    return folder;
}

bool Names(const std::string& list, const Entry& entry, const std::string& folder)
{
    return SameText(Plain(list.substr(entry.start, entry.length)), Plain(folder));
}

}  // namespace

bool PathListNames(const std::string& list, const std::string& folder)
{
    for (const Entry& entry : EntriesOf(list))
        if (Names(list, entry, folder)) return true;
    return false;
}

std::optional<std::string> PathListWith(const std::string& list, const std::string& folder)
{
    if (PathListNames(list, folder)) return std::nullopt;
    // Always joined by a ";" of its own, so that taking it out again gives the list as it was.
    if (list.empty()) return folder;
    return list + ";" + folder;
}

std::optional<std::string> PathListWithout(const std::string& list, const std::string& folder)
{
    const std::vector<Entry> entries = EntriesOf(list);
    // Searched from the end, where PathListWith puts its entry, so an earlier duplicate stays.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (!Names(list, entries[i], folder)) continue;
        // The separator before it goes with it; the first entry takes the one after it.
        const Entry& entry = entries[i];
        // Taking B out of "A;B;C" joins "A" and ";C".
        if (i > 0) return list.substr(0, entry.start - 1) + list.substr(entry.start + entry.length);
        // For a sole entry, length + 1 lies past the end, where substr would throw; the minimum
        // gives an empty list instead.
        return list.substr(std::min(list.size(), entry.length + 1));
    }
    return std::nullopt;
}

}  // namespace zelph
