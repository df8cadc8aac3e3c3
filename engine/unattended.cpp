#include "engine/unattended.h"

#include "engine/errors.h"
#include "engine/install.h"
#include "engine/manifest.h"

namespace zelph {

UnattendedView::UnattendedView(char drive, Reporter report, LogoCheck checkLogo, int& exitCode)
    : drive_(drive), report_(std::move(report)), checkLogo_(std::move(checkLogo)),
      exitCode_(exitCode)
{
}

template <class Step>
bool UnattendedView::Attempt(Step step, ExitCode failure)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        report_(MessageKind::Error, error.what());
        exitCode_ = failure;
        return false;
    }
}

ExitCode InstallFailureCode(const std::exception& error)
{
    return dynamic_cast<const EMediumRefused*>(&error) ? kMediumUnreadable : kInstallFailed;
}

ExitCode RunFailureCode()
{
    return Run.Installed ? kInstallFailed : kCouldNotStart;
}

void UnattendedView::ShowModal()
{
    if (!Attempt(LoadManifest, kMediumUnreadable)) return;
    // Install refuses such a medium too; asked here first, a refused medium is not reported as
    // one that does not fit.
    if (!Attempt(RefuseBadMedium, kMediumUnreadable)) return;
    // Nobody can pick another drive: too little space ends the run before anything is copied.
    if (Run.TotalSize > Run.FreeSpace) {
        exitCode_ = kNotEnoughSpace;
        return;
    }
    Attempt(InstallProduct, kInstallFailed);
}

}  // namespace zelph
