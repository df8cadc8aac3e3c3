#include "engine/install/install.h"

#include "engine/core/errors.h"
#include "engine/install/copy.h"
#include "engine/install/destination.h"
#include "engine/install/prerequisites.h"
#include "engine/install/product_settings.h"
#include "engine/install/programs_in_use.h"
#include "engine/install/registration.h"
#include "engine/install/shortcuts.h"
#include "engine/install/take_back.h"
#include "engine/install/upgrade.h"
#include "engine/medium/own_image.h"
#include "engine/medium/payload.h"
#include "engine/medium/payload_image.h"
#include "engine/platform/file_services.h"
#include "engine/platform/run_log.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"

namespace zelph {

const Medium& TheMedium(Installation& run)
{
    if (!run.MediumRead) run.MediumRead = ReadMedium(run.Source, run.Speaks->Code());
    return *run.MediumRead;
}

// Judged on what Install would use: the rows the window holds and the name taken from them.
void RefuseBadMedium(Installation& run)
{
    if (!run.MediumLoaded)
        throw EMediumRefused(Text::MediumNotReadWhole);
    SetupView& form = *run.SetForm;
    auto rows = [&](ListId list) {
        Rows all;
        for (std::size_t i = 0; i < form.RowCount(list); ++i) all.push_back(form.Row(list, i));
        return all;
    };
    std::vector<Message> refusals = Refusals(run.ProductName, rows(ListId::FileNames), rows(ListId::Folders));
    if (refusals.empty())
        refusals = WindowsFolderRefusals(form.DriveLetter(), run.ChosenFolder, run.ProductName,
                                         rows(ListId::FileNames), rows(ListId::Folders));
    if (refusals.empty())
        run.Script = MediumScript(TheMedium(run), {run.ProductName, rows(ListId::FileNames), rows(ListId::Folders)}, refusals);
    if (!refusals.empty()) {
        run.Log.Note("Install refused: " + English().Say(refusals.front()));
        throw EMediumRefused(refusals.front());
    }
    // The shortcuts' template is read again when they are written; one that cannot be read now
    // is refused before anything is written, with the reason the medium check gives.
    TheMedium(run).shortcutTemplate.Get();
}

// Every file the installation writes: the checked rows and its own uninstaller.
std::vector<std::string> FilesItWrites(const Installation& run)
{
    SetupView& form = *run.SetForm;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < form.RowCount(ListId::FileNames); ++i)
        if (form.Checked(i)) files.push_back(InstalledPath(run, form.Row(ListId::FileNames, i)));
    if (form.RowCount(ListId::Folders) > 0)
        files.push_back(InstalledPath(run, form.Row(ListId::Folders, 0)) + "\\" + run.Unstaller);
    return files;
}

namespace {

// The program the medium offers at the end; a "&" in the product's name is shown, not taken for
// the box's letter.
void OfferTheProgram(Installation& run)
{
    if (!run.Script.runAfter) return;
    std::string shown;
    for (char c : run.ProductName) shown += c == '&' ? "&&" : std::string(1, c);
    run.SetForm->OfferToStart(Message(Text::SetupStartProduct, {shown}));
}

}  // namespace

void InstallProduct(Installation& run)
{
    run.Installed = true;
    RefuseBadMedium(run);
    RecoverInterruptedRuns(run);
    RefuseDowngrade(run);
    KeepEarlierRecord(run);
    if (!CloseProgramsInUse(run, FilesItWrites(run))) return;
    // What was closed is started again however the installation ends.
    struct RestartAtEnd {
        Installation& run;
        ~RestartAtEnd() { RestartClosedPrograms(run); }
    } restart{run};
    // The template is read before anything is written; the shortcuts are written once the
    // product's folder and its record exist, so the record names them from the first.
    const std::string link = ShortcutFor(run);
    // What the product needs first is there before any of it is written.
    RunPrerequisites(run);
    try {
        CreateFolders(run);
        StartRecord(run);
        run.Back.RecordKept(run.Record.Kept().size());
        CreateShortcuts(run, link);
        WriteOwnUninstaller(run);
        run.Record.Seal();  // what was made before the copy is vouched for, however long it takes
        CopyFiles(run);
        // What the version before had and this one has not goes too, kept aside with the rest.
        RemoveObsolete(run);
        WriteProductSettings(run);
        OfferTheProgram(run);
    } catch (...) {
        TakeBackRun(run);
        throw;
    }
}

