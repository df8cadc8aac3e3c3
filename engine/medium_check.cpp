/*
 * Tries out the medium in the working directory and gathers what it finds as lines of text with a
 * count of problems. CheckMedium loads the lists and hands their rows to the Checker's steps,
 * which hold them against each other and against the files they name. A SetupError caught in a
 * step becomes a problem line, so one unreadable file does not end the check and a single run
 * tells as much as it can.
 */
#include "engine/medium_check.h"

#include <set>

#include "engine/errors.h"
#include "engine/file_services.h"
#include "engine/install.h"
#include "engine/shortcuts.h"
#include "engine/text_case.h"
#include "engine/text_lines.h"

namespace zelph {

namespace {

// The folder a path lies in, or "" at the top.
std::string ParentOf(const std::string& path)
{
    // Only the backslash separates here: "App\Bin\a.exe" gives "App\Bin".
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

class Checker {
public:
    // The count rises only in Problem(), so it equals the number of PROBLEM lines.
    MediumReport report;

    void Info(const std::string& text) { report.lines.push_back(text); }
    void Problem(const std::string& text)
    {
        report.lines.push_back("PROBLEM: " + text);
        ++report.problems;
    }

    // The rows of a list file, or none (and a problem) when it cannot be read.
    std::vector<std::string> List(const char* name)
    {
        // A list that fails to load looks like an empty one to the later steps, so one cause can
        // give two problems: an unreadable Folders.inf is reported here and again as empty by
        // Folders().
        try {
            std::vector<std::string> rows = LoadRows(JoinSource(name));
            Info(std::string(name) + ": " + std::to_string(rows.size()) + " rows");
            return rows;
        } catch (const SetupError& error) {
            Problem(std::string(name) + ": " + error.what());
            return {};
        }
    }

    void Names(const char* list, const std::vector<std::string>& rows)
    {
        // The backslash is not in the set because rows are paths. Row numbers in messages count
        // from 1.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].find_first_of("<>|?*\"") != std::string::npos)
                Problem(std::string(list) + " row " + std::to_string(i + 1) + " (" + rows[i] +
                        ") has a character Windows forbids in names");
    }

    void Folders(const std::vector<std::string>& folders)
    {
        if (folders.empty()) {
            Problem("Folders.inf is empty: its first row must name the product's folder");
            return;
        }
        Info("Product: " + folders[0]);
        std::set<std::string> listed;
        // The set holds only earlier rows, since a row's own name goes in after its test. With
        // "App", "App\Bin\X", "App\Bin" the second row is a problem, although its parent follows.
        // Names are lowered first, so "app\Bin" finds "App".
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::string parent = ParentOf(folders[i]);
            if (!parent.empty() && !listed.count(ToLower(parent)))
                Problem("Folders.inf row " + std::to_string(i + 1) + " (" + folders[i] +
                        ") comes before its parent " + parent + " is listed");
            listed.insert(ToLower(folders[i]));
        }
    }

    void Files(const std::vector<std::string>& targets, const std::vector<std::string>& sources,
               const std::vector<std::string>& folders)
    {
        // Row i of Source.inf supplies row i of Target.inf, so missing rows leave targets without
        // a file, while surplus rows do no harm.
        if (sources.size() < targets.size())
            Problem("Source.inf has " + std::to_string(sources.size()) + " rows, fewer than the " +
                    std::to_string(targets.size()) + " of Target.inf");
        else if (sources.size() > targets.size())
            Info("Source.inf has " + std::to_string(sources.size() - targets.size()) +
                 " rows more than Target.inf; they are not used");
        // Unlike in Folders(), order does not matter here: the set is complete before the first
        // target is looked up.
        std::set<std::string> created;
        for (const std::string& folder : folders) created.insert(ToLower(folder));
        std::int64_t total = 0;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::string row = "Target.inf row " + std::to_string(i + 1);
            const std::string folder = ParentOf(targets[i]);
            if (!folder.empty() && !created.count(ToLower(folder)))
                Problem(row + " (" + targets[i] + "): its folder " + folder +
                        " is not created by Folders.inf");
            // The shortfall was reported once above; skipping keeps the index inside `sources`
            // while the folder test still covers these targets.
            if (i >= sources.size()) continue;
            try {
                // Asking for the size also proves that the source can be found. One that fails
                // adds nothing to the total.
                total += FileSize(JoinSource(sources[i]));
            } catch (const SetupError& error) {
                Problem(row + ": source " + sources[i] + ": " + error.what());
            }
        }
        // The division drops the remainder: 1999 bytes are shown as 1.
        Info("Total size: " + std::to_string(total) + " bytes (" + std::to_string(total / 1000) +
             "  kilo bytes)");
    }

    void Template(const std::string& drive)
    {
        try {
            const std::string bytes = ReadWholeFile(JoinSource(Run.IconFile));
            std::size_t narrow = 0, wide = 0;
            // A `drive` that is not exactly one character skips the loop, so both counts stay 0
            // and the problem below is reported. The letter is matched with its case: "c:" does
            // not count for drive C.
            for (std::size_t p = 0; drive.size() == 1 && p < bytes.size(); ++p) {
                const DrivePair pair = DrivePairAt(bytes, p, drive[0]);
                narrow += pair == DrivePair::Narrow;
                wide += pair == DrivePair::Wide;
            }
            Info(Run.IconFile + ": " + std::to_string(bytes.size()) + " bytes; drive pairs " +
                 drive + ": " + std::to_string(narrow) + " (8-bit), " + std::to_string(wide) +
                 " (UTF-16)");
            if (narrow + wide == 0)
                Problem(Run.IconFile + " names no path on drive " + drive +
                        ": the shortcuts would not follow the chosen drive");
        } catch (const SetupError& error) {
            Problem(Run.IconFile + ": " + error.what());
        }
    }
};

}  // namespace

MediumReport CheckMedium(const LogoCheck& checkLogo, const std::string& templateDrive)
{
    // Run is shared state and keeps this folder after the check returns. It is set ahead of the
    // steps, which build their paths with JoinSource.
    Run.SourceDir = CurrentDirectory();
    Checker check;
    check.Info("Medium: " + Run.SourceDir);
    // The rows are not needed; the call shows whether the file loads and notes its row count.
    check.List("License.txt");
    try {
        // The caller supplies the logo test, which reports an unusable picture by throwing
        // SetupError.
        checkLogo(JoinSource("Logo.bmp"));
        check.Info("Logo.bmp: usable");
    } catch (const SetupError& error) {
        check.Problem(std::string("Logo.bmp: ") + error.what());
    }
    const std::vector<std::string> targets = check.List("Target.inf");
    const std::vector<std::string> sources = check.List("Source.inf");
    const std::vector<std::string> folders = check.List("Folders.inf");
    check.Names("Target.inf", targets);
    check.Names("Folders.inf", folders);
    check.Folders(folders);
    check.Files(targets, sources, folders);
    check.Template(templateDrive);
    // The verdict goes in through Info, so it does not alter the count it states.
    check.Info(check.report.WouldInstall()
                   ? "The medium would install."
                   : "The medium would not install: " + std::to_string(check.report.problems) +
                         " problem(s).");
    return check.report;
}

}  // namespace zelph
