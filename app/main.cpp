// Program entry: the switches, the application object, its title, the backdrop window and the
// message loop; or, with /VERYSILENT or /CHECK, the same run without any window.
#include <windows.h>

#include <optional>

#include "app/command_line.h"
#include "app/console.h"
#include "engine/errors.h"
#include "engine/file_services.h"
#include "engine/install.h"
#include "engine/medium_check.h"
#include "engine/run_log.h"
#include "engine/text_lines.h"
#include "engine/unattended.h"
#include "ui/application.h"
#include "ui/bitmap.h"
#include "ui/main_form.h"

namespace zelph {
namespace {

constexpr char kTitle[] = "Zelph Installer";
constexpr char kDefaultDrive[] = "C";

void CheckLogo(const std::string& path)
{
    ui::LoadPicture(path);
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

// The product's name as the medium gives it, or "" when it cannot be read yet.
std::string ProductNameOnMedium()
{
    Run.SourceDir = CurrentDirectory();
    try {
        const std::vector<std::string> folders = LoadRows(JoinSource("Folders.inf"));
        return folders.empty() ? "" : folders[0];
    } catch (const SetupError&) {
        return "";
    }
}

class Program {
public:
    Program(HINSTANCE instance, int showCommand, CommandLine line)
        : instance_(instance), showCommand_(showCommand), line_(std::move(line))
    {
    }

    int Main()
    {
        using Mode = CommandLine::Mode;
        if (!line_.error.empty()) return Refuse(line_.error);
        if (line_.mode == Mode::Help) return Help();
        if (line_.mode == Mode::Check) return Check();
        if (!line_.dir.empty()) {
            const char drive = DriveOfDir(line_.dir, ProductNameOnMedium());
            if (!drive)
                return Refuse("/DIR must name a drive root or the product's own folder on a "
                              "drive: " + line_.dir);
            line_.drive = drive;
        }
        if (line_.log && !OpenLog()) return kCouldNotStart;
        if (line_.mode == Mode::VerySilent) return RunWithoutWindows();
        return RunInWindows();
    }

private:
    bool Silent() const { return line_.mode != CommandLine::Mode::Windowed; }

    // What a message box would have said, for nobody to wait on.
    void Report(MessageKind kind, const std::string& text)
    {
        const std::string line = (kind == MessageKind::Warning ? "Warning: " : "Error: ") + text;
        console_.Err(line + "\n");
        Note(line);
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
        const MediumReport report = CheckMedium(CheckLogo, kDefaultDrive);
        for (const std::string& line : report.lines) console_.Out(line + "\n");
        return report.WouldInstall() ? kSucceeded : kCouldNotStart;
    }

    bool OpenLog()
    {
        const std::string path = line_.logPath.empty() ? DefaultLogPath() : line_.logPath;
        try {
            log_.emplace(path);
        } catch (const SetupError& error) {
            console_.Err("Cannot write the log " + path + ": " + error.what() + "\n");
            return false;
        }
        Run.Log = &*log_;
        Note(std::string(kTitle) + " started: " + GetCommandLineA());
        return true;
    }

    int Finish(int exitCode)
    {
        if (Run.RegistryError) exitCode = kCouldNotStart;
        Note("Exit code " + std::to_string(exitCode));
        Run.Log = nullptr;
        return exitCode;
    }

    int RunWithoutWindows()
    {
        int exitCode = kSucceeded;
        auto report = [this](MessageKind kind, const std::string& text) { Report(kind, text); };
        TInstall install([&] {
            return std::make_unique<UnattendedView>(line_.drive, report, CheckLogo, exitCode);
        });
        install.DefaultDrive = kDefaultDrive;
        try {
            install.Execute();
        } catch (const std::exception& error) {
            Report(MessageKind::Error, error.what());
            exitCode = kInstallFailed;
        }
        return Finish(exitCode);
    }

    int RunInWindows()
    {
        ui::Application application(instance_);
        application.SetTitle(kTitle);
        if (line_.suppressMessageBoxes && Silent())
            application.SetMessageSink(
                [this](MessageKind kind, const std::string& text) { Report(kind, text); });
        int exitCode = kSucceeded;
        const ui::Autopilot autopilot{line_.drive, &exitCode};
        ui::TMainForm mainForm(Silent() ? &autopilot : nullptr);
        mainForm.Show(showCommand_);
        application.Run();
        if (!Silent()) return kSucceeded;  // the windows said everything there was to say
        return Finish(exitCode);
    }

    HINSTANCE instance_;
    int showCommand_;
    CommandLine line_;
    Console console_;
    std::optional<RunLog> log_;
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
    Program program(instance, showCommand, ParseCommandLine(SplitArguments(Arguments())));
    return program.Main();
}
