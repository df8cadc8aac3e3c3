/*
 * Shows the progress of a removal, built and displayed by the constructor. The caller reports
 * through Step, which moves the gauge and has the application repaint before it returns.
 */
#include "ui/uninstall_form.h"

#include "ui/application.h"
#include "ui/control_ids.h"
#include "ui/controls/controls.h"
#include "ui/controls/gauge.h"
#include "ui/gdi.h"

namespace zelph::ui {

namespace {

using namespace uninstall_controls;

const ControlDesign kControls[] = {
    {ControlKind::Label, kStatus, 16, 16, 288, 13, "", FontStyle::Bold},
    {ControlKind::Gauge, kGauge, 16, 40, 288, 25, "", FontStyle::Bold, nullptr, nullptr, kFollowsGrowth},
    {ControlKind::Bevel, kFrame, 0, 0, 320, 81, "", FontStyle::Normal, nullptr, nullptr, kLowered | kFollowsGrowth},
};

// The form base keeps a reference to this table, not a copy, so it must outlive each window built
// from it; static storage ensures that.
const FormDesign kDesign{
    .className = "TUninstallForm",
    .left = 182,
    .top = 105,
    .width = 320,
    .height = 81,
    .clientSize = true,
    .style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN,
    .controls = kControls,
};

}  // namespace

TUninstallForm::TUninstallForm(const std::string& product) : Form(kDesign, nullptr)
{
    Create();
    SetWindowTextW(Handle(), Wide(Speaks().Say(Message(Text::UninstallTitle, {product}))).c_str());
    Get<Label>(kStatus).SetCaption(Speaks().Say(Message(Text::UninstallRemoving, {product})));
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
}

void TUninstallForm::Step(std::size_t done, std::size_t total)
{
    Gauge& gauge = Get<Gauge>(kGauge);
    // The range is set again at each step, before the position, so no separate setup call is
    // needed and the total may change between calls: Step(3, 12) sets maximum 12, then position 3.
    gauge.SetMaximum(static_cast<std::int64_t>(total));
    gauge.SetPosition(static_cast<std::int64_t>(done));
    Application::Current().RepaintDroppingInput();
}

}  // namespace zelph::ui
