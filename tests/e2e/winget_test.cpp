// winget's manifest as the builder writes it for the sample product's one-file setup, checked
// against what that setup really does: its switches run as written, each exit code it names
// produced by a real failing run, and its program-list entry read back with the system's own
// registry tool; and the builder's refusals, with nothing written.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "engine/core/errors.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;

// The setup's path and the installed folder hold blanks, so command lines built from them need
// quotes; this folder's path holds none and goes in bare.
const char kWinget[] = "E:\\winget";
const char kSetup[] = "E:\\Zelph Demo Setup.exe";
const char kInstalled[] = "D:\\Zelph Demo";
const char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelph Demo";

// Runs MakeMedium.exe with `arguments`; its exit code, its output in `said`.
int MakeMedium(const std::string& arguments, std::string& said)
{
    // Only the program's path is quoted here. `arguments` go on as they are, so a caller quotes
    // whatever holds a blank.
    SetupDriver builder(test::OtherProgram{"\"" + test::BuildFolder() + "\\MakeMedium.exe\" " + arguments}, "E:\\");
    const int code = builder.WaitForExit(std::chrono::seconds(120));
    said = builder.Output();
    return code;
}

// The command line for a medium, a one-file setup and the manifest together. The quote opens
// before /ONEFILE= and closes after the path, so the switch and its blanks arrive as one argument.
std::string Build(const std::string& extra = "")
{
    return "\"" + test::BuildFolder() + "\\product\\Zelph Demo\" E:\\medium \"/ONEFILE=" + kSetup +
           "\" /WINGET=" + kWinget + " " + extra;
}

// The installer manifest's values by their path: "InstallerSwitches.Silent", and the return
// codes as "ExpectedReturnCodes.<code>". Reads only the shapes the manifest holds; the schema
// test reads it with a real YAML reader.
std::map<std::string, std::string> InstallerValues(const std::string& text)
{
    // A flat walk, line by line: an unindented line sets the section, and a nested one is stored
    // under "section.key". Deeper levels are not kept apart, and a key met again in the same
    // section overwrites the earlier value.
    std::map<std::string, std::string> values;
    std::string section, code;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // A last line without a line feed still counts: it ends at the text's end, and `from` then
        // lies past it, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // YAML lets a list's dashes stand in the same column as the key above them, so a dash in
        // the first column is nested too.
        const bool nested = line[0] == ' ' || line[0] == '-';
        const std::size_t colon = line.find(": ");
        // Indentation and the list dash are skipped. In "- InstallerReturnCode: 7" the key starts
        // at 2 and the colon stands at 21, which leaves 19 characters, "InstallerReturnCode". The
        // line must hold something besides blanks and dashes, or substr throws.
        const std::string key = line.substr(line.find_first_not_of(" -"), colon == std::string::npos ? std::string::npos : colon - line.find_first_not_of(" -"));
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
        // Takes off YAML's single quotes: '1.0' is five characters, of which the middle three
        // stay. A doubled quote inside is not undone.
        if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
        if (!nested) {
            // A heading without a value still ends in its colon, which is cut off here; a plain
            // "key: value" line becomes the section as well.
            section = key.back() == ':' ? key.substr(0, key.size() - 1) : key;
            if (colon != std::string::npos) values[key] = value;
        } else if (key == "InstallerReturnCode") {
            // Held until the response that belongs to it, so the code has to come before its
            // ReturnResponse in each list item.
            code = value;
        } else if (key == "ReturnResponse") {
            // Code 7 followed by diskFull becomes "ExpectedReturnCodes.7" = "diskFull".
            values[section + "." + code] = value;
        } else if (colon != std::string::npos) {
            values[section + "." + key] = value;
        }
    }
    return values;
}

// Replaces the first occurrence only. The token must be there: otherwise find gives npos and
// replace throws std::out_of_range, so a switch that lost its placeholder fails the test instead
// of running without the path.
std::string Replaced(std::string text, const std::string& token, const std::string& by)
{
    text.replace(text.find(token), token.size(), by);
    return text;
}

