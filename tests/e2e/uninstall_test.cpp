// The uninstaller, run as a person or a package manager runs it, after the sample product was
// installed the way winget installs it. Each removal case is tried in every way of starting
// the uninstaller; what stays is compared with the trees and keys from before the installation.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/platform/sha256.h"
#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Lines = std::vector<std::string>;

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Every file and folder below `folder`, with each file's size and stamp, from one listing of
// each folder: what vanishes while it is listed is simply not there.
void ListTree(const std::string& folder, const std::string& prefix, Lines& lines)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<WIN32_FIND_DATAA> entries;
    do {
        if (std::string(entry.cFileName) != "." && std::string(entry.cFileName) != "..")
            entries.push_back(entry);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::string(a.cFileName) < std::string(b.cFileName);
    });
    for (const WIN32_FIND_DATAA& found : entries) {
        const std::string name = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines.push_back(prefix + name + "\\");
            ListTree(folder + "\\" + name, prefix + name + "\\", lines);
        } else {
            lines.push_back(prefix + name + " " + std::to_string(found.nFileSizeLow) + " " +
                            std::to_string(found.ftLastWriteTime.dwLowDateTime));
        }
    }
}

Lines UninstallEntries()
{
    Lines names;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key)) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// What an installation may change: the target drive, the desktop, the Start menu, the entries.
Lines SystemState()
{
    Lines state;
    for (const std::string& place : {std::string("E:"), test::ShellFolder("Desktop"), test::ShellFolder("Programs")}) {
        state.push_back("[" + place + "]");
        ListTree(place, "", state);
    }
    for (const std::string& entry : UninstallEntries()) state.push_back("entry " + entry);
    return state;
}

std::string ProgramList()
{
    SetupDriver list(test::OtherProgram{"uninstaller.exe --list"}, "C:\\");
    list.WaitForExit();
    return list.Output();
}

const char kRecord[] = "E:\\My Tool\\Install Record.txt";

// Writes a record, and the hash that makes it trusted, as an installation does.
void WriteTrustedRecord(const std::string& record)
{
    test::WriteBytes(kRecord, record);
    const std::string hash = Sha256Hex(record);
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, test::kMyToolKey, "InstallRecordSHA256", REG_SZ,
                    hash.c_str(), static_cast<DWORD>(hash.size() + 1));
}

// Writes a record line of our own, and the hash that makes the changed record trusted again.
void AddTrustedLine(const std::string& line)
{
    WriteTrustedRecord(test::ReadBytes(kRecord) + line + "\r\n");
}

// How the uninstaller is started.
struct Start {
    const char* name;
    const char* switches;  // after the uninstaller; null: the entry's QuietUninstallString
    bool person;           // a person answers the question and reads the closing box
};

const Start kStarts[] = {
    {"Windows", "", true},
    {"Silent", "/SILENT", false},
    {"SilentSuppressed", "/SILENT /SUPPRESSMSGBOXES", false},
    {"VerySilentWithLog", "/VERYSILENT /LOG=D:\\uninstall.log", false},
    {"PackageManager", nullptr, false},
    // A package manager that takes only its own codes names the one for "restart needed".
    {"OwnRestartCode", "/VERYSILENT /SUPPRESSMSGBOXES /RESTARTEXITCODE=1641", false},
};

struct RemovalCase {
    const char* name;
    std::function<void()> prepare;  // after installing, before removing
    int exitCode;
    bool removed;       // the entry, the shortcuts and the product's files are gone
    Lines staysOnE;     // what E: holds after a removal (with `removed`), as listed
    const char* said;   // in a box, on standard output or error
    bool personOnly;    // only a person can answer No
};

