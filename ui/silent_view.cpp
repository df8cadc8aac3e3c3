/*
 * Passes a run's progress on to a window that exists from SetTitle on; until then the null checks
 * skip the window and only the base class receives the gauge values.
 */
#include "ui/silent_view.h"

#include "engine/install/installation.h"
#include "ui/application.h"

namespace zelph::ui {

void SilentView::SetTitle(const Message& text)
{
    UnattendedView::SetTitle(text);
    window_ = std::make_unique<TProgressForm>(text, Run().ProductName);
}

void SilentView::SetGaugeMax(std::int64_t maximum)
{
    UnattendedView::SetGaugeMax(maximum);
    if (window_) window_->SetMaximum(maximum);
}

void SilentView::SetGaugePos(std::int64_t position)
{
    UnattendedView::SetGaugePos(position);
    // Read back after the base has taken the position, so the window shows the base's value.
    if (window_) window_->SetPosition(GaugePos());
}

void SilentView::ShowCopying(const std::string& path)
{
    if (window_) window_->ShowFile(path);
}

void SilentView::ReportFailure(const std::exception& error)
{
    Application::Current().ShowException(error);
}

void SilentView::KeepResponsive()
{
    if (window_) window_->KeepResponsive();
}

}  // namespace zelph::ui
