// The one-file setup of the sample product, started as a user or a package manager starts it,
// from a folder that holds nothing else: in every way of starting it installs what the loose
// medium installs, byte for byte and stamp for stamp, with the same shortcuts and entry; a cut
// or changed download, and a crafted payload, are refused with nothing written.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include <zstd.h>

#include "engine/formats/pe_image.h"
#include "engine/medium/payload.h"
#include "tests/e2e/crafted_payload.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::Crafted;
using test::CraftedMedium;
using test::Program;
using test::ReadProgram;
using test::SetupDriver;
using Lines = std::vector<std::string>;

const char kProduct[] = "Zelph Demo";
const char kInstalled[] = "D:\\Zelph Demo";
const char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelph Demo";
const char kDamaged[] = "This setup file is damaged or incomplete. Download it again.";

std::string OneFile()
{
    return test::BuildFolder() + "\\Zelph Demo Setup.exe";
}

void ListTree(const std::string& folder, const std::string& prefix, Lines& lines, bool stamps = true)
{
    for (const std::string& name : test::FolderNames(folder)) {
        const std::string path = folder + "\\" + name;
        if (test::IsFolder(path)) {
            lines.push_back(prefix + name + "\\");
            ListTree(path, prefix + name + "\\", lines, stamps);
        } else if (name == "Unset.exe" || !stamps) {  // the uninstaller's bytes are compared apart
            lines.push_back(prefix + name + (stamps ? "" : " " + std::to_string(std::hash<std::string>{}(test::ReadBytes(path)))));
        } else if (name != "Install Record.txt") {  // it names the time of the run
            lines.push_back(prefix + name + " " + std::to_string(std::hash<std::string>{}(test::ReadBytes(path))) +
                            " " + test::LocalWriteTime(path));
        }
    }
}

// What an installation left: its folder's files with their bytes and stamps, the shortcuts'
// bytes, and the entry as the system's registry tool prints it (less the day).
Lines Installed()
{
    Lines lines;
    if (test::Exists(kInstalled)) ListTree(kInstalled, "", lines);
    for (const std::string& link : {test::ShellFolder("Desktop") + "\\Zelph Demo.lnk",
                                    test::ShellFolder("Programs") + "\\Zelph Demo\\Zelph Demo.lnk"})
        lines.push_back(link + (test::Exists(link) ? " " + std::to_string(std::hash<std::string>{}(test::ReadBytes(link))) : " none"));
    SetupDriver query(test::OtherProgram{std::string("reg.exe query \"HKLM\\") + kEntry + "\""}, "C:\\");
    query.WaitForExit();
    for (std::string line; const char c : query.Output() + "\n") {
        if (c != '\n') {
            if (c != '\r') line += c;
            continue;
        }
        if (!line.empty() && line.find("InstallDate") == std::string::npos &&
            line.find("InstallRecordSHA256") == std::string::npos)
            lines.push_back(line);
        line.clear();
    }
    return lines;
}

// Removes the installation with the entry's own quiet command, as a package manager does.
void Uninstall(const std::string& entry = kEntry, const std::string& folder = kInstalled)
{
    const std::string quiet = test::RegistryText(HKEY_LOCAL_MACHINE, entry, "QuietUninstallString");
    ASSERT_FALSE(quiet.empty());
    SetupDriver remove(test::OtherProgram{quiet}, "C:\\");
    ASSERT_EQ(remove.WaitForExit(), 0) << remove.Output();
    ASSERT_TRUE(remove.WaitForStartedPrograms());
    ASSERT_TRUE(test::WaitUntil([&] { return !test::Exists(folder); }));
}

enum class Way { Windows, Silent, VerySilent, Check, Extract };

struct Start {
    const char* name;
    Way way;
    const char* arguments;
};

const Start kStarts[] = {
    {"Windows", Way::Windows, ""},
    {"Silent", Way::Silent, "/SILENT /SUPPRESSMSGBOXES /DRIVE=D"},
    {"VerySilent", Way::VerySilent, "/VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D"},
    {"Check", Way::Check, "/CHECK"},
};
// Every way of starting a one-file setup: those above, and writing its medium out.
const Start kEveryStart[] = {kStarts[0], kStarts[1], kStarts[2], kStarts[3],
                             {"Extract", Way::Extract, "/EXTRACT=\"E:\\x\""}};

