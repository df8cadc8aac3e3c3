// Program entry: the switches, the application object, its title, the backdrop window and the
// message loop; or, with /VERYSILENT or /CHECK, the same run without any window.
#include <windows.h>

#include <optional>

#include "app/command_line.h"
#include "app/console.h"
#include "app/uninstaller.h"
#include "engine/system/errors.h"
#include "engine/system/file_services.h"
#include "engine/install/install.h"
#include "engine/install/installation.h"
#include "engine/medium/medium_source.h"
#include "engine/medium/medium_check.h"
#include "engine/system/run_log.h"
#include "engine/install/unattended.h"
#include "ui/application.h"
#include "ui/bitmap.h"
#include "ui/main_form.h"

namespace zelph {
namespace {

constexpr char kTitle[] = "Zelph Installer";
constexpr char kDefaultDrive[] = "C";

void CheckLogo(const std::string& name, const std::string& bytes)
{
    ui::PictureFromBytes(name, bytes);
}

std::string DefaultLogPath()
{
    char folder[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, folder);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    wsprintfA(name, "Zelph Setup Log %04d-%02d-%02d %02d-%02d-%02d.txt", now.wYear, now.wMonth,
              now.wDay, now.wHour, now.wMinute, now.wSecond);
    return std::string(folder) + name;
}

class Program {
public:
    Program(HINSTANCE instance, int showCommand, CommandLine line)
        : instance_(instance), showCommand_(showCommand), line_(std::move(line)),
          source_(CurrentDirectory()), run_(source_)
    {
    }

    // Whatever fails, and wherever: an unattended run ends here with its code.
    int Main()
    {
        try {
            return Start();
        } catch (const std::exception& error) {
            if (BoxesWait()) ShowError(error.what());
            else Report(MessageKind::Error, error.what());
            return Finish(RunFailureCode(run_));
        }
    }

private:
    using Action = CommandLine::Action;
    using Talk = CommandLine::Talk;

    int Start()
    {
        if (!line_.error.empty()) return Refuse(line_.error);
        if (line_.action == Action::Help) return Help();
        if (line_.action == Action::Check) return Check();
        if (!ChooseDrive()) return kCouldNotStart;
        run_.NoIcons = line_.noIcons;
        if (line_.log && !OpenLog()) return kCouldNotStart;
        if (line_.talk == Talk::VerySilent) return RunWithoutWindows();
        return RunInWindows();
    }

    bool Silent() const { return line_.Silent(); }
    // True when a message box may wait for a person.
    bool BoxesWait() const
    {
        return line_.talk == Talk::Windows ||
               (line_.talk == Talk::Silent && !line_.suppressMessageBoxes);
    }

    void ShowError(const std::string& text)
    {
        MessageBoxA(nullptr, ui::ExceptionText(text).c_str(), kTitle, MB_OK | MB_ICONSTOP);
    }

    // The drive of /DRIVE or /DIR; both may be given when they agree.
    bool ChooseDrive()
    {
        drive_ = line_.drive.value_or('C');
        if (line_.dir.empty()) return true;
        const char dirDrive = DriveOfDir(line_.dir, TheMedium(run_).ProductName());
        if (!dirDrive) {
            Refuse("/DIR must name a drive root or the product's own folder on a drive: " +
                   line_.dir);
            return false;
        }
        if (line_.drive && *line_.drive != dirDrive) {
            Refuse("/DRIVE and /DIR name different drives");
            return false;
        }
        drive_ = dirDrive;
        return true;
    }

    // What a message box would have said, for nobody to wait on.
    void Report(MessageKind kind, const std::string& text)
    {
        const std::string line = (kind == MessageKind::Warning ? "Warning: " : "Error: ") + text;
        console_.Err(line + "\n");
        run_.Log.Note(line);
    }

    int Refuse(const std::string& problem)
    {
        const std::string text = problem + "\n\n" + kUsage;
        if (Silent() || console_.Present()) console_.Err(text);
        else MessageBoxA(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONSTOP);
        return kCouldNotStart;
    }

    int Help()
    {
        if (console_.Present()) console_.Out(kUsage);
        else MessageBoxA(nullptr, kUsage, kTitle, MB_OK | MB_ICONINFORMATION);
        return kSucceeded;
    }

    int Check()
    {
        const MediumReport report = CheckMedium(TheMedium(run_), source_, CheckLogo, kDefaultDrive);
        for (const std::string& line : report.lines) console_.Out(line + "\n");
        return report.WouldInstall() ? kSucceeded : kCouldNotStart;
    }

    bool OpenLog()
    {
        const std::string path = line_.logPath.empty() ? DefaultLogPath() : line_.logPath;
        try {
            run_.Log.Open(path);
        } catch (const SetupError& error) {
            console_.Err("Cannot write the log " + path + ": " + error.what() + "\n");
            return false;
        }
        run_.Log.Note(std::string(kTitle) + " started: " + GetCommandLineA());
        return true;
    }

    int Finish(int exitCode)
    {
        if (run_.RegistryError) exitCode = kCouldNotStart;
        run_.Log.Note("Exit code " + std::to_string(exitCode));
        run_.Log.Close();
        return exitCode;
    }

    int RunWithoutWindows()
    {
        int exitCode = kSucceeded;
        auto report = [this](MessageKind kind, const std::string& text) { Report(kind, text); };
        TInstall install([&](Installation& run) {
            return std::make_unique<UnattendedView>(run, drive_, report, CheckLogo, exitCode);
        });
        install.DefaultDrive = kDefaultDrive;
        try {
            install.Execute(run_);
        } catch (const std::exception& error) {
            Report(MessageKind::Error, error.what());
            exitCode = RunFailureCode(run_);
        }
        return Finish(exitCode);
    }

    int RunInWindows()
    {
        ui::Application application(instance_);
        application.SetTitle(kTitle);
        application.SetLog(run_.Log);
        if (line_.suppressMessageBoxes && Silent())
            application.SetMessageSink(
                [this](MessageKind kind, const std::string& text) { Report(kind, text); });
        int exitCode = kSucceeded;
        const ui::Autopilot autopilot{drive_, &exitCode};
        ui::TMainForm mainForm(run_, Silent() ? &autopilot : nullptr);
        mainForm.Show(showCommand_);
        application.Run();
        if (!Silent()) return kSucceeded;  // the windows said everything there was to say
        return Finish(exitCode);
    }

    HINSTANCE instance_;
    int showCommand_;
    CommandLine line_;
    char drive_ = 'C';
    Console console_;
    FolderSource source_;  // the medium: the folder the program is started in
    Installation run_;
};

// The arguments after the program's own name.
std::string Arguments()
{
    const std::string line = GetCommandLineA();
    std::size_t at = 0;
    bool quoted = false;
    while (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
        if (line[at] == '"') quoted = !quoted;
        ++at;
    }
    return line.substr(at);
}

}  // namespace
}  // namespace zelph

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    using namespace zelph;
    const std::string arguments = Arguments();
    if (StartedAsUninstaller(OwnProgramPath(), SplitArguments(arguments)))
        return RunUninstaller(instance, arguments);
    Program program(instance, showCommand, ParseCommandLine(SplitArguments(arguments)));
    return program.Main();
}
