/*
 * Copies each prerequisite from the medium into a private folder, runs it there and turns its exit
 * code into going on, a restart flag or a SetupError. The prerequisites run in the script's order,
 * and the first one that fails ends the loop by its exception, so later ones are not started.
 * StartProductAfterInstalling works the other way round: it starts a program from the installation
 * folder and puts the outcome in the log.
 */
#include "engine/install/prerequisites.h"

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/install/installation.h"
#include "engine/platform/file_services.h"
#include "engine/platform/program_start.h"
#include "engine/platform/run_log.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// Windows Installer's codes for "done, the restart finishes it" and "done, restarting now".
constexpr unsigned long kRestartRequired = 3010;
constexpr unsigned long kRestartStarted = 1641;

// The Source.inf row of the product's file the prerequisite is.
std::string SourceOf(const Installation& run, const std::string& program)
{
    const std::string target = run.ProductName + "\\" + program;
    SetupView& form = *run.SetForm;
    // The file names and the source files are parallel lists, so the row that matches in the first
    // gives the source in the second. For product Foo and program tools\x.exe the row sought is
    // Foo\tools\x.exe.
    for (std::size_t i = 0; i < form.RowCount(ListId::FileNames); ++i)
        if (SameText(form.Row(ListId::FileNames, i), target)) return form.Row(ListId::SourceFiles, i);
    throw SetupError(program + " is not on the medium");
}

// A copy in a folder only this account may write, so nobody can swap the program before it runs.
class PrivateProgram {
public:
    PrivateProgram(const Installation& run, const std::string& program)
        : folder_(NewPrivateFolder("zelph-prerequisite")), path_(folder_ + "\\" + FileNameOf(program))
    {
        // An exception in a constructor means the destructor never runs, so the new folder has to
        // be removed here before the error goes on.
        try {
            WriteWholeFile(path_, run.Source.ReadWhole(SourceOf(run, program)));
        } catch (...) {
            RemoveTreeAt(folder_);
            throw;
        }
    }
    ~PrivateProgram() { RemoveTreeAt(folder_); }
    // Each object owns its folder; a copy would remove the same folder a second time, perhaps
    // while the program in it still runs.
    PrivateProgram(const PrivateProgram&) = delete;
    PrivateProgram& operator=(const PrivateProgram&) = delete;
    const std::string& Path() const { return path_; }

private:
    // Members are initialised in the order declared here, and path_ is built from folder_, so
    // folder_ has to stay first.
    std::string folder_, path_;
};

void RunPrerequisite(Installation& run, const ProgramCall& prerequisite)
{
    const std::string name = FileNameOf(prerequisite.program);
    run.SetForm->SetCaption(LabelId::Label2, Message(Text::SetupPrerequisite, {name}));
    run.SetForm->KeepResponsive();
    unsigned long code = 0;
    try {
        // The copy lives until the end of the try block, so its folder outlasts the wait and is
        // removed before the exit code is judged, or on the way to the handler.
        const PrivateProgram copy(run, prerequisite.program);
        run.Log.Note("Prerequisite started: " + copy.Path() + " " + prerequisite.arguments);
        code = RunAndWait(copy.Path(), prerequisite.arguments);
    } catch (const SetupError& error) {
        // A program missing from the medium or a copy that failed arrives here too, so the caller
        // gets one message that names the program and carries the cause.
        const Message failed(Text::PrerequisiteNotStarted, {prerequisite.program, error.what()});
        run.Log.Note(English().Say(failed));
        throw SetupError(failed);
    }
    run.Log.Note("Prerequisite " + prerequisite.program + " ended with exit code " + std::to_string(code));
    if (code == kRestartRequired || code == kRestartStarted) {
        // Set and not cleared again by a later prerequisite: exit codes 3010 and then 0 still
        // leave a restart due.
        run.RestartNeeded = true;
        return;
    }
    if (code != 0) throw SetupError(Message(Text::PrerequisiteFailed, {prerequisite.program, Message::Count(static_cast<std::int64_t>(code))}));
}

}  // namespace

void RunPrerequisites(Installation& run)
{
    for (const ProgramCall& prerequisite : run.Script.prerequisites) RunPrerequisite(run, prerequisite);
}

void StartProductAfterInstalling(Installation& run)
{
    if (!run.StartAtEnd || !run.Script.runAfter) return;
    const std::string program = run.InstallRoot + "\\" + run.Script.runAfter->program;
    std::string why;
    switch (StartAsThePerson(program, run.Script.runAfter->arguments, why)) {
    case StartedAs::ThePerson: run.Log.Note("Started: " + program + " " + run.Script.runAfter->arguments); return;
    case StartedAs::ThisRun:
        run.Log.Note("Started with this run's rights (" + why + "): " + program + " " + run.Script.runAfter->arguments);
        return;
    case StartedAs::NotStarted: run.Log.Note("Not started: " + program + ": " + why); return;
    }
}

}  // namespace zelph
