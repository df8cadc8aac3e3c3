#include "ui/main_form.h"

#include "engine/install/unattended.h"
#include "ui/application.h"
#include "ui/bitmap.h"
#include "ui/controls/controls.h"
#include "ui/setup_form.h"

namespace zelph::ui {

namespace {

enum : int { kImage1 = 101 };
constexpr UINT kStartRun = WM_APP + 1;

constexpr ControlDesign kControls[] = {
    {ControlKind::Picture, kImage1, 0, 0, 222, 117, "", FontStyle::Normal, nullptr, nullptr,
     kStretch | kFillParent | kDecoration},
};

constexpr FormDesign kDesign{
    .className = "TMainForm",
    .caption = "Zelph Installer",
    .left = 556,
    .top = 405,
    .width = 230,
    .height = 151,
    .style = WS_OVERLAPPEDWINDOW,
    .controls = kControls,
};

}  // namespace

TMainForm::TMainForm(Installation& run)
    : Form(kDesign, nullptr), run_(run),
      Install1([this](Installation& setupRun) { return std::make_unique<TSetForm>(Handle(), setupRun); })
{
    Install1.Unstaller = kUninstallerName;
    Install1.DefaultDrive = "C";
    Create();
}

void TMainForm::OnCreate()
{
    // A 10 x 250 picture, one colour a row, stretched over the whole window.
    Get<Picture>(kImage1).SetPicture(VerticalGradient(10, 250, RGB(11, 11, 47), RGB(29, 40, 255)));
}

void TMainForm::Show(int showCommand)
{
    const bool minimised = showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE ||
                           showCommand == SW_SHOWMINNOACTIVE;
    ShowWindow(Handle(), minimised ? showCommand : SW_SHOWMAXIMIZED);
    UpdateWindow(Handle());
}

// The run starts once, on the first activation, after the activation itself has finished.
void TMainForm::OnActivate()
{
    if (activated_) return;
    activated_ = true;
    PostMessageW(Handle(), kStartRun, 0, 0);
}

bool TMainForm::OnMessage(UINT message, WPARAM, LPARAM)
{
    if (message != kStartRun) return false;
    try {
        FormActivate();
    } catch (const std::exception& error) {
        // With a person at the screen the backdrop stays until they close it.
        Application::Current().ShowException(error);
    }
    return true;
}

void TMainForm::FormActivate()
{
    // The run is the program's last work: its windows are left to the end of the process.
    Application::Current().LeaveWindowsToSystem(true);
    Install1.Execute(run_);
    Application::Current().Terminate();
}

void TMainForm::OnCloseRequest()
{
    DestroyWindow(Handle());
}

void TMainForm::OnDestroy()
{
    Application::Current().Terminate();
}

}  // namespace zelph::ui
