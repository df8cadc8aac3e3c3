/*
 * Finds the programs that hold existing target files and repeats the question until none is left,
 * the person cancels, or they are closed. The session that closed them stays in run.ClosedPrograms
 * across the copy, because RestartClosedPrograms needs it afterwards.
 */
#include "engine/install/programs_in_use.h"

#include "engine/core/errors.h"
#include "engine/install/installation.h"
#include "engine/platform/file_services.h"
#include "engine/text/text_encoding.h"

namespace zelph {

bool CloseProgramsInUse(Installation& run, const std::vector<std::string>& targets)
{
    const InUsePolicy& policy = run.InUse;
    if (!policy.ask && !policy.close) return true;
    std::vector<std::string> existing;
    // A file that does not exist yet cannot be held, so an installation into an empty folder
    // returns before any session is opened.
    for (const std::string& target : targets)
        if (FileExists(target)) existing.push_back(target);
    if (existing.empty()) return true;
    std::unique_ptr<ProgramsInUse> session = policy.findPrograms(run.Log);
    for (;;) {
        const std::vector<std::string> programs = session->ProgramsUsing(existing);
        if (programs.empty()) {
            run.Log.Note("The Restart Manager names no program that uses the " + std::to_string(existing.size()) +
                         " files to be replaced");
            return true;
        }
        std::string names;
        for (const std::string& program : programs) names += (names.empty() ? "" : "\n") + program;
        run.Log.Note("Files to be replaced are in use by: " + names);
        // With ask off, close must be on to get this far, so the choice is Close and the loop ends
        // in this pass.
        const InUseChoice choice = policy.ask ? run.SetForm->AskAboutProgramsInUse(names) : InUseChoice::Close;
        if (choice == InUseChoice::Cancel) {
            run.Log.Note("Installation stopped: programs use its files");
            return false;
        }
        // Retry queries the same session afresh, so programs closed by hand meanwhile drop out of
        // the list.
        if (choice == InUseChoice::Retry) continue;
        session->Close(policy.force);
        run.ClosedPrograms = std::move(session);
        return true;
    }
}

void RestartClosedPrograms(Installation& run)
{
    if (run.ClosedPrograms && run.InUse.restart) run.ClosedPrograms->Restart();
    // Released even when nothing is to be restarted, so the session does not outlive this step.
    run.ClosedPrograms.reset();
}

}  // namespace zelph
