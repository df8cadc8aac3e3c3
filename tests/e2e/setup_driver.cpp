/*
 * Starts programs as child processes, drives their windows by messages and reads back what they
 * leave: output, exit codes, shortcuts and registry entries. A SetupDriver starts its program in
 * the constructor with its output going into a pipe, and the destructor ends it if it still runs.
 * In between, windows are looked up by class name among the process and its descendants.
 * WaitForSetupWindow has to succeed before PickDrive, because it stores the window that PickDrive
 * notifies. The free functions that read shortcuts and registry keys go through report files with
 * fixed names on C:, so two calls of one kind must not overlap.
 */
#include "tests/e2e/setup_driver.h"

#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"
#include "tests/support.h"

namespace zelph::test {

namespace {

std::string SetupPath()
{
    return BuildFolder() + "\\Setup.exe";
}

// Wine's own processes, which a program's first window or service call may start as its child
// and which live on after it.
bool IsWineSystemProcess(const wchar_t* name)
{
    // A name listed here drops out of ProcessFamily together with its windows. Left in, a process
    // that outlives the program would keep WaitForStartedPrograms waiting until its timeout.
    for (const wchar_t* system : {L"explorer.exe", L"services.exe", L"winedevice.exe", L"plugplay.exe",
                                  L"svchost.exe", L"rpcss.exe", L"conhost.exe"})
        if (lstrcmpiW(name, system) == 0) return true;
    return false;
}

// The process and every process it started, and they started: the uninstaller works in a copy
// of itself that its first run starts.
std::set<DWORD> ProcessFamily(DWORD root)
{
    // The root is a member from the start, whether it still runs or not, so its children are found
    // by their parent's number even after it has ended. The set is therefore never empty, and a
    // size of 1 means no descendant was found.
    std::set<DWORD> family{root};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return family;
    std::vector<std::pair<DWORD, DWORD>> parents;  // process, its parent
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (!IsWineSystemProcess(entry.szExeFile))
            parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    CloseHandle(snapshot);
    // The snapshot need not list parents before children, so passes repeat until one adds nothing.
    // With root 10 and the pairs (30, 20), (20, 10), the first pass adds 20, the second adds 30
    // and the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [process, parent] : parents)
            if (family.count(parent) && family.insert(process).second) grew = true;
    }
    return family;
}

// EnumWindows hands its callback a single LPARAM, so the conditions and the result travel together
// in here; found stays null when no window matches.
struct WindowSearch {
    std::set<DWORD> processes;
    const char* className;
    bool visibleOnly;
    HWND found = nullptr;
};

// Stops the enumeration at the first match by returning FALSE. The class name has to match whole
// and in case.
BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (search->processes.count(owner) && std::string(name) == search->className &&
        (!search->visibleOnly || IsWindowVisible(window))) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Takes a new process snapshot at each call, so the windows of a program started since the last
// call are found too. Returns null when nothing matches.
HWND FindTopWindow(DWORD process, const char* className, bool visibleOnly)
{
    WindowSearch search{ProcessFamily(process), className, visibleOnly};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Wine's desktop process quits a few seconds after the last program with a window has ended; a
// program started while it quits ends before it has started, and CreateProcess fails with
// "Internal error" (Wine's NtCreateUserProcess: the new process ended before it said it had
// started). Seen between two cases of the uninstaller's table, after an uninstaller with windows
// ended. So every program that drives programs keeps the desktop for its whole run.
class DesktopForTheWholeRun : public ::testing::Environment {
public:
    void SetUp() override { desktop_ = std::make_unique<DesktopKept>(); }
    void TearDown() override { desktop_.reset(); }

private:
    std::unique_ptr<DesktopKept> desktop_;
};

// The initializer runs before main, and so before RUN_ALL_TESTS, as GoogleTest requires.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kDesktop =
    ::testing::AddGlobalTestEnvironment(new DesktopForTheWholeRun);

}  // namespace

// Returns the text of the note the program writes, "" when no note appeared, or a message in
// parentheses when the shell could not start the link, so a caller can compare the result with the
// expected path. A LastRun.txt from an earlier start would satisfy the wait at once and must be
// gone beforehand.
std::string StartSampleThroughShortcut(const std::string& link, const std::string& programFolder)
{
    const std::wstring target = Wide(link);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.lpFile = target.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute))
        return "(cannot start " + link + ": " + SystemMessage(GetLastError()) + ")";
    const std::string note = programFolder + "\\LastRun.txt";
    // Waits for content and not just for the file, which exists with size zero between its
    // creation and the first write.
    const bool started = WaitUntil([&] {
        WIN32_FILE_ATTRIBUTE_DATA data;
        return GetFileAttributesExW(Wide(note).c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0;
    });
    // A missing box does not fail the call. When there is one, it is closed and waited out, so
    // that the next start cannot take it for its own.
    WaitUntil([] { return FindWindowA("#32770", "Zelph Demo") != nullptr; }, std::chrono::seconds(5));
    if (HWND box = FindWindowA("#32770", "Zelph Demo")) PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitUntil([] { return !FindWindowA("#32770", "Zelph Demo"); }, std::chrono::seconds(5));
    if (!started) return "";
    // Sharing for writing lets the open succeed while the program still has its note open for
    // writing.
    HANDLE file = CreateFileW(Wide(note).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    char text[MAX_PATH] = "";
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(text, read);
}

// The peak is that of the started process alone; processes it started are not added.
std::size_t SetupDriver::PeakWorkingSet() const
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(process_.hProcess, &counters, sizeof counters))
        throw std::runtime_error("cannot read the program's memory: " + SystemMessage(GetLastError()));
    return counters.PeakWorkingSetSize;
}

