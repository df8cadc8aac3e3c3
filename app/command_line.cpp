#include "app/command_line.h"

#include <cctype>

#include "engine/text_case.h"

namespace zelph {

namespace {

bool IsDriveLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

const char kUsage[] =
    "Usage: Setup.exe [switches]\n"
    "Without switches the setup window opens and you choose the drive.\n"
    "  /SILENT             show the windows, but install by yourself, then close\n"
    "  /VERYSILENT         show no window at all\n"
    "  /SUPPRESSMSGBOXES   with either: no message box waits; messages go to the log and\n"
    "                      to standard error\n"
    "  /DRIVE=X            install on drive X (default C)\n"
    "  /DIR=\"X:\\...\"       the drive root or the product's folder on a drive\n"
    "  /LOG[=\"file\"]       write a log (default: a file in the temporary folder)\n"
    "  /CHECK              check the medium in the working directory, install nothing\n"
    "  /SP- /NORESTART /NOCANCEL /CLOSEAPPLICATIONS   accepted, change nothing\n"
    "  /? /HELP            this text\n"
    "Exit codes: 0 success, 1 could not start, 3 medium unreadable, 4 installation failed,\n"
    "7 not enough disk space.\n";

std::vector<std::string> SplitArguments(const std::string& arguments)
{
    std::vector<std::string> words;
    std::string word;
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
    if (any) words.push_back(word);
    return words;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    for (const std::string& argument : arguments) {
        const bool isSwitch = argument.size() > 1 && (argument[0] == '/' || argument[0] == '-');
        const std::size_t equals = argument.find('=');
        const bool hasValue = equals != std::string::npos;
        const std::string name =
            isSwitch ? ToUpper(argument.substr(1, hasValue ? equals - 1 : std::string::npos)) : "";
        const std::string value = hasValue ? argument.substr(equals + 1) : "";
        if (!isSwitch) {
            line.error = "Unknown argument: " + argument;
        } else if (name == "SILENT" && !hasValue) {
            if (line.mode == CommandLine::Mode::Windowed) line.mode = CommandLine::Mode::Silent;
        } else if (name == "VERYSILENT" && !hasValue) {
            line.mode = CommandLine::Mode::VerySilent;
        } else if (name == "SUPPRESSMSGBOXES" && !hasValue) {
            line.suppressMessageBoxes = true;
        } else if (name == "DRIVE" && hasValue) {
            const std::string drive = ToUpper(value);
            if ((drive.size() == 1 || (drive.size() == 2 && drive[1] == ':') ||
                 (drive.size() == 3 && drive.substr(1) == ":\\")) && IsDriveLetter(drive[0]))
                line.drive = drive[0];
            else
                line.error = "Not a drive letter: " + argument;
        } else if (name == "DIR" && hasValue && !value.empty()) {
            line.dir = value;
        } else if (name == "LOG") {
            line.log = true;
            line.logPath = value;
        } else if (name == "CHECK" && !hasValue) {
            line.mode = CommandLine::Mode::Check;
        } else if ((name == "?" || name == "HELP") && !hasValue) {
            line.mode = CommandLine::Mode::Help;
            return line;
        } else if ((name == "SP-" || name == "NORESTART" || name == "NOCANCEL" ||
                    name == "CLOSEAPPLICATIONS") && !hasValue) {
            // Accepted for package managers that pass them to every installer.
        } else {
            line.error = "Unknown switch: " + argument;
        }
        if (!line.error.empty()) return line;
    }
    return line;
}

char DriveOfDir(const std::string& dir, const std::string& productName)
{
    std::string path = ToUpper(dir);
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    if (path.size() < 2 || !IsDriveLetter(path[0]) || path[1] != ':') return 0;
    if (path.size() == 2 || path == path.substr(0, 2) + "\\") return path[0];
    if (!productName.empty() && path == path.substr(0, 3) + ToUpper(productName) && path[2] == '\\')
        return path[0];
    return 0;
}

}  // namespace zelph
