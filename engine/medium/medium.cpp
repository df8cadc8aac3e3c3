/*
 * Reads a medium's lists, licence, script and source sizes into one value, and judges whether its
 * rows can be installed. The two halves are separate: ReadMedium keeps what a failed read threw
 * beside an empty value, while Refusals opens no file and looks only at the rows it is given. One
 * unreadable list therefore does not hide what the others hold. The collision and folder checks
 * compare paths through ToLower, so rows that differ only in case count as the same path.
 */
#include "engine/medium/medium.h"

#include <map>
#include <set>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/formats/record.h"
#include "engine/medium/medium_source.h"
#include "engine/medium/setup_script.h"
#include "engine/platform/file_services.h"
#include "engine/text/language_files.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"
#include "engine/text/text_lines.h"

namespace zelph {

namespace {

// Runs `read` and keeps either its result or the exception it threw. After a failure `value` stays
// as it was built, so code that reads it without asking Ok() sees an empty list, an empty string
// or a size of 0.
template <class Read>
auto Attempt(Read read) -> Outcome<decltype(read())>
{
    Outcome<decltype(read())> outcome;
    try {
        outcome.value = read();
    } catch (const std::exception&) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

// `i` is the index from 0; the message counts rows from 1, as the reports do.
Message RowRefusal(const char* list, std::size_t i, const std::string& row, Message problem)
{
    return Message(Text::MediumRow, {list, Message::Count(static_cast<std::int64_t>(i + 1)), ShownPath(row),
                                     std::move(problem)});
}

void RowRefusals(std::vector<Message>& refusals, const char* list, const Rows& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The test looks at the list's name too, so an empty row of Target.inf is not passed over
        // here but judged like any other.
        if (SkipsFolderRow(list, i, rows[i])) continue;
        PathProblem problem = RelativePathProblem(rows[i]);
        // Asked only when the path itself has no problem, so a row gets at most one refusal from
        // this loop.
        if (!problem) problem = InstalledLengthProblem(rows[i]);
        if (problem) refusals.push_back(RowRefusal(list, i, rows[i], *problem));
    }
}

// A file the installation would write over something else it writes: a folder it makes, its own
// record, or the file of an earlier row.
void CollisionRefusals(std::vector<Message>& refusals, const std::string& productName, const Rows& targets,
                       const Rows& folders)
{
    const std::string record = ToLower(productName + "\\" + kRecordName);
    const std::string uninstaller = ToLower(productName + "\\" + kUninstallerName);
    // Maps a lower-case path to the row of Target.inf that first claimed it, counted from 1. The
    // value 0 is kept for folders, which is why targets are entered as i + 1.
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string name = ToLower(folders[i]);
        if (name == record || name == record + kRecordWorkingSuffix || name == uninstaller)
            refusals.push_back(RowRefusal("Folders.inf", i, folders[i], Text::RowWrittenByInstallation));
        seen.emplace(name, 0);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string name = ToLower(targets[i]);
        // emplace leaves an existing entry alone, so each repeat is reported against the first row
        // with that path. If rows 2, 5 and 7 name the same file, the refusals for 5 and 7 both
        // point to row 2.
        const auto [earlier, first] = seen.emplace(name, i + 1);
        if (name == ToLower(productName) || (!first && earlier->second == 0))
            refusals.push_back(RowRefusal("Target.inf", i, targets[i], Text::RowMadeByInstallation));
        else if (name == record || name == record + kRecordWorkingSuffix)
            refusals.push_back(RowRefusal("Target.inf", i, targets[i], Text::RowIsTheRecord));
        else if (!first)
            refusals.push_back(RowRefusal(
                "Target.inf", i, targets[i],
                Message(Text::RowSameFile, {Message::Count(static_cast<std::int64_t>(earlier->second))})));
    }
}

// Folders are made one level at a time, in the list's order, and files go only into folders the
// list makes: a folder listed before its parent, or a file in a folder the list does not make,
// would be left out or fail half-way through the copy.
void FolderRefusals(std::vector<Message>& refusals, const Rows& targets, const Rows& folders)
{
    // Grows in list order. The first loop thus asks whether a parent was listed earlier, the
    // second, run when the set is full, whether a folder is listed at all. With the rows App,
    // App\Data\Logs, App\Data the second is refused, as App\Data is not yet in the set.
    std::set<std::string> made;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (SkipsFolderRow(kFoldersFile, i, folders[i])) continue;
        const std::string parent = FolderOf(folders[i]);
        if (!parent.empty() && !made.count(ToLower(parent)))
            refusals.push_back(RowRefusal(kFoldersFile, i, folders[i], Message(Text::RowBeforeParent, {ShownPath(parent)})));
        // A refused folder is entered as well, so the folders and files below it are not refused
        // again for the same cause.
        made.insert(ToLower(folders[i]));
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string folder = FolderOf(targets[i]);
        if (!folder.empty() && !made.count(ToLower(folder)))
            refusals.push_back(RowRefusal(kTargetFile, i, targets[i], Message(Text::RowFolderNotMade, {ShownPath(folder)})));
    }
}

}  // namespace

