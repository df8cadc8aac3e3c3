#include "app/uninstaller.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/console.h"
#include "engine/core/errors.h"
#include "engine/core/exit_codes.h"
#include "engine/platform/file_services.h"
#include "engine/platform/folder_protection.h"
#include "engine/platform/languages.h"
#include "engine/platform/product_lock.h"
#include "engine/platform/run_log.h"
#include "engine/platform/handle_owners.h"
#include "engine/platform/system_folders.h"
#include "engine/removal/carry_out.h"
#include "engine/removal/plan.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"
#include "ui/application.h"
#include "ui/uninstall_form.h"

namespace zelph {

namespace {

constexpr char kTitle[] = "Zelph Installer";
// The switches by which the first run hands the work to its copy in the temporary folder.
constexpr char kForSwitch[] = "/UNSETFOR=";
constexpr char kPipeSwitch[] = "/UNSETPIPE=";
constexpr char kParentSwitch[] = "/UNSETPARENT=";

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.find_last_of('\\') + 1);
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\'));
}

// The hand-over values the first run gives its copy, taken out of the arguments.
struct HandOver {
    std::string uninstaller;  // the uninstaller's file in the installation folder
    ScopedHandle pipe;        // where the exit code goes, as soon as it is known
    ScopedHandle parent;      // the first run, whose end frees the uninstaller's file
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

// A handle value the first run wrote in hexadecimal; null for anything else.
HANDLE HandleFrom(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
        text->size() > 16)
        return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(*text, nullptr, 16)));
}

std::string HexOf(HANDLE handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    return text;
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
    bool BoxesWait() const
    {
        return Windows() || (line_.talk == CommandLine::Talk::Silent && !line_.suppressMessageBoxes);
    }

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

// A list for the closing message: a few names, then how many more.
Message Listed(const std::vector<Message>& paths)
{
    constexpr std::size_t kShown = 10;
    std::vector<Message> parts;
    for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) parts.push_back(Message::Joined({"\n  ", paths[i]}));
    if (paths.size() > kShown) {
        parts.push_back("\n  ");
        parts.push_back(Message(Text::UninstallMore, {Message::Count(static_cast<std::int64_t>(paths.size() - kShown))}));
    }
    return Message::Joined(std::move(parts));
}

Message Summary(const std::string& product, const RemovalReport& report, const RemovalPlan& plan)
{
    std::vector<Message> parts{Message(report.Failed() ? Text::UninstallIncomplete : Text::UninstallRemoved, {product})};
    const auto paragraph = [&](Message heading, const auto& paths) {
        if (paths.empty()) return;
        parts.push_back("\n\n");
        parts.push_back(std::move(heading));
        parts.push_back(Listed(std::vector<Message>(paths.begin(), paths.end())));
    };
    paragraph(Message(Text::UninstallStayed, {product}), report.stayed);
    paragraph(Text::UninstallAtRestart, report.scheduled);
    paragraph(Text::UninstallLeftAlone, plan.refused);
    if (report.Failed()) paragraph(Text::UninstallFailed, report.failed);
    return Message::Joined(std::move(parts));
}

class Uninstaller {
public:
    Uninstaller(HINSTANCE instance, CommandLine line, HandOver handOver)
        : instance_(instance), line_(std::move(line)), handOver_(std::move(handOver)),
          talk_(line_, log_)
    {
    }

