/*
 * Tests registry work against the real registry API at two levels. RegistryObjectTest drives
 * TRegistry itself: which key is current, how paths are resolved, and which failures are quiet and
 * which throw. SystemInfoTest drives ReadSystemInfo, ProbeInstallation and RegisterUninstall,
 * which take their input from the global Run and the registry and leave their results there.
 * Because both are shared between tests, the fixtures reset them around each test, and results are
 * read back through helpers that do not go through TRegistry.
 */
#include "engine/registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/install.h"
#include "engine/system_info.h"
#include "tests/fake_view.h"
#include "tests/support.h"

namespace zelph {
namespace {

const std::string kTestKey = "Software\\ZelphTest";
const std::string kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const std::string kProduct = test::kMyToolKey;

// Turns the outcome into text that can be compared. An exception of another type is not caught
// here and fails the test by itself, and "no error" matches none of the messages the tests expect.
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ERegistryException& error) {
        return error.what();
    }
    return "no error";
}

class RegistryObjectTest : public ::testing::Test {
protected:
    // The leading backslash makes the path start at the root key; without it the path would be
    // relative to whatever key the object has open.
    void SetUp() override { registry.DeleteKey("\\" + kTestKey); }
    void TearDown() override { registry.DeleteKey("\\" + kTestKey); }
    TRegistry registry;
};

TEST_F(RegistryObjectTest, StartsAtTheCurrentUserWithNoKeyOpen)
{
    EXPECT_EQ(registry.Root(), RootKey::CurrentUser);
    EXPECT_FALSE(registry.HasCurrentKey());
    // Without an open key reading and writing differ: a read quietly gives an empty string, while
    // a write throws, since its data would be lost.
    EXPECT_EQ(registry.ReadString("anything"), "");
    EXPECT_EQ(MessageOf([&] { registry.WriteString("Name", "x"); }),
              "Failed to set data for 'Name'");
}

TEST_F(RegistryObjectTest, OpenFailsQuietlyAndKeepsTheCurrentKey)
{
    registry.CreateKey(kTestKey);
    // CreateKey does not open what it creates, so the tests open the key as a step of its own.
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    EXPECT_FALSE(registry.OpenKey("\\Software\\NoSuchKeyHere"));
    // Callers may try a key that is perhaps not there and go on working in the one they had.
    EXPECT_EQ(registry.CurrentPath(), kTestKey);
}

TEST_F(RegistryObjectTest, RelativePathsStartAtTheCurrentKey)
{
    // One call creates both levels: SetUp removed the test key, and the next line already opens
    // it.
    registry.CreateKey(kTestKey + "\\Child");
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    registry.CreateKey("Sibling");  // below the current key; the current key stays
    EXPECT_EQ(registry.CurrentPath(), kTestKey);
    ASSERT_TRUE(registry.OpenKey("Child"));
    EXPECT_EQ(registry.CurrentPath(), kTestKey + "\\Child");
    // Child is open here, so without the leading backslash this would look for the test key below
    // Child.
    ASSERT_TRUE(registry.OpenKey("\\" + kTestKey + "\\Sibling"));
    EXPECT_EQ(registry.CurrentPath(), kTestKey + "\\Sibling");
}

TEST_F(RegistryObjectTest, ChangingTheRootClosesTheKey)
{
    registry.CreateKey(kTestKey);
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    // Setting the root it already has must not close the key; only a real change does, since an
    // open key belongs to its old root.
    registry.SetRootKey(RootKey::CurrentUser);
    EXPECT_TRUE(registry.HasCurrentKey()) << "same root: nothing happens";
    registry.SetRootKey(RootKey::LocalMachine);
    EXPECT_FALSE(registry.HasCurrentKey());
}