// Goes up two steps from the running test program: "D:\build\tests\e2e.exe" gives "D:\build\tests"
// and then "D:\build". The test program must therefore lie one folder below Setup.exe and
// MakeMedium.exe.
std::string BuildFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string own = Utf8(path);
    own.resize(own.find_last_of('\\'));
    return own.substr(0, own.find_last_of('\\'));
}

namespace {

// The carriage return is trimmed as well, since callers split text at "\n" and lines may end in
// "\r\n". Text of blanks alone gives "".
std::string Trimmed(std::string text)
{
    const std::size_t start = text.find_first_not_of(" \t\r");
    const std::size_t end = text.find_last_not_of(" \t\r");
    return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

}  // namespace

// Where Wine keeps a file of drive C: or any other on the Linux side, for a Linux program to
// read.
std::string UnixPathOf(const std::string& path)
{
    using UnixName = char* (*)(const wchar_t*);
    // Looked up at run time because Windows' own kernel32.dll has no such export, and a direct
    // import would keep the program from loading there.
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) throw std::runtime_error("not under Wine: no wine_get_unix_file_name");
    char* name = unixName(Wide(path).c_str());
    if (!name) throw std::runtime_error("Wine has no Linux name for " + path);
    std::string unix = name;
    // Wine allocates the name on the process heap and leaves freeing it to the caller, so it is
    // copied first.
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

namespace {

// Starts a Linux shell command (sh -c) from this Windows program, as Wine allows; nothing waits
// for its end, which Wine does not report.
void StartLinuxShell(const std::string& command)
{
    // The command is put between double quotes, so it must hold none itself; callers put paths in
    // single quotes. CreateProcessW may write into the command line, hence a string of its own and
    // not a constant.
    std::wstring line = Wide("Z:\\bin\\sh -c \"" + command + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        throw std::runtime_error("cannot start sh -c " + command + ": " + SystemMessage(GetLastError()));
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

}  // namespace

// Waits for a file that appears once the command is over. The command's exit status is not looked
// at: after the semicolon mv runs whether the command succeeded or failed.
void RunLinuxShell(const std::string& command)
{
    const std::string done = "C:\\linux-shell.done";
    // A file left by an earlier run would end the wait before this command had finished.
    RemoveTree(done);
    const std::string unixDone = UnixPathOf(done);
    // The parentheses make the redirection cover every part of a compound command. Output goes to
    // a second name first, because the shell creates that file when the command starts, not when
    // it ends.
    StartLinuxShell("( " + command + " ) > '" + unixDone + ".out' 2>&1; mv '" + unixDone + ".out' '" + unixDone + "'");
    if (!WaitUntil([&] { return Exists(done); }))
        throw std::runtime_error("the Linux command did not end within 20 seconds: " + command);
    RemoveTree(done);
}

// Trouble with lnkinfo does not throw here but comes back as the one field "(lnkinfo)", holding
// the reason or the raw output.
std::map<std::string, std::string> ShortcutFields(const std::string& link)
{
    const std::string report = "C:\\lnkinfo.txt";
    RemoveTree(report);
    WriteBytes(report + ".part", "");
    // Wine starts a Linux program as it is, but its end never signals the process handle: the
    // report is written beside and moved into place whole, and that is what is waited for.
    const std::string unixReport = UnixPathOf(report + ".part");
    // Cutting 5 characters takes off ".part", turning "lnkinfo.txt.part" into "lnkinfo.txt", the
    // name waited for below. The number has to follow the suffix if that changes.
    StartLinuxShell("/usr/bin/lnkinfo '" + UnixPathOf(link) + "' > '" + unixReport + "' 2>&1; mv '" + unixReport +
                    "' '" + unixReport.substr(0, unixReport.size() - 5) + "'");
    std::map<std::string, std::string> fields;
    if (!WaitUntil([&] { return Exists(report); })) {
        fields["(lnkinfo)"] = "no report within 20 seconds";
        return fields;
    }
    const std::string text = ReadBytes(report);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        // A last line without a line feed ends at the end of the text; start then lies past it and
        // the loop stops.
        end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        // Splitting at the first colon keeps later ones in the value: a tab, "Local path :
        // D:\Tool\Run.exe" gives "Local path" and "D:\Tool\Run.exe". If a name occurs twice,
        // emplace keeps the first value.
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && !line.empty() && line[0] == '\t')
            fields.emplace(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    if (fields.empty()) fields["(lnkinfo)"] = text.empty() ? "no output" : text;
    return fields;
}

namespace {

// Reads a little-endian number of at most 4 bytes, starting from its last byte: 34 12 becomes 0x12
// and then 0x1234. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended
// over the others.
std::uint32_t Little(const std::string& bytes, std::size_t at, int size)
{
    if (at + size > bytes.size()) throw std::runtime_error("the shortcut ends early");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The length counts UTF-16 units, not characters: an emoji outside the Basic Multilingual Plane
// takes two units, so four bytes.
std::string Utf16At(const std::string& bytes, std::size_t at, std::size_t units)
{
    if (at + 2 * units > bytes.size()) throw std::runtime_error("the shortcut ends early");
    std::wstring text(units, L'\0');
    for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<wchar_t>(Little(bytes, at + 2 * i, 2));
    return Utf8(text);
}

}  // namespace

std::map<std::string, std::string> ShortcutFieldsOwnReader(const std::string& link)
{
    // [MS-SHLLINK]: the header, the item list and the location block, skipped by their sizes;
    // the Unicode strings in the order of their flags; then the extra blocks.
    const std::string bytes = ReadBytes(link);
    const std::uint32_t flags = Little(bytes, 0x14, 4);
    // From here on, at is the position of the next unread part, and each step has to move it by
    // exactly that part's length or everything after it is misread.
    std::size_t at = Little(bytes, 0, 4);
    // The item list's size does not count its own 2 bytes, which are added here; the location
    // block's 4-byte size below includes itself.
    if (flags & 0x1) at += 2 + Little(bytes, at, 2);
    if (flags & 0x2) at += Little(bytes, at, 4);
    std::map<std::string, std::string> fields;
    // The order of the rows is the order of the strings in the file and must stay so. Strings not
    // asked for are listed too, because they have to be stepped over.
    const std::pair<std::uint32_t, const char*> strings[] = {{0x4, "Description"}, {0x8, "Relative path"},
                                                             {0x10, "Working directory"}, {0x20, "Command line arguments"},
                                                             {0x40, "Icon location"}};
    for (const auto& [flag, name] : strings) {
        if (!(flags & flag)) continue;
        // The count is in UTF-16 units, with no terminator stored: "Rocket" has 6, so at moves on
        // by 2 + 12 = 14 bytes.
        const std::uint32_t units = Little(bytes, at, 2);
        fields[name] = Utf16At(bytes, at + 2, units);
        at += 2 + 2 * units;
    }
    // Each extra block begins with its size, which includes the size field itself. A value below 4
    // cannot be a block and marks the end of the list.
    for (std::uint32_t size; (size = Little(bytes, at, 4)) >= 4; at += size) {
        if (Little(bytes, at + 4, 4) != 0xA0000001) continue;
        // After the size and signature (8 bytes) and the 8-bit path (260 bytes) comes the same
        // path in a fixed field of 260 UTF-16 units, of which the part before the first zero
        // counts.
        std::string target = Utf16At(bytes, at + 8 + 260, 260);
        fields["Environment variables location"] = target.substr(0, target.find('\0'));
    }
    return fields;
}

// Success is judged by the file and not by the exit code. The old file is deleted first, so a key
// that cannot be exported gives "" and not the text of an earlier export.
std::string ExportedText(const std::string& key)
{
    const std::string file = "C:\\exported.reg";
    RemoveTree(file);
    SetupDriver reg(OtherProgram{"reg.exe export \"" + key + "\" " + file + " /y"}, "C:\\");
    reg.WaitForExit();
    if (!Exists(file)) return "";
    // reg.exe writes UTF-16 with its mark.
    const std::string bytes = ReadBytes(file);
    // The 2 bytes of the mark are skipped and the rest counted in units: 100 bytes give 49.
    return Utf8(std::wstring_view(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
}

std::map<std::string, std::string> ExportedValues(const std::string& key)
{
    std::map<std::string, std::string> values;
    // A string value is a line "name"="text", with "\\" and "\"" escaped.
    const std::string text = ExportedText(key);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        const std::string line = Trimmed(text.substr(start, end - start));
        // In the line "DisplayName"="Tool" the pattern is found at 12, so the name is the 11
        // characters from 1 and the value starts at 15. Key headers, the default value and numbers
        // lack the leading quote or the pattern and are passed over.
        const std::size_t middle = line.find("\"=\"");
        if (line.empty() || line[0] != '"' || middle == std::string::npos || line.back() != '"') continue;
        std::string value;
        for (std::size_t i = middle + 3; i + 1 < line.size(); ++i) {
            // A backslash is dropped and the character after it taken as it is, so D:\\Tool
            // becomes D:\Tool. The bound keeps the step from landing on the closing quote.
            if (line[i] == '\\' && i + 2 < line.size()) ++i;
            value += line[i];
        }
        values[line.substr(1, middle - 1)] = value;
    }
    return values;
}

// Returns the program's exit code, or -1 when the window, the closing text or the exit does not
// come in time. The text waited for is English, so the setup must be running in that language.
int InstallThroughWindows(SetupDriver& setup, char drive, const std::string& product)
{
    if (!setup.WaitForSetupWindow()) return -1;
    setup.PickDrive(drive);
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    HWND label = setup.Control(ui::setup_controls::kLabel2);
    if (!WaitUntil([&] { return setup.Text(label) == product + " Installation Finished."; }, std::chrono::seconds(60)))
        return -1;
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    return setup.WaitForExit(std::chrono::seconds(60));
}

// The output is handed over whatever the code is, so a caller can show it after a failure. On a
// timeout the code is -1, and the builder is ended when the driver goes out of scope.
int RunMakeMedium(const std::string& arguments, std::string& output)
{
    SetupDriver builder(OtherProgram{"\"" + BuildFolder() + "\\MakeMedium.exe\" " + arguments}, "E:\\");
    const int code = builder.WaitForExit(std::chrono::seconds(60));
    output = builder.Output();
    return code;
}

// Runs Setup.exe from the build folder with the medium as its current folder. The quotes keep a
// path with spaces in one piece.
SetupDriver::SetupDriver(const std::string& medium, const std::string& arguments, int showCommand)
{
    Start("\"" + SetupPath() + "\"" + (arguments.empty() ? "" : " " + arguments), medium,
          showCommand);
}

// The command is used as a whole command line, so quoting paths with spaces is the caller's part.
SetupDriver::SetupDriver(const OtherProgram& program, const std::string& folder)
{
    Start(program.command, folder, SW_SHOWNORMAL);
}

void SetupDriver::Start(std::string command, const std::string& folder, int showCommand)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&output_, &write, &inherit, 1 << 20))
        throw std::runtime_error("cannot make a pipe for " + command + ": " +
                                 SystemMessage(GetLastError()));
    // The pipe is made inheritable for the sake of its write end; the read end is taken out again
    // so that the child does not get a copy of it.
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    startup.hStdOutput = startup.hStdError = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // Wine now and then reports a process that ended during its own start-up as "Internal
    // error" (its NtCreateUserProcess; seen about once in ten runs of the uninstaller's table,
    // with Wine's desktop kept): nothing of the program ran, so it is started again.
    BOOL started = FALSE;
    DWORD error = ERROR_SUCCESS;
    std::wstring wideCommand = Wide(command);
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, TRUE, 0, nullptr, Wide(folder).c_str(),
                                 &startup, &process_);
        // Read straight after the call, before another call can change it; it has a meaning only
        // when the start failed. Errors other than the internal one end the loop at once, the
        // internal one after three attempts.
        error = GetLastError();
        if (!started && error != ERROR_INTERNAL_ERROR) break;
    }
    // The child has its own copy of the write end. Keeping this one open would stop the pipe from
    // ever reporting that its writers are gone.
    CloseHandle(write);
    if (!started)
        throw std::runtime_error("cannot start " + command + " in " + folder + ": " +
                                 SystemMessage(error));
}

