// The backdrop window: it covers its monitor with a blue gradient (the window colour in high
// contrast), starts the setup run when it is first activated and ends the program when the run
// returns.
#pragma once

#include "engine/install/install.h"
#include "ui/form.h"
#include "ui/setup_form.h"

namespace zelph::ui {

class TMainForm : public Form {
    Installation& run_;

public:
    explicit TMainForm(Installation& run);
    // Shows the backdrop maximised, or minimised when the program was started so.
    void Show(int showCommand);

    TInstall Install1;

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnCloseRequest() override;
    void OnDestroy() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FormActivate();
    bool activated_ = false;
};

}  // namespace zelph::ui