// Runs `program` in `folder` (by default an empty one) the way `start` says; a person at the
// windows picks D: and presses Install, then Close. The exit code, and the program's output in
// `said`.
int RunSetup(const std::string& program, const Start& start, std::string& said,
             const std::string& folder = "")
{
    test::ScratchFolder empty("E:\\empty");
    SetupDriver setup(test::OtherProgram{"\"" + program + "\" " + start.arguments},
                      folder.empty() ? empty.Path() : folder);
    if (start.way == Way::Windows) {
        // Either the setup window comes, or a box that says why it does not.
        test::WaitUntil([&] {
            return setup.MessageBoxOpen() || setup.WaitForSetupWindow(std::chrono::milliseconds(0));
        });
        if (!setup.WaitForSetupWindow(std::chrono::milliseconds(0))) {
            said = setup.AnswerMessageBox().text;
            return setup.WaitForExit();
        }
        HWND install = setup.Control(ui::setup_controls::kInstall), close = setup.Control(ui::setup_controls::kCancle),
             label2 = setup.Control(ui::setup_controls::kLabel2);
        setup.PickDrive('D');
        setup.Click(install);
        EXPECT_TRUE(test::WaitUntil([&] { return setup.Text(label2) == "Zelph Demo Installation Finished."; }))
            << setup.Text(label2);
        setup.Click(close);
    }
    const int code = setup.WaitForExit(std::chrono::seconds(60));
    said = setup.Output();
    return code;
}

class OneFileTest : public ::testing::TestWithParam<Start> {
protected:
    void SetUp() override
    {
        test::RemoveTree(kInstalled);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntry);
    }
};

TEST_P(OneFileTest, InstallsWhatTheLooseMediumInstalls)
{
    const Start start = GetParam();
    std::string said;
    const std::string medium = test::BuildFolder() + "\\medium";
    const int loose = RunSetup(medium + "\\Setup.exe", start, said, medium);
    if (start.way == Way::Check) {
        ASSERT_EQ(loose, 0) << said;
        const std::string looseReport = said;
        ASSERT_EQ(RunSetup(OneFile(), start, said), 0) << said;
        EXPECT_NE(said.find("One-file setup: 9 files, "), std::string::npos) << said;
        // The same report but for the first lines, which say where the medium is.
        const auto fromLicence = [](const std::string& report) { return report.substr(report.find("License.txt:")); };
        EXPECT_EQ(fromLicence(said), fromLicence(looseReport));
        EXPECT_FALSE(test::Exists(kInstalled));
        return;
    }
    ASSERT_EQ(loose, 0) << said;
    const Lines fromFolder = Installed();
    Uninstall();
    ASSERT_EQ(RunSetup(OneFile(), start, said), 0) << said;
    EXPECT_EQ(Installed(), fromFolder);
    EXPECT_EQ(test::ReadBytes(std::string(kInstalled) + "\\Unset.exe"),
              test::ReadBytes(test::BuildFolder() + "\\Setup.exe"))
        << "the uninstaller is the program's image alone";
    Uninstall();
}

// Program Files' protection, which the product's folder gets in place of the drive root's
// "every user may add and change files": full control for SYSTEM, Administrators and, where the
// system has it, TrustedInstaller; read and run for Users and all application packages; nothing
// inherited. Wine neither keeps nor enforces access lists, so the log's word is what is judged.
std::string ProgramFolderList()
{
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid, domainSize = 256;
    char domain[256];
    SID_NAME_USE use;
    const bool trustedInstaller =
        LookupAccountNameA(nullptr, "NT SERVICE\\TrustedInstaller", sid, &sidSize, domain, &domainSize, &use);
    return std::string("D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)") +
           (trustedInstaller ? "(A;OICI;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)" : "") +
           "(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AC)";
}

TEST_P(OneFileTest, ProtectsTheProductFolderLikeProgramFiles)
{
    const Start start = GetParam();
    const std::string log = "E:\\protection.log";
    std::string said;
    const std::string arguments = std::string(start.arguments) + " /LOG=" + log;
    const Start logged{start.name, start.way, arguments.c_str()};
    ASSERT_EQ(RunSetup(OneFile(), logged, said), 0) << said;
    const std::string protectedLine = std::string("Folder protected: ") + kInstalled + " " + ProgramFolderList() + "\r\n";
    if (start.way == Way::Check) {
        EXPECT_FALSE(test::Exists(kInstalled));
        return;
    }
    const std::string written = test::ReadBytes(log);
    EXPECT_NE(written.find(protectedLine), std::string::npos) << written;
    // Before any file: the folder is never open to users while the programs are put in it.
    EXPECT_LT(written.find(protectedLine), written.find("Copied ")) << written;
    DeleteFileA(log.c_str());
    Uninstall();
}