    int Main()
    {
        int code = kCouldNotStart;
        try {
            code = Remove();
        } catch (const std::exception& error) {
            talk_.Error(SaidBy(error));
            code = dynamic_cast<const ENotRemovable*>(&error) ? kCouldNotStart : kInstallFailed;
        }
        log_.Note("Exit code " + std::to_string(code));
        Release(code);
        if (entryRemoved_) RemoveOwnFiles();
        log_.Close();
        return code;
    }

private:
    int Remove()
    {
        if (line_.log) OpenLog();
        log_.Note(std::string("Uninstaller started: ") + WholeCommandLine());
        if (!handOver_.notCopied.empty())
            log_.Note("Cannot run from the temporary folder: " + handOver_.notCopied);
        if (handOver_.parent)
            log_.Note("Running from a copy in " + FolderOf(OwnProgramPath()) + ", made with the access list " +
                      PrivateFolderAccessList());
        const std::string root = FolderOf(handOver_.uninstaller);
        TRegistry registry;
        // The product's name from its entry or, where none names this folder (a removal that
        // goes on may just have taken it away), from the folder, which bears it.
        const std::optional<InstalledEntry> found = EntryFor(registry, root);
        const std::string product = found ? found->product : FileNameOf(root);
        talk_.SetProduct(product);
        ChooseLanguage(found ? found->language : "");
        scope_ = ScopeOf(registry, found.value_or(InstalledEntry{product, "", root, "", "", ""}));
        if (!TakeProductLock(product)) return kInstallInProgress;
        // Read again under the lock: the run that held it may have changed or removed it.
        if (lock_->Waited() && !EntryFor(registry, root)) {
            // What is left is this uninstaller, which that run could not remove while this one
            // ran from it.
            entryRemoved_ = true;
            talk_.Done(Message(Text::UninstallDoneElsewhere, {product}));
            return kSucceeded;
        }
        const InstalledEntry installation = FindInstallation(registry, root);
        const std::vector<RecordLine> lines = TrustedRecord(installation);
        if (!talk_.Ask(Message(Text::UninstallQuestion, {installation.product})))
            return kUserSaidNo;
        scope_ = ScopeOf(registry, installation);
        const RemovalPlan plan = PlanRemoval(lines, scope_, log_);
        scope_.above = plan.above;
        std::optional<ui::Application> application;
        std::unique_ptr<ui::TUninstallForm> progress;
        if (talk_.ShowsProgress()) {
            application.emplace(instance_);
            application->SetLanguage(talk_.Speaks());
            progress = std::make_unique<ui::TUninstallForm>(installation.product);
        }
        RemovalReport report = CarryOut(plan, installation, registry, [&](std::size_t done, std::size_t total) {
            if (progress) progress->Step(done, total);
        }, log_);
        entryRemoved_ = report.entryRemoved;
        for (const std::string& file : Leftovers(root, scope_.uninstaller))
            if (!ToLower(file).ends_with(ToLower(std::string("\\") + kRecordName))) report.stayed.push_back(file);
        progress.reset();
        const Message summary = Summary(installation.product, report, plan);
        if (report.Failed()) talk_.Error(summary);
        else talk_.Done(summary);
        return report.Failed() ? kInstallFailed : kSucceeded;
    }

    // /LANG= when given, else the language the setup spoke, else the person's display language.
    void ChooseLanguage(const std::string& setupSpoke)
    {
        const Language* spoke = line_.language || setupSpoke.empty() ? nullptr : languages_.Find(setupSpoke);
        const LanguageChoice choice = spoke ? LanguageChoice{spoke, "Language: " + spoke->Code() + ", as the setup spoke"}
                                            : zelph::ChooseLanguage(languages_, line_.language,
                                                                    PreferredDisplayLanguages(log_));
        talk_.SetLanguage(*choice.language);
        log_.Note(choice.note);
    }

    // One setup or removal of a product at a time: a person is told at once and shown the run
    // that goes on; an unattended removal waits a while for it to end.
    bool TakeProductLock(const std::string& product)
    {
        lock_.emplace(product);
        if (lock_->TakeTurn(talk_.Windows() ? std::chrono::seconds(0) : kWaitForOtherRun, log_)) return true;
        talk_.Error(AlreadyRunningText(product));
        if (talk_.Windows()) ui::BringOtherRunToFront(product, languages_);
        return false;
    }

    // The entry that names the folder, if one does.
    static std::optional<InstalledEntry> EntryFor(TRegistry& registry, const std::string& root)
    {
        try {
            return FindInstallation(registry, root);
        } catch (const ENotRemovable&) {
            return std::nullopt;
        }
    }

    RemovalScope ScopeOf(TRegistry& registry, const InstalledEntry& installation)
    {
        RemovalScope scope;
        scope.root = installation.root;
        scope.key = "HKLM\\" + installation.key;
        scope.uninstaller = handOver_.uninstaller;
        std::string desktop, programs;
        ReadShellFolders(registry, desktop, programs);
        const std::string link = installation.product + ".lnk";
        if (!desktop.empty()) scope.desktopLink = desktop + "\\" + link;
        if (!programs.empty()) {
            scope.group = programs + "\\" + installation.product;
            scope.groupLink = scope.group + "\\" + link;
        }
        scope.windows = WindowsFolder();
        return scope;
    }

    void OpenLog()
    {
        OpenAskedLog(log_, line_.logPath, "Zelph Uninstall Log");
    }

    // The first run returns the code at once; its end frees the uninstaller's file.
    void Release(int code)
    {
        if (!handOver_.pipe) return;
        DWORD written = 0;
        WriteFile(handOver_.pipe.Get(), &code, sizeof code, &written, nullptr);
        handOver_.pipe.Reset();
    }