// The medium, the setup and the manifest are built once for all tests of this fixture, which then
// share the parsed values; what is installed is cleared before each test.
class WingetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string said;
        ASSERT_EQ(MakeMedium(Build("/ID=Zelph.Demo /URL=https://downloads.zelph.test/ZelphDemoSetup.exe"), said), 0)
            << said;
        installer = InstallerValues(test::ReadBytes(std::string(kWinget) + "\\Zelph.Demo.installer.yaml"));
    }
    void SetUp() override
    {
        // Files and entry go together, so that no test starts with an installation another one
        // left on D: or in the registry.
        test::RemoveTree(kInstalled);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntry);
    }

    // Runs the one-file setup with `arguments`, as winget would start it; its exit code.
    static int Install(const std::string& program, const std::string& arguments)
    {
        // Declared before the driver, so it is destroyed after it: the folder outlasts the object
        // that runs a program in it.
        test::ScratchFolder empty("E:\\empty");
        SetupDriver setup(test::OtherProgram{"\"" + program + "\" " + arguments}, empty.Path());
        const int code = setup.WaitForExit(std::chrono::seconds(60));
        // Some tests fail a run on purpose, so a line printed here is no failure in itself; it
        // shows what the setup said when a code is not the expected one.
        if (code != 0) std::printf("%s %s: %s\n", program.c_str(), arguments.c_str(), setup.Output().c_str());
        return code;
    }

    // Static because GoogleTest makes a new fixture object for each test. Reading a missing key
    // with [] yields an empty string, which the comparisons below rely on.
    static inline std::map<std::string, std::string> installer;
};

TEST_F(WingetTest, TheSwitchesRunAsWrittenAndTheEntryIsTheOneNamed)
{
    // Both replaced values hold a blank and the test adds no quotes, so the quoting has to come
    // from the manifest's own switches.
    const std::string location = Replaced(installer["InstallerSwitches.InstallLocation"], "<INSTALLPATH>", kInstalled);
    const std::string log = Replaced(installer["InstallerSwitches.Log"], "<LOGPATH>", "E:\\winget install.log");
    ASSERT_EQ(Install(kSetup, installer["InstallerSwitches.Silent"] + " " + log + " " + location), 0);
    EXPECT_TRUE(test::Exists(std::string(kInstalled) + "\\Demo.exe"));
    EXPECT_NE(test::ReadBytes("E:\\winget install.log").find("Exit code 0"), std::string::npos);

    SetupDriver query(test::OtherProgram{std::string("reg.exe query \"HKLM\\") + kEntry + "\""}, "C:\\");
    ASSERT_EQ(query.WaitForExit(), 0);
    const std::string entry = query.Output();
    // The line end is part of the search, so the product code must be the key's whole name and not
    // just its beginning.
    EXPECT_NE(entry.find("\\Uninstall\\" + installer["AppsAndFeaturesEntries.ProductCode"] + "\r\n"), std::string::npos)
        << "the product code is the entry's key name\n" << entry;
    // reg.exe puts four blanks between name, type and value. With the line end included, a longer
    // value that merely starts the same does not match.
    for (const char* value : {"DisplayName", "Publisher", "DisplayVersion"})
        EXPECT_NE(entry.find(std::string(value) + "    REG_SZ    " + installer[std::string("AppsAndFeaturesEntries.") + value] + "\r\n"),
                  std::string::npos) << value << "\n" << entry;

    // Without this, the first run's Demo.exe would satisfy the last check. The entry stays, so the
    // second run meets a registered product whose files are gone.
    test::RemoveTree(kInstalled);
    EXPECT_EQ(Install(kSetup, installer["InstallerSwitches.SilentWithProgress"] + " /DRIVE=D"), 0);
    EXPECT_TRUE(test::Exists(std::string(kInstalled) + "\\Demo.exe"));
}