INSTANTIATE_TEST_SUITE_P(Starts, OneFileTest, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

struct Damage {
    const char* name;
    std::function<std::string(const Program&)> make;
};

// The program with its product stream's compressed bytes changed by `change` (given the
// stream's frames as the index lays them out), and the table's hash made right again, as anyone
// can: only what the stream decodes to can show the damage.
std::string StreamChanged(const Program& program, const std::function<void(std::string&, const PayloadFrame&)>& change)
{
    const PayloadTable& table = program.table;
    const std::string packedIndex = program.bytes.substr(table.offset + table.size - table.indexSize, table.indexSize);
    const PayloadIndex index = DecodeIndex(DecodeFrame(packedIndex, table.indexBytes), table);
    EXPECT_GT(index.frames.size(), 1u) << "the sample carries a product stream";
    std::string payload = program.bytes.substr(table.offset, table.size);
    change(payload, index.frames[1]);
    PayloadTable changed = table;
    PayloadHash hash;
    hash.Add(payload.data(), payload.size());
    changed.hash = hash.Value();
    std::string bytes = program.bytes;
    bytes.replace(table.offset, table.size, payload);
    bytes.replace(program.slot.offset, kPayloadTableSize, EncodeTable(changed));
    return bytes;
}

const Damage kDamages[] = {
    {"StreamByteFlippedHashRecomputed", [](const Program& p) {
         return StreamChanged(p, [](std::string& payload, const PayloadFrame& frame) {
             payload[frame.at + frame.compressed / 2] ^= 0x01;
         });
     }},
    {"StreamNotZstandardHashRecomputed", [](const Program& p) {
         return StreamChanged(p, [](std::string& payload, const PayloadFrame& frame) {
             for (std::uint64_t i = 0; i < frame.compressed; ++i) payload[frame.at + i] = static_cast<char>(i * 7);
         });
     }},
    {"CutByOneByte", [](const Program& p) { return p.bytes.substr(0, p.bytes.size() - 1); }},
    {"CutInHalf", [](const Program& p) { return p.bytes.substr(0, p.table.offset + p.table.size / 2); }},
    {"CutAtTheTable", [](const Program& p) { return p.bytes.substr(0, p.table.offset); }},
    {"OnePayloadByteFlipped", [](const Program& p) {
         std::string bytes = p.bytes;
         bytes[p.table.offset + p.table.size / 2] ^= 0x20;
         return bytes;
     }},
    {"NameClimbsOut", [](const Program& p) { return Crafted(p, CraftedMedium("..\\evil.txt")); }},
    {"AbsoluteName", [](const Program& p) { return Crafted(p, CraftedMedium("C:\\evil.txt")); }},
    {"FileLargerThanTheTable", [](const Program& p) { return Crafted(p, CraftedMedium("evil.txt"), 1 << 20); }},
    // Without a checksum, a frame changed inside would decode to other bytes unseen.
    {"FrameWithoutAChecksum", [](const Program& p) { return Crafted(p, CraftedMedium("evil.txt"), 0, false); }},
};

class DamagedTest : public ::testing::TestWithParam<std::tuple<Damage, Start>> {
protected:
    void SetUp() override
    {
        test::RemoveTree(kInstalled);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntry);
    }
};

TEST_P(DamagedTest, SaysSoEndsWithThreeAndWritesNothing)
{
    const auto& [damage, start] = GetParam();
    const std::string path = "E:\\Damaged Setup.exe";
    test::WriteBytes(path, damage.make(ReadProgram(OneFile())));
    std::string said;
    EXPECT_EQ(RunSetup(path, start, said), 3);
    EXPECT_NE(said.find(kDamaged), std::string::npos) << said;
    EXPECT_EQ(test::FolderNames("D:\\"), Lines{}) << "nothing on the drive";
    EXPECT_FALSE(test::Exists(test::ShellFolder("Desktop") + "\\Zelph Demo.lnk"));
    EXPECT_FALSE(test::Exists(test::ShellFolder("Programs") + "\\Zelph Demo"));
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEntry, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_FALSE(test::Exists("D:\\Evil"));
    EXPECT_FALSE(test::Exists("C:\\evil.txt"));
    EXPECT_FALSE(test::Exists("E:\\evil.txt"));
    EXPECT_FALSE(test::Exists("E:\\x"));
}