    void RemoveOwnFiles()
    {
        if (handOver_.parent) WaitForSingleObject(handOver_.parent.Get(), 30000);
        RemovalReport last;
        RemoveUninstallerAndFolder(scope_, last, log_);
        // This copy in the temporary folder cannot remove itself while it runs.
        const std::string self = OwnProgramPath();
        RemoveAtRestart(self);
        // The copy's own folder goes after it (the restart's moves are done in order).
        if (handOver_.parent) RemoveAtRestart(FolderOf(self));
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
    RemovalScope scope_;
    bool entryRemoved_ = false;
    std::optional<ProductLock> lock_;  // held to the end, own files' removal included
};

// Reads the switches; the hand-over ones are taken out first.
CommandLine UninstallSwitches(std::vector<std::string>& words, HandOver& handOver)
{
    handOver.uninstaller = TakeSwitch(words, kForSwitch).value_or("");
    handOver.pipe = ScopedHandle(HandleFrom(TakeSwitch(words, kPipeSwitch)));
    handOver.parent = ScopedHandle(HandleFrom(TakeSwitch(words, kParentSwitch)));
    CommandLine line = ParseCommandLine(words);
    if (line.error.empty() && (line.action == CommandLine::Action::Check || line.drive ||
                               !line.dir.empty() || line.noIcons))
        line.error = "/CHECK, /DRIVE, /DIR and /NOICONS are switches of Setup.exe, not of the uninstaller";
    return line;
}

// A new folder in the temporary folder for the copy, which runs elevated: only this account may
// write there, so nobody can replace the copy or put a library beside it. A name that is taken
// is never reused, since somebody else may have made that folder.
std::string PrivateCopyFolder()
{
    const std::string list = PrivateFolderAccessList();
    const std::string base = TemporaryFolder() + "\\zelph-unset-" + std::to_string(GetCurrentProcessId());
    for (int attempt = 0;; ++attempt) {
        const std::string folder = base + (attempt ? "-" + std::to_string(attempt) : "");
        if (CreateFolderWithAccessList(folder, list)) return folder;
        if (attempt == 99) throw SetupError("cannot make a folder for the copy: " + folder + " and 99 more are taken");
    }
}

// Runs a copy of this program from the temporary folder with the same arguments and waits for
// its exit code, which it sends as soon as the removal is done, before it removes this file.
int HandToCopy(const std::string& arguments, const std::string& ownPath)
{
    const std::string folder = PrivateCopyFolder();
    SetCurrentDirectoryAt(folder);  // the installation folder must not be held
    const std::string copy = folder + "\\" + FileNameOf(ownPath);
    CopyFileAt(ownPath, copy);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ScopedHandle read, write, self;
    if (!CreatePipe(read.Out(), write.Out(), &inherit, 0)) throw EInOutError(GetLastError());
    // The copy inherits the pipe's writing end and a handle it waits on this process with;
    // without either it could not report or remove this file.
    if (!SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0) ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.Out(), SYNCHRONIZE, TRUE, 0))
        throw EInOutError(GetLastError());
    std::string command = "\"" + copy + "\" " + arguments + " \"" + kForSwitch + ownPath + "\" " +
                          kPipeSwitch + HexOf(write.Get()) + " " + kParentSwitch + HexOf(self.Get());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::wstring wideCommand = Wide(command);
    if (!CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        Wide(folder).c_str(), &startup, &started)) {
        const DWORD error = GetLastError();
        DeleteFileAt(copy);
        RemoveEmptyFolder(folder);
        throw SetupError("cannot start " + copy + ": " + SystemMessage(error));
    }
    const ScopedHandle process(started.hProcess), thread(started.hThread);
    // Only the copy may hold the pipe's writing end: its end then ends the read below.
    write.Reset();
    self.Reset();
    int code = kInstallFailed;
    DWORD got = 0;
    if (!ReadFile(read.Get(), &code, sizeof code, &got, nullptr) || got != sizeof code) {
        // The copy ended without a word: its own exit code says how.
        WaitForSingleObject(process.Get(), INFINITE);
        DWORD exitCode = kInstallFailed;
        GetExitCodeProcess(process.Get(), &exitCode);
        code = static_cast<int>(exitCode);
    }
    return code;
}

}  // namespace

bool StartedAsUninstaller(const std::string& ownPath, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = arguments;
    return ToLower(FileNameOf(ownPath)) == "unset.exe" || TakeSwitch(words, kForSwitch).has_value();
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
        return kCouldNotStart;
    }
    if (line.action == CommandLine::Action::Help) {
        talk.Usage("");
        return kSucceeded;
    }
    if (handOver.uninstaller.empty()) {
        const std::string ownPath = OwnProgramPath();
        try {
            return HandToCopy(arguments, ownPath);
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
