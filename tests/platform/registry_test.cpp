/*
 * Tests the registry object and the registry steps of an installation against a real registry,
 * reading most results back through RegistryText or the Windows calls. The first fixture works
 * below one key of the current user. The second prepares an Installation named "My Tool", lets
 * ReadSystemInfo and ProbeInstallation fill its fields, and lets RegisterUninstall write them
 * below the local machine. Both fixtures delete their key before and after a test, so leftovers of
 * a broken run do no harm, but two runs at once would disturb each other. Tests that need a system
 * key or value missing take it away through a guard that restores it at the end of its scope.
 */
#include "engine/platform/registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/formats/uninstall_entry.h"
#include "engine/install/install.h"
#include "engine/install/registration.h"
#include "tests/fake_view.h"
#include "tests/support.h"

namespace zelph {
namespace {

// Held without a leading backslash, the form in which CurrentPath reports it. Tests put the
// backslash in front where the path must start at the root.
const std::string kTestKey = "Software\\ZelphTest";
const std::string kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// This has to be the uninstall key of the product name given in SystemInfoTest::SetUp; change the
// two together.
const std::string kProduct = test::kMyToolKey;

// Takes a std::function, since the actions here capture the registry object or the run.
std::string MessageOf(const std::function<void()>& action)
{
    const std::string said = test::WhatRaised<ERegistryException>(action);
    return said.empty() ? "no error" : said;
}

class RegistryObjectTest : public ::testing::Test {
protected:
    // Usually there is nothing to delete at this point, so DeleteKey must accept a missing key
    // without raising.
    void SetUp() override { registry.DeleteKey("\\" + kTestKey); }
    // Most tests end with a key still open, hence the leading backslash: it names the path from
    // the root and not from the current key.
    void TearDown() override { registry.DeleteKey("\\" + kTestKey); }
    TRegistry registry;
};

TEST_F(RegistryObjectTest, StartsAtTheCurrentUserWithNoKeyOpen)
{
    EXPECT_EQ(registry.Root(), RootKey::CurrentUser);
    EXPECT_FALSE(registry.HasCurrentKey());
    // Without an open key, reading and writing differ: a read gives an empty text, a write raises
    // and names the value.
    EXPECT_EQ(registry.ReadString("anything"), "");
    EXPECT_EQ(MessageOf([&] { registry.WriteString("Name", "x"); }),
              "Failed to set data for 'Name'");
}

TEST_F(RegistryObjectTest, OpenFailsQuietlyAndKeepsTheCurrentKey)
{
    registry.CreateKey(kTestKey);
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    EXPECT_FALSE(registry.OpenKey("\\Software\\NoSuchKeyHere"));
    EXPECT_EQ(registry.CurrentPath(), kTestKey);
}

TEST_F(RegistryObjectTest, RelativePathsStartAtTheCurrentKey)
{
    // SetUp has removed the parent, so CreateKey must make both levels in one call. It does not
    // open what it creates; OpenKey does that.
    registry.CreateKey(kTestKey + "\\Child");
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    registry.CreateKey("Sibling");  // below the current key; the current key stays
    EXPECT_EQ(registry.CurrentPath(), kTestKey);
    ASSERT_TRUE(registry.OpenKey("Child"));
    EXPECT_EQ(registry.CurrentPath(), kTestKey + "\\Child");
    ASSERT_TRUE(registry.OpenKey("\\" + kTestKey + "\\Sibling"));
    EXPECT_EQ(registry.CurrentPath(), kTestKey + "\\Sibling");
}

TEST_F(RegistryObjectTest, ChangingTheRootClosesTheKey)
{
    registry.CreateKey(kTestKey);
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    // CurrentUser is the root already, so the open key has to survive this call. Only the change
    // to LocalMachine below closes it.
    registry.SetRootKey(RootKey::CurrentUser);
    EXPECT_TRUE(registry.HasCurrentKey()) << "same root: nothing happens";
    registry.SetRootKey(RootKey::LocalMachine);
    EXPECT_FALSE(registry.HasCurrentKey());
}

TEST_F(RegistryObjectTest, ReadsStringsAndRefusesOtherTypes)
{
    registry.CreateKey(kTestKey);
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    registry.WriteString("Text", "D:\\My \"Tool\" é");
    registry.WriteInteger("Number", 7);
    HKEY key;
    RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey.c_str(), 0, KEY_ALL_ACCESS, &key);
    // The five bytes are %X%, a zero and a y, with no zero at the end. ReadString must stop at the
    // inner zero and return %X% as it stands, without expanding it.
    RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%X%\0y"), 5);
    // A value of no bytes reads as an empty text even though its type is binary, while the number
    // below is refused for its type.
    RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0);
    RegCloseKey(key);