std::vector<RemovalCase> Cases()
{
    return {
        {"Everything", [] {}, 0, true, {}, "My Tool was removed from your computer.", false},
        {"FileTheUserAdded", [] { test::WriteBytes("E:\\My Tool\\Data\\notes.txt", "mine"); }, 0, true,
         {"My Tool\\", "My Tool\\Data\\", "My Tool\\Data\\notes.txt"},
         "These files were not installed by My Tool and stayed, with their folders:\n  E:\\My Tool\\Data\\notes.txt", false},
        {"FileInUse", [] {}, 3010, true, {"My Tool\\", "My Tool\\App.exe"},
         "These are in use and will be removed when Windows restarts:\n  E:\\My Tool\\App.exe", false},
        {"RecordChanged", [] { test::WriteBytes(kRecord, test::ReadBytes(kRecord) + "file\tE:\\My Tool\\x\r\n"); },
         1, false, {}, "has changed since My Tool was installed; nothing was removed", false},
        {"RecordMissing", [] { DeleteFileA(kRecord); }, 1, false, {},
         "is missing or cannot be read; nothing was removed", false},
        {"LineOutsideTheInstallation", [] { AddTrustedLine("file\tD:\\medium\\files\\App.exe"); }, 0, true, {},
         "These lines of the install record point outside the installation and were left alone:\n"
         "  file\tD:\\medium\\files\\App.exe (lies outside the installation's folders)", false},
        {"FolderOnAnotherDriveInTheRecord", [] { AddTrustedLine("folder\tC:\\windows"); }, 0, true, {},
         "folder\tC:\\windows (is on another drive)", false},
        {"SecondInstallationMergesIntoTheRecord", [] {
             // An update adds a file and a folder; one removal takes both installations back.
             const std::string medium = "D:\\medium";
             test::WriteBytes(medium + "\\Folders.inf", "My Tool\r\nMy Tool\\Data\r\nMy Tool\\Plugins\r\n");
             test::WriteBytes(medium + "\\Target.inf",
                              "My Tool\\App.exe\r\nMy Tool\\Data\\Readme.txt\r\nMy Tool\\Plugins\\Extra.dll\r\n");
             test::WriteBytes(medium + "\\Source.inf", "files\\App.exe\r\nfiles\\Readme.txt\r\nfiles\\Readme.txt\r\n");
             SetupDriver update(medium, "/VERYSILENT /DRIVE=E");
             ASSERT_EQ(update.WaitForExit(), 0) << update.Output();
             ASSERT_TRUE(test::Exists("E:\\My Tool\\Plugins\\Extra.dll"));
             test::WriteSampleMedium(medium);
         }, 0, true, {}, "My Tool was removed from your computer.", false},
        {"RecordOfTheVersionBeforeUnicode", [] {
             // As that version wrote it: no UTF-8 mark, the paths in the system's code page (1252
             // here), one of them a file with a name in it.
             test::WriteBytes("E:\\My Tool\\Data\\Café.txt", "old");
             const std::string record = test::ReadBytes(kRecord);
             ASSERT_EQ(record.substr(0, 3), "\xEF\xBB\xBF");
             WriteTrustedRecord(record.substr(3) + "file\tE:\\My Tool\\Data\\Caf\xe9.txt\r\n");
         }, 0, true, {}, "My Tool was removed from your computer.", false},
        {"PersonSaysNo", [] {}, 2, false, {}, "Do you want to completely remove My Tool and all of its components?", true},
    };
}

class UninstallTest : public test::SampleMediumTest, public ::testing::WithParamInterface<RemovalCase> {
protected:
    void TearDown() override
    {
        SampleMediumTest::TearDown();
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                           "PendingFileRenameOperations");
        DeleteFileA("D:\\uninstall.log");
        DeleteFileA("D:\\install.log");
    }

    // Installs as winget does: its switches, and /DIR naming the product's folder.
    void InstallAsWinget()
    {
        SetupDriver setup(medium.Path(),
                          "/SP- /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=\"D:\\install.log\" "
                          "/DIR=\"E:\\My Tool\"");
        ASSERT_EQ(setup.WaitForExit(), 0) << setup.Output();
        ASSERT_TRUE(test::Exists("E:\\My Tool\\Unset.exe"));
    }

    // Runs the uninstaller as `start` says, from a working folder of its own, answering its boxes.
    int Uninstall(const Start& start, int answer, std::string& said)
    {
        const std::string command = start.switches
            ? "\"E:\\My Tool\\Unset.exe\" " + std::string(start.switches)
            : test::UninstallValue("QuietUninstallString");
        SetupDriver uninstaller(test::OtherProgram{command}, "D:\\");
        int code = -1;
        test::WaitUntil([&] {
            if (uninstaller.MessageBoxUp()) said += uninstaller.AnswerMessageBox(std::chrono::seconds(5), answer).text + "\n";
            return (code = uninstaller.WaitForExit(std::chrono::milliseconds(0))) != -1;
        }, std::chrono::seconds(60));
        said += uninstaller.Output();
        // Its copy in the temporary folder ends a moment later, having removed the first run's
        // file and folder.
        EXPECT_TRUE(uninstaller.WaitForStartedPrograms());
        if (!start.person) {
            EXPECT_EQ(said.find("Do you want"), std::string::npos) << "no question";
        }
        return code;
    }
};

