// Program entry: the switches, the application object, its title, the backdrop window and the
// message loop; or, with /VERYSILENT or /CHECK, the same run without any window.
#include <windows.h>

#include <functional>
#include <optional>

#include "app/command_line.h"
#include "app/console.h"
#include "app/uninstaller.h"
#include "engine/core/errors.h"
#include "engine/install/destination.h"
#include "engine/install/install.h"
#include "engine/install/installation.h"
#include "engine/install/unattended.h"
#include "engine/install/upgrade.h"
#include "engine/medium/extract.h"
#include "engine/medium/medium_check.h"
#include "engine/medium/medium_source.h"
#include "engine/medium/own_image.h"
#include "engine/medium/payload_image.h"
#include "engine/medium/payload_source.h"
#include "engine/platform/elevation.h"
#include "engine/platform/file_services.h"
#include "engine/platform/languages.h"
#include "engine/platform/product_lock.h"
#include "engine/platform/registry.h"
#include "engine/platform/run_log.h"
#include "engine/platform/system_folders.h"
#include "engine/platform/system_library.h"
#include "ui/application.h"
#include "ui/bitmap.h"
#include "ui/main_form.h"
#include "ui/silent_view.h"

namespace zelph {
namespace {

constexpr char kDefaultDrive[] = "C";

void CheckLogo(const std::string& name, const std::string& bytes)
{
    ui::PictureFromBytes(name, bytes);
}

class Program {
public:
    Program(HINSTANCE instance, int showCommand, CommandLine line)
        : instance_(instance), showCommand_(showCommand), line_(std::move(line))
    {
    }

    // Whatever fails, and wherever: an unattended run ends here with its code.
    int Main()
    {
        try {
            return Start();
        } catch (const std::exception& error) {
            if (BoxesWait()) ShowError(error);
            else Report(MessageKind::Error, SaidBy(error));
            return Finish(run_ ? EndingOf(error, run_->Installed) : Ending::CouldNotStart);
        }
    }

private:
    using Action = CommandLine::Action;
    using Talk = CommandLine::Talk;

    int Start()
    {
        if (!line_.error.empty()) return Refuse(line_.error);
        if (line_.action == Action::Help) return Help();
        // The log is open before the medium is: a damaged one-file setup is said there too.
        if (line_.action != Action::Check && line_.log && !OpenLog()) return ExitCodeOf({Ending::CouldNotStart});
        const LanguageChoice language = ChooseLanguage(languages_, line_.language, PreferredDisplayLanguages(log_));
        speaks_ = language.language;
        log_.Note(language.note);
        if (!OpenMedium()) return Finish(Ending::MediumUnreadable);
        run_.emplace(*source_, log_);
        run_->Speaks = speaks_;
        if (line_.action == Action::Check) return ExitCodeOf({Check()});
        if (line_.action == Action::Extract) return Finish(Extract());
        ChooseScope();
        if (const std::optional<int> code = GetTheRightsNeeded()) return *code;
        if (!TakeProductLock()) return Finish(Ending::OtherRunHeld);
        if (!ChooseDrive()) return ExitCodeOf({Ending::CouldNotStart});
        run_->NoIcons = line_.noIcons;
        run_->NoDesktopIcon = !line_.desktopIcon;
        run_->InUse = InUsePolicyOf(line_);
        if (line_.talk == Talk::Windows) return RunInWindows();
        if (line_.talk == Talk::Silent) return RunSilently();
        return RunWithoutWindows();
    }

    bool Silent() const { return line_.Silent(); }
    bool BoxesWait() const { return line_.BoxesWait(); }

    void ShowError(const std::exception& error)
    {
        ui::SystemBox(nullptr, ui::ExceptionText(SaidIn(*speaks_, error), *speaks_), kTitle, MB_OK | MB_ICONSTOP, *speaks_);
    }

    // For whom: as the switch says; without one, as the product is installed; for a first
    // installation, every user of the machine.
    void ChooseScope()
    {
        TRegistry registry;
        const std::string product = TheMedium(*run_).ProductName();
        const std::optional<EarlierInstallation> earlier = FindEarlierInstallation(registry, product, line_.scope);
        run_->Scope = line_.scope.value_or(earlier ? earlier->scope : InstallScope::Machine);
        const char* why = line_.scope ? "as asked" : earlier ? "as installed" : "the default";
        log_.Note(std::string("Installs for ") + ScopeName(run_->Scope) + " (" + why + "), run by " + RunningAccountName());
    }

