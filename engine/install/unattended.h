// The run with nobody at the screen: the setup window's part is played by a view without a
// window, which loads the medium, installs on the drive it was given and reports instead of
// asking.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "engine/core/exit_codes.h"
#include "engine/install/memory_view.h"
#include "engine/medium/medium.h"
#include "engine/platform/registry.h"

namespace zelph {

struct Installation;

// The code for a failure of the Install step: a medium refused or unreadable (nothing was
// written), or a failure while installing.
ExitCode InstallFailureCode(const std::exception& error);
// The code for a failure that left the run outside the setup window's steps: before Install the
// run could not start; after it, the installation failed.
ExitCode RunFailureCode(const Installation& run);

// Where a message goes when no message box may wait for a person.
using Reporter = std::function<void(MessageKind, const Message&)>;

class UnattendedView : public MemoryView {
public:
    UnattendedView(Installation& run, char drive, Reporter report, LogoCheck checkLogo,
                   int& exitCode);

    char DriveLetter() const override { return drive_; }
    void LoadLogo(const std::string& name, const std::string& bytes) override
    {
        checkLogo_(name, bytes);
    }
    void ShowMessage(MessageKind kind, const Message& text) override { report_(kind, text); }
    // Loads the medium and, if the files fit on the drive, installs them.
    void ShowModal() override;
    TRegistry& Registry() override { return regEdit_.Registry; }

private:
    template <class Step>
    bool Attempt(Step step, ExitCode failure);

    Installation& run_;
    char drive_;
    Reporter report_;
    LogoCheck checkLogo_;
    int& exitCode_;
    TRegEdit regEdit_;
};

}  // namespace zelph