TEST_F(RegistryObjectTest, ReadsStringsAndRefusesOtherTypes)
{
    registry.CreateKey(kTestKey);
    ASSERT_TRUE(registry.OpenKey(kTestKey));
    // Quotes, a backslash and a byte above 0x7F have to come back unchanged.
    registry.WriteString("Text", "D:\\My \"Tool\" \xe9");
    registry.WriteInteger("Number", 7);
    HKEY key;
    // Written with the Windows API directly, so that the type and the length in bytes can be
    // chosen freely.
    RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey.c_str(), 0, KEY_ALL_ACCESS, &key);
    // The five bytes are %, X, %, a null and y, with no null at the end. The read must stop at the
    // inner null and leave the variable unexpanded, which gives %X%.
    RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%X%\0y"), 5);
    // A value without data reads as an empty string although its type is no string type; the type
    // is refused only for a value that holds something, as Number does below.
    RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0);
    RegCloseKey(key);

    EXPECT_EQ(registry.ReadString("Text"), "D:\\My \"Tool\" \xe9");
    EXPECT_EQ(registry.ReadString("Expand"), "%X%");
    EXPECT_EQ(registry.ReadString("Empty"), "");
    EXPECT_EQ(registry.ReadString("Missing"), "");
    EXPECT_EQ(MessageOf([&] { registry.ReadString("Number"); }),
              "Invalid data type for 'Number'");
}

TEST_F(RegistryObjectTest, CreateFailureNamesThePath)
{
    // The path stands at the end of the message, so an empty one leaves the message ending in a
    // blank.
    EXPECT_EQ(MessageOf([&] { registry.CreateKey(""); }), "Failed to create key ");
}

// The run's registry work, against the test prefix's own registry.
class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ResetRun();
        // Run outlives the fixture while the view is a member of it, so TearDown has to clear this
        // pointer before the view is gone.
        zelph::Run.SetForm = &view;
        zelph::Run.ProductName = "My Tool";
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProduct.c_str());
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProduct.c_str());
        zelph::Run.SetForm = nullptr;
    }

    // Moves a value away for a test and puts it back afterwards.
    struct ValueAway {
        HKEY root;
        std::string key, name, saved;
        // Members are initialised in the order they are declared, so saved is read with root, key
        // and name already set, and the body deletes the value only after that. Declaring saved
        // earlier would break this.
        ValueAway(HKEY r, std::string k, std::string n)
            : root(r), key(std::move(k)), name(std::move(n)), saved(test::RegistryText(root, key, name.c_str()))
        {
            RegDeleteKeyValueA(root, key.c_str(), name.c_str());
        }
        ~ValueAway()
        {
            // Put back as a plain string, with its ending null counted in the size. Being a
            // destructor, this also runs when the test returns early.
            RegSetKeyValueA(root, key.c_str(), name.c_str(), REG_SZ, saved.c_str(),
                            static_cast<DWORD>(saved.size() + 1));
        }
    };

    test::FakeView view;
};

TEST_F(SystemInfoTest, ReadsTheSystemFolders)
{
    ReadSystemInfo();
    EXPECT_FALSE(zelph::Run.RegistryError);
    // Compared with what the registry holds now and not with fixed paths, as the folders differ
    // from user to user.
    EXPECT_EQ(zelph::Run.DesktopDir, test::RegistryText(HKEY_CURRENT_USER, kShellFolders, "Desktop"));
    EXPECT_EQ(zelph::Run.ProgramsDir, test::RegistryText(HKEY_CURRENT_USER, kShellFolders, "Programs"));
    EXPECT_NE(zelph::Run.DesktopDir, "");
    EXPECT_NE(zelph::Run.SystemRoot, "");
}

TEST_F(SystemInfoTest, FallsBackToTheWindowsNtKeyForSystemRoot)
{
    // Only this one value is away; the last check shows that the other folders are still read
    // after the fallback.
    ValueAway away(HKEY_LOCAL_MACHINE, kVersion, "SystemRoot");
    ReadSystemInfo();
    EXPECT_FALSE(zelph::Run.RegistryError);
    EXPECT_EQ(zelph::Run.SystemRoot,
              test::RegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                    "SystemRoot"));
    EXPECT_NE(zelph::Run.DesktopDir, "");
}