    // A run for every user needs an administrator's rights: one without them starts itself again
    // through the system's consent prompt and ends as that run ends. The log is that run's.
    std::optional<int> GetTheRightsNeeded()
    {
        switch (ElevationFor(run_->Scope, line_.startedElevated, SystemToken())) {
        case ElevationStep::RunHere:
            return std::nullopt;
        case ElevationStep::Refuse:
            if (BoxesWait()) ui::SystemBox(nullptr, speaks_->Say(AdminRightsText()), kTitle, MB_OK | MB_ICONSTOP, *speaks_);
            else Report(MessageKind::Error, AdminRightsText());
            return Finish(Ending::CouldNotStart);
        case ElevationStep::StartElevated:
            break;
        }
        log_.Note("Starting again with administrator rights, through the consent prompt");
        log_.Close();
        std::string why;
        const std::optional<unsigned long> code = RunElevated(ArgumentsOf(WholeCommandLine()) + " " + kStartedElevatedSwitch, why);
        if (code) return static_cast<int>(*code);
        if (BoxesWait()) ui::SystemBox(nullptr, speaks_->Say(AdminRightsText()) + "\n\n" + why, kTitle, MB_OK | MB_ICONSTOP, *speaks_);
        else console_.Err("Error: " + speaks_->Say(AdminRightsText()) + " " + why + "\n");
        return ExitCodeOf({Ending::CouldNotStart});
    }

    Message AdminRightsText() { return Message(Text::AdminRightsNeeded, {TheMedium(*run_).ProductName()}); }

    // The drive of /DRIVE or /DIR (both may be given when they agree), and the folder /DIR names
    // where it is not the product's folder at that drive's root. A person at the windows picks
    // the drive; a run that proceeds by itself takes the folder. Without either, an upgrade goes
    // where the product is installed, in every mode.
    bool ChooseDrive()
    {
        drive_ = line_.drive.value_or('C');
        const Medium& medium = TheMedium(*run_);
        TRegistry registry;
        run_->Earlier = FindEarlierInstallation(registry, medium.ProductName(), run_->Scope);
        run_->AllowDowngrade = line_.allowDowngrade;
        run_->StartAtEnd = line_.startAfter && line_.talk != Talk::Windows;
        if (run_->Earlier) log_.Note("Installed already: " + medium.ProductName() + " " + run_->Earlier->version + " in " + run_->Earlier->folder);
        if (line_.dir.empty() && !line_.drive && run_->Earlier) return UpgradeWhereInstalled(medium);
        if (line_.dir.empty() && !line_.drive && run_->Scope == InstallScope::User) return InstallForTheUser(medium);
        if (line_.dir.empty()) return true;
        const DirChoice choice = ChooseDir(line_.dir, medium.ProductName(), medium.targets.value);
        if (!choice.problem.empty()) {
            log_.Note("Error: /DIR=" + line_.dir + " " + choice.problem);
            Refuse("/DIR=" + line_.dir + " " + choice.problem, false);  // the reason says enough
            return false;
        }
        if (line_.drive && *line_.drive != choice.drive) {
            Refuse("/DRIVE and /DIR name different drives");
            return false;
        }
        drive_ = choice.drive;
        if (Silent()) run_->ChosenFolder = choice.folder;
        return true;
    }

    // The installed folder, as /DIR= would name it; a folder that could not be chosen so (a drive
    // that is gone) leaves the drive to choose, as for a first installation.
    bool UpgradeWhereInstalled(const Medium& medium)
    {
        const DirChoice choice = ChooseDir(run_->Earlier->folder, medium.ProductName(), medium.targets.value);
        if (!choice.problem.empty()) {
            log_.Note("The installed folder " + run_->Earlier->folder + " " + choice.problem + ": the drive is chosen anew");
            return true;
        }
        drive_ = choice.drive;
        run_->ChosenFolder = choice.folder;
        return true;
    }

    // A user's own installation goes into their programs folder, in every mode; a person at the
    // windows may still pick a drive instead.
    bool InstallForTheUser(const Medium& medium)
    {
        const std::string programs = UserProgramsFolder();
        const DirChoice choice = ChooseDir(programs + "\\" + medium.ProductName(), medium.ProductName(), medium.targets.value);
        if (programs.empty() || !choice.problem.empty()) {
            const std::string problem = programs.empty() ? "is not named by the system (LOCALAPPDATA)" : choice.problem;
            log_.Note("Error: the user's programs folder " + programs + " " + problem);
            Refuse("The user's programs folder " + programs + " " + problem, false);
            return false;
        }
        drive_ = choice.drive;
        run_->ChosenFolder = choice.folder;
        return true;
    }

