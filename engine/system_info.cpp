#include "engine/system_info.h"

#include <windows.h>

#include <cstdio>

#include "engine/errors.h"
#include "engine/install.h"
#include "engine/registry.h"
#include "engine/run_log.h"
#include "engine/file_services.h"
#include "engine/shortcuts.h"
#include "engine/text_case.h"
#include "engine/version_info.h"

namespace zelph {

namespace {

constexpr char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kVersionNtKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

TRegistry& Registry()
{
    return Run.SetForm->Registry();
}

std::string ProductKey()
{
    return std::string(kUninstallKey) + "\\" + Run.ProductName;
}

void ReadSystemRoot(TRegistry& registry)
{
    if (!registry.OpenKey(kVersionKey)) {
        Run.RegistryError = true;
        return;
    }
    Run.SystemRoot = registry.ReadString("SystemRoot");
    registry.CloseKey();
    if (!Run.SystemRoot.empty()) return;
    if (registry.OpenKey(kVersionNtKey)) {
        Run.SystemRoot = registry.ReadString("SystemRoot");
        registry.CloseKey();
    } else {
        Run.RegistryError = true;
    }
}

}  // namespace

bool ReadShellFolders(TRegistry& registry, std::string& desktop, std::string& programs)
{
    registry.SetRootKey(RootKey::CurrentUser);
    if (!registry.OpenKey(kShellFoldersKey)) return false;
    desktop = registry.ReadString("Desktop");
    programs = registry.ReadString("Programs");
    registry.CloseKey();
    return true;
}

namespace {

void WriteString(TRegistry& registry, const std::string& name, const std::string& text)
{
    registry.WriteString(name, text);
    Note("Registry value " + name + " = " + text);
}

void WriteInteger(TRegistry& registry, const std::string& name, std::uint32_t value)
{
    registry.WriteInteger(name, value);
    Note("Registry value " + name + " = " + std::to_string(value));
}

std::string Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16];
    std::snprintf(date, sizeof date, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return date;
}

// What package managers and the program list read besides: the quiet removal command (only
// for our own uninstaller, whose switches we know), the program's icon, version and publisher,
// and the day of installing.
void WriteListValues(TRegistry& registry, const std::string& uninstaller)
{
    if (Run.OwnUninstaller)
        WriteString(registry, "QuietUninstallString",
                    "\"" + uninstaller + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART");
    const std::string program = ProductProgram();
    if (!program.empty()) {
        WriteString(registry, "DisplayIcon", program);
        const ProgramVersion version = ReadProgramVersion(program);
        if (!version.version.empty()) WriteString(registry, "DisplayVersion", version.version);
        if (!version.company.empty()) WriteString(registry, "Publisher", version.company);
    }
    WriteString(registry, "InstallDate", Today());
}

void WriteEntry(TRegistry& registry, const std::string& unstaller)
{
    const std::string uninstaller = Run.InstallRoot + "\\" + unstaller;
    WriteString(registry, "DisplayName", Run.ProductName);
    WriteString(registry, "UninstallString", CommandFor(uninstaller));
    WriteString(registry, "InstallRoot", Run.InstallRoot);
    WriteString(registry, "InstallDrive", Run.InstallDrive);
    // What the system's program list shows besides: the folder, the size, removal only.
    WriteString(registry, "InstallLocation", Run.InstallRoot);
    WriteInteger(registry, "EstimatedSize", static_cast<std::uint32_t>(Run.CopiedSize / 1024));
    WriteInteger(registry, "NoModify", 1);
    WriteInteger(registry, "NoRepair", 1);
    WriteListValues(registry, uninstaller);
    // The record ends with the entry it belongs to; its hash is what the uninstaller trusts.
    Run.Record.Add(RecordKind::Key, "HKLM\\" + ProductKey());
    const std::string hash = Run.Record.Close();
    if (hash.empty()) return;
    WriteString(registry, kRecordValue, Run.Record.Path());
    WriteString(registry, kRecordHashValue, hash);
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

std::string ProductProgram()
{
    std::string link;
    try {
        link = ReadWholeFile(JoinSource(Run.IconFile));
        RetargetDrive(link, Run.TemplateDrive, Run.InstallDrive.empty() ? 'C' : Run.InstallDrive[0]);
    } catch (const SetupError&) {
        // Without the template the first program listed stands for the product.
    }
    SetupView& form = *Run.SetForm;
    std::string first;
    for (std::size_t i = 0; i < form.RowCount(ListId::FileNames); ++i) {
        const std::string path = Run.InstallDrive + form.Row(ListId::FileNames, i);
        if (!form.Checked(i) || !ToLower(path).ends_with(".exe")) continue;
        if (ShortcutNames(link, path)) return path;
        if (first.empty()) first = path;
    }
    return first;
}

// The hash an earlier entry of this product keeps for a record in this same folder.
std::string TrustedRecordHash()
{
    TRegistry& registry = Registry();
    registry.SetRootKey(RootKey::LocalMachine);
    if (!registry.OpenKey(ProductKey())) return "";
    std::string hash;
    try {
        if (ToLower(registry.ReadString("InstallRoot")) == ToLower(Run.InstallRoot))
            hash = registry.ReadString(kRecordHashValue);
    } catch (const ERegistryException&) {
        // An entry whose values are not text vouches for nothing.
    }
    registry.CloseKey();
    return hash;
}

void StartRecord()
{
    Run.Record.Open(Run.InstallRoot, TrustedRecordHash());
    Note("Install record: " + Run.Record.Path());
}

void ReadSystemInfo()
{
    TRegistry& registry = Registry();
    Run.RegistryError = false;
    Run.SystemRoot.clear();
    registry.SetRootKey(RootKey::LocalMachine);
    ReadSystemRoot(registry);
    if (!ReadShellFolders(registry, Run.DesktopDir, Run.ProgramsDir)) Run.RegistryError = true;
}

void ProbeInstallation()
{
    TRegistry& registry = Registry();
    registry.SetRootKey(RootKey::LocalMachine);
    if (registry.OpenKey(ProductKey())) {
        Run.InstallRoot = registry.ReadString("DisplayName");
        registry.CloseKey();
    } else {
        Run.InstallRoot.clear();
    }
}

std::string CommandFor(const std::string& path)
{
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

void RegisterUninstall(const std::string& unstaller)
{
    if (!Run.Installed || Run.InstallDrive.empty()) return;
    TRegistry& registry = Registry();
    registry.SetRootKey(RootKey::LocalMachine);
    const bool existed = registry.OpenKey(ProductKey());
    registry.CloseKey();
    registry.OpenKey(kUninstallKey);
    registry.CreateKey(Run.ProductName);
    registry.CloseKey();
    registry.OpenKey(ProductKey());
    try {
        WriteEntry(registry, unstaller);
    } catch (const ERegistryException&) {
        // A new entry that could not be written whole is taken away again, so the program
        // list never shows a product it cannot remove.
        registry.CloseKey();
        if (!existed) registry.DeleteKey("\\" + ProductKey());
        throw;
    }
    registry.CloseKey();
}

}  // namespace zelph