    EXPECT_EQ(registry.ReadString("Text"), "D:\\My \"Tool\" é");
    EXPECT_EQ(registry.ReadString("Expand"), "%X%");
    EXPECT_EQ(registry.ReadString("Empty"), "");
    EXPECT_EQ(registry.ReadString("Missing"), "");
    EXPECT_EQ(MessageOf([&] { registry.ReadString("Number"); }),
              "Invalid data type for 'Number'");
}

TEST_F(RegistryObjectTest, CreateFailureNamesThePath)
{
    // The message ends in a blank because the path it names is empty.
    EXPECT_EQ(MessageOf([&] { registry.CreateKey(""); }), "Failed to create key ");
}

// The run's registry work, against the test prefix's own registry.
class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.SetForm = &view;
        run.ProductName = "My Tool";
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProduct.c_str());
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProduct.c_str());
    }

    // Moves a value away for a test and puts it back afterwards.
    struct ValueAway {
        HKEY root;
        // The order matters: members are initialised as declared, and saved is read with root, key
        // and name, which must be set by then.
        std::string key, name, saved;
        ValueAway(HKEY r, std::string k, std::string n)
            : root(r), key(std::move(k)), name(std::move(n)), saved(test::RegistryText(root, key, name.c_str()))
        {
            RegDeleteKeyValueA(root, key.c_str(), name.c_str());
        }
        ~ValueAway()
        {
            // The text goes back as REG_SZ with its closing zero counted in the size, so use this
            // guard for plain text values only.
            RegSetKeyValueA(root, key.c_str(), name.c_str(), REG_SZ, saved.c_str(),
                            static_cast<DWORD>(saved.size() + 1));
        }
    };

    test::FakeView view;
    const FolderSource source{"D:\\medium"};
    Installation run{source};
};

// Every user's desktop and Start menu for an installation of the machine's; the user's own for one
// of theirs.
TEST_F(SystemInfoTest, ReadsTheScopesShellFolders)
{
    ReadSystemInfo(run);
    EXPECT_FALSE(run.RegistryError);
    EXPECT_EQ(run.DesktopDir, test::RegistryText(HKEY_LOCAL_MACHINE, kShellFolders, "Common Desktop"));
    EXPECT_EQ(run.ProgramsDir, test::RegistryText(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs"));
    // The comparisons above would also hold if both sides were empty; a fixed path rules that out.
    EXPECT_EQ(run.DesktopDir, "C:\\users\\Public\\Desktop");
    EXPECT_NE(run.SystemRoot, "");
    run.Scope = InstallScope::User;
    ReadSystemInfo(run);
    EXPECT_FALSE(run.RegistryError);
    EXPECT_EQ(run.DesktopDir, test::RegistryText(HKEY_CURRENT_USER, kShellFolders, "Desktop"));
    EXPECT_EQ(run.ProgramsDir, test::RegistryText(HKEY_CURRENT_USER, kShellFolders, "Programs"));
    EXPECT_NE(run.DesktopDir.find("\\users\\"), std::string::npos);
}

TEST_F(SystemInfoTest, FallsBackToTheWindowsNtKeyForSystemRoot)
{
    // Stays away until the test ends, so ReadSystemInfo finds no SystemRoot in the first key and
    // must take it from the Windows NT one. That counts as no error, and the shell folders are
    // still read.
    ValueAway away(HKEY_LOCAL_MACHINE, kVersion, "SystemRoot");
    ReadSystemInfo(run);
    EXPECT_FALSE(run.RegistryError);
    EXPECT_EQ(run.SystemRoot,
              test::RegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                    "SystemRoot"));
    EXPECT_NE(run.DesktopDir, "");
}

TEST_F(SystemInfoTest, MissingShellFoldersIsARegistryError)
{
    {
        test::KeyAway away(true, kShellFolders);
        ReadSystemInfo(run);
        EXPECT_TRUE(run.RegistryError);
    }
    // The same run is read again: the error flag set inside the block must be cleared, not kept
    // from the earlier attempt.
    ReadSystemInfo(run);
    EXPECT_FALSE(run.RegistryError) << "the key is back";
    EXPECT_NE(run.DesktopDir, "");
}

TEST_F(SystemInfoTest, ProbeFindsTheDisplayNameOrNothing)
{
    // The leftover text shows that a probe which finds nothing empties the field instead of
    // leaving it as it was.
    run.InstallRoot = "stale";
    ProbeInstallation(run);
    EXPECT_EQ(run.InstallRoot, "");

    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kProduct.c_str(), "DisplayName", REG_SZ, "My Tool", 8);
    ProbeInstallation(run);
    // After a probe InstallRoot holds the display name, not a path. RegisterUninstall has to cope
    // with that, as the last test shows.
    EXPECT_EQ(run.InstallRoot, "My Tool");

    const DWORD number = 1;
    // Replaces the text with a number under the same name. ProbeInstallation lets the exception
    // through and does not treat the product as absent.
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kProduct.c_str(), "DisplayName", REG_DWORD, &number, 4);
    EXPECT_EQ(MessageOf([this] { ProbeInstallation(run); }), "Invalid data type for 'DisplayName'");
}