    // One setup or removal of a product at a time. A person is told at once and shown the run
    // that goes on; an unattended run waits a while for it to end.
    bool TakeProductLock()
    {
        const std::string product = TheMedium(*run_).ProductName();
        if (product.empty()) return true;  // nothing can be installed: the run says why
        lock_.emplace(product, run_->Scope);
        if (lock_->TakeTurn(line_.talk == Talk::Windows ? std::chrono::seconds(0) : kWaitForOtherRun, log_))
            return true;
        const Message text = AlreadyRunningText(product);
        if (!BoxesWait()) {
            Report(MessageKind::Error, text);
            return false;
        }
        log_.Note("Error: " + English().Say(text));
        ui::SystemBox(nullptr, speaks_->Say(text), kTitle, MB_OK | MB_ICONINFORMATION, *speaks_);
        ui::BringOtherRunToFront(product, languages_);
        return false;
    }

    // What a message box would have said, for nobody to wait on: in the run's language, and in
    // English in the log.
    void Report(MessageKind kind, const Message& text)
    {
        const std::string kindWord = kind == MessageKind::Warning ? "Warning: " : "Error: ";
        console_.Err(kindWord + speaks_->Say(text) + "\n");
        log_.Note(kindWord + English().Say(text));
    }

    int Refuse(const std::string& problem, bool withUsage = true)
    {
        const std::string text = withUsage ? problem + "\n\n" + kUsage : problem + "\n";
        if (Silent() || console_.Present()) console_.Err(text);
        else ui::SystemBox(nullptr, text, kTitle, MB_OK | MB_ICONSTOP);
        return ExitCodeOf({Ending::CouldNotStart});
    }

    int Help()
    {
        if (console_.Present()) console_.Out(kUsage);
        else ui::SystemBox(nullptr, kUsage, kTitle, MB_OK | MB_ICONINFORMATION);
        return ExitCodeOf({Ending::Finished});
    }

    // The medium this program carries, checked whole, or the one in the working directory.
    bool OpenMedium()
    {
        const PayloadTable table = OwnPayloadTable();
        if (!table.Present()) {
            source_ = std::make_unique<FolderSource>(CurrentDirectory());
            return true;
        }
        try {
            source_ = std::make_unique<PayloadSource>(OwnProgramPath(), table);
            return true;
        } catch (const EPayloadDamaged& damage) {
            log_.Note("The payload cannot be used: " + damage.Detail());
            if (line_.action == Action::Install && BoxesWait()) ShowError(damage);
            else Report(MessageKind::Error, damage.Said());
            return false;
        }
    }

    // The medium this program carries, or nullptr when it reads a folder.
    const PayloadSource* Payload() const { return dynamic_cast<const PayloadSource*>(source_.get()); }

    Ending Extract()
    {
        const PayloadSource* payload = Payload();
        if (!payload) {
            Refuse("/EXTRACT needs a setup that carries its medium; this one reads " + source_->Where());
            return Ending::CouldNotStart;
        }
        const std::string folder = FullPath(line_.extractTo);
        try {
            ExtractMedium(*payload, OwnImageWithoutPayload(), folder);
        } catch (const SetupError& error) {
            Report(MessageKind::Error, Message(Text::ExtractFailed, {folder, error.Said()}));
            return Ending::Failed;
        }
        log_.Note("Medium written to " + folder);
        console_.Out("Medium written to " + folder + "\n");
        return Ending::Finished;
    }

    Ending Check()
    {
        if (const PayloadSource* payload = Payload())
            console_.Out("One-file setup: " + std::to_string(payload->Table().fileCount) + " files, " +
                         std::to_string(payload->Table().totalBytes) + " bytes in " +
                         std::to_string(payload->Table().size) + " compressed bytes, intact\n");
        const Medium& medium = TheMedium(*run_);
        // Where the rows would really go depends on this machine: the drive, /DIR and its links.
        const std::string chosen = line_.dir.empty() ? "" : ChooseDir(line_.dir, medium.ProductName(), medium.targets.value).folder;
        const MediumReport report =
            CheckMedium(medium, *source_, CheckLogo, kDefaultDrive,
                        WindowsFolderRefusals(line_.drive.value_or(kDefaultDrive[0]), chosen, medium.ProductName(),
                                              medium.targets.value, medium.folders.value));
        for (const std::string& line : report.lines) console_.Out(line + "\n");
        return report.WouldInstall() ? Ending::Finished : Ending::CouldNotStart;
    }

