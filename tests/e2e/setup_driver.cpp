#include "tests/e2e/setup_driver.h"

#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <memory>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/system/errors.h"
#include "engine/system/text_encoding.h"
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
    for (const wchar_t* system : {L"explorer.exe", L"services.exe", L"winedevice.exe", L"plugplay.exe",
                                  L"svchost.exe", L"rpcss.exe", L"conhost.exe"})
        if (lstrcmpiW(name, system) == 0) return true;
    return false;
}

// The process and every process it started, and they started: the uninstaller works in a copy
// of itself that its first run starts.
std::set<DWORD> ProcessFamily(DWORD root)
{
    std::set<DWORD> family{root};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return family;
    std::vector<std::pair<DWORD, DWORD>> parents;  // process, its parent
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (!IsWineSystemProcess(entry.szExeFile))
            parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    CloseHandle(snapshot);
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [process, parent] : parents)
            if (family.count(parent) && family.insert(process).second) grew = true;
    }
    return family;
}

struct WindowSearch {
    std::set<DWORD> processes;
    const char* className;
    bool visibleOnly;
    HWND found = nullptr;
};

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

[[maybe_unused]] ::testing::Environment* const kDesktop =
    ::testing::AddGlobalTestEnvironment(new DesktopForTheWholeRun);

}  // namespace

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
    const bool started = WaitUntil([&] {
        WIN32_FILE_ATTRIBUTE_DATA data;
        return GetFileAttributesExW(Wide(note).c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0;
    });
    WaitUntil([] { return FindWindowA("#32770", "Zelph Demo") != nullptr; }, std::chrono::seconds(5));
    if (HWND box = FindWindowA("#32770", "Zelph Demo")) PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitUntil([] { return !FindWindowA("#32770", "Zelph Demo"); }, std::chrono::seconds(5));
    if (!started) return "";
    HANDLE file = CreateFileW(Wide(note).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    char text[MAX_PATH] = "";
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(text, read);
}

std::size_t SetupDriver::PeakWorkingSet() const
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(process_.hProcess, &counters, sizeof counters))
        throw std::runtime_error("cannot read the program's memory: " + SystemMessage(GetLastError()));
    return counters.PeakWorkingSetSize;
}

std::string BuildFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string own = Utf8(path);
    own.resize(own.find_last_of('\\'));
    return own.substr(0, own.find_last_of('\\'));
}

SetupDriver::SetupDriver(const std::string& medium, const std::string& arguments, int showCommand)
{
    Start("\"" + SetupPath() + "\"" + (arguments.empty() ? "" : " " + arguments), medium,
          showCommand);
}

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
        error = GetLastError();
        if (!started && error != ERROR_INTERNAL_ERROR) break;
    }
    CloseHandle(write);
    if (!started)
        throw std::runtime_error("cannot start " + command + " in " + folder + ": " +
                                 SystemMessage(error));
}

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

bool SetupDriver::MessageBoxOpen() const
{
    return FindTopWindow(process_.dwProcessId, "#32770", false) != nullptr;
}

MessageBoxSeen SetupDriver::AnswerMessageBox(std::chrono::milliseconds timeout, int button)
{
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindTopWindow(process_.dwProcessId, "#32770", true)); },
                   timeout))
        return {};
    MessageBoxSeen seen{Text(box), Text(GetDlgItem(box, 0xFFFF))};
    HWND ok = GetDlgItem(box, button);
    if (!ok) ok = GetDlgItem(box, IDOK);
    if (!ok) ok = GetDlgItem(box, IDCANCEL);
    PostMessageA(ok, BM_CLICK, 0, 0);
    WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, std::chrono::seconds(10));
    return seen;
}

// Texts are read as UTF-16, which the windows keep, and given in UTF-8 as the program keeps them.
std::string SetupDriver::Text(HWND window) const
{
    wchar_t text[4096] = L"";
    SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    return Utf8(text);
}

std::vector<std::string> SetupDriver::ListRows(HWND list) const
{
    std::vector<std::string> rows;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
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
    for (LRESULT i = 0; i < count; ++i) marks.push_back(SendMessageA(list, LB_GETITEMDATA, i, 0) == 1);
    return marks;
}

void SetupDriver::Click(HWND button) const
{
    PostMessageA(button, BM_CLICK, 0, 0);
}

void SetupDriver::PickDrive(char letter, HWND chooser) const
{
    if (!chooser) chooser = Control(ui::setup_controls::kDriveBox);
    const wchar_t prefix[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    const LRESULT index = SendMessageW(chooser, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(prefix));
    SendMessageA(chooser, CB_SETCURSEL, index, 0);
    PostMessageA(setup_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(chooser), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(chooser));
}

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

bool SetupDriver::WaitForStartedPrograms(std::chrono::milliseconds timeout)
{
    return WaitUntil([this] { return ProcessFamily(process_.dwProcessId).size() <= 1; }, timeout);
}

void SetupDriver::Kill()
{
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
}

int SetupDriver::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (WaitForSingleObject(process_.hProcess, 50) != WAIT_OBJECT_0) {
        Output();  // keeps the pipe from filling up
        if (std::chrono::steady_clock::now() > end) return -1;
    }
    Output();
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

}  // namespace zelph::test