// An exception_ptr gives up its message only when thrown and caught, so this goes through Get.
// Without a failure the text is empty.
template <class T>
std::string Outcome<T>::FailureText() const
{
    try {
        Get();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// FailureText has its body in this file only. A further type whose FailureText is called from
// another file needs its own line here, or the program does not link.
template struct Outcome<Rows>;
template struct Outcome<std::int64_t>;
template struct Outcome<std::string>;

// An unreadable list gives "" just as an empty one does; a caller that must tell them apart asks
// `folders` itself.
std::string Medium::ProductName() const
{
    return folders.Ok() && !folders.value.empty() ? folders.value[0] : "";
}

// The first entry of LanguageFiles is left out, so English has to stay first in that list.
// ReadMedium compares these names with one ending in ".txt", so `file.name` must bring that ending
// along.
std::vector<std::string> TranslatedLicenseNames()
{
    std::vector<std::string> names;
    for (const LanguageFile& file : LanguageFiles().subspan(1))
        names.push_back("License." + std::string(file.name));
    return names;
}

// The order matters: the licence's name is settled before the licence is read, and both lists are
// read before the sizes, which follow their rows.
Medium ReadMedium(const MediumSource& source, const std::string& languageCode)
{
    Medium medium;
    medium.folder = source.Where();
    for (const std::string& name : TranslatedLicenseNames()) {
        try {
            source.SizeOf(name);
        } catch (const SetupError&) {
            continue;  // the medium has no licence in that language
        }
        medium.translatedLicenses.push_back(name);
        // With no match, as with an empty language code, `licenseFile` keeps its default,
        // License.txt.
        if (name == "License." + languageCode + ".txt") medium.licenseFile = name;
    }
    // Decoding and splitting run inside Attempt too, so a failure there is kept like a failed
    // read.
    auto list = [&](const char* name) {
        return Attempt([&] { return SplitRows(DecodeText(source.ReadWhole(name))); });
    };
    // The licence is held whole, a row each: a vendor's text, not a book.
    medium.license = Attempt([&] {
        std::int64_t size = 0;
        try {
            size = source.SizeOf(medium.licenseFile);
        } catch (const SetupError&) {
            // Reading it says why it cannot be read.
        }
        // The size is asked first so that an oversized file is not loaded at all. Exactly 4 MiB
        // (4194304 bytes) still passes. If the size could not be had it is still 0, and the read
        // below raises the failure.
        if (size > kLargestLicense)
            throw SetupError(medium.licenseFile + " is larger than the " + std::to_string(kLargestLicense >> 20) +
                             " MiB a licence may be");
        return SplitRows(DecodeText(source.ReadWhole(medium.licenseFile)));
    });
    medium.targets = list(kTargetFile);
    medium.sources = list(kSourceFile);
    medium.folders = list(kFoldersFile);
    medium.shortcutTemplate = Attempt([&] { return source.ReadWhole(kIconFile); });
    bool hasScript = true;
    try {
        source.SizeOf(kSetupScriptFile);
    } catch (const SetupError&) {
        hasScript = false;  // a medium without one installs its files only
    }
    // Without a script the outcome stays untouched, without failure and empty, which
    // HasSetupScript takes as none. Attempting the read anyway would turn an absent script into a
    // failure.
    if (hasScript) medium.setupScript = Attempt([&] { return source.ReadWhole(kSetupScriptFile); });
    // The shorter list sets the count: 10 targets and 8 sources give 8 sizes. A list that failed
    // has no rows, so then there are none.
    const std::size_t rows = std::min(medium.targets.value.size(), medium.sources.value.size());
    medium.sizes.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i)
        medium.sizes.push_back(
            Attempt([&] { return source.SizeOf(medium.sources.value[i]); }));
    return medium;
}

Message FewerSourcesText(std::size_t sources, std::size_t targets)
{
    return Message(Text::MediumFewerSources, {std::to_string(sources), std::to_string(targets)});
}

// Row 0 is the product's name and is not passed over, so an empty one still meets the path check.
bool SkipsFolderRow(const std::string& list, std::size_t index, const std::string& row)
{
    return list == kFoldersFile && index > 0 && row.empty();
}

std::vector<Message> Refusals(const std::string& productName, const Rows& targets, const Rows& folders)
{
    std::vector<Message> refusals;
    // An empty name has a message key of its own, by which CheckMedium recognises this refusal and
    // leaves it out when the whole list is empty.
    if (PathProblem problem = ProductNameProblem(productName))
        refusals.push_back(productName.empty() ? Message(Text::MediumNoProductName, {*problem})
                                               : Message(Text::MediumProductName, {productName, *problem}));
    RowRefusals(refusals, "Target.inf", targets);
    RowRefusals(refusals, "Folders.inf", folders);
    CollisionRefusals(refusals, productName, targets, folders);
    FolderRefusals(refusals, targets, folders);
    return refusals;
}

}  // namespace zelph
