#include "engine/system_info.h"

#include "engine/errors.h"
#include "engine/install.h"
#include "engine/registry.h"
#include "engine/run_log.h"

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

void ReadShellFolders(TRegistry& registry)
{
    if (!registry.OpenKey(kShellFoldersKey)) {
        Run.RegistryError = true;
        return;
    }
    Run.DesktopDir = registry.ReadString("Desktop");
    Run.ProgramsDir = registry.ReadString("Programs");
    registry.CloseKey();
}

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

void WriteEntry(TRegistry& registry, const std::string& unstaller)
{
    WriteString(registry, "DisplayName", Run.ProductName);
    WriteString(registry, "UninstallString", CommandFor(Run.InstallRoot + "\\" + unstaller));
    WriteString(registry, "InstallRoot", Run.InstallRoot);
    WriteString(registry, "InstallDrive", Run.InstallDrive);
    // What the system's program list shows besides: the folder, the size, removal only.
    WriteString(registry, "InstallLocation", Run.InstallRoot);
    WriteInteger(registry, "EstimatedSize", static_cast<std::uint32_t>(Run.CopiedSize / 1024));
    WriteInteger(registry, "NoModify", 1);
    WriteInteger(registry, "NoRepair", 1);
}

}  // namespace

void ReadSystemInfo()
{
    TRegistry& registry = Registry();
    Run.RegistryError = false;
    Run.SystemRoot.clear();
    registry.SetRootKey(RootKey::LocalMachine);
    ReadSystemRoot(registry);
    registry.SetRootKey(RootKey::CurrentUser);
    ReadShellFolders(registry);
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
