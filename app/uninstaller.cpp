#include "app/uninstaller.h"

#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/console.h"
#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/core/exit_codes.h"
#include "engine/platform/elevation.h"
#include "engine/platform/file_services.h"
#include "engine/platform/folder_protection.h"
#include "engine/platform/handle_owners.h"
#include "engine/platform/languages.h"
#include "engine/platform/private_copy.h"
#include "engine/platform/product_lock.h"
#include "engine/platform/run_log.h"
#include "engine/platform/system_folders.h"
#include "engine/removal/carry_out.h"
#include "engine/removal/plan.h"
#include "engine/removal/removal.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"
#include "ui/application.h"
#include "ui/uninstall_form.h"

namespace zelph {

namespace {

// The switches by which the first run hands the work to its copy in the temporary folder.
constexpr char kForSwitch[] = "/UNSETFOR=";
constexpr char kPipeSwitch[] = "/UNSETPIPE=";
constexpr char kParentSwitch[] = "/UNSETPARENT=";

// What the first run gives its copy, taken out of the arguments.
struct HandOver {
    std::string uninstaller;  // the uninstaller's file in the installation folder
    HandedOver handles;       // where the exit code goes, and the first run
    std::string notCopied;    // why this run removes from the installation folder itself
};

std::optional<std::string> TakeSwitch(std::vector<std::string>& words, const char* prefix)
{
    const std::string upper = ToUpper(prefix);
    for (auto word = words.begin(); word != words.end(); ++word) {
        if (ToUpper(word->substr(0, upper.size())) != upper) continue;
        std::string value = word->substr(upper.size());
        words.erase(word);
        return value;
    }
    return std::nullopt;
}

// How the uninstaller talks: boxes for a person, standard output and error otherwise; the log
// always.
class Talk {
public:
    Talk(const CommandLine& line, RunLog& log) : line_(line), log_(log) {}

    void SetProduct(const std::string& product) { caption_ = Message(Text::UninstallTitle, {product}); }
    void SetLanguage(const Language& language) { speaks_ = &language; }
    const Language& Speaks() const { return *speaks_; }
    bool Windows() const { return line_.talk == CommandLine::Talk::Windows; }
    bool ShowsProgress() const { return line_.talk != CommandLine::Talk::VerySilent; }
    bool BoxesWait() const { return line_.BoxesWait(); }

