#include "engine/install/unattended.h"

#include "engine/core/errors.h"
#include "engine/install/install.h"
#include "engine/install/installation.h"
#include "engine/install/loading.h"

namespace zelph {

UnattendedView::UnattendedView(Installation& run, char drive, Reporter report,
                               LogoCheck checkLogo, int& exitCode)
    : run_(run), drive_(drive), report_(std::move(report)), checkLogo_(std::move(checkLogo)),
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
        report_(MessageKind::Error, SaidBy(error));
        exitCode_ = failure;
        return false;
    }
}

ExitCode InstallFailureCode(const std::exception& error)
{
    const bool unread = dynamic_cast<const EMediumRefused*>(&error) || dynamic_cast<const EFOpenError*>(&error);
    return unread ? kMediumUnreadable : kInstallFailed;
}

ExitCode RunFailureCode(const Installation& run)
{
    return run.Installed ? kInstallFailed : kCouldNotStart;
}

void UnattendedView::ShowModal()
{
    if (!Attempt([this] { LoadManifest(run_); }, kMediumUnreadable)) return;
    // Install refuses such a medium too; asked here first, a refused medium is not reported as
    // one that does not fit.
    if (!Attempt([this] { RefuseBadMedium(run_); }, kMediumUnreadable)) return;
    // Nobody can pick another drive: too little space ends the run before anything is copied.
    if (run_.TotalSize > run_.FreeSpace) {
        exitCode_ = kNotEnoughSpace;
        return;
    }
    Attempt([this] { InstallProduct(run_); }, kInstallFailed);
}

}  // namespace zelph
