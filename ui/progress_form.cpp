/*
 * Shows a copy's progress in a small captioned window without buttons. The constructor builds it,
 * fills in its texts and displays it; the caller then drives the gauge and file line through the
 * setters and calls KeepResponsive during the work.
 */
#include "ui/progress_form.h"

#include "ui/application.h"
#include "ui/control_ids.h"
#include "ui/controls/controls.h"
#include "ui/controls/gauge.h"
#include "ui/gdi.h"

namespace zelph::ui {

namespace {

using namespace progress_controls;

// The side margins are equal: 16 + 368 = 384 leaves 16 of the client area's 400 pixels, which the
// bevel frames whole.
const ControlDesign kControls[] = {
    {ControlKind::Label, kStatus, 16, 16, 368, 13, "", FontStyle::Bold},
    {ControlKind::Gauge, kGauge, 16, 40, 368, 25, "", FontStyle::Bold, nullptr, nullptr, kFollowsGrowth},
    {ControlKind::Label, kFile, 16, 73, 368, 13, ""},
    {ControlKind::Bevel, kFrame, 0, 0, 400, 101, "", FontStyle::Normal, nullptr, nullptr, kLowered | kFollowsGrowth},
};

// Placed by the design, scaled for the monitor, as the uninstaller's progress window is.
const FormDesign kDesign{
    .className = "TProgressForm",
    .left = 182,
    .top = 105,
    .width = 400,
    .height = 101,
    .clientSize = true,
    .style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN,
    .controls = kControls,
};

}  // namespace

TProgressForm::TProgressForm(const Message& title, const std::string& product) : Form(kDesign, nullptr)
{
    // Must come first: the controls that Get looks up below exist only once the window is created.
    Create();
    SetWindowTextW(Handle(), Wide(Speaks().Say(title)).c_str());
    Get<Label>(kStatus).SetCaption(Speaks().Say(Message(Text::SetupInstalling, {product})));
    // Shown without activation, so the window the person is working in keeps the focus.
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(Handle());
}

void TProgressForm::SetMaximum(std::int64_t maximum)
{
    Get<Gauge>(kGauge).SetMaximum(maximum);
}

void TProgressForm::SetPosition(std::int64_t position)
{
    Get<Gauge>(kGauge).SetPosition(position);
}

void TProgressForm::ShowFile(const std::string& path)
{
    Get<Label>(kFile).SetCaption(path);
}

void TProgressForm::KeepResponsive()
{
    Application::Current().RepaintDroppingInput();
}

}  // namespace zelph::ui