    // Only a run with a person at the screen asks; the others go ahead.
    bool Ask(const Message& question)
    {
        log_.Note("Asked: " + English().Say(question));
        if (!Windows()) return true;
        const bool yes = Box(speaks_->Say(question), MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES;
        log_.Note(yes ? "Answered: Yes" : "Answered: No");
        return yes;
    }

    void Error(const Message& text)
    {
        log_.Note("Error: " + English().Say(text));
        if (BoxesWait())
            Box(ui::ExceptionText(speaks_->Say(text), *speaks_), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        else
            console_.Err("Error: " + speaks_->Say(text) + "\n");
    }

    // The closing word: a box for a person who started the removal without switches.
    void Done(const Message& text)
    {
        log_.Note(English().Say(text));
        if (Windows())
            Box(speaks_->Say(text), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
        else
            console_.Out(speaks_->Say(text) + "\n");
    }

    void Usage(const std::string& problem)
    {
        const std::string text = (problem.empty() ? "" : problem + "\n\n") + kUninstallUsage;
        if (line_.Silent() || console_.Present()) console_.Err(text);
        else ui::SystemBox(nullptr, text, kTitle, MB_OK | (problem.empty() ? MB_ICONINFORMATION : MB_ICONSTOP));
    }

private:
    int Box(const std::string& said, unsigned flags)
    {
        return ui::SystemBox(nullptr, said, speaks_->Say(caption_), flags, *speaks_);
    }

    const CommandLine& line_;
    RunLog& log_;
    Message caption_ = kTitle;
    const Language* speaks_ = &English();
    Console console_;
};

// The removal's talk with whoever started it: Talk's boxes or console, the window of a run that
// holds the lock, and a progress window unless the run is very silent.
class RemovalTalk final : public RemovalView {
public:
    RemovalTalk(Talk& talk, HINSTANCE instance, Languages& languages)
        : talk_(talk), instance_(instance), languages_(languages)
    {
    }

    void SetProduct(const std::string& product) override { talk_.SetProduct(product); }
    void SetLanguage(const Language& language) override { talk_.SetLanguage(language); }
    bool PersonAtTheScreen() const override { return talk_.Windows(); }
    bool Ask(const Message& question) override { return talk_.Ask(question); }
    void Error(const Message& text) override { talk_.Error(text); }
    void Done(const Message& text) override { talk_.Done(text); }
    void ShowOtherRun(const std::string& product) override { ui::BringOtherRunToFront(product, languages_); }
    void StartProgress(const std::string& product) override
    {
        if (!talk_.ShowsProgress()) return;
        application_.emplace(instance_);
        application_->SetLanguage(talk_.Speaks());
        progress_ = std::make_unique<ui::TUninstallForm>(product);
    }
    void Progress(std::size_t done, std::size_t total) override
    {
        if (progress_) progress_->Step(done, total);
    }
    void EndProgress() override { progress_.reset(); }

private:
    Talk& talk_;
    HINSTANCE instance_;
    Languages& languages_;
    std::optional<ui::Application> application_;
    std::unique_ptr<ui::TUninstallForm> progress_;
};

class Uninstaller {
public:
    Uninstaller(HINSTANCE instance, CommandLine line, HandOver handOver)
        : instance_(instance), line_(std::move(line)), handOver_(std::move(handOver)),
          talk_(line_, log_), removal_{.log = log_, .languages = languages_, .uninstaller = handOver_.uninstaller,
                                       .language = line_.language}
    {
    }

    int Main()
    {
        Ending ending = Ending::CouldNotStart;
        try {
            ending = Remove();
        } catch (const std::exception& error) {
            talk_.Error(SaidBy(error));
            ending = dynamic_cast<const ENotRemovable*>(&error) ? Ending::CouldNotStart : Ending::Failed;
        }
        const int code = ExitCodeOf(
            {.ending = ending, .filesAtRestart = !removal_.atRestart.empty(), .restartExitCode = line_.restartExitCode});
        log_.Note("Exit code " + std::to_string(code));
        // The first run returns the code at once; its end frees the uninstaller's file.
        handOver_.handles.SendCode(code);
        if (removal_.entryRemoved) RemoveOwnFiles();
        log_.Close();
        return code;
    }

private:
    Ending Remove()
    {
        if (line_.log) OpenLog();
        log_.Note(std::string("Uninstaller started: ") + WholeCommandLine());
        if (!handOver_.notCopied.empty())
            log_.Note("Cannot run from the temporary folder: " + handOver_.notCopied);
        if (handOver_.handles.firstRun)
            log_.Note("Running from a copy in " + FolderOf(OwnProgramPath()) + ", made with the access list " +
                      PrivateFolderAccessList());
        RemovalTalk view(talk_, instance_, languages_);
        return RemoveInstallation(removal_, view);
    }

    void OpenLog()
    {
        OpenAskedLog(log_, line_.logPath, "Zelph Uninstall Log");
    }

    void RemoveOwnFiles()
    {
        handOver_.handles.WaitForFirstRun(std::chrono::seconds(30));
        // The folder goes at the restart too when what waits for it is all it holds.
        RemovalReport last;
        last.scheduled = removal_.atRestart;
        RemoveUninstallerAndFolder(removal_.scope, last, log_);
        // This copy in the temporary folder cannot remove itself while it runs.
        const std::string self = OwnProgramPath();
        RemoveAtRestart(self);
        // The copy's own folder goes after it (the restart's moves are done in order).
        if (handOver_.handles.firstRun) RemoveAtRestart(FolderOf(self));
    }

    void RemoveAtRestart(const std::string& path)
    {
        if (ScheduleForRestart(path))
            log_.Note("Removed when Windows restarts: " + path);
        else
            log_.Note("Cannot schedule the removal of " + path + ": " + SystemMessage(GetLastError()));
    }

    HINSTANCE instance_;
    CommandLine line_;
    Languages languages_;
    HandOver handOver_;
    RunLog log_;
    Talk talk_;
    Removal removal_;
};

// Removing every user's installation needs an administrator's rights: a run without them starts
// itself again through the consent prompt and ends as that run ends. A folder that no entry names
// is left to the removal, which says so.
std::optional<int> GetTheRightsNeeded(const CommandLine& line, Talk& talk, const std::string& arguments)
{
    TRegistry registry;
    InstalledEntry entry;
    try {
        entry = FindInstallation(registry, FolderOf(OwnProgramPath()));
    } catch (const ENotRemovable&) {
        return std::nullopt;
    }
    const Message refusal(Text::UninstallAdminRightsNeeded, {entry.product});
    switch (ElevationFor(entry.Scope(), line.startedElevated, SystemToken())) {
    case ElevationStep::RunHere:
        return std::nullopt;
    case ElevationStep::Refuse:
        talk.Error(refusal);
        return ExitCodeOf({Ending::CouldNotStart});
    case ElevationStep::StartElevated:
        break;
    }
    std::string why;
    if (const std::optional<unsigned long> code = RunElevated(arguments + " " + kStartedElevatedSwitch, why))
        return static_cast<int>(*code);
    talk.Error(Message::Joined({refusal, " ", why}));
    return ExitCodeOf({Ending::CouldNotStart});
}

// Reads the switches; the hand-over ones are taken out first.
CommandLine UninstallSwitches(std::vector<std::string>& words, HandOver& handOver)
{
    handOver.uninstaller = TakeSwitch(words, kForSwitch).value_or("");
    handOver.handles.codeGoesTo = HandleFromText(TakeSwitch(words, kPipeSwitch));
    handOver.handles.firstRun = HandleFromText(TakeSwitch(words, kParentSwitch));
    CommandLine line = ParseCommandLine(words);
    if (line.error.empty() && (line.action == CommandLine::Action::Check || line.drive ||
                               !line.dir.empty() || line.noIcons))
        line.error = "/CHECK, /DRIVE, /DIR and /NOICONS are switches of Setup.exe, not of the uninstaller";
    return line;
}

}  // namespace

bool StartedAsUninstaller(const std::string& ownPath, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = arguments;
    return ToLower(FileNameOf(ownPath)) == ToLower(kUninstallerName) || TakeSwitch(words, kForSwitch).has_value();
}

int RunUninstaller(HINSTANCE instance, const std::string& arguments)
{
    std::vector<std::string> words = SplitArguments(arguments);
    HandOver handOver;
    const CommandLine line = UninstallSwitches(words, handOver);
    RunLog noLog;  // the removal's own run opens the log
    Talk talk(line, noLog);
    if (!line.error.empty()) {
        talk.Usage(line.error);
        return ExitCodeOf({Ending::CouldNotStart});
    }
    if (line.action == CommandLine::Action::Help) {
        talk.Usage("");
        return ExitCodeOf({Ending::Finished});
    }
    if (handOver.uninstaller.empty()) {
        if (const std::optional<int> code = GetTheRightsNeeded(line, talk, arguments)) return *code;
        const std::string ownPath = OwnProgramPath();
        try {
            return RunPrivateCopy(ownPath, arguments, [&](const std::string& pipe, const std::string& firstRun) {
                return "\"" + std::string(kForSwitch) + ownPath + "\" " + kPipeSwitch + pipe + " " + kParentSwitch + firstRun;
            });
        } catch (const std::exception& error) {
            // No copy could run: remove from here; this file then goes at the next restart.
            handOver.notCopied = error.what();
            handOver.uninstaller = ownPath;
        }
    }
    SetCurrentDirectoryAt(TemporaryFolder());
    return Uninstaller(instance, line, std::move(handOver)).Main();
}

}  // namespace zelph
