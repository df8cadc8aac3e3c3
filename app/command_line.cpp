/*
 * Turns the raw command line into one CommandLine record and holds the two usage texts.
 * ArgumentsOf cuts off the program's name, SplitArguments makes words of the rest, and
 * ParseCommandLine hands them one by one to ReadArgument, which writes into the shared record.
 * Problems travel in line.error rather than as exceptions: the first one stops further reading,
 * and the other fields may then be half filled. A caller therefore looks at error before it uses
 * anything else.
 */
#include "app/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>

#include "engine/platform/handle_owners.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

bool IsDriveLetter(char c)
{
    // The cast matters: isalpha is undefined for a negative char, which a byte of a non-ASCII
    // UTF-8 character can be.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Switches package managers pass to every installer of this kind; they change nothing here.
bool AcceptedAndIgnored(const std::string& name, bool hasValue)
{
    static const char* const kFlags[] = {
        "SP-", "NORESTART", "NOCANCEL", "LOGCLOSEAPPLICATIONS", "RESTARTAPPLICATIONS"};
    // A listed flag with a value, such as /NORESTART=1, gives false and so ends as an unknown
    // switch.
    for (const char* flag : kFlags)
        if (name == flag) return !hasValue;
    return false;
}

// An exit code as a package manager names one: a whole number the system can return.
std::optional<int> ExitCodeValue(const std::string& value)
{
    // Digits alone, so no sign or blank gets through. Nine of them at most keep the value at or
    // below 999999999, which fits a 32-bit int, so stoi cannot throw.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(value);
}

// Takes "d", "d:" and "d:\" and gives 'D' for each; a longer path such as "d:\apps" gives nothing.
// The size tests come first, so drive[0] is not read from an empty value.
std::optional<char> DriveOf(const std::string& value)
{
    const std::string drive = ToUpper(value);
    if ((drive.size() == 1 || (drive.size() == 2 && drive[1] == ':') ||
         (drive.size() == 3 && drive.substr(1) == ":\\")) && IsDriveLetter(drive[0]))
        return drive[0];
    return std::nullopt;
}

// /TASKS= (the tasks chosen, all others left out) or /MERGETASKS= (added to the default ones, a
// "!" in front leaves one out), as a comma-separated list. The one task is the desktop shortcut.
bool ReadTasks(CommandLine& line, const std::string& argument, const std::string& value, bool merge)
{
    // /TASKS= replaces the default choice, so it starts from nothing chosen: an empty list leaves
    // the shortcut out. /MERGETASKS= starts from what the record already holds.
    if (!merge) line.desktopIcon = false;
    std::size_t start = 0;
    while (start <= value.size()) {
        // The end of the value counts as a last comma. For "a,b" the first pass has comma 1 and
        // start 2, the second has comma 3 and start 4, which is past the size and ends the loop.
        const std::size_t comma = std::min(value.find(',', start), value.size());
        std::string task = ToLower(value.substr(start, comma - start));
        start = comma + 1;
        // For an item of blanks alone the search gives npos and the erase empties it; on the next
        // line npos + 1 wraps to 0, which is harmless on an empty string.
        task.erase(0, task.find_first_not_of(' '));
        task.erase(task.find_last_not_of(' ') + 1);
        if (task.empty()) continue;
        // Only a merge knows "!". In /TASKS= it stays part of the name, so "!desktopicon" is an
        // unknown task there.
        const bool leaveOut = merge && task[0] == '!';
        if (leaveOut) task.erase(0, 1);
        if (task != "desktopicon") {
            line.error = "Unknown task \"" + task + "\" in " + argument + " (the one task is desktopicon)";
            return false;
        }
        // When the task is named more than once, the last mention decides.
        line.desktopIcon = !leaveOut;
    }
    return true;
}

// Reads one argument into `line`; false when it is not understood (line.error says why).
bool ReadArgument(CommandLine& line, const std::string& argument)
{
    using Talk = CommandLine::Talk;
    // An empty argument or a lone "/" or "-" is no switch and is refused as an unknown argument.
    const bool isSwitch = argument.size() > 1 && (argument[0] == '/' || argument[0] == '-');
    if (!isSwitch) {
        line.error = "Unknown argument: " + argument;
        return false;
    }
    const std::size_t equals = argument.find('=');
    const bool hasValue = equals != std::string::npos;
    // The name starts after the "/" or "-", hence equals - 1: in "/DIR=C:\X" the sign is at 4 and
    // the name is the 3 characters "DIR". Only the name is uppercased; the value keeps its case
    // and any further "=".
    const std::string name = ToUpper(argument.substr(1, hasValue ? equals - 1 : std::string::npos));
    const std::string value = hasValue ? argument.substr(equals + 1) : "";
    if (name == "SILENT" && !hasValue) {
        // /VERYSILENT wins over /SILENT in either order, so this must not lower a talk already
        // set.
        if (line.talk == Talk::Windows) line.talk = Talk::Silent;
    } else if (name == "VERYSILENT" && !hasValue) {
        line.talk = Talk::VerySilent;
    } else if (name == "SUPPRESSMSGBOXES" && !hasValue) {
        line.suppressMessageBoxes = true;
    } else if (name == "DRIVE" && hasValue && DriveOf(value)) {
        line.drive = DriveOf(value);
    } else if (name == "DRIVE") {
        // Reached when the branch above found no value or no usable drive, so this branch has to
        // stay below it. /RESTARTEXITCODE is paired the same way.
        line.error = "Not a drive letter: " + argument;
    } else if (name == "DIR" && hasValue && !value.empty()) {
        line.dir = value;
    } else if (name == "LOG") {
        // /LOG= with nothing after it means the same as /LOG: the path stays empty and the default
        // file is used.
        line.log = true;
        line.logPath = value;
    } else if (name == "CHECK" && !hasValue) {
        line.action = CommandLine::Action::Check;
    } else if (name == "EXTRACT" && hasValue && !value.empty()) {
        // /CHECK wins over /EXTRACT whichever comes first.
        if (line.action != CommandLine::Action::Check) line.action = CommandLine::Action::Extract;
        line.extractTo = value;
    } else if (name == "RESTARTEXITCODE" && hasValue && ExitCodeValue(value)) {
        line.restartExitCode = ExitCodeValue(value);
    } else if (name == "RESTARTEXITCODE") {
        line.error = "Not an exit code: " + argument;
    } else if (name == "LANG" && hasValue) {
        line.language = value;
    } else if (name == "NOICONS" && !hasValue) {
        line.noIcons = true;
    } else if (name == "NODESKTOPICON" && !hasValue) {
        line.desktopIcon = false;
    } else if ((name == "TASKS" || name == "MERGETASKS") && hasValue) {
        // The result can be dropped because a failure is also in line.error, which the return at
        // the end reads.
        ReadTasks(line, argument, value, name == "MERGETASKS");
    } else if ((name == "ALLUSERS" || name == "CURRENTUSER") && !hasValue) {
        const InstallScope scope = name == "ALLUSERS" ? InstallScope::Machine : InstallScope::User;
        // The same switch twice is fine; only two different scopes conflict.
        if (line.scope && *line.scope != scope) line.error = "/ALLUSERS and /CURRENTUSER do not go together";
        line.scope = scope;
    } else if ("/" + name == kStartedElevatedSwitch && !hasValue) {
        line.startedElevated = true;
    } else if (name == "ALLOWDOWNGRADE" && !hasValue) {
        line.allowDowngrade = true;
    } else if (name == "RUN" && !hasValue) {
        line.startAfter = true;
    } else if ((name == "CLOSEAPPLICATIONS" || name == "FORCECLOSEAPPLICATIONS") && !hasValue) {
        // Once /NOCLOSEAPPLICATIONS is read, neither switch changes it. Between the other two the
        // last one given holds.
        if (line.closing != CommandLine::Closing::Never)
            line.closing = name[0] == 'F' ? CommandLine::Closing::Force : CommandLine::Closing::Close;
    } else if (name == "NOCLOSEAPPLICATIONS" && !hasValue) {
        line.closing = CommandLine::Closing::Never;
    } else if (name == "NORESTARTAPPLICATIONS" && !hasValue) {
        line.restartApplications = false;
    } else if (!AcceptedAndIgnored(name, hasValue)) {
        // Known switches in the wrong form end here as well, such as /SILENT=1 or /DIR without a
        // folder.
        line.error = "Unknown switch: " + argument;
    }
    return line.error.empty();
}

}  // namespace

