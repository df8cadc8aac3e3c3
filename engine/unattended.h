// The run with nobody at the screen: the setup window's part is played by a view without a
// window, which loads the medium, installs on the drive it was given and reports instead of
// asking.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "engine/memory_view.h"
#include "engine/registry.h"

namespace zelph {

// How a run ends, as installers of the field report it to the program that started them.
enum ExitCode : int {
    kSucceeded = 0,
    kCouldNotStart = 1,     // bad switches, registry unreadable
    kUserSaidNo = 2,        // the uninstaller was told No
    kMediumUnreadable = 3,  // the medium could not be read before installing, or was refused
    kInstallFailed = 4,     // a failure during the installation
    kNotEnoughSpace = 7,
};

// The code for a failure of the Install step: a refused medium (nothing was written) or a
// failure while installing.
ExitCode InstallFailureCode(const std::exception& error);
// The code for a failure that left the run outside the setup window's steps: before Install the
// run could not start; after it, the installation failed.
ExitCode RunFailureCode();

// Where a message goes when no message box may wait for a person.
using Reporter = std::function<void(MessageKind, const std::string&)>;
// Checks that the logo can be shown; raises the picture errors.
using LogoCheck = std::function<void(const std::string&)>;

class UnattendedView : public MemoryView {
public:
    UnattendedView(char drive, Reporter report, LogoCheck checkLogo, int& exitCode);

    char DriveLetter() const override { return drive_; }
    void LoadLogo(const std::string& path) override { checkLogo_(path); }
    void ShowMessage(MessageKind kind, const std::string& text) override { report_(kind, text); }
    // Loads the medium and, if the files fit on the drive, installs them.
    void ShowModal() override;
    TRegistry& Registry() override { return regEdit_.Registry; }

private:
    template <class Step>
    bool Attempt(Step step, ExitCode failure);

    char drive_;
    Reporter report_;
    LogoCheck checkLogo_;
    int& exitCode_;
    TRegEdit regEdit_;
};

}  // namespace zelph
