// Where the system's program list keeps an installation's entry, and the names of the values that
// tie the entry to its install record: written when installing, read when removing.
#pragma once

namespace zelph {

inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr char kRecordValue[] = "InstallRecord";
inline constexpr char kRecordHashValue[] = "InstallRecordSHA256";
// The language the setup spoke, which its uninstaller speaks too.
inline constexpr char kLanguageValue[] = "Zelph Installer: Language";

}  // namespace zelph