// Returns everything written since the start, not just what is new. The peek comes first because
// ReadFile on an empty pipe would block as long as a writer has it open.
std::string SetupDriver::Output()
{
    DWORD waiting = 0;
    while (PeekNamedPipe(output_, nullptr, 0, nullptr, &waiting, nullptr) && waiting) {
        std::string chunk(waiting, '\0');
        DWORD read = 0;
        ReadFile(output_, chunk.data(), waiting, &read, nullptr);
        collected_.append(chunk, 0, read);
    }
    return collected_;
}

bool SetupDriver::AnyWindowVisible() const
{
    for (const char* name : {"TMainForm", "TSetForm", "#32770"})
        if (FindTopWindow(process_.dwProcessId, name, true)) return true;
    return false;
}

// Ends the started process only, not its descendants; those are awaited with
// WaitForStartedPrograms. Termination is asynchronous, hence the wait before the handles are
// closed.
SetupDriver::~SetupDriver()
{
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    CloseHandle(output_);
}

// Stores the window in setup_, which is null again after a timeout.
bool SetupDriver::WaitForSetupWindow(std::chrono::milliseconds timeout, std::chrono::milliseconds poll)
{
    return WaitUntil(
        [this] {
            setup_ = FindTopWindow(process_.dwProcessId, "TSetForm", true);
            return setup_ != nullptr;
        },
        timeout, poll);
}

