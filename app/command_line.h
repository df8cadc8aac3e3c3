// The switches of Setup.exe and of the uninstaller. With none, the program runs as its windows
// describe; every switch is opt-in. Names follow the field's most common installer,
// case-insensitive, "/" or "-". What a run does (its action) and how it talks to the person at
// the screen (its talk) are separate choices.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/install_scope.h"

namespace zelph {

struct CommandLine {
    enum class Action { Install, Check, Extract, Help };
    enum class Talk { Windows, Silent, VerySilent };
    Action action = Action::Install;
    Talk talk = Talk::Windows;
    bool suppressMessageBoxes = false;
    std::optional<char> drive;  // /DRIVE=
    bool log = false;
    std::string logPath;  // empty: a file in the temporary folder
    std::string dir;      // /DIR=, checked against the medium once it is known
    std::string extractTo;  // /EXTRACT=: where a one-file setup writes its medium
    bool noIcons = false; // /NOICONS: no Start-menu group
    bool desktopIcon = true;  // /NODESKTOPICON, or the task desktopicon left out: no desktop shortcut
    // /ALLUSERS or /CURRENTUSER; none: the installed product's scope, else every user's.
    std::optional<InstallScope> scope;
    bool startedElevated = false;  // kStartedElevatedSwitch: this run is the one started for the rights
    bool allowDowngrade = false;  // /ALLOWDOWNGRADE: an older version may replace a newer one
    bool startAfter = false;      // /RUN: the program the medium offers starts at the end
    std::optional<std::string> language;  // /LANG=: a language code or an Inno Setup name
    // Programs that hold files to be replaced: /CLOSEAPPLICATIONS, /FORCECLOSEAPPLICATIONS,
    // /NOCLOSEAPPLICATIONS (which wins); restarted after unless /NORESTARTAPPLICATIONS.
    enum class Closing { Default, Close, Force, Never };
    Closing closing = Closing::Default;
    bool restartApplications = true;
    std::optional<int> restartExitCode;  // /RESTARTEXITCODE=: the code that stands for "restart needed"
    std::string error;    // a switch that is not understood, or switches that conflict, in words

    bool Silent() const { return talk != Talk::Windows; }
    // True when a message box may wait for a person.
    bool BoxesWait() const { return talk == Talk::Windows || (talk == Talk::Silent && !suppressMessageBoxes); }
};

// What a run that lacks the administrator rights its scope needs adds to the arguments of the run
// it starts with them, so that one never asks again.
inline constexpr char kStartedElevatedSwitch[] = "/ELEVATED";

// The programs' title, on their boxes and windows.
inline constexpr char kTitle[] = "Zelph Installer";

// This program's command line, as it was started, in UTF-8.
std::string WholeCommandLine();
// This program's arguments, split as the C runtime splits them for a console program.
std::vector<std::string> ProgramArguments();
// The arguments after the program's own name in a whole command line.
std::string ArgumentsOf(const std::string& line);

// Splits a command line's arguments as Windows programs do: blanks separate, double quotes
// group (and are dropped).
std::vector<std::string> SplitArguments(const std::string& arguments);
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

extern const char kUsage[];
extern const char kUninstallUsage[];

}  // namespace zelph