TEST_F(SystemInfoTest, MissingShellFoldersIsARegistryError)
{
    {
        // The key comes back at the end of this block, so the second read below finds it and also
        // has to clear the error the first one set.
        test::KeyAway away(false, kShellFolders);
        ReadSystemInfo();
        EXPECT_TRUE(zelph::Run.RegistryError);
    }
    ReadSystemInfo();
    EXPECT_FALSE(zelph::Run.RegistryError) << "the key is back";
    EXPECT_NE(zelph::Run.DesktopDir, "");
}

TEST_F(SystemInfoTest, ProbeFindsTheDisplayNameOrNothing)
{
    // A value from earlier must not survive a probe that finds nothing.
    zelph::Run.InstallRoot = "stale";
    ProbeInstallation();
    EXPECT_EQ(zelph::Run.InstallRoot, "");

    // The size counts the ending null: seven characters and one more make 8.
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kProduct.c_str(), "DisplayName", REG_SZ, "My Tool", 8);
    ProbeInstallation();
    // After a probe InstallRoot holds the display name found, not a path; it only tells that an
    // installation exists.
    EXPECT_EQ(zelph::Run.InstallRoot, "My Tool");

    const DWORD number = 1;
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kProduct.c_str(), "DisplayName", REG_DWORD, &number, 4);
    // An entry of the wrong type is not taken for a missing one: the exception of the read reaches
    // the caller.
    EXPECT_EQ(MessageOf([] { ProbeInstallation(); }), "Invalid data type for 'DisplayName'");
}

TEST_F(SystemInfoTest, RegistersTheUninstallEntryAfterAnInstallation)
{
    zelph::Run.Installed = true;
    zelph::Run.InstallDrive = "D:\\";
    zelph::Run.InstallRoot = "D:\\MyTool";
    RegisterUninstall("Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "DisplayName"), "My Tool");
    // This path has no blank and stays unquoted; the next test covers the quoted form.
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "UninstallString"), "D:\\MyTool\\Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "InstallRoot"), "D:\\MyTool");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "InstallDrive"), "D:\\");
}

TEST_F(SystemInfoTest, UninstallCommandIsQuotedWhenThePathHasABlank)
{
    zelph::Run.Installed = true;
    zelph::Run.InstallDrive = "D:\\";
    zelph::Run.InstallRoot = "D:\\My Tool";
    RegisterUninstall("Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "UninstallString"),
              "\"D:\\My Tool\\Unset.exe\"");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct, "InstallRoot"), "D:\\My Tool");
}

TEST_F(SystemInfoTest, ValuesAreExactlyTheNamesWhateverTheyHold)
{
    const std::string product = "My \"Best\" Tool \xe9\xfc";
    // The name differs from the fixture's product, so the entry lies under another key, which the
    // test deletes itself at its end.
    const std::string key = std::string(kUninstallKey) + "\\" + product;
    zelph::Run.ProductName = product;
    zelph::Run.Installed = true;
    zelph::Run.InstallDrive = "D:\\";
    zelph::Run.InstallRoot = "D:\\" + product;
    RegisterUninstall("Unset.exe");
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), product);
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, key, "InstallRoot"), "D:\\" + product);
    // The outer quotes come from the blanks in the path; the quotes inside the name are stored as
    // they are, without escaping.
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"),
              "\"D:\\" + product + "\\Unset.exe\"");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
}

TEST_F(SystemInfoTest, NothingIsRegisteredUnlessTheFoldersWereCreated)
{
    RegisterUninstall("Unset.exe");  // closed without Install
    zelph::Run.Installed = true;
    zelph::Run.InstallRoot = "My Tool";     // the probe's result; Install stopped before the folders
    RegisterUninstall("Unset.exe");
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct.c_str(), 0, KEY_READ, &key), 0);
}

}  // namespace
}  // namespace zelph