    bool OpenLog()
    {
        try {
            OpenAskedLog(log_, line_.logPath, "Zelph Setup Log");
        } catch (const SetupError& error) {
            const std::string path = line_.logPath.empty() ? TemporaryFolder() : line_.logPath;
            Refuse("Cannot write the log " + path + ": " + error.what(), false);  // a person reads it in a box
            return false;
        }
        log_.Note(std::string(kTitle) + " started: " + WholeCommandLine());
        return true;
    }

    // As the field's most common installer does: a person is asked; without one, programs are
    // closed unless told not to, and started again afterwards.
    static InUsePolicy InUsePolicyOf(const CommandLine& line)
    {
        const bool never = line.closing == CommandLine::Closing::Never;
        return {.ask = line.talk == Talk::Windows && !never,
                .close = line.talk != Talk::Windows && !never,
                .force = line.closing == CommandLine::Closing::Force,
                .restart = line.restartApplications};
    }

    // The run's code, from how it ended and what the installation left: files in use that wait
    // for the restart, a registry it could not read.
    int Finish(Ending ending)
    {
        const int exitCode = ExitCodeOf({.ending = ending,
                                         .filesAtRestart = run_ && run_->WaitsForRestart(),
                                         .registryUnreadable = run_ && run_->RegistryError,
                                         .restartExitCode = line_.restartExitCode});
        log_.Note("Exit code " + std::to_string(exitCode));
        log_.Close();
        return exitCode;
    }

    // Installs through the view the factory makes; a failure is said by `fail`.
    int Execute(SetupWindowFactory view, const std::function<void(const std::exception&)>& fail, Ending& ending)
    {
        TInstall install(std::move(view));
        install.DefaultDrive = kDefaultDrive;
        try {
            install.Execute(*run_);
        } catch (const std::exception& error) {
            fail(error);
            ending = EndingOf(error, run_->Installed);
        }
        return Finish(ending);
    }

    // /VERYSILENT: no window at all.
    int RunWithoutWindows()
    {
        Ending ending = Ending::Finished;
        auto report = [this](MessageKind kind, const Message& text) { Report(kind, text); };
        return Execute([&](Installation& run) { return std::make_unique<UnattendedView>(run, drive_, report, CheckLogo, ending); },
                       [&](const std::exception& error) { Report(MessageKind::Error, SaidBy(error)); }, ending);
    }

    // /SILENT: a progress window, and the boxes the windows would show, unless they are suppressed.
    int RunSilently()
    {
        ui::Application application(instance_);
        application.SetTitle(kTitle);
        application.SetLanguage(*speaks_);
        application.SetLog(log_);
        if (!BoxesWait()) application.SetMessageSink([this](MessageKind kind, const Message& text) { Report(kind, text); });
        Ending ending = Ending::Finished;
        auto report = [&](MessageKind kind, const Message& text) { application.MessageDlg(text, kind); };
        return Execute([&](Installation& run) { return std::make_unique<ui::SilentView>(run, drive_, report, CheckLogo, ending); },
                       [&](const std::exception& error) { application.ShowException(error); }, ending);
    }

    int RunInWindows()
    {
        ui::Application application(instance_);
        application.SetTitle(kTitle);
        application.SetLanguage(*speaks_);
        application.SetLog(log_);
        ui::TMainForm mainForm(*run_);
        mainForm.Show(showCommand_);
        application.Run();
        // The windows said everything there was to say.
        const int code = ExitCodeOf({.filesAtRestart = run_->WaitsForRestart(),
                                     .restartExitCode = line_.restartExitCode});
        log_.Note("Exit code " + std::to_string(code));
        return code;
    }

    HINSTANCE instance_;
    int showCommand_;
    CommandLine line_;
    char drive_ = 'C';
    Console console_;
    RunLog log_;
    Languages languages_;
    const Language* speaks_ = &English();
    std::unique_ptr<MediumSource> source_;  // carried in this program, or the working directory
    std::optional<Installation> run_;
    std::optional<ProductLock> lock_;  // held to the program's end
};

}  // namespace
}  // namespace zelph

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    using namespace zelph;
    try {
        TrustOnlyTheSystemFolder();
    } catch (const std::exception& error) {
        Console().Err(std::string("Error: ") + error.what() + "\n");
        return ExitCodeOf({Ending::CouldNotStart});
    }
    const std::string arguments = ArgumentsOf(WholeCommandLine());
    if (StartedAsUninstaller(OwnProgramPath(), SplitArguments(arguments)))
        return RunUninstaller(instance, arguments);
    Program program(instance, showCommand, ParseCommandLine(SplitArguments(arguments)));
    return program.Main();
}
