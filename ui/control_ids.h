// The ids of the windows' controls: the forms build their controls under them, and automation
// (the tests, the demo, a fleet tool's script) finds each control by its id, whatever the
// screen's scaling.
#pragma once

namespace zelph::ui {

// The setup window's controls, in the order of the form's fields.
namespace setup_controls {
enum : int {
    kFolders = 101, kImage1, kListBox1, kInstall, kCancle, kLabel1, kLabel3, kSourceFiles,
    kGauge1, kInstallSize, kLabel2, kBevel2, kLabel4, kDiskSize, kFileNames, kDriveBox, kBevel1,
};
}  // namespace setup_controls

// The uninstaller's progress window.
namespace uninstall_controls {
enum : int { kStatus = 101, kGauge, kFrame };
}  // namespace uninstall_controls

}  // namespace zelph::ui
