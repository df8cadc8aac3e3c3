// What the installation does with programs that hold the files it replaces, as a person answers
// or the switches say, against a Restart Manager of the test's own: the system's names no program
// under Wine.
#include "engine/install/programs_in_use.h"

#include <gtest/gtest.h>

#include "engine/install/installation.h"
#include "engine/medium/medium_source.h"
#include "tests/fake_view.h"
#include "tests/support.h"

namespace zelph {
namespace {

// What the Restart Manager of the test was asked to do.
struct Calls {
    int listed = 0;
    std::vector<std::string> done;  // "close", "force close", "restart", in order
};

// Names the program until it is closed, or until it has been listed `stillOpenFor` times (the
// person closed it meanwhile).
class FakePrograms : public ProgramsInUse {
public:
    FakePrograms(Calls& calls, int stillOpenFor) : calls_(calls), stillOpenFor_(stillOpenFor) {}
    std::vector<std::string> ProgramsUsing(const std::vector<std::string>& files) override
    {
        EXPECT_EQ(files, std::vector<std::string>{"E:\\Product\\App.exe"}) << "only files that exist";
        return ++calls_.listed <= stillOpenFor_ ? std::vector<std::string>{"App (process 42)"} : std::vector<std::string>{};
    }
    bool Close(bool force) override
    {
        calls_.done.push_back(force ? "force close" : "close");
        return true;
    }
    void Restart() override { calls_.done.push_back("restart"); }

private:
    Calls& calls_;
    int stillOpenFor_;
};

struct InUseCase {
    const char* name;
    InUsePolicy policy;
    std::vector<InUseChoice> answers;
    int stillOpenFor;
    bool goesOn;                    // the copy may go on
    std::vector<std::string> done;  // what was asked of the Restart Manager, the restart included
    int questions;
};

using C = InUseChoice;
const InUseCase kCases[] = {
    {"PersonClosesThem", {.ask = true, .close = false}, {C::Close}, 99, true, {"close", "restart"}, 1},
    {"PersonClosesThemAndTriesAgain", {.ask = true, .close = false}, {C::Retry, C::Retry}, 2, true, {}, 2},
    {"PersonCancels", {.ask = true, .close = false}, {C::Retry, C::Cancel}, 99, false, {}, 2},
    {"UnattendedCloses", {.ask = false, .close = true}, {}, 99, true, {"close", "restart"}, 0},
    {"UnattendedForceCloses", {.ask = false, .close = true, .force = true}, {}, 99, true, {"force close", "restart"}, 0},
    {"UnattendedClosesAndDoesNotRestart", {.ask = false, .close = true, .restart = false}, {}, 99, true, {"close"}, 0},
    {"NoneInUse", {.ask = true, .close = false}, {}, 0, true, {}, 0},
};

class ProgramsInUseTest : public ::testing::TestWithParam<InUseCase> {};

TEST_P(ProgramsInUseTest, CloseAsThePersonOrTheSwitchesSay)
{
    const InUseCase& c = GetParam();
    test::ScratchFolder product("E:\\Product");
    test::WriteBytes(product / "App.exe", "old");
    const FolderSource source("D:\\");
    Installation run(source);
    test::FakeView view;
    view.inUseAnswers = c.answers;
    run.SetForm = &view;
    Calls calls;
    run.InUse = c.policy;
    run.InUse.findPrograms = [&](RunLog&) { return std::make_unique<FakePrograms>(calls, c.stillOpenFor); };

    EXPECT_EQ(CloseProgramsInUse(run, {"E:\\Product\\App.exe", "E:\\Product\\New.txt"}), c.goesOn);
    RestartClosedPrograms(run);
    EXPECT_EQ(calls.done, c.done);
    EXPECT_EQ(static_cast<int>(view.inUseAsked.size()), c.questions);
    for (const std::string& asked : view.inUseAsked) EXPECT_EQ(asked, "App (process 42)");
}

INSTANTIATE_TEST_SUITE_P(Choices, ProgramsInUseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramsInUse, NotAskedForWhenNothingMayBeClosed)
{
    test::ScratchFolder product("E:\\Product");
    test::WriteBytes(product / "App.exe", "old");
    const FolderSource source("D:\\");
    Installation run(source);
    run.InUse = {.ask = false, .close = false};
    bool asked = false;
    run.InUse.findPrograms = [&](RunLog&) {
        asked = true;
        return std::unique_ptr<ProgramsInUse>();
    };
    EXPECT_TRUE(CloseProgramsInUse(run, {"E:\\Product\\App.exe"}));
    EXPECT_FALSE(asked) << "/NOCLOSEAPPLICATIONS: the Restart Manager is not even asked";
}

}  // namespace
}  // namespace zelph