TEST_F(SystemInfoTest, RegistersTheUninstallEntryAfterAnInstallation)
{
    run.Installed = true;
    run.InstallDrive = "D:\\";
    run.InstallRoot = "D:\\MyTool";
    // The command is InstallRoot, a backslash and the given program name: D:\MyTool\Unset.exe.
    RegisterUninstall(run, "Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "DisplayName"), "My Tool");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "UninstallString"), "D:\\MyTool\\Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "InstallRoot"), "D:\\MyTool");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "InstallDrive"), "D:\\");
}

TEST_F(SystemInfoTest, UninstallCommandIsQuotedWhenThePathHasABlank)
{
    run.Installed = true;
    run.InstallDrive = "D:\\";
    // The blank would split the command line, so UninstallString gets quotes around the whole
    // path. InstallRoot is no command and stays bare.
    run.InstallRoot = "D:\\My Tool";
    RegisterUninstall(run, "Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "UninstallString"),
              "\"D:\\My Tool\\Unset.exe\"");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "InstallRoot"), "D:\\My Tool");
}

TEST_F(SystemInfoTest, ValuesAreExactlyTheNamesWhateverTheyHold)
{
    // Quotes inside the name are neither doubled nor escaped, in the key or in the values, and éü
    // must come back unchanged.
    const std::string product = "My \"Best\" Tool éü";
    const std::string key = std::string(kUninstallKey) + "\\" + product;
    run.ProductName = product;
    run.Installed = true;
    run.InstallDrive = "D:\\";
    run.InstallRoot = "D:\\" + product;
    RegisterUninstall(run, "Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), product);
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, key, "InstallRoot"), "D:\\" + product);
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"),
              "\"D:\\" + product + "\\Unset.exe\"");
    // TearDown removes just the "My Tool" key, so this one is deleted here. The checks above are
    // EXPECTs, which let the test run on to this line when they fail.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
}

// Covers two runs without folders: one where Installed was not set, and one where it is set but
// InstallRoot still holds a bare name and no drive was chosen. The single check at the end answers
// for both calls.
TEST_F(SystemInfoTest, NothingIsRegisteredUnlessTheFoldersWereCreated)
{
    RegisterUninstall(run, "Unset.exe");  // closed without Install
    run.Installed = true;
    run.InstallRoot = "My Tool";     // the probe's result; Install stopped before the folders
    RegisterUninstall(run, "Unset.exe");
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct.c_str(), 0, KEY_READ, &key), 0);
}

}  // namespace
}  // namespace zelph
