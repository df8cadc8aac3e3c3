// A library planted where anybody may write (beside the setup in the Downloads folder, beside
// the loose medium's Setup.exe, in the working folder, beside the installed uninstaller, beside
// the builder) never runs inside our programs, in any way of starting them. The names planted
// are read from the programs as they are built: every library that is not a Known DLL among
// those each run loads (its import tables, and what the windows, shortcuts and reader support
// bring in), as Wine's loader reports them. Wine prefers its own libraries; the planted names
// are set to native first, which gives Windows' search order.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "engine/core/errors.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Names = std::set<std::string>;

const char kMarkers[] = "C:\\planted-markers";
const char kDownloads[] = "D:\\downloads";
const char kMedium[] = "D:\\medium";
const char kWork[] = "D:\\work";
const char kBuilder[] = "D:\\builder";
const char kControl[] = "D:\\control";
const char kInstalled[] = "D:\\Zelph Demo";

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void CopyOrFail(const std::string& from, const std::string& to)
{
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + from + " to " + to + ": " + SystemMessage(GetLastError()));
}

// The Known DLLs, which Windows always takes from the system folder.
Names KnownLibraries()
{
    std::ifstream list(test::BuildFolder() + "\\tests\\known-dlls.txt");
    Names known;
    for (std::string name; list >> name;)
        if (name[0] != '#') known.insert(Lower(name));
    if (known.empty()) throw std::runtime_error("known-dlls.txt is missing or empty");
    return known;
}

// The libraries a loaded module imports, from its import table.
Names ImportsOf(HMODULE module)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    Names names;
    if (!table.VirtualAddress) return names;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + table.VirtualAddress);
         entry->Name; ++entry)
        names.insert(Lower(reinterpret_cast<const char*>(base + entry->Name)));
    return names;
}

// What the Known DLLs among `loaded` import, and what those import in turn: Windows takes a Known
// DLL's dependencies from the system folder with it. Wine's own builds of them import a few
// libraries that Windows' do not (user32 imports version.dll and zlib1.dll); a copy of those
// planted beside a program would be loaded by Wine's user32 before the program's first line.
Names DependenciesOfKnown(const Names& loaded, const Names& known)
{
    Names found, next;
    for (const std::string& name : loaded)
        if (known.count(name)) next.insert(name);
    while (!next.empty()) {
        const std::string name = *next.begin();
        next.erase(next.begin());
        if (!found.insert(name).second) continue;
        HMODULE module = LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) throw std::runtime_error("cannot load " + name + ": " + SystemMessage(GetLastError()));
        for (const std::string& import : ImportsOf(module)) next.insert(import);
    }
    return found;
}

// One way of starting one of the programs, and what a person or a package manager does with it.
struct Mode {
    std::string name;
    std::string command;
    std::string folder;  // the working folder
    std::function<void(SetupDriver&)> drive;
    int exitCode = 0;
};

void Unattended(SetupDriver&) {}

void InstallThroughWindows(SetupDriver& setup)
{
    ASSERT_TRUE(setup.WaitForSetupWindow());
    setup.PickDrive('D');
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    HWND label2 = setup.Control(ui::setup_controls::kLabel2);
    ASSERT_TRUE(test::WaitUntil([&] { return setup.Text(label2).find("Installation Finished.") != std::string::npos; },
                                std::chrono::seconds(60)));
    setup.Click(setup.Control(ui::setup_controls::kCancle));
}

void RemoveThroughWindows(SetupDriver& uninstaller)
{
    EXPECT_NE(uninstaller.AnswerMessageBox(std::chrono::seconds(30), IDYES).caption, "");
    EXPECT_NE(uninstaller.AnswerMessageBox(std::chrono::seconds(60)).caption, "");
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

const std::string kOneFile = std::string(kDownloads) + "\\Zelph Demo Setup.exe";
const std::string kUnset = std::string(kInstalled) + "\\Unset.exe";

// Every program and way of starting it; each removal follows the installation before it.
std::vector<Mode> Runs()
{
    const std::string oneFile = Quoted(kOneFile), unset = Quoted(kUnset);
    return {
        {"one-file /CHECK", oneFile + " /CHECK", kWork, Unattended},
        {"one-file /EXTRACT", oneFile + " /EXTRACT=D:\\extracted", kWork, Unattended},
        {"loose medium /CHECK", Quoted(std::string(kMedium) + "\\Setup.exe") + " /CHECK", kMedium, Unattended},
        {"one-file /VERYSILENT", oneFile + " /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D", kWork, Unattended},
        // Over an installation, where files to be replaced exist and their holders are asked for.
        {"one-file /VERYSILENT again", oneFile + " /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D", kWork, Unattended},
        {"uninstaller /VERYSILENT", unset + " /VERYSILENT", kWork, Unattended},
        {"loose medium /SILENT", Quoted(std::string(kMedium) + "\\Setup.exe") + " /SILENT /SUPPRESSMSGBOXES /DRIVE=D",
         kMedium, Unattended},
        {"uninstaller /SILENT", unset + " /SILENT /SUPPRESSMSGBOXES", kWork, Unattended},
        {"one-file through the windows", oneFile, kWork, InstallThroughWindows},
        {"uninstaller through the windows", unset, kWork, RemoveThroughWindows},
        {"builder /ONEFILE", Quoted(std::string(kBuilder) + "\\MakeMedium.exe") +
                                 " \"D:\\product\\Zelph Demo\" D:\\built /ONEFILE=D:\\built.exe /QUIET",
         kWork, Unattended},
    };
}

// The library names a run loaded, as Wine's loader reported them in the run's output.
Names LoadedLibraries(const std::string& output)
{
    static const std::regex loaded(R"re(Loaded L"[^"]*\\([^"\\]+\.dll)")re", std::regex::icase);
    Names names;
    for (std::sregex_iterator it(output.begin(), output.end(), loaded), end; it != end; ++it)
        names.insert(Lower((*it)[1].str()));
    return names;
}

