#include "engine/install/shortcuts.h"

#include "engine/core/errors.h"
#include "engine/formats/shell_link.h"
#include "engine/install/installation.h"
#include "engine/install/upgrade.h"
#include "engine/medium/shortcut_template.h"
#include "engine/platform/file_services.h"
#include "engine/platform/run_log.h"

namespace zelph {

namespace {

// A shell folder that is not there (a new account's profile, SYSTEM's, a desktop a user deleted)
// is made; where it cannot be, its shortcut is left out and the log says why.
bool ShellFolderReady(Installation& run, const std::string& folder, const char* what)
{
    if (folder.empty()) {
        run.Log.Note(std::string("Shortcut left out: the system names no ") + what + " folder");
        return false;
    }
    if (FolderExists(folder)) return true;
    try {
        EnsureFolderTree(folder);
        run.Log.Note(std::string("Folder created (the ") + what + " folder was not there): " + folder);
        return true;
    } catch (const SetupError& error) {
        run.Log.Note(std::string("Shortcut left out: the ") + what + " folder " + folder + " cannot be made: " + error.what());
        return false;
    }
}

}  // namespace

void WriteShortcut(Installation& run, const std::string& path, const std::string& bytes)
{
    if (FileExists(path)) run.Back.CopyAside(path);
    else run.Back.WillCreate({path});
    try {
        WriteWholeFile(path, bytes);
    } catch (const EInOutError& error) {
        if (const std::optional<EInOutError> named = NamingPath(error, path)) throw *named;
        throw;
    }
    run.Record.Add(RecordKind::Shortcut, path);
    run.Log.Note("Shortcut written: " + path + ", " + std::to_string(bytes.size()) + " bytes");
}

std::string ShortcutFor(Installation& run)
{
    std::string link = run.Source.ReadWhole(run.IconFile);
    // Made for <drive>:\<product>: another drive changes only its drive pairs; a folder that
    // /DIR= chose elsewhere takes the template's paths there.
    if (!run.ChosenFolder.empty())
        return RelocatedShellLink(link, run.TemplateDrive + ":\\" + run.ProductName, run.ChosenFolder);
    RetargetDrive(link, run.TemplateDrive, run.SetForm->DriveLetter());
    return link;
}

void CreateShortcuts(Installation& run, const std::string& link)
{
    if (!run.NoDesktopIcon && ShellFolderReady(run, run.DesktopDir, "desktop"))
        WriteShortcut(run, run.DesktopDir + "\\" + run.LinkName, link);
    if (run.NoIcons || !ShellFolderReady(run, run.ProgramsDir, "Start-menu programs")) return;
    const std::string group = run.ProgramsDir + "\\" + run.ProductName;
    if (CreateDirectoryAt(group) || EarlierRecordNames(run, group)) run.Record.Add(RecordKind::Group, group);
    WriteShortcut(run, group + "\\" + run.LinkName, link);
}

}  // namespace zelph
