// Drives Setup.exe from another process through its windows, as a user (or a screen reader)
// would: window texts, list rows, button clicks and message boxes, all by standard messages.
#pragma once

#include <windows.h>

#include <chrono>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "ui/control_ids.h"

namespace zelph::test {

// A message box of the program: its caption and text.
struct MessageBoxSeen {
    std::string caption;
    std::string text;
};

// A command line of some other program to start instead of Setup.exe.
struct OtherProgram {
    std::string command;
};

class SetupDriver {
public:
    // Starts another program in `folder`, its output collected the same way.
    SetupDriver(const OtherProgram& program, const std::string& folder);
    // Starts Setup.exe (beside the tests folder) in `medium` with `arguments`; its standard
    // output and error are collected.
    explicit SetupDriver(const std::string& medium, const std::string& arguments = "",
                         int showCommand = SW_SHOWNORMAL);
    ~SetupDriver();
    SetupDriver(const SetupDriver&) = delete;
    SetupDriver& operator=(const SetupDriver&) = delete;

    // Waits until the setup window is visible; false on time-out.
    bool WaitForSetupWindow(std::chrono::milliseconds timeout = std::chrono::seconds(20),
                            std::chrono::milliseconds poll = std::chrono::milliseconds(20));
    HWND SetupWindow() const { return setup_; }
    HWND Backdrop() const;

    // Waits for a message box of the program (or of a program it started), reads it and presses
    // `button` (OK when the box has no such button); empty caption on time-out.
    MessageBoxSeen AnswerMessageBox(std::chrono::milliseconds timeout = std::chrono::seconds(20),
                                    int button = IDOK);
    // True when a message box is up now.
    bool MessageBoxUp() const;
    // Returns once the setup window's thread has handled everything posted to it before, or
    // is waiting in a message box that this brought up.
    void Settle() const;
    // True when the program has a message box, shown or about to be.
    bool MessageBoxOpen() const;

    // The control of the setup window with this id (ui/control_ids.h), or null.
    HWND Control(int id) const { return GetDlgItem(setup_, id); }
    std::string Text(HWND window) const;
    std::vector<std::string> ListRows(HWND list) const;
    std::vector<bool> CheckMarks(HWND list) const;
    // Presses keys together as a keyboard does (the first held while the next goes down), into
    // the program's window `window` brought to the front: the system delivers them to the
    // control with the focus. No message to a control, no click.
    void PressKeys(HWND window, std::initializer_list<WORD> keys) const;
    // The message box of the program that is up now, or null.
    HWND MessageBoxWindow() const;
    // Clicks a button by BM_CLICK, posted so that message boxes it opens can be answered.
    void Click(HWND button) const;
    // Picks a drive as a user does: selects the item and tells the window of the change. The
    // chooser is looked up unless the caller found it already. Raises when the drive is not listed.
    void PickDrive(char letter, HWND chooser = nullptr) const;

    // Waits for the process to end; its exit code, or -1 on time-out.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The same, watching the program's windows meanwhile: `seen` tells whether any showed (with
    // `boxesOnly`, whether a message box did).
    int WaitForExitWatching(bool boxesOnly, bool& seen,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits until every program the program started (and they started) has ended too; false on
    // time-out.
    bool WaitForStartedPrograms(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The most memory the program's process held at once (its peak working set), in bytes.
    std::size_t PeakWorkingSet() const;
    // Ends the program at once, as a power cut or the task manager would.
    void Kill();
    // What the program wrote to standard output and error so far.
    std::string Output();
    // True when any window of the program is visible now.
    bool AnyWindowVisible() const;

private:
    void Start(std::string command, const std::string& folder, int showCommand);

    PROCESS_INFORMATION process_{};
    HANDLE output_ = nullptr;
    std::string collected_;
    HWND setup_ = nullptr;
};

// The window that has the keyboard focus in another process's thread.
inline HWND FocusOf(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// Starts the sample program through a shortcut, as a double click does, waits for the note it
// leaves beside itself and closes its message box; the path it noted it ran from, "" when it
// left no note, or why the shortcut could not be started.
std::string StartSampleThroughShortcut(const std::string& link, const std::string& programFolder);

// A person at the setup window: picks `drive`, presses Install, waits until it says that
// `product` is installed, and closes the window. The program's exit code.
int InstallThroughWindows(SetupDriver& setup, char drive, const std::string& product);

// Runs MakeMedium.exe (beside Setup.exe) with `arguments` in E:\; its exit code, and what it
// wrote in `output`.
int RunMakeMedium(const std::string& arguments, std::string& output);

// A shortcut's fields as lnkinfo (the libyal tools' reader of shell links, a Linux program
// started through Wine) reads them, by name ("Local path", "Working directory", "Description",
// "Icon location"...); a field "(lnkinfo)" says why when it could not be read.
std::map<std::string, std::string> ShortcutFields(const std::string& link);

// The same fields read by this test suite's own reader of the format, for names that lnkinfo
// cannot show: the version Debian ships (20181227) decodes a UTF-16 surrogate pair (a character
// outside the Basic Multilingual Plane, such as an emoji) into another character.
std::map<std::string, std::string> ShortcutFieldsOwnReader(const std::string& link);

// A registry key and those below it as Windows' reg.exe exports them; "" when it is not there.
std::string ExportedText(const std::string& key);
// A registry key's string values as Windows' reg.exe exports them, by name.
std::map<std::string, std::string> ExportedValues(const std::string& key);

// Where Wine keeps a file of a drive on the Linux side ("/.../drive_c/x"), for a Linux program.
std::string UnixPathOf(const std::string& path);
// Runs a Linux shell command (sh -c) and waits until it has ended: how a test makes what Windows
// programs under Wine cannot, such as a symbolic link that Windows programs follow as a junction.
// Throws when it has not ended within 20 seconds.
void RunLinuxShell(const std::string& command);

// The build folder: the parent of the folder this program lies in (build\tests, build\tools).
std::string BuildFolder();

// Waits up to `wait` for `handle` (none: only for the time), answering meanwhile what other
// programs send this one's windows (a setup's broadcast of a changed environment waits for every
// window of the desktop, the test's own among them); true when the handle was signalled.
bool WaitAnswering(HANDLE handle, std::chrono::milliseconds wait);

// Waits until `condition` holds or `timeout` passes, looking every `poll`.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20),
               std::chrono::milliseconds poll = std::chrono::milliseconds(20))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        WaitAnswering(nullptr, poll);
    }
    return true;
}

}  // namespace zelph::test
