// The /SILENT run's view: it installs as the unattended view does, and shows its progress in a
// small window of its own instead of the setup window.
#pragma once

#include <memory>
#include <string>

#include "engine/install/unattended.h"
#include "ui/progress_form.h"

namespace zelph::ui {

class SilentView : public UnattendedView {
public:
    using UnattendedView::UnattendedView;

    // The title the setup window would have; the progress window opens with it.
    void SetTitle(const Message& text) override;
    void SetGaugeMax(std::int64_t maximum) override;
    void SetGaugePos(std::int64_t position) override;
    void ShowCopying(const std::string& path) override;
    void KeepResponsive() override;

protected:
    // As the setup window says a failure: a box, or the sink of a run whose boxes are suppressed.
    void ReportFailure(const std::exception& error) override;

private:
    std::unique_ptr<TProgressForm> window_;
};

}  // namespace zelph::ui