// winget install --location "C:\Program Files\Zelph Demo": the manifest's switch as written, then
// the entry's quiet removal.
TEST_F(WingetTest, TheInstallLocationSwitchTakesProgramFiles)
{
    const std::string programFiles = "C:\\Program Files\\Zelph Demo";
    // SetUp clears only the folder on D:, so this test clears its own.
    test::RemoveTree(programFiles);
    const std::string location = Replaced(installer["InstallerSwitches.InstallLocation"], "<INSTALLPATH>", programFiles);
    ASSERT_EQ(Install(kSetup, installer["InstallerSwitches.Silent"] + " " + location), 0);
    EXPECT_TRUE(test::Exists(programFiles + "\\Demo.exe"));
    EXPECT_FALSE(test::Exists(kInstalled));
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "InstallLocation"), programFiles);
    const std::string quiet = test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString");
    SetupDriver removal(test::OtherProgram{quiet}, "C:\\");
    EXPECT_EQ(removal.WaitForExit(std::chrono::seconds(60)), 0) << removal.Output();
    // The removal can go on in programs it started after its own process has ended, so the folder
    // is looked for only after them, and with a wait.
    removal.WaitForStartedPrograms();
    EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(programFiles); }));
    EXPECT_TRUE(test::Exists("C:\\Program Files")) << "only what it made goes";
}