// A run of this product that was killed or lost its power left its journal where it installed:
// what it did is taken back before this run starts, and the installed version read again.
void RecoverInterruptedRuns(Installation& run)
{
    bool recovered = false;
    if (run.Earlier) recovered = RecoverInterruptedRun(run.Earlier->folder, run.Log);
    const std::string target = InstalledPath(run, run.ProductName);
    if (!run.Earlier || !SameText(target, run.Earlier->folder)) recovered = RecoverInterruptedRun(target, run.Log) || recovered;
    if (recovered) run.Earlier = FindEarlierInstallation(run.SetForm->Registry(), run.ProductName, run.Scope);
}

bool MediumInstalls(const Installation& run, const std::string& path)
{
    SetupView& form = *run.SetForm;
    for (std::size_t i = 0; i < form.RowCount(ListId::FileNames); ++i)
        if (form.Checked(i) && SameText(InstalledPath(run, form.Row(ListId::FileNames, i)), path))
            return true;
    return false;
}

// This program, written as the product's uninstaller unless the medium installs one of its own:
// started as that name, it removes the installation again.
void WriteOwnUninstaller(Installation& run)
{
    const std::string target = run.InstallRoot + "\\" + run.Unstaller;
    run.OwnUninstaller = !MediumInstalls(run, target);
    if (!run.OwnUninstaller) return;
    const bool existed = FileExists(target);
    if (run.Back.MoveAside(target) || !existed) run.Back.WillCreate({target});
    // The setup that carries its medium writes its program alone.
    const std::string image = OwnPayloadTable().Present() ? OwnImageWithoutPayload() : ReadWholeFile(OwnProgramPath());
    // Written anew even where the same bytes are there: a file somebody else put there stays
    // theirs however alike. Only a running copy of this program, whose file cannot be replaced
    // (a removal waiting for this run to end), is left as it is.
    try {
        WriteWholeFile(target, image, File::OpenRead(OwnProgramPath()).Stamp());
        run.Log.Note("Uninstaller written: " + target);
    } catch (const EInOutError& error) {
        if (const std::optional<EInOutError> named = FullDiskWhileWriting(error, target)) throw *named;
        if (!existed || !IsInUse(error.Code()) || ReadWholeFile(target) != image) throw;
        run.Log.Note("Uninstaller in place already and running: " + target);
    }
    run.Record.Add(existed ? RecordKind::Replaced : RecordKind::File, target);
}

TInstall::TInstall(SetupWindowFactory createSetupWindow)
    : createSetupWindow_(std::move(createSetupWindow))
{
}

void TInstall::ApplyDefaultDrive(Installation& run)
{
    run.TemplateDrive = DefaultDrive;
}

void TInstall::Execute(Installation& run)
{
    run.Unstaller = Unstaller;
    // The window lives for this run only; SetForm must not outlive it, even when a step fails.
    struct ReleaseWindow {
        Installation& run;
        std::unique_ptr<SetupView> window;
        ~ReleaseWindow() { run.SetForm = nullptr; }
    } setForm{run, createSetupWindow_(run)};
    run.SetForm = setForm.window.get();

    ReadSystemInfo(run);
    if (run.RegistryError) {
        run.SetForm->ShowMessage(MessageKind::Error, Text::RegistryUnreadable);
        return;
    }
    ApplyDefaultDrive(run);
    run.SetForm->ShowModal();
    run.StartAtEnd = run.StartAtEnd || run.SetForm->StartChosen();
    try {
        RegisterUninstall(run, Unstaller);
    } catch (...) {
        TakeBackRun(run);
        throw;
    }
    // The installation is complete: what it kept aside goes.
    run.Back.Discard(run.Log);
    if (run.Installed && !run.InstallDrive.empty()) RemoveMovedInstallation(run);
    RemoveMarker(run);
    if (run.Installed && !run.InstallDrive.empty()) StartProductAfterInstalling(run);
}

// Only a run that created the installation folder knows where the marker lies; before that,
// InstallRoot holds an earlier entry's name or nothing, which would point elsewhere.
// A file of that name that the medium installs is the product's own, not a marker.
void TInstall::RemoveMarker(Installation& run)
{
    if (run.InstallDrive.empty()) return;
    const std::string marker = run.InstallRoot + "\\" + MarkerFile;
    if (MediumInstalls(run, marker)) return;
    if (FileExists(marker)) DeleteFileAt(marker);
}

}  // namespace zelph
