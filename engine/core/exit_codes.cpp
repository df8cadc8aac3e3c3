/*
 * Turns the way a run went into the number its starter receives: EndingOf sorts a caught failure
 * by its class and code into an Ending, and ExitCodeOf maps that Ending, with the run's other
 * facts, to the code.
 */
#include "engine/core/exit_codes.h"

#include "engine/core/errors.h"

namespace zelph {

int ExitCodeOf(const RunOutcome& outcome)
{
    // Outranks the ending: even a run marked Finished reports 1 when this is set.
    if (outcome.registryUnreadable) return kCouldNotStart;
    switch (outcome.ending) {
    case Ending::Finished:
        if (!outcome.filesAtRestart) return kSucceeded;
        return outcome.restartExitCode.value_or(kRestartRequired);
    case Ending::CouldNotStart: return kCouldNotStart;
    case Ending::UserSaidNo: return kUserSaidNo;
    case Ending::MediumUnreadable: return kMediumUnreadable;
    case Ending::Failed: return kInstallFailed;
    case Ending::NotEnoughSpace: return kNotEnoughSpace;
    case Ending::OtherRunHeld: return kInstallInProgress;
    case Ending::NewerInstalled: return kNewerInstalled;
    }
    return kInstallFailed;
}

Ending EndingOf(const std::exception& failure, bool installStarted)
{
    if (dynamic_cast<const EMediumRefused*>(&failure) || dynamic_cast<const EFOpenError*>(&failure))
        return Ending::MediumUnreadable;
    if (dynamic_cast<const ENewerInstalled*>(&failure)) return Ending::NewerInstalled;
    // Here the code decides: 112, 39 and 101 mean too little space even before Install was
    // pressed, while other codes fall through to installStarted.
    if (const auto* failed = dynamic_cast<const EInOutError*>(&failure);
        failed && (failed->Code() == kDiskFull || failed->Code() == kHandleDiskFull || failed->Code() == kShortWrite))
        return Ending::NotEnoughSpace;
    return installStarted ? Ending::Failed : Ending::CouldNotStart;
}

}  // namespace zelph