TEST_P(UninstallTest, RemovesWhatWasInstalledAndOnlyThat)
{
    const RemovalCase& c = GetParam();
    for (const Start& start : kStarts) {
        if (c.personOnly && !start.person) continue;
        SCOPED_TRACE(start.name);
        test::RemoveMyTool();
        const Lines before = SystemState();
        InstallAsWinget();
        c.prepare();
        const Lines installed = SystemState();
        // A file the running product holds open, as a program holds its own file.
        HANDLE held = std::string(c.name) == "FileInUse"
            ? CreateFileA("E:\\My Tool\\App.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
            : INVALID_HANDLE_VALUE;
        std::string said;
        const int code = Uninstall(start, c.personOnly ? IDNO : IDYES, said);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        const bool ownRestartCode = std::string(start.name) == "OwnRestartCode" && c.exitCode == 3010;
        EXPECT_EQ(code, ownRestartCode ? 1641 : c.exitCode) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (!c.removed) {
            EXPECT_EQ(SystemState(), installed) << "nothing removed";
            continue;
        }
        Lines expected = before;
        expected.insert(expected.begin() + 1, c.staysOnE.begin(), c.staysOnE.end());
        Lines after = SystemState();
        for (std::string& line : after) line = line.substr(0, line.find(' ', line.find_last_of('\\') + 1));
        EXPECT_EQ(after, expected);
        EXPECT_EQ(ProgramList().find("My Tool"), std::string::npos) << "the program list still shows it";
        if (std::string(c.name) == "FileInUse") {
            // The folder goes after the file, so nothing of the product stays after the restart.
            EXPECT_NE(test::PendingAtRestart().find("E:\\My Tool\\App.exe\n\n\\??\\E:\\My Tool\n"), std::string::npos)
                << test::PendingAtRestart();
        }
        if (std::string(c.name) == "LineOutsideTheInstallation") {
            EXPECT_EQ(test::ReadBytes(medium / "files\\App.exe"), std::string(1500, 'A'));
        }
        if (start.switches && std::string(start.switches).find("/LOG=") != std::string::npos) {
            const std::string log = test::ReadBytes("D:\\uninstall.log");
            EXPECT_NE(log.find("Removed: E:\\My Tool\\Data\\Readme.txt"), std::string::npos);
            // The elevated copy ran from a folder of its own that only this account may change,
            // which goes with the copy at the next restart.
            const std::string running = "Running from a copy in ";
            const std::size_t at = log.find(running);
            ASSERT_NE(at, std::string::npos) << log;
            const std::string folder = log.substr(at + running.size(), log.find(',', at) - at - running.size());
            EXPECT_NE(folder.find("\\zelph-unset-"), std::string::npos) << folder;
            EXPECT_NE(log.find(", made with the access list D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-"),
                      std::string::npos) << log;
            EXPECT_NE(test::PendingAtRestart().find(folder + "\\Unset.exe\n\n\\??\\" + folder + "\n"), std::string::npos)
                << test::PendingAtRestart();
        }
        test::RemoveTree("E:\\My Tool");
    }
}

INSTANTIATE_TEST_SUITE_P(Removals, UninstallTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelph
