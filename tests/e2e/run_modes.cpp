/*
 * Starts a command and sees it through to its exit, either by waiting alone or by acting as the
 * person at its windows. In the second case a polled step answers boxes, presses Install once and
 * later closes the window, while the Outcome gathers what was seen. Both ways then wait for
 * programs the run started before the output is added.
 */
#include "tests/e2e/run_modes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/support.h"
#include "ui/control_ids.h"

namespace zelph::test {

Outcome Run(const std::string& command, const Mode& mode, const std::string& folder, bool pickDrive, bool tickStart)
{
    SetupDriver run(test::OtherProgram{command}, folder);
    Outcome outcome;
    outcome.person = mode.person;
    if (!mode.person) {
        outcome.code = run.WaitForExit(std::chrono::seconds(90));
    } else {
        bool pressed = false, closed = false;
        // Each pass takes at most one step beyond answering a box, and the two flags keep Install
        // and Close from being pressed twice.
        test::WaitUntil([&] {
            bool answered = false;
            if (run.MessageBoxUp()) {
                outcome.said += run.AnswerMessageBox(std::chrono::seconds(5), IDYES).text + "\n";
                answered = true;
            }
            if (!pressed && run.WaitForSetupWindow(std::chrono::milliseconds(0)) &&
                IsWindowEnabled(run.Control(ui::setup_controls::kInstall))) {
                outcome.title = run.Text(run.SetupWindow());
                if (pickDrive) run.PickDrive('D');
                run.Click(run.Control(ui::setup_controls::kInstall));
                pressed = true;
            } else if (pressed && !closed &&
                       (answered || run.Text(run.Control(ui::setup_controls::kLabel2)).ends_with("Installation Finished."))) {
                run.Settle();
                // If another box came up meanwhile, closing is left to a later pass, which answers
                // that box first.
                if (!run.MessageBoxUp()) {
                    if (tickStart) {
                        const HWND box = run.Control(ui::setup_controls::kStartProduct);
                        outcome.offered = run.Text(box);
                        if (IsWindowVisible(box)) run.Click(box);
                    }
                    run.Click(run.Control(ui::setup_controls::kCancle));
                    closed = true;
                }
            }
            // -1 stands for still running, and it stays in the outcome if the 90 seconds run out.
            return (outcome.code = run.WaitForExit(std::chrono::milliseconds(0))) != -1;
        }, std::chrono::seconds(90));
    }
    run.WaitForStartedPrograms();
    outcome.said += run.Output();
    return outcome;
}

}  // namespace zelph::test
