#include "engine/install/unattended.h"

#include "engine/core/errors.h"
#include "engine/install/install.h"
#include "engine/install/installation.h"
#include "engine/install/loading.h"

namespace zelph {

UnattendedView::UnattendedView(Installation& run, char drive, Reporter report, LogoCheck checkLogo, Ending& ending)
    : run_(run), drive_(drive), report_(std::move(report)), checkLogo_(std::move(checkLogo)), ending_(ending)
{
}

template <class Step>
bool UnattendedView::Attempt(Step step, std::optional<Ending> failure)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        ReportFailure(error);
        ending_ = failure.value_or(EndingOf(error, true));
        return false;
    }
}

void UnattendedView::ReportFailure(const std::exception& error)
{
    report_(MessageKind::Error, SaidBy(error));
}

void UnattendedView::ShowModal()
{
    if (!Attempt([this] { LoadManifest(run_); }, Ending::MediumUnreadable)) return;
    // Install refuses such a medium too; asked here first, a refused medium is not reported as
    // one that does not fit.
    if (!Attempt([this] { RefuseBadMedium(run_); }, Ending::MediumUnreadable)) return;
    // Nobody can pick another drive: too little space ends the run before anything is copied.
    if (run_.TotalSize > run_.FreeSpace) {
        ending_ = Ending::NotEnoughSpace;
        return;
    }
    Attempt([this] { InstallProduct(run_); }, std::nullopt);
}

}  // namespace zelph
