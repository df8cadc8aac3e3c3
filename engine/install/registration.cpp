#include "engine/install/registration.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/errors.h"
#include "engine/formats/uninstall_entry.h"
#include "engine/formats/version_info.h"
#include "engine/install/copy_pipeline.h"
#include "engine/install/destination.h"
#include "engine/install/installation.h"
#include "engine/install/shortcuts.h"
#include "engine/medium/shortcut_template.h"
#include "engine/platform/file_services.h"
#include "engine/platform/registry.h"
#include "engine/platform/run_log.h"
#include "engine/platform/system_folders.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

constexpr char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kVersionNtKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
TRegistry& Registry(Installation& run)
{
    return run.SetForm->Registry();
}

std::string ProductKey(const Installation& run)
{
    return std::string(kUninstallKey) + "\\" + run.ProductName;
}

void ReadSystemRoot(Installation& run, TRegistry& registry)
{
    if (!registry.OpenKey(kVersionKey)) {
        run.RegistryError = true;
        return;
    }
    run.SystemRoot = registry.ReadString("SystemRoot");
    registry.CloseKey();
    if (!run.SystemRoot.empty()) return;
    if (registry.OpenKey(kVersionNtKey)) {
        run.SystemRoot = registry.ReadString("SystemRoot");
        registry.CloseKey();
    } else {
        run.RegistryError = true;
    }
}

}  // namespace

namespace {

void WriteString(RunLog& log, TRegistry& registry, const std::string& name, const std::string& text)
{
    registry.WriteString(name, text);
    log.Note("Registry value " + name + " = " + text);
}

void WriteInteger(RunLog& log, TRegistry& registry, const std::string& name, std::uint32_t value)
{
    registry.WriteInteger(name, value);
    log.Note("Registry value " + name + " = " + std::to_string(value));
}

// The version the product's program says of itself; none when it cannot be read.
ProgramVersion VersionOfProgram(const std::string& program)
{
    try {
        return VersionOrNone(ReadWholeFile(program));
    } catch (const SetupError&) {
        return {};
    }
}

// What package managers and the program list read besides: the quiet removal command (only
// for our own uninstaller, whose switches we know), the program's icon, version and publisher,
// and the day of installing.
void WriteListValues(Installation& run, TRegistry& registry, const std::string& uninstaller)
{
    if (run.OwnUninstaller)
        WriteString(run.Log, registry, kQuietUninstallStringValue,
                    "\"" + uninstaller + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART");
    const std::string program = ProductProgram(run);
    if (!program.empty()) {
        WriteString(run.Log, registry, "DisplayIcon", program);
        // A program in use is replaced at the restart, which finishes the installation this
        // entry describes: its version is the one waiting beside it.
        const bool waits = std::any_of(run.FilesAtRestart.begin(), run.FilesAtRestart.end(),
                                       [&](const std::string& file) { return SameText(file, program); });
        ProgramVersion version = VersionOfProgram(waits ? program + kPendingSuffix : program);
        // What the vendor said on the medium stands in place of the program's version resource.
        if (!run.Script.version.empty()) version.version = run.Script.version;
        if (!run.Script.publisher.empty()) version.company = run.Script.publisher;
        if (!version.version.empty()) WriteString(run.Log, registry, kDisplayVersionValue, version.version);
        if (!version.company.empty()) WriteString(run.Log, registry, "Publisher", version.company);
    }
    WriteString(run.Log, registry, "InstallDate", TodaysDate());
    WriteString(run.Log, registry, kLanguageValue, run.Speaks->Code());
}

void WriteEntry(Installation& run, TRegistry& registry, const std::string& unstaller)
{
    const std::string uninstaller = run.InstallRoot + "\\" + unstaller;
    WriteString(run.Log, registry, kDisplayNameValue, run.ProductName);
    WriteString(run.Log, registry, kUninstallStringValue, CommandFor(uninstaller));
    WriteString(run.Log, registry, kInstallRootValue, run.InstallRoot);
    WriteString(run.Log, registry, "InstallDrive", run.InstallDrive);
    // What the system's program list shows besides: the folder, the size, removal only.
    WriteString(run.Log, registry, kInstallLocationValue, run.InstallRoot);
    WriteInteger(run.Log, registry, "EstimatedSize", static_cast<std::uint32_t>(run.CopiedSize / 1024));
    WriteInteger(run.Log, registry, "NoModify", 1);
    WriteInteger(run.Log, registry, "NoRepair", 1);
    WriteListValues(run, registry, uninstaller);
    // The record ends with the entry it belongs to; its hash is what the uninstaller trusts.
    run.Record.Add(RecordKind::Key, HivePath(RootOf(run.Scope), ProductKey(run)));
    run.Back.CopyAside(run.Record.Path());
    const std::string hash = run.Record.Close();
    if (hash.empty()) return;
    WriteString(run.Log, registry, kRecordValue, run.Record.Path());
    WriteString(run.Log, registry, kRecordHashValue, hash);
}

// Whether the shortcut's bytes name `path`, as 8-bit or as UTF-16 text.
bool ShortcutNames(const std::string& link, const std::string& path)
{
    const std::string lowerLink = ToLower(link);
    const std::string narrow = ToLower(path);
    std::string wide;
    for (char c : narrow) wide += {c, '\0'};
    return lowerLink.find(narrow) != std::string::npos || lowerLink.find(wide) != std::string::npos;
}

}  // namespace

std::optional<std::size_t> ProductProgramRow(Installation& run)
{
    std::string link;
    try {
        link = ShortcutFor(run);
    } catch (const SetupError&) {
        // Without the template the first program listed stands for the product.
    }
    SetupView& form = *run.SetForm;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < form.RowCount(ListId::FileNames); ++i) {
        const std::string path = InstalledPath(run, form.Row(ListId::FileNames, i));
        if (!form.Checked(i) || !ToLower(path).ends_with(".exe")) continue;
        if (ShortcutNames(link, path)) return i;
        if (!first) first = i;
    }
    return first;
}

