// The one place a run's exit code is decided: what wins when a run ends with more than one fact.
#include "engine/core/exit_codes.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/errors.h"

namespace zelph {
namespace {

TEST(ExitCodeOf, ARegistryItCouldNotReadOutweighsEverything)
{
    EXPECT_EQ(ExitCodeOf({.ending = Ending::Finished, .filesAtRestart = true, .registryUnreadable = true}), kCouldNotStart);
    EXPECT_EQ(ExitCodeOf({.ending = Ending::Failed, .registryUnreadable = true}), kCouldNotStart);
}

TEST(ExitCodeOf, FilesAtTheRestartAskForItOnlyWhenTheRunFinished)
{
    EXPECT_EQ(ExitCodeOf({.ending = Ending::Finished, .filesAtRestart = true}), kRestartRequired);
    EXPECT_EQ(ExitCodeOf({.ending = Ending::Failed, .filesAtRestart = true}), kInstallFailed);
    EXPECT_EQ(ExitCodeOf({.ending = Ending::OtherRunHeld, .filesAtRestart = true}), kInstallInProgress);
}

TEST(ExitCodeOf, ThePackageManagersRestartCodeStandsOnlyForTheRestart)
{
    EXPECT_EQ(ExitCodeOf({.ending = Ending::Finished, .filesAtRestart = true, .restartExitCode = 1641}), 1641);
    EXPECT_EQ(ExitCodeOf({.ending = Ending::Finished, .restartExitCode = 1641}), kSucceeded);
    EXPECT_EQ(ExitCodeOf({.ending = Ending::Failed, .filesAtRestart = true, .restartExitCode = 1641}), kInstallFailed);
}

TEST(EndingOf, AMediumNeverInstalledFromIsNoFailedInstallation)
{
    EXPECT_EQ(EndingOf(EMediumRefused(Text::MediumNotReadWhole), true), Ending::MediumUnreadable);
    EXPECT_EQ(EndingOf(EFOpenError("D:\\medium\\Icon.inf"), true), Ending::MediumUnreadable);
    EXPECT_EQ(EndingOf(EInOutError(5), true), Ending::Failed);
    EXPECT_EQ(EndingOf(std::runtime_error("before Install"), false), Ending::CouldNotStart);
}

TEST(EndingOf, AnOlderVersionOverANewerOneIsRefusedAs1638)
{
    const Ending ending = EndingOf(ENewerInstalled(Message("My Tool 2.0 is installed")), true);
    EXPECT_EQ(ending, Ending::NewerInstalled);
    EXPECT_EQ(ExitCodeOf({.ending = ending}), kNewerInstalled);
    EXPECT_EQ(kNewerInstalled, 1638);
}

// However far the installation had come: a disk that filled is what a fleet tool must read.
TEST(EndingOf, ADiskThatFillsIsNotEnoughSpace)
{
    EXPECT_EQ(EndingOf(EInOutError(kDiskFull), true), Ending::NotEnoughSpace);
    EXPECT_EQ(EndingOf(EInOutError(kHandleDiskFull, Message("Disk full while copying")), true), Ending::NotEnoughSpace);
    EXPECT_EQ(EndingOf(EInOutError(kShortWrite), true), Ending::NotEnoughSpace) << "a write the disk took only part of";
    EXPECT_EQ(ExitCodeOf({.ending = EndingOf(EInOutError(kDiskFull), true)}), kNotEnoughSpace);
}

}  // namespace
}  // namespace zelph