TEST_F(WingetTest, EveryExpectedReturnCodeComesFromARealFailure)
{
    const std::string silent = installer["InstallerSwitches.Silent"];
    // Keyed by the code each run really returned, not the one expected. An unexpected success
    // lands under "0" and is looked up in the manifest like the others.
    std::map<std::string, std::string> produced;
    // 1: a switch it does not take, as a wrong manifest would pass.
    produced[std::to_string(Install(kSetup, silent + " /UNKNOWN"))] = "a switch it does not take";
    // 3: a download cut short.
    const std::string bytes = test::ReadBytes(kSetup);
    // One byte short is the smallest possible cut.
    test::WriteBytes("E:\\Cut Setup.exe", bytes.substr(0, bytes.size() - 1));
    produced[std::to_string(Install("E:\\Cut Setup.exe", silent))] = "a cut download";
    // 4: a file that cannot be written: a folder stands where the program goes.
    CreateDirectoryA(kInstalled, nullptr);
    CreateDirectoryA((std::string(kInstalled) + "\\Demo.exe").c_str(), nullptr);
    produced[std::to_string(Install(kSetup, silent + " /DRIVE=D"))] = "a file that cannot be written";
    // The folder named Demo.exe would block the later runs to D: as well.
    test::RemoveTree(kInstalled);
    // 7: the 1 MiB drive the harness mounts, where it can, filled but for 10,000 bytes.
    ULARGE_INTEGER free{};
    if (GetDiskFreeSpaceExA("S:\\", &free, nullptr, nullptr)) {
        // With 1,000,000 bytes free the filler takes 990,000, so the setup finds 10,000 whatever
        // the drive's file system uses itself.
        test::WriteBytes("S:\\filler", std::string(static_cast<std::size_t>(free.QuadPart) - 10'000, 'F'));
        const int code = Install(kSetup, silent + " /DRIVE=S");
        DeleteFileA("S:\\filler");
        EXPECT_EQ(code, 7);
        produced[std::to_string(code)] = "a full drive";
    }
    // 1618: another run of the product holds on: a person has its setup window open.
    {
        SetupDriver open(test::OtherProgram{std::string("\"") + kSetup + "\""}, "C:\\");
        // The second run starts only once the window is up, when the first is known to be running;
        // the first stays open until that run has returned.
        ASSERT_TRUE(open.WaitForSetupWindow());
        produced[std::to_string(Install(kSetup, silent + " /DRIVE=D"))] = "another run of the product";
        open.Click(open.Control(ui::setup_controls::kCancle));
        EXPECT_EQ(open.WaitForExit(), 0);
    }
    // 3010: a file of the installed product is held open while it is installed again.
    {
        ASSERT_EQ(Install(kSetup, silent + " /DRIVE=D"), 0);
        // Share mode 0 keeps others from opening the file to read, write or delete it until the
        // handle is closed, so the second installation cannot replace it.
        HANDLE held = CreateFileA((std::string(kInstalled) + "\\Docs\\Readme.txt").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << SystemMessage(GetLastError());
        produced[std::to_string(Install(kSetup, silent + " /DRIVE=D"))] = "a file held open";
        CloseHandle(held);
    }
    for (const auto& [code, cause] : produced)
        EXPECT_NE(installer["ExpectedReturnCodes." + code], "") << "exit code " << code << " (" << cause << ") is not in the manifest";
    EXPECT_EQ(installer["ExpectedReturnCodes.7"], "diskFull");
    EXPECT_EQ(installer["ExpectedReturnCodes.1"], "invalidParameter");
    EXPECT_EQ(installer["ExpectedReturnCodes.1618"], "installInProgress");
    EXPECT_EQ(installer["ExpectedReturnCodes.1638"], "downgrade");
    EXPECT_EQ(installer["ExpectedReturnCodes.3010"], "rebootRequiredToFinish");
    // Two causes that ended in the same code would share one key and bring the sum below 5. Code 7
    // is left out because drive S: may not be there; it is checked where it is produced.
    EXPECT_EQ(produced.count("1") + produced.count("3") + produced.count("4") + produced.count("1618") +
                  produced.count("3010"), 5u);
}

// `says` is a fragment of the expected message. All refusals end with 1, so the text alone tells
// one reason from another.
struct Refusal {
    const char* name;
    std::string arguments;
    const char* says;
};

class WingetRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(WingetRefusalTest, SaysWhyEndsWithOneAndWritesNothing)
{
    test::RemoveTree("E:\\refused");
    const Refusal& refusal = GetParam();
    std::string said;
    EXPECT_EQ(MakeMedium(refusal.arguments, said), 1) << said;
    EXPECT_NE(said.find(refusal.says), std::string::npos) << said;
    EXPECT_FALSE(test::Exists("E:\\refused"));
    EXPECT_FALSE(test::Exists("E:\\refused.exe"));
    EXPECT_FALSE(test::Exists("E:\\refused-winget"));
}

// A product whose program carries no version resource: one of the test programs.
std::string Unversioned()
{
    // The folders are made one by one because CreateDirectoryA makes only the last part of a path.
    // The path is returned in quotes, ready for a command line.
    const std::string folder = "E:\\src\\Plain Tool";
    test::RemoveTree("E:\\src");
    CreateDirectoryA("E:\\src", nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    test::WriteBytes(folder + "\\Plain.exe", test::ReadBytes(test::BuildFolder() + "\\tests\\text_lines_test.exe"));
    return "\"" + folder + "\"";
}

std::string Sample(const std::string& switches)
{
    return "\"" + test::BuildFolder() + "\\product\\Zelph Demo\" E:\\refused " + switches;
}

// Each row gets one thing wrong and the rest right, so the message can be put down to that one
// switch.
const Refusal kRefusals[] = {
    {"NoOneFile", Sample("/WINGET=E:\\refused-winget /ID=Zelph.Demo /URL=https://a.test/s.exe"), "give /ONEFILE="},
    {"NoIdentifier", Sample("/ONEFILE=E:\\refused.exe /WINGET=E:\\refused-winget /URL=https://a.test/s.exe"), "needs the package's /ID="},
    {"OnePartIdentifier", Sample("/ONEFILE=E:\\refused.exe /WINGET=E:\\refused-winget /ID=Zelph /URL=https://a.test/s.exe"), "is no identifier winget takes"},
    {"BlankInIdentifier", Sample("/ONEFILE=E:\\refused.exe /WINGET=E:\\refused-winget \"/ID=Zelph Soft.Demo\" /URL=https://a.test/s.exe"), "is no identifier winget takes"},
    {"PlainHttp", Sample("/ONEFILE=E:\\refused.exe /WINGET=E:\\refused-winget /ID=Zelph.Demo /URL=http://a.test/s.exe"), "is not an https:// address"},
};

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Refusals, WingetRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WingetRefusal, AProgramWithoutVersionIsRefused)
{
    test::RemoveTree("E:\\refused");
    std::string said;
    // The identifier and the address are well formed here, which leaves the missing version as the
    // reason to refuse.
    EXPECT_EQ(MakeMedium(Unversioned() + " E:\\refused /ONEFILE=E:\\refused.exe /WINGET=E:\\refused-winget "
                         "/ID=Plain.Tool /URL=https://a.test/s.exe", said), 1) << said;
    EXPECT_NE(said.find("winget would show the package's version as Unknown and never upgrade it"), std::string::npos) << said;
    EXPECT_FALSE(test::Exists("E:\\refused"));
    EXPECT_FALSE(test::Exists("E:\\refused.exe"));
    EXPECT_FALSE(test::Exists("E:\\refused-winget"));
}

}  // namespace
}  // namespace zelph