std::string ProductProgram(Installation& run)
{
    const std::optional<std::size_t> row = ProductProgramRow(run);
    return row ? InstalledPath(run, run.SetForm->Row(ListId::FileNames, *row)) : "";
}

// The hash an earlier entry of this product keeps for a record in this same folder.
std::string TrustedRecordHash(Installation& run)
{
    TRegistry& registry = Registry(run);
    registry.SetRootKey(RootOf(run.Scope));
    if (!registry.OpenKey(ProductKey(run))) return "";
    std::string hash;
    try {
        if (SameText(registry.ReadString(kInstallRootValue), run.InstallRoot))
            hash = registry.ReadString(kRecordHashValue);
    } catch (const ERegistryException&) {
        // An entry whose values are not text vouches for nothing.
    }
    registry.CloseKey();
    return hash;
}

void StartRecord(Installation& run)
{
    run.Record.Open(run.InstallRoot, TrustedRecordHash(run));
    run.Log.Note("Install record: " + run.Record.Path());
}

void ReadSystemInfo(Installation& run)
{
    TRegistry& registry = Registry(run);
    run.RegistryError = false;
    run.SystemRoot.clear();
    registry.SetRootKey(RootKey::LocalMachine);
    ReadSystemRoot(run, registry);
    if (!ReadShellFolders(registry, run.Scope, run.DesktopDir, run.ProgramsDir)) run.RegistryError = true;
}

void ProbeInstallation(Installation& run)
{
    TRegistry& registry = Registry(run);
    registry.SetRootKey(RootOf(run.Scope));
    if (registry.OpenKey(ProductKey(run))) {
        run.InstallRoot = registry.ReadString(kDisplayNameValue);
        registry.CloseKey();
    } else {
        run.InstallRoot.clear();
    }
}

std::string CommandFor(const std::string& path)
{
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

void RegisterUninstall(Installation& run, const std::string& unstaller)
{
    if (!run.Installed || run.InstallDrive.empty()) return;
    TRegistry& registry = Registry(run);
    registry.SetRootKey(RootOf(run.Scope));
    run.Back.KeepEntry(HivePath(RootOf(run.Scope), ProductKey(run)));
    const bool existed = registry.OpenKey(ProductKey(run));
    registry.CloseKey();
    // From the root: a user's hive may have no Uninstall key before their first product.
    registry.CreateKey("\\" + ProductKey(run));
    registry.OpenKey(ProductKey(run));
    try {
        WriteEntry(run, registry, unstaller);
    } catch (const ERegistryException&) {
        // A new entry that could not be written whole is taken away again, so the program
        // list never shows a product it cannot remove.
        registry.CloseKey();
        if (!existed) registry.DeleteKey("\\" + ProductKey(run));
        throw;
    }
    registry.CloseKey();
}

}  // namespace zelph