HWND SetupDriver::Backdrop() const
{
    return FindTopWindow(process_.dwProcessId, "TMainForm", false);
}

bool SetupDriver::MessageBoxUp() const
{
    return FindTopWindow(process_.dwProcessId, "#32770", true) != nullptr;
}

void SetupDriver::Settle() const
{
    // A sent message overtakes posted ones, so the marker is posted, behind what went before,
    // to the hidden folder list, whose horizontal extent nobody sees.
    static WPARAM round = 0;
    // Runs through 1000 to 1999 and differs from the round before (1, 999 and 1000 give 1001, 1999
    // and 1000), so the extent left by the last round cannot pass for this one's.
    const WPARAM marker = 1000 + (++round % 1000);
    HWND folders = Control(ui::setup_controls::kFolders);
    PostMessageA(folders, LB_SETHORIZONTALEXTENT, marker, 0);
    WaitUntil([&] { return static_cast<WPARAM>(SendMessageA(folders, LB_GETHORIZONTALEXTENT, 0, 0)) == marker; },
              std::chrono::seconds(60));
}

HWND SetupDriver::MessageBoxWindow() const
{
    return FindTopWindow(process_.dwProcessId, "#32770", true);
}

void SetupDriver::PressKeys(HWND window, std::initializer_list<WORD> keys) const
{
    if (!SetForegroundWindow(window))
        throw std::runtime_error("cannot bring the window to the front: " + SystemMessage(GetLastError()));
    std::vector<INPUT> strokes;
    const auto stroke = [&](WORD key, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = flags;
        strokes.push_back(input);
    };
    for (WORD key : keys) stroke(key, 0);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) stroke(*key, KEYEVENTF_KEYUP);
    if (SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT)) != strokes.size())
        throw std::runtime_error("cannot press the keys: " + SystemMessage(GetLastError()));
}

