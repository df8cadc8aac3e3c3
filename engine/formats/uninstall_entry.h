// Where the system's program list keeps an installation's entry, and the names of the values that
// tie the entry to its install record: written when installing, read when removing.
#pragma once

namespace zelph {

inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// What the program list and package managers read.
inline constexpr char kDisplayNameValue[] = "DisplayName";
inline constexpr char kUninstallStringValue[] = "UninstallString";
inline constexpr char kQuietUninstallStringValue[] = "QuietUninstallString";
inline constexpr char kInstallLocationValue[] = "InstallLocation";
inline constexpr char kDisplayVersionValue[] = "DisplayVersion";
// The installation's folder as this program's removal reads it back.
inline constexpr char kInstallRootValue[] = "InstallRoot";
inline constexpr char kRecordValue[] = "InstallRecord";
inline constexpr char kRecordHashValue[] = "InstallRecordSHA256";
// The language the setup spoke, which its uninstaller speaks too.
inline constexpr char kLanguageValue[] = "Zelph Installer: Language";

}  // namespace zelph
