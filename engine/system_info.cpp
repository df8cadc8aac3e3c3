#include "engine/system_info.h"

#include "engine/install.h"
#include "engine/registry.h"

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
    registry.OpenKey(kUninstallKey);
    registry.CreateKey(Run.ProductName);
    registry.CloseKey();
    registry.OpenKey(ProductKey());
    registry.WriteString("DisplayName", Run.ProductName);
    registry.WriteString("UninstallString", CommandFor(Run.InstallRoot + "\\" + unstaller));
    registry.WriteString("InstallRoot", Run.InstallRoot);
    registry.WriteString("InstallDrive", Run.InstallDrive);
    registry.CloseKey();
}

}  // namespace zelph
