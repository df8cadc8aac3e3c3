// Times one installation of a benchmark payload, from inside Wine so that Wine's own start-up
// is not timed, and checks what it produced. Prints the seconds taken on standard output.
//   bench_driver silent   <medium> <drive>     Setup.exe /VERYSILENT /DRIVE=<drive>
//   bench_driver peak     <medium> <drive>     the same, its peak working set sampled (stderr)
//   bench_driver windows  <medium> <drive>     the setup window, Install pressed, then Close
//   bench_driver windowup <medium>             until the window is up with the sizes totalled
//   bench_driver copy     <medium> <drive>     the same files in 1 MiB ReadFile/WriteFile calls
//   bench_driver program  <command line>       any installer, e.g. an NSIS one with /S /D=...
//   bench_driver verify   <medium> <drive>     every file's bytes and stamp, exit 1 on a fault
//   bench_driver idle     -                    waits for ever
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/platform/file_services.h"
#include "engine/text/text_encoding.h"
#include "engine/text/text_lines.h"
#include "tests/e2e/setup_driver.h"

namespace {

using zelph::test::SetupDriver;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Manifest {
    std::vector<std::string> targets, sources;
};

std::vector<std::string> LoadRows(const std::string& path)
{
    return zelph::SplitRows(zelph::DecodeText(zelph::ReadWholeFile(path)));
}

Manifest ReadManifest(const std::string& medium)
{
    return {LoadRows(medium + "\\Target.inf"), LoadRows(medium + "\\Source.inf")};
}

enum class Memory { Unwatched, Watched };

int RunProgram(std::string command, const std::string& folder, Memory memory = Memory::Unwatched)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        std::fprintf(stderr, "cannot start %s: %s\n", command.c_str(),
                     zelph::SystemMessage(GetLastError()).c_str());
        return -1;
    }
    // The working set is sampled while the program runs: the system keeps no figures for a
    // process that has ended. Only in runs that are not timed: each sample is a trip to Wine's
    // server, which the copy waits on too (every 5 ms, a silent run of 20,000 files took 9%
    // longer).
    std::size_t peak = 0;
    const DWORD look = memory == Memory::Watched ? 5 : INFINITE;
    while (WaitForSingleObject(process.hProcess, look) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS counters{};
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters))
            peak = std::max<std::size_t>({peak, counters.WorkingSetSize, counters.PeakWorkingSetSize});
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (memory == Memory::Watched) std::fprintf(stderr, "peak working set %zu KiB\n", peak / 1024);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

std::string SelfPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string SetupPath()
{
    return zelph::test::BuildFolder() + "\\Setup.exe";
}

bool CopyOne(const std::string& from, const std::string& to, std::vector<char>& buffer)
{
    HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bool good = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE;
    DWORD read = 0, written = 0;
    while (good && ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read)
        good = WriteFile(out, buffer.data(), read, &written, nullptr) && written == read;
    FILETIME stamp;
    if (good && GetFileTime(in, nullptr, nullptr, &stamp)) SetFileTime(out, nullptr, nullptr, &stamp);
    CloseHandle(in);
    CloseHandle(out);
    return good;
}

int PlainCopy(const std::string& medium, const std::string& root)
{
    const Manifest manifest = ReadManifest(medium);
    for (const std::string& folder : LoadRows(medium + "\\Folders.inf"))
        CreateDirectoryA((root + folder).c_str(), nullptr);
    std::vector<char> buffer(1 << 20);
    for (std::size_t i = 0; i < manifest.targets.size(); ++i)
        if (!CopyOne(medium + "\\" + manifest.sources[i], root + manifest.targets[i], buffer)) return 1;
    return 0;
}

