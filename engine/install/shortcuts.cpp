#include "engine/install/shortcuts.h"

#include "engine/core/errors.h"
#include "engine/formats/shell_link.h"
#include "engine/install/installation.h"
#include "engine/medium/shortcut_template.h"
#include "engine/platform/file_services.h"
#include "engine/platform/run_log.h"

namespace zelph {

namespace {

void WriteShortcut(Installation& run, const std::string& path, const std::string& bytes)
{
    if (FileExists(path)) run.Back.CopyAside(path);
    else run.Back.WillCreate({path});
    try {
        WriteWholeFile(path, bytes);
    } catch (const EInOutError& error) {
        // A full disk is said with the shortcut it met, as a failed copy names its file; a
        // missing desktop folder keeps its own words.
        const bool full = error.Code() == kDiskFull || error.Code() == kHandleDiskFull || error.Code() == kShortWrite;
        if (!full || std::string(error.what()) != InOutMessage(error.Code())) throw;
        throw EInOutError(error.Code(), Message(Text::WhileWriting, {InOutSaid(error.Code()), ShownPath(path)}));
    }
    run.Record.Add(RecordKind::Shortcut, path);
    run.Log.Note("Shortcut written: " + path + ", " + std::to_string(bytes.size()) + " bytes");
}

}  // namespace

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
    WriteShortcut(run, run.DesktopDir + "\\" + run.LinkName, link);
    if (run.NoIcons) return;
    const std::string group = run.ProgramsDir + "\\" + run.ProductName;
    if (CreateDirectoryAt(group)) run.Record.Add(RecordKind::Group, group);
    WriteShortcut(run, group + "\\" + run.LinkName, link);
}

}  // namespace zelph