// The control for the crafted payloads above: the same crafting with a plain name installs, so
// what they are refused for is what their index says.
TEST(CraftedPayload, WithAPlainNameInstalls)
{
    test::WriteBytes("E:\\Crafted Setup.exe", Crafted(ReadProgram(OneFile()), CraftedMedium("evil.txt")));
    std::string said;
    ASSERT_EQ(RunSetup("E:\\Crafted Setup.exe", kStarts[2], said), 0) << said;
    EXPECT_EQ(test::ReadBytes("D:\\Evil\\a.txt"), "DATA");
    Uninstall("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Evil", "D:\\Evil");
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedTest,
                         ::testing::Combine(::testing::ValuesIn(kDamages), ::testing::ValuesIn(kEveryStart)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Into folders that are not there yet, as any extractor does.
TEST(Extract, WritesAMediumThatChecksAndInstallsAsTheOneFileDoes)
{
    test::RemoveTree(kInstalled);
    test::RemoveTree("E:\\made");
    const std::string extracted = "E:\\made\\on the way\\extracted";
    test::ScratchFolder empty("E:\\empty");
    SetupDriver extract(test::OtherProgram{"\"" + OneFile() + "\" /EXTRACT=\"" + extracted + "\""}, empty.Path());
    ASSERT_EQ(extract.WaitForExit(), 0) << extract.Output();
    Lines medium, loose;
    ListTree(extracted, "", medium, false);
    ListTree(test::BuildFolder() + "\\medium", "", loose, false);
    EXPECT_EQ(medium, loose) << "the extracted medium holds the builder's files, byte for byte";

    std::string said;
    ASSERT_EQ(RunSetup(extracted + "\\Setup.exe", kStarts[3], said, extracted), 0) << said;
    SetupDriver install(test::OtherProgram{"\"" + extracted + "\\Setup.exe\" /VERYSILENT /DRIVE=D"}, extracted);
    ASSERT_EQ(install.WaitForExit(), 0) << install.Output();
    const Lines fromExtracted = Installed();
    Uninstall();
    ASSERT_EQ(RunSetup(OneFile(), kStarts[2], said), 0) << said;
    EXPECT_EQ(Installed(), fromExtracted);
    Uninstall();
}

// Crafted indexes that once held /EXTRACT for many minutes: thousands of empty files in one folder
// are written as any others (each folder made once, one buffer for all; what a file costs beyond
// that under Wine grows with the files already in its folder, which Wine searches through for
// every new name), and a name deeper than any row may be is damage before anything is written.
constexpr int kManyFiles = 5'000;
TEST(Extract, ManyEmptyFilesAreWrittenAndANameLongerThanARowIsRefused)
{
    test::Parts many = CraftedMedium("evil.txt");
    for (int i = 0; i < kManyFiles; ++i) many.push_back({"many\\" + std::to_string(i) + ".txt", ""});
    test::WriteBytes("E:\\Many Setup.exe", Crafted(ReadProgram(OneFile()), many));
    test::ScratchFolder empty("E:\\empty");
    {
        SetupDriver extract(test::OtherProgram{"\"E:\\Many Setup.exe\" /EXTRACT=E:\\many"}, empty.Path());
        ASSERT_EQ(extract.WaitForExit(std::chrono::seconds(240)), 0) << extract.Output();
        EXPECT_EQ(test::FolderNames("E:\\many\\many").size(), static_cast<std::size_t>(kManyFiles));
    }
    std::string deep;
    for (int i = 0; i < 2'000; ++i) deep += "a\\";
    test::WriteBytes("E:\\Deep Setup.exe", Crafted(ReadProgram(OneFile()), CraftedMedium(deep + "x")));
    SetupDriver extract(test::OtherProgram{"\"E:\\Deep Setup.exe\" /EXTRACT=E:\\deep"}, empty.Path());
    EXPECT_EQ(extract.WaitForExit(), 3) << extract.Output();
    EXPECT_NE(extract.Output().find(kDamaged), std::string::npos) << extract.Output();
    EXPECT_FALSE(test::Exists("E:\\deep"));
    test::RemoveTree("E:\\many");
}

TEST(Extract, IsRefusedByASetupWithoutPayload)
{
    SetupDriver extract(test::OtherProgram{"\"" + test::BuildFolder() + "\\Setup.exe\" /EXTRACT=\"E:\\x\""},
                        test::BuildFolder() + "\\medium");
    EXPECT_EQ(extract.WaitForExit(), 1);
    EXPECT_NE(extract.Output().find("/EXTRACT needs a setup that carries its medium"), std::string::npos)
        << extract.Output();
    EXPECT_FALSE(test::Exists("E:\\x"));
}

}  // namespace
}  // namespace zelph
