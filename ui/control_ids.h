// The ids of the windows' controls: the forms build their controls under them, and automation
// (the tests, the demo, a fleet tool's script) finds each control by its id, whatever the
// screen's scaling.
#pragma once

namespace zelph::ui {

// The setup window's controls, in the order of the form's fields, by the design's names.
namespace setup_controls {
enum : int {
    kFolders = 101,  // hidden list: Folders.inf
    kImage1,         // the logo
    kListBox1,       // the licence
    kInstall,        // the Install button
    kCancle,         // the button captioned "Close"
    kLabel1,         // "The following files will"
    kLabel3,         // "be Installed on your computer:"
    kSourceFiles,    // hidden list: Source.inf
    kGauge1,         // the copy's progress
    kInstallSize,    // the space required, in kilobytes
    kLabel2,         // "Space Required.", then the finished message
    kBevel2,         // the frame around the logo
    kLabel4,         // "Free Disk Space:"
    kDiskSize,       // the chosen drive's free space, in megabytes
    kFileNames,      // the files to install, with their check marks (Target.inf)
    kDriveBox,       // the drive chooser
    kBevel1,         // the frame along the window's edge
    kStartProduct,   // once installed: the box "Start <product>", where the medium offers one
};
}  // namespace setup_controls

// The uninstaller's progress window.
namespace uninstall_controls {
enum : int { kStatus = 101, kGauge, kFrame };
}  // namespace uninstall_controls

namespace progress_controls {
enum : int { kStatus = 101, kGauge, kFile, kFrame };
}  // namespace progress_controls

}  // namespace zelph::ui