// As a person would, but at once: the automation looks every 2 ms and finds the controls it
// needs by their ids as soon as the window is there (while the program still paints it), so
// that what is timed is the program and not the automation's pauses.
int ThroughTheWindows(const std::string& medium, char drive)
{
    constexpr auto kPoll = std::chrono::milliseconds(2);
    SetupDriver setup(medium);
    if (!setup.WaitForSetupWindow(std::chrono::seconds(60), kPoll)) return 1;
    using namespace zelph::ui::setup_controls;
    HWND chooser = setup.Control(kDriveBox), label2 = setup.Control(kLabel2),
         install = setup.Control(kInstall), close = setup.Control(kCancle);
    if (!chooser || !label2 || !install || !close) return 1;
    setup.PickDrive(drive, chooser);
    setup.Click(install);
    if (!zelph::test::WaitUntil(
            [&] { return setup.Text(label2).find("Installation Finished.") != std::string::npos; },
            std::chrono::seconds(300), kPoll))
        return 1;
    setup.Click(close);
    return setup.WaitForExit() == 0 ? 0 : 1;
}

bool SameFile(const std::string& source, const std::string& copy)
{
    std::ifstream a(source, std::ios::binary), b(copy, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (a && b) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (a.gcount() != b.gcount() || !std::equal(x.begin(), x.begin() + a.gcount(), y.begin()))
            return false;
    }
    return a.eof() && b.eof();
}

// Both stamps in local time, at most 2 seconds apart (the packed form halves the seconds).
bool SameStamp(const std::string& source, const std::string& copy)
{
    WIN32_FILE_ATTRIBUTE_DATA s, c;
    if (!GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &s) ||
        !GetFileAttributesExA(copy.c_str(), GetFileExInfoStandard, &c))
        return false;
    const auto ticks = [](FILETIME t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const long long difference = ticks(s.ftLastWriteTime) - ticks(c.ftLastWriteTime);
    return difference < 20'000'000 && difference > -20'000'000;
}

int Verify(const std::string& medium, const std::string& root)
{
    const Manifest manifest = ReadManifest(medium);
    int faults = 0;
    for (std::size_t i = 0; i < manifest.targets.size(); ++i) {
        const std::string source = medium + "\\" + manifest.sources[i], copy = root + manifest.targets[i];
        if (!SameFile(source, copy) || !SameStamp(source, copy)) {
            if (++faults <= 5) std::fprintf(stderr, "differs: %s\n", copy.c_str());
        }
    }
    std::printf("%zu files checked, %d faults\n", manifest.targets.size(), faults);
    return faults ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string mode = argv[1], medium = argv[2];
    const char drive = argc > 3 ? argv[3][0] : 'D';
    const std::string root = std::string(1, drive) + ":\\";
    if (mode == "verify") return Verify(medium, root);
    if (mode == "idle") {
        // Keeps the prefix's services alive between the timed runs, and with a window of its own
        // Wine's desktop process too, which would otherwise quit and be started again by each
        // run through the windows.
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        Sleep(INFINITE);
        return 0;
    }
    const double start = Now();
    int code = 2;
    const std::string silent = "\"" + SetupPath() + "\" /VERYSILENT /DRIVE=" + drive;
    if (mode == "silent") code = RunProgram(silent, medium);
    if (mode == "peak") code = RunProgram(silent, medium, Memory::Watched);
    if (mode == "windows") code = ThroughTheWindows(medium, drive);
    // The plain copy runs as a program of its own, as the installers do, so that each figure
    // includes a process start.
    if (mode == "copy") code = RunProgram("\"" + SelfPath() + "\" copy-inline \"" + medium + "\" " + drive, "");
    if (mode == "copy-inline") return PlainCopy(medium, root);
    if (mode == "program") code = RunProgram(medium, "");
    if (mode == "program-peak") code = RunProgram(medium, "", Memory::Watched);
    if (mode == "windowup") {
        SetupDriver setup(medium);
        code = setup.WaitForSetupWindow(std::chrono::seconds(60)) ? 0 : 1;
        HWND required = setup.Control(zelph::ui::setup_controls::kInstallSize);
        const bool totalled = zelph::test::WaitUntil([&] {
            const std::string text = setup.Text(required);
            return text.find("  kilo bytes") != std::string::npos;
        });
        const double up = Now();
        std::printf("%.3f\n", up - start);
        setup.Click(setup.Control(zelph::ui::setup_controls::kCancle));
        setup.WaitForExit();
        return code == 0 && totalled ? 0 : 1;
    }
    std::printf("%.3f\n", Now() - start);
    return code;
}
