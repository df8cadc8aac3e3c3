// Who may own a folder an elevated run installs into, and what the run does with one that another
// account owns: judged against a fake of the system's security calls, since Wine keeps no owner
// (every file reads back as the prefix's user) and enforces no list. Beside them, what Wine does
// report, measured.
#include "engine/platform/folder_ownership.h"

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "tests/support.h"

namespace zelph {
namespace {

constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr char kRunning[] = "S-1-5-21-1-2-3-500";
constexpr char kAnotherUser[] = "S-1-5-21-1-2-3-1001";

class FakeOwnerCalls : public OwnerCalls {
public:
    std::string owner = kAdministrators;
    unsigned long takeOverError = 0;
    unsigned long protectError = 0;
    std::vector<std::string> calls;

    std::string OwnerOf(const std::string&) override { return owner; }
    std::string RunningAccount() override { return kRunning; }
    unsigned long TakeOwnership(const std::string& path, const std::string& sddl, bool tree) override
    {
        calls.push_back("take " + path + " " + sddl + (tree ? " tree" : ""));
        return takeOverError;
    }
    unsigned long Protect(const std::string& path, const std::string& sddl) override
    {
        calls.push_back("protect " + path + " " + sddl);
        return protectError;
    }
};

TEST(FolderOwnership, OnlyAnAdministratorsOwnerIsTrusted)
{
    const struct {
        const char* owner;
        bool trusted;
    } cases[] = {
        {kAdministrators, true}, {kSystem, true}, {kTrustedInstaller, true}, {kRunning, true},
        {kAnotherUser, false},   {"S-1-1-0", false},  // Everyone
        {"S-1-5-32-545", false},                     // Users
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTrustedOwner(c.owner, kRunning), c.trusted) << c.owner;
    EXPECT_FALSE(IsTrustedOwner("", "")) << "an account that could not be read vouches for nothing";
}

TEST(FolderOwnership, ATrustedFolderIsProtectedAndAnotherOwnersTakenOverWithItsTree)
{
    const struct {
        const char* name;
        std::string owner;
        bool tree;
        std::vector<std::string> calls;
        bool logged;
    } cases[] = {
        {"administrators' folder", kAdministrators, true, {"protect D:\\P D:P"}, false},
        {"the running account's", kRunning, true, {"protect D:\\P D:P"}, false},
        {"another user's, with its tree", kAnotherUser, true, {"take D:\\P D:P tree"}, true},
        {"another user's parent, alone", kAnotherUser, false, {"take D:\\P D:P"}, true},
    };
    for (const auto& c : cases) {
        FakeOwnerCalls calls;
        calls.owner = c.owner;
        test::ScratchFolder logs("D:\\logs");
        RunLog log;
        log.Open(logs / "log.txt");
        TakeOver("D:\\P", "D:P", c.tree, calls, log);
        log.Close();
        EXPECT_EQ(calls.calls, c.calls) << c.name;
        const std::string said = test::ReadBytes(logs / "log.txt");
        EXPECT_EQ(said.find("Taken over from " + c.owner) != std::string::npos, c.logged) << c.name << ": " << said;
    }
}

TEST(FolderOwnership, AFolderThatCannotBeTakenOverIsRefusedNamingItsOwnerAndTheReason)
{
    FakeOwnerCalls calls;
    calls.owner = kAnotherUser;
    calls.takeOverError = 5;  // access denied
    RunLog log;
    try {
        TakeOver("D:\\P", "D:P", true, calls, log);
        FAIL() << "taken over";
    } catch (const SetupError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("D:\\P"), std::string::npos) << text;
        EXPECT_NE(text.find(kAnotherUser), std::string::npos) << text;
        EXPECT_NE(text.find(SystemMessage(5)), std::string::npos) << text;
    }
    calls.owner = kAdministrators;
    calls.protectError = 5;
    EXPECT_THROW(TakeOver("D:\\P", "D:P", true, calls, log), SetupError);
}

// Measured: what Wine reports of a folder this run made, and of its own account; the decisions
// above must not take Wine's folders over, or every installation under Wine would.
TEST(FolderOwnership, UnderWineTheOwnerReadsBackAsTheRunningAccount)
{
    test::ScratchFolder folder("D:\\owned");
    OwnerCalls& system = SystemOwnerCalls();
    const std::string owner = system.OwnerOf(folder.Path());
    EXPECT_TRUE(owner.starts_with("S-1-5-")) << owner;
    EXPECT_TRUE(IsTrustedOwner(owner, system.RunningAccount())) << owner << " / " << system.RunningAccount();
}

}  // namespace
}  // namespace zelph