std::string WholeCommandLine()
{
    return Utf8(GetCommandLineW());
}

std::vector<std::string> ProgramArguments()
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    // CommandLineToArgvW leaves the block to its caller to free, so it gets its owner before
    // push_back can throw.
    const LocalMemory owned(words);
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program's name; a null result from a failed split gives an empty
    // list.
    for (int i = 1; words && i < count; ++i) arguments.push_back(Utf8(words[i]));
    return arguments;
}

// Blanks inside quotes belong to the program's name. The rest comes back untouched, with its
// leading blank and its quotes: "C:\My Setup.exe" /SILENT gives " /SILENT". Main relies on that
// when it passes the arguments on to the elevated run.
std::string ArgumentsOf(const std::string& line)
{
    std::size_t at = 0;
    bool quoted = false;
    while (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
        if (line[at] == '"') quoted = !quoted;
        ++at;
    }
    return line.substr(at);
}

const char kUsage[] =
    "Usage: Setup.exe [switches]\n"
    "Without switches the setup window opens and you choose the drive.\n"
    "  /SILENT             show only a small progress window; install by yourself, then close\n"
    "  /VERYSILENT         show no window at all\n"
    "  /SUPPRESSMSGBOXES   with either: no message box waits; messages go to the log and\n"
    "                      to standard error\n"
    "  /DRIVE=X            install on drive X (default C)\n"
    "  /DIR=\"X:\\...\"       the product's folder, on any local drive (a drive root: the\n"
    "                      product's folder there); with /SILENT or /VERYSILENT\n"
    "  /ALLUSERS           install for every user of the machine (the default for a\n"
    "                      first installation; asks for administrator rights)\n"
    "  /CURRENTUSER        install for this user only, in their own folders, without\n"
    "                      administrator rights (an upgrade keeps the installed scope)\n"
    "  /NOICONS            no Start-menu group (the desktop shortcut stays)\n"
    "  /NODESKTOPICON      no desktop shortcut (the Start-menu group stays); so do\n"
    "                      /MERGETASKS=\"!desktopicon\" and /TASKS= without desktopicon\n"
    "  /ALLOWDOWNGRADE     install this version over a newer one that is installed\n"
    "  /RUN                with /SILENT or /VERYSILENT: start the program the medium\n"
    "                      offers at the end, as the windows offer it\n"
    "  /LOG[=\"file\"]       write a log (default: a file in the temporary folder)\n"
    "  /CHECK              check the medium (carried, or in the working directory),\n"
    "                      install nothing (whatever else is given)\n"
    "  /EXTRACT=\"folder\"   a one-file setup writes its medium there, installs nothing\n"
    "  /CLOSEAPPLICATIONS  programs that use files to be replaced are closed (the default\n"
    "                      of /SILENT and /VERYSILENT; the windows ask) and started again\n"
    "  /FORCECLOSEAPPLICATIONS   the same, without waiting for them to agree\n"
    "  /NOCLOSEAPPLICATIONS      nothing is closed; files in use are replaced at the restart\n"
    "  /NORESTARTAPPLICATIONS    what was closed is not started again\n"
    "  /LANG=x             the windows' language: a code (de, pt-BR, zh-Hans) or a name\n"
    "                      (german, brazilianportuguese); else the display language's\n"
    "  /RESTARTEXITCODE=n  end with n instead of 3010 when the restart finishes the work\n"
    "  /SP- /NORESTART /NOCANCEL /RESTARTAPPLICATIONS /LOGCLOSEAPPLICATIONS\n"
    "                      accepted, change nothing\n"
    "  /? /HELP            this text\n"
    "Exit codes: 0 success, 1 could not start, 3 medium unreadable or refused,\n"
    "4 installation failed, 7 not enough disk space, 1618 another setup or removal of\n"
    "the product was running (an unattended run waits 30 seconds for it first), 1638 a\n"
    "newer version is installed, 3010 installed, and files in use are replaced when\n"
    "Windows restarts.\n";

