/*
 * Writes the script's registry values, PATH folders, file types and extra shortcuts, in that
 * order. Each step tells run.Back how to undo a change before making it, and adds to run.Record
 * what the uninstaller should take away. The paths and keys are built from InstallRoot,
 * ProductName, Scope and ProgramsDir, so these have to be settled before WriteProductSettings is
 * called. Exceptions are not caught here; undoing is left to the caller.
 */
#include "engine/install/product_settings.h"

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/formats/prog_id.h"
#include "engine/formats/shell_link.h"
#include "engine/install/installation.h"
#include "engine/install/shortcuts.h"
#include "engine/install/upgrade.h"
#include "engine/platform/environment.h"
#include "engine/platform/file_services.h"
#include "engine/platform/registry.h"
#include "engine/platform/run_log.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

std::string InProduct(const Installation& run, const std::string& relative)
{
    // An empty relative path stands for the installation folder itself, without a trailing
    // backslash: with C:\Foo as the root, bin gives C:\Foo\bin and an empty path gives C:\Foo.
    return relative.empty() ? run.InstallRoot : run.InstallRoot + "\\" + relative;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// Into the product's Start-menu group, beside its own shortcut; none without a group.
void WriteMoreShortcuts(Installation& run)
{
    const std::string group = run.ProgramsDir + "\\" + run.ProductName;
    // The group is only looked for here, not made; CreateShortcuts creates it, so it has to run
    // first for a new group to get these shortcuts.
    if (run.Script.shortcuts.empty() || run.NoIcons || run.ProgramsDir.empty() || !FolderExists(group)) return;
    for (const ExtraShortcut& shortcut : run.Script.shortcuts) {
        const std::string path = group + "\\" + shortcut.name + ".lnk";
        const std::string program = InProduct(run, shortcut.call.program);
        ShellLink link;
        link.target = program;
        link.folder = FolderOf(program);
        link.description = shortcut.name;
        link.arguments = shortcut.call.arguments;
        WriteShortcut(run, path, ShellLinkBytes(link));
        run.Log.Note("Its program: " + program + " " + shortcut.call.arguments);
    }
}

// Keeps a key's values in the journal before the run writes it; the record names the key when
// the product made it, so the uninstaller removes only what the product made.
void KeepKey(Installation& run, const std::string& key, RecordKind kind)
{
    // Looked up before anything is written, since afterwards the key would exist in any case. In
    // an upgrade the key is usually there already, so the earlier record is asked as well; without
    // that the new record would lose a key the product made.
    const bool existed = KeyValues(key).has_value();
    run.Back.KeepEntry(key);
    if (!existed || EarlierRecordNames(run, key)) run.Record.Add(kind, key);
}

void WriteProductValues(Installation& run)
{
    if (run.Script.values.empty()) return;
    const std::string key = ProductValuesKey(run);
    KeepKey(run, key, RecordKind::Values);
    for (const ProductValue& value : run.Script.values) {
        WriteValue(key, StringValue(value.name, ExpandAppFolder(value.data, run.InstallRoot)));
        run.Log.Note("Registry value written: " + key + "\\" + value.name);
    }
}

void AddFoldersToPath(Installation& run)
{
    const std::string environment = EnvironmentKey(run.Scope);
    for (const std::string& relative : run.Script.pathFolders) {
        const std::string folder = InProduct(run, relative);
        // A folder that PATH already names gets neither a journal entry nor a record line from
        // this run, so undoing the run leaves that entry alone.
        if (PathNames(environment, folder)) {
            run.Log.Note("PATH names " + folder + " already: left as it is");
            continue;
        }
        run.Back.WillAddToPath(environment, folder);
        // Windows allows no vertical bar in a folder name, so the last bar in the entry separates
        // the key from the folder.
        run.Record.Add(RecordKind::PathEntry, environment + "|" + folder);
        AddToPath(environment, folder);
        run.Log.Note("Added to PATH (" + environment + "): " + folder);
    }
}

void RegisterFileType(Installation& run, const FileType& type)
{
    const std::string classes = ClassesKey(run);
    const std::string progId = ProgIdFor(run.ProductName, type.extension);
    const std::string program = InProduct(run, type.program);
    const std::string progKey = classes + "\\" + progId;
    // Journalled from the top down, so that undone, the deepest comes back first.
    KeepKey(run, progKey, RecordKind::FileType);
    run.Back.KeepEntry(progKey + "\\DefaultIcon");
    run.Back.KeepEntry(progKey + "\\shell\\open\\command");
    WriteValue(progKey, StringValue("", type.description));
    // The quotes keep a path with blanks in one piece, and the index 0 after the comma picks the
    // program's first icon.
    WriteValue(progKey + "\\DefaultIcon", StringValue("", Quoted(program) + ",0"));
    // Windows puts the opened file's path in place of %1; the quotes around it make a path with
    // blanks arrive as one argument.
    WriteValue(progKey + "\\shell\\open\\command", StringValue("", Quoted(program) + " \"%1\""));
    // Windows lets no installer take the extension's default: the product is offered for it.
    const std::string extension = classes + "\\" + type.extension;
    const std::string offered = extension + "\\OpenWithProgids";
    // Other programs may share the extension's keys, so only what is absent is journalled. If the
    // extension is absent, both keys are noted, parent first; if only OpenWithProgids is absent,
    // that key is; if both exist, just the product's value is, and nothing when that value is
    // there too.
    if (!KeyValues(extension)) run.Back.KeepEntry(extension);
    if (!KeyValues(offered)) run.Back.KeepEntry(offered);
    else if (!ValueOf(offered, progId)) run.Back.WillAddValue(offered, progId);
    // Recorded even when the value was there before, so the record of an upgrade names it again.
    run.Record.Add(RecordKind::OpenWith, offered + "\\" + progId);
    WriteValue(offered, StringValue(progId, ""));
    run.Log.Note("File type registered: " + type.extension + " opens with " + program + " (" + progKey + ")");
}

}  // namespace

std::string ClassesKey(const Installation& run)
{
    return HivePath(RootOf(run.Scope), "Software\\Classes");
}

std::string ProductValuesKey(const Installation& run)
{
    return HivePath(RootOf(run.Scope), "Software\\" + run.ProductName);
}

void WriteProductSettings(Installation& run)
{
    if (run.Script.Empty()) return;
    WriteProductValues(run);
    AddFoldersToPath(run);
    for (const FileType& type : run.Script.fileTypes) RegisterFileType(run, type);
    WriteMoreShortcuts(run);
    // Announced once, after all the writes, so programs that react read the finished state; an
    // exception in an earlier step skips both announcements.
    if (!run.Script.pathFolders.empty()) AnnounceEnvironmentChange();
    if (!run.Script.fileTypes.empty()) AnnounceAssociationChange();
}

}  // namespace zelph