// Unlike MessageBoxUp, this counts a box that is not visible as well.
bool SetupDriver::MessageBoxOpen() const
{
    return FindTopWindow(process_.dwProcessId, "#32770", false) != nullptr;
}

// Gives the box's title and text, or an empty result when none came in time.
MessageBoxSeen SetupDriver::AnswerMessageBox(std::chrono::milliseconds timeout, int button)
{
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindTopWindow(process_.dwProcessId, "#32770", true)); },
                   timeout))
        return {};
    // Read before the click, after which the box is gone. 0xFFFF is the control that holds the
    // message in a system message box.
    MessageBoxSeen seen{Text(box), Text(GetDlgItem(box, 0xFFFF))};
    HWND ok = GetDlgItem(box, button);
    // A box need not have the button asked for, so OK is tried next and then Cancel.
    if (!ok) ok = GetDlgItem(box, IDOK);
    if (!ok) ok = GetDlgItem(box, IDCANCEL);
    PostMessageA(ok, BM_CLICK, 0, 0);
    // Waits until the box has gone, or the next call could find this same box and answer it twice.
    WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, std::chrono::seconds(10));
    return seen;
}

// Texts are read as UTF-16, which the windows keep, and given in UTF-8 as the program keeps them.
std::string SetupDriver::Text(HWND window) const
{
    // Room for 4095 units and the terminator; longer text is cut. WM_GETTEXT is sent directly
    // because GetWindowText does not read the controls of another process.
    wchar_t text[4096] = L"";
    SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    return Utf8(text);
}