// Runs it, drives it, waits for it and every program it started.
void Carry(const Mode& run)
{
    SetupDriver program(test::OtherProgram{run.command}, run.folder);
    run.drive(program);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(120)), run.exitCode) << run.name << "\n" << program.Output();
    EXPECT_TRUE(program.WaitForStartedPrograms()) << run.name;
}

// Where Wine's reports of the programs this test starts go (tools/wine/wine-test keeps their
// standard error in ZELPH_PROGRAM_STDERR), as a path of this system.
std::string LoaderReports()
{
    char path[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("ZELPH_PROGRAM_STDERR", path, MAX_PATH))
        throw std::runtime_error("ZELPH_PROGRAM_STDERR is not set: " + SystemMessage(GetLastError()));
    std::string windows = std::string("Z:") + path;
    for (char& c : windows) if (c == '/') c = '\\';
    return windows;
}

class PlantingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* folder : {kDownloads, kMedium, kWork, kBuilder, kControl, "D:\\product"})
            CreateDirectoryA(folder, nullptr);
        const std::string build = test::BuildFolder();
        CopyOrFail(build + "\\Zelph Demo Setup.exe", kOneFile);
        test::CopyTree(build + "\\medium", kMedium);
        test::CopyTree(build + "\\product", "D:\\product");
        CopyOrFail(build + "\\MakeMedium.exe", std::string(kBuilder) + "\\MakeMedium.exe");
        CopyOrFail(build + "\\Setup.exe", std::string(kBuilder) + "\\Setup.exe");
        CopyOrFail(build + "\\tests\\linked_as_before.exe", std::string(kControl) + "\\linked_as_before.exe");
    }

    // Names of every library that runs load from outside the Known DLLs, found by running each
    // once with Wine's loader reporting.
    static Names Discover()
    {
        SetEnvironmentVariableA("WINEDEBUG", "+loaddll");
        for (const Mode& run : Runs()) Carry(run);
        Carry(Control());
        SetEnvironmentVariableA("WINEDEBUG", "-all");
        const std::string reports = test::ReadBytes(LoaderReports());
        std::printf("reports: %zu bytes\n", reports.size());
        const Names found = LoadedLibraries(reports);
        test::RemoveTree("D:\\extracted");
        test::RemoveTree("D:\\built");
        DeleteFileA("D:\\built.exe");
        Names planted;
        const Names systems = DependenciesOfKnown(found, KnownLibraries());
        for (const std::string& name : found)
            if (!systems.count(name)) planted.insert(name);
        return planted;
    }

    static Mode Control() { return {"linked as before", Quoted(std::string(kControl) + "\\linked_as_before.exe"), kWork, Unattended}; }

    static void Plant(const Names& names, const std::string& folder)
    {
        const std::string library = test::BuildFolder() + "\\tests\\planted_library.dll";
        for (const std::string& name : names) CopyOrFail(library, folder + "\\" + name);
    }

    // Wine's own libraries come first unless its settings say otherwise; these names are set to
    // native first, as Windows loads them (the environment's overrides reach no program started
    // from a Windows process, the registry's do).
    static void PreferPlanted(const Names& names, bool prefer)
    {
        const char* key = "Software\\Wine\\DllOverrides";
        for (const std::string& name : names) {
            const std::string stem = name.substr(0, name.size() - 4);
            const LSTATUS status = prefer ? RegSetKeyValueA(HKEY_CURRENT_USER, key, stem.c_str(), REG_SZ,
                                                            "native,builtin", 15)
                                          : RegDeleteKeyValueA(HKEY_CURRENT_USER, key, stem.c_str());
            if (status != ERROR_SUCCESS && prefer)
                throw std::runtime_error("cannot set Wine's order for " + stem + ": " + SystemMessage(status));
        }
    }

    static Names Markers()
    {
        const std::vector<std::string> names = test::FolderNames(kMarkers);
        return Names(names.begin(), names.end());
    }
};

TEST_F(PlantingTest, NoPlantedLibraryRunsInAnyProgramInAnyMode)
{
    const Names names = Discover();
    std::string listed;
    for (const std::string& name : names) listed += " " + name;
    std::printf("planted:%s\n", listed.c_str());
    ASSERT_TRUE(names.count("bcrypt.dll") && names.count("mpr.dll") && names.count("rstrtmgr.dll"))
        << "the control program's own imports, and the Restart Manager, are among the names found";

    for (const char* folder : {kDownloads, kMedium, kWork, kBuilder, kControl}) Plant(names, folder);
    PreferPlanted(names, true);
    for (const Mode& run : Runs()) {
        if (run.command.find("Unset.exe") != std::string::npos) {
            ASSERT_TRUE(test::Exists(kUnset)) << "installed before " << run.name;
            Plant(names, kInstalled);
        }
        Carry(run);
        EXPECT_EQ(Markers(), Names{}) << run.name << " loaded a planted library";
        test::RemoveTree(kMarkers);
    }
    EXPECT_FALSE(test::Exists(kInstalled + std::string("\\Unset.exe"))) << "the removals removed the product";
    EXPECT_TRUE(test::Exists("D:\\built.exe")) << "the builder built";

    // The table sees the fault where it is: a program linked as the setup once was runs them.
    Carry(Control());
    EXPECT_EQ(Markers(), (Names{"bcrypt.dll in linked_as_before.exe.txt", "MPR.dll in linked_as_before.exe.txt"}));
    PreferPlanted(names, false);
}

}  // namespace
}  // namespace zelph
