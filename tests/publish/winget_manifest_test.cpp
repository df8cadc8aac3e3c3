/*
 * Checks the two halves of making a winget manifest: WingetRefusal, which answers with a reason or
 * an empty string, and WriteWingetManifest, which writes the files. Facts and Request supply a
 * pair that is accepted as it stands, and the tests spoil or extend copies of it. The file tests
 * write to E:\winget and read the YAML back as plain text, so line order, indentation and quoting
 * count in what they search for.
 */
#include "engine/publish/winget_manifest.h"

#include <gtest/gtest.h>

#include "engine/core/exit_codes.h"
#include "tests/support.h"

namespace zelph {
namespace {

// Has to stay acceptable to WingetRefusal: the refusal cases change one thing at a time and blame
// the answer on that change.
PackageFacts Facts()
{
    return {"My Tool", {"2.4.1", "Zelph Sample Software", "A tool"}, "x64"};
}

// Gives no description of its own, so the one in Facts is what satisfies winget until a test
// clears it.
WingetRequest Request()
{
    return {"E:\\winget", "Zelph.MyTool", "https://downloads.test/MyTool.exe", "Proprietary", ""};
}

// What winget's schema or its upgrades would refuse, said before anything is written.
TEST(WingetRefusal, SaysWhatWingetWouldRefuse)
{
    const struct {
        const char* name;
        void (*change)(WingetRequest&, PackageFacts&);
        // Only a piece of the refusal, so the rest of its wording may change without breaking the
        // case.
        const char* says;
    } cases[] = {
        {"nine parts", [](WingetRequest& r, PackageFacts&) { r.identifier = "a.b.c.d.e.f.g.h.i"; }, "is no identifier"},
        {"a part of 33", [](WingetRequest& r, PackageFacts&) { r.identifier = "Zelph." + std::string(33, 'x'); }, "is no identifier"},
        {"an empty part", [](WingetRequest& r, PackageFacts&) { r.identifier = "Zelph..Tool"; }, "is no identifier"},
        {"a colon", [](WingetRequest& r, PackageFacts&) { r.identifier = "Zelph.My:Tool"; }, "is no identifier"},
        {"an address alone", [](WingetRequest& r, PackageFacts&) { r.url = "https://"; }, "is not an https:// address"},
        {"a version winget refuses", [](WingetRequest&, PackageFacts& f) { f.version.version = "2.4/1"; }, "holds characters winget refuses"},
        {"no publisher", [](WingetRequest&, PackageFacts& f) { f.version.company = "Z"; }, "names no publisher"},
        {"a one-letter name", [](WingetRequest&, PackageFacts& f) { f.name = "M"; }, "shorter than 2 characters"},
        {"a short licence", [](WingetRequest& r, PackageFacts&) { r.licenseType = "MI"; }, "3 characters at least"},
        {"no description anywhere", [](WingetRequest&, PackageFacts& f) { f.version.description.clear(); }, "give one with /DESCRIPTION="},
    };
    // Shows first that the unchanged pair passes; otherwise a case below could be refused for
    // something it did not change.
    EXPECT_EQ(WingetRefusal(Request(), Facts()), "");
    for (const auto& c : cases) {
        // Fresh copies for each case, so that one case's damage does not reach the next.
        WingetRequest request = Request();
        PackageFacts facts = Facts();
        c.change(request, facts);
        EXPECT_NE(WingetRefusal(request, facts).find(c.says), std::string::npos) << c.name << ": " << WingetRefusal(request, facts);
    }
    PackageFacts undescribed = Facts();
    undescribed.version.description.clear();
    WingetRequest described = Request();
    described.description = "Given on the command line";
    EXPECT_EQ(WingetRefusal(described, undescribed), "") << "/DESCRIPTION= stands in for the program's";
}

// The folder goes before each test as well as after it, so files left by a run that broke off
// cannot satisfy a search.
class WingetFilesTest : public ::testing::Test {
protected:
    void SetUp() override { test::RemoveTree("E:\\winget"); }
    void TearDown() override { test::RemoveTree("E:\\winget"); }
};

// Every code a setup run ends with but success is one winget knows, and a name with a quote stays
// the name.
TEST_F(WingetFilesTest, TheInstallerFileMapsEveryExitCodeAndQuotesWhatItQuotes)
{
    PackageFacts facts = Facts();
    // YAML writes a quote inside a single-quoted text twice, so O'Brien's becomes 'O''Brien''s
    // Tool' in both files.
    facts.name = "O'Brien's Tool";
    WriteWingetManifest(Request(), facts, std::string(64, 'a'));
    const std::string installer = test::ReadBytes("E:\\winget\\Zelph.MyTool.installer.yaml");
    // The search includes the line end after the number, so a code cannot pass by being the start
    // of a longer one, as 16 would be in 1638.
    for (const int code : {kCouldNotStart, kMediumUnreadable, kInstallFailed, kNotEnoughSpace, kInstallInProgress,
                           kNewerInstalled, kRestartRequired})
        EXPECT_NE(installer.find("- InstallerReturnCode: " + std::to_string(code) + "\n  ReturnResponse: "), std::string::npos)
            << code << "\n" << installer;
    EXPECT_NE(installer.find("InstallerReturnCode: 1638\n  ReturnResponse: downgrade\n"), std::string::npos);
    EXPECT_NE(installer.find("DisplayName: 'O''Brien''s Tool'\n"), std::string::npos) << installer;
    // The digest went in as 64 lower-case letters and has to come out in upper case.
    EXPECT_NE(installer.find("InstallerSha256: " + std::string(64, 'A') + "\n"), std::string::npos);
    EXPECT_TRUE(test::Exists("E:\\winget\\Zelph.MyTool.yaml"));
    EXPECT_NE(test::ReadBytes("E:\\winget\\Zelph.MyTool.locale.en-US.yaml").find("PackageName: 'O''Brien''s Tool'\n"),
              std::string::npos);
}

// The commands a product puts on PATH and the file types it registers are listed for winget; a
// product without them lists neither.
TEST_F(WingetFilesTest, TheCommandsAndFileTypesTheProductAddsAreListed)
{
    PackageFacts facts = Facts();
    facts.commands = {"zelph", "zelph-admin"};
    facts.fileExtensions = {"zdemo"};
    WriteWingetManifest(Request(), facts, std::string(64, 'a'));
    const std::string installer = test::ReadBytes("E:\\winget\\Zelph.MyTool.installer.yaml");
    // Searched as one piece, which also fixes the order of the lists and that nothing stands
    // between them and UpgradeBehavior.
    EXPECT_NE(installer.find("Commands:\n- 'zelph'\n- 'zelph-admin'\nFileExtensions:\n- 'zdemo'\nUpgradeBehavior:"), std::string::npos)
        << installer;
    // Written over the manifest of the first half: the lists must be gone, so the file is replaced
    // and not added to.
    WriteWingetManifest(Request(), Facts(), std::string(64, 'a'));
    const std::string plain = test::ReadBytes("E:\\winget\\Zelph.MyTool.installer.yaml");
    EXPECT_EQ(plain.find("Commands:"), std::string::npos);
    EXPECT_EQ(plain.find("FileExtensions:"), std::string::npos);
}

}  // namespace
}  // namespace zelph