std::vector<std::string> SetupDriver::ListRows(HWND list) const
{
    std::vector<std::string> rows;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // The length leaves out the terminating zero that LB_GETTEXT also writes, hence the 1
        // added: "Docs" gets 5 units and is cut back to 4.
        std::wstring row(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        row.resize(static_cast<std::size_t>(
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()))));
        rows.push_back(Utf8(row));
    }
    return rows;
}

std::vector<bool> SetupDriver::CheckMarks(HWND list) const
{
    std::vector<bool> marks;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The mark is kept in the row's item data, where exactly 1 counts as marked.
    for (LRESULT i = 0; i < count; ++i) marks.push_back(SendMessageA(list, LB_GETITEMDATA, i, 0) == 1);
    return marks;
}

// Posted and not sent, so the call returns before the button's work is done, even if that work
// opens a modal box. Callers wait for the effect themselves.
void SetupDriver::Click(HWND button) const
{
    PostMessageA(button, BM_CLICK, 0, 0);
}

void SetupDriver::PickDrive(char letter, HWND chooser) const
{
    if (!chooser) chooser = Control(ui::setup_controls::kDriveBox);
    const wchar_t prefix[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    // The drive must be listed: a pick of nothing would leave the run on another drive unseen.
    LRESULT index = CB_ERR;
    if (!WaitUntil([&] {
            // Finds the first row that begins with the prefix, so "D:" matches whatever follows
            // the letter; -1 starts the search at the top.
            index = SendMessageW(chooser, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(prefix));
            return index != CB_ERR;
        }))
        throw std::runtime_error(std::string("drive ") + letter + ": is not in the drive chooser");
    SendMessageW(chooser, CB_SETCURSEL, index, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the notice a user's pick would cause is posted by
    // hand. Without it the chooser would show the new drive while the window had not been told.
    PostMessageA(setup_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(chooser), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(chooser));
}

// Once a window has been seen, seen stays true. Returns the exit code, or -1 if the program is
// still running at the timeout.
int SetupDriver::WaitForExitWatching(bool boxesOnly, bool& seen, std::chrono::milliseconds timeout)
{
    seen = false;
    int code = -1;
    WaitUntil([&] {
        seen = seen || (boxesOnly ? MessageBoxUp() : AnyWindowVisible());
        return (code = WaitForExit(std::chrono::milliseconds(0))) != -1;
    }, timeout);
    return code;
}

// The family contains the started process in any case, so a size of 1 means its descendants have
// gone, not that it has ended itself.
bool SetupDriver::WaitForStartedPrograms(std::chrono::milliseconds timeout)
{
    return WaitUntil([this] { return ProcessFamily(process_.dwProcessId).size() <= 1; }, timeout);
}

void SetupDriver::Kill()
{
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
}

// Waits for the handle while handling this thread's messages, so a program that sends one to a
// window of this thread is not blocked by the wait. True means the handle was signalled, false
// that the time ran out; with a null handle it only passes the time.
bool WaitAnswering(HANDLE handle, std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Worked out anew each round, so messages do not lengthen the wait. Below, negative values
        // become 0, since as a DWORD they would be a very long time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const DWORD waited = MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE,
                                                       static_cast<DWORD>(std::max<long long>(left.count(), 0)), QS_ALLINPUT);
        if (handle && waited == WAIT_OBJECT_0) return true;
        // Waiting messages are reported as the index after the last handle: 1 with a handle, 0
        // without.
        if (waited != WAIT_OBJECT_0 + (handle ? 1 : 0)) return false;  // the time is up
        MSG message;
        // The queue is emptied completely, because the next wait does not wake for messages that
        // were already there.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Waits in slices of 50 ms and empties the pipe between them, because a program blocked on a full
// pipe would not end. Returns -1 on a timeout and leaves the program running. Even a timeout of 0
// waits one slice, which sets the pace of WaitForExitWatching.
int SetupDriver::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!WaitAnswering(process_.hProcess, std::chrono::milliseconds(50))) {
        Output();  // keeps the pipe from filling up
        if (std::chrono::steady_clock::now() > end) return -1;
    }
    // Collects what the program wrote between the last slice and its end.
    Output();
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

}  // namespace zelph::test
