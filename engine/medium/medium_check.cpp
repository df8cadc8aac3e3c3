/*
 * Turns a medium that was already read into a report of text lines and a count of problems.
 * CheckMedium takes one Checker through the licence, logo, lists, files, shortcut template and
 * script, then adds the refusals handed to it. A problem does not end the check: a list that could
 * not be read is reported and goes on as an empty one. The verdict is drawn from the count, so it
 * has to come after every other step. The logo is read here, as the Medium value does not hold it.
 */
#include "engine/medium/medium_check.h"

#include <set>

#include "engine/core/errors.h"
#include "engine/medium/setup_script.h"
#include "engine/medium/shortcut_template.h"
#include "engine/platform/file_services.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// Gathers the findings of one check in `report`, in the order its methods are called.
class Checker {
public:
    MediumReport report;

    void Info(const std::string& text) { report.lines.push_back(text); }
    // The count rises here together with the marked line, so the two agree. WouldInstall rests on
    // the count alone; a finding passed to Info does not stop a medium.
    void Problem(const std::string& text)
    {
        report.lines.push_back("PROBLEM: " + text);
        ++report.problems;
    }

    // The rows of a list, or none (and a problem) when it could not be read.
    Rows List(const char* name, const Outcome<Rows>& list)
    {
        if (!list.Ok()) {
            Problem(std::string(name) + ": " + list.FailureText());
            return {};
        }
        Info(std::string(name) + ": " + std::to_string(list.value.size()) + " rows");
        return list.value;
    }

    void Product(const Rows& folders)
    {
        if (folders.empty())
            Problem(English().Say(Text::MediumFoldersEmpty));
        else
            Info("Product: " + folders[0]);
    }

    // Too few sources is a problem, since some targets would have nothing to copy; too many is
    // only noted. `targets` and `sources` must be the rows of the same `medium`, because its sizes
    // are matched to them by index.
    void Files(const Medium& medium, const Rows& targets, const Rows& sources)
    {
        if (sources.size() < targets.size())
            Problem(English().Say(FewerSourcesText(sources.size(), targets.size())));
        else if (sources.size() > targets.size())
            Info("Source.inf has " + std::to_string(sources.size() - targets.size()) +
                 " rows more than Target.inf; they are not used");
        std::int64_t total = 0;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::string row = "Target.inf row " + std::to_string(i + 1);
            // The sizes end with the shorter list. With 5 targets and 3 sources, rows 4 and 5 are
            // passed over here, having been reported in one problem above. This also keeps
            // sources[i] below within its list.
            if (i >= medium.sizes.size()) continue;
            if (medium.sizes[i].Ok())
                total += medium.sizes[i].value;
            else
                Problem(row + ": source " + sources[i] + ": " + medium.sizes[i].FailureText());
        }
        // The total covers only the sources whose size could be read. A kilo byte is 1000 bytes
        // here and the division rounds down, so 2999 bytes show as 2.
        Info("Total size: " + std::to_string(total) + " bytes (" + std::to_string(total / 1000) +
             "  kilo bytes)");
    }

    void Template(const Outcome<std::string>& shortcutTemplate, const std::string& drive)
    {
        // Get raises the failure kept from reading the template, so an unreadable file ends in the
        // same handler as an error met while looking through its bytes.
        try {
            const std::string& bytes = shortcutTemplate.Get();
            std::size_t narrow = 0, wide = 0;
            // Every byte offset is tried, as a pair need not start at an even one. When `drive` is
            // not exactly one character the loop does not run, both counts stay 0 and the note
            // below is given.
            for (std::size_t p = 0; drive.size() == 1 && p < bytes.size(); ++p) {
                const DrivePair pair = DrivePairAt(bytes, p, drive[0]);
                narrow += pair == DrivePair::Narrow;
                wide += pair == DrivePair::Wide;
            }
            Info(std::string(kIconFile) + ": " + std::to_string(bytes.size()) + " bytes; drive pairs " +
                 drive + ": " + std::to_string(narrow) + " (8-bit), " + std::to_string(wide) +
                 " (UTF-16)");
            // A template may mean a fixed place (a program of the system's): the installation
            // writes its shortcuts as they are, so the check says so and does not refuse it.
            if (narrow + wide == 0)
                Info("Note: " + std::string(kIconFile) + " names no path on drive " + drive +
                     ": the shortcuts would not follow the chosen drive");
        } catch (const SetupError& error) {
            Problem(std::string(kIconFile) + ": " + error.what());
        }
    }

    void Script(const Medium& medium)
    {
        // True for a script that could not be read as well, so only a medium without one, or with
        // an empty one, returns here.
        if (!medium.HasSetupScript()) return;
        std::vector<Message> refusals;
        // Fills `refusals`, so it has to run before they are reported. The summary below is given
        // even when there are some, and counts what the returned script holds.
        const SetupScript script = MediumScript(medium, ListsOf(medium), refusals);
        for (const Message& refusal : refusals) Problem(English().Say(refusal));
        Info(std::string(kSetupScriptFile) + ": " + std::to_string(script.shortcuts.size()) + " more shortcuts, " +
             std::to_string(script.pathFolders.size()) + " folders on PATH, " + std::to_string(script.fileTypes.size()) +
             " file types, " + std::to_string(script.values.size()) + " registry values, " +
             (script.runAfter ? "a program offered at the end, " : "") + std::to_string(script.prerequisites.size()) +
             " prerequisites");
    }
};

}  // namespace

MediumReport CheckMedium(const Medium& medium, const MediumSource& source, const LogoCheck& checkLogo,
                         const std::string& templateDrive, const std::vector<Message>& placeRefusals)
{
    Checker check;
    check.Info("Medium: " + medium.folder);
    check.List("License.txt", medium.license);
    // Reading and checking share one handler: a missing logo and one that cannot be shown each
    // become a problem. The "usable" line is reached only when `checkLogo` returned without
    // raising.
    try {
        checkLogo(kLogoFile, source.ReadWhole(kLogoFile));
        check.Info("Logo.bmp: usable");
    } catch (const SetupError& error) {
        check.Problem(std::string("Logo.bmp: ") + error.what());
    }
    // These are the rows, or none for a list that failed, so the steps below need not ask again
    // whether reading succeeded.
    const Rows targets = check.List("Target.inf", medium.targets);
    const Rows sources = check.List("Source.inf", medium.sources);
    const Rows folders = check.List("Folders.inf", medium.folders);
    check.Product(folders);
    // An empty Folders.inf is said once, above, not again as an empty name.
    for (const Message& refusal : Refusals(medium.ProductName(), targets, folders))
        if (!folders.empty() || refusal.Key() != Text::MediumNoProductName) check.Problem(English().Say(refusal));
    check.Files(medium, targets, sources);
    check.Template(medium.shortcutTemplate, templateDrive);
    check.Script(medium);
    for (const Message& refusal : placeRefusals) check.Problem(English().Say(refusal));
    // Has to stay last: a problem added after it would not be in the verdict or its number.
    check.Info(check.report.WouldInstall()
                   ? "The medium would install."
                   : "The medium would not install: " + std::to_string(check.report.problems) +
                         " problem(s).");
    return check.report;
}

}  // namespace zelph
