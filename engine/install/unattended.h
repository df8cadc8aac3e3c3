// The run with nobody at the screen: the setup window's part is played by a view without a
// window, which loads the medium, installs on the drive it was given and reports instead of
// asking.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/exit_codes.h"
#include "engine/install/memory_view.h"
#include "engine/medium/medium.h"
#include "engine/platform/registry.h"

namespace zelph {

struct Installation;

// Where a message goes when no message box may wait for a person.
using Reporter = std::function<void(MessageKind, const Message&)>;

class UnattendedView : public MemoryView {
public:
    // `ending` receives how the run ended.
    UnattendedView(Installation& run, char drive, Reporter report, LogoCheck checkLogo, Ending& ending);

    char DriveLetter() const override { return drive_; }
    void LoadLogo(const std::string& name, const std::string& bytes) override
    {
        checkLogo_(name, bytes);
    }
    void ShowMessage(MessageKind kind, const Message& text) override { report_(kind, text); }
    // Loads the medium and, if the files fit on the drive, installs them.
    void ShowModal() override;
    TRegistry& Registry() override { return regEdit_.Registry; }

protected:
    Installation& Run() const { return run_; }
    // A step's failure, said where the run says things.
    virtual void ReportFailure(const std::exception& error);

private:
    // Runs a step; a failure is reported and ends the run as `failure` says, or as the failure
    // itself says where none is given.
    template <class Step>
    bool Attempt(Step step, std::optional<Ending> failure);

    Installation& run_;
    char drive_;
    Reporter report_;
    LogoCheck checkLogo_;
    Ending& ending_;
    TRegEdit regEdit_;
};

}  // namespace zelph