const char kUninstallUsage[] =
    "Usage: Unset.exe [switches]\n"
    "Without switches a message box asks before anything is removed.\n"
    "  /SILENT             show progress, ask nothing\n"
    "  /VERYSILENT         show no window at all\n"
    "  /SUPPRESSMSGBOXES   no message box waits; messages go to the log and standard error\n"
    "  /LOG[=\"file\"]       write a log (default: a file in the temporary folder)\n"
    "  /LANG=x             the windows' language (default: the one the setup spoke)\n"
    "  /RESTARTEXITCODE=n  end with n instead of 3010\n"
    "  /NORESTART and the other switches of Setup.exe   accepted, change nothing\n"
    "Exit codes: 0 removed, 1 could not start (bad switch, no or changed install record),\n"
    "2 the user said No, 4 a failure during removal, 1618 another setup or removal of the\n"
    "product was running (an unattended run waits 30 seconds for it first), 3010 removed,\n"
    "and files in use are removed when Windows restarts.\n";

// A backslash is an ordinary character here: /DIR="D:\My Folder\" becomes /DIR=D:\My Folder\,
// where CommandLineToArgvW would read \" as a literal quote. A quote left open runs to the end of
// the line.
std::vector<std::string> SplitArguments(const std::string& arguments)
{
    std::vector<std::string> words;
    std::string word;
    // `any` tells a started word from none, so "" yields an empty word while a run of blanks
    // yields nothing.
    bool quoted = false, any = false;
    for (char c : arguments) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no blank after it to push it.
    if (any) words.push_back(word);
    return words;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    for (const std::string& argument : arguments) {
        const std::string upper = ToUpper(argument);
        if (upper == "/?" || upper == "-?" || upper == "/HELP" || upper == "-HELP") {
            line.action = CommandLine::Action::Help;
            // Help wins over an earlier mistake. The error has to go, since Program::Start refuses
            // on an error before it looks at the action.
            line.error.clear();
            return line;
        }
        // After an error the loop goes on only to look for a help switch, so the first problem is
        // the one reported.
        if (line.error.empty()) ReadArgument(line, argument);
    }
    // Conflicts are judged after the loop because the switches may come in any order.
    if (line.error.empty() && line.action == CommandLine::Action::Check &&
        (line.drive || !line.dir.empty()))
        line.error = "/CHECK installs nothing: /DRIVE and /DIR do not go with it";
    if (line.error.empty() && line.action == CommandLine::Action::Extract &&
        (line.drive || !line.dir.empty()))
        line.error = "/EXTRACT installs nothing: /DRIVE and /DIR do not go with it";
    return line;
}

}  // namespace zelph
