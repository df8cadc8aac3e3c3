// What the end-to-end tests share: the registry values and shell folders they check.
#pragma once

#include <windows.h>

#include <string>

namespace zelph::test {

inline const char kMyToolKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Tool";
inline const char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

inline std::string UninstallValue(const char* name)
{
    char text[512] = "";
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kMyToolKey, name, RRF_RT_REG_SZ, nullptr, text, &size))
        return "(missing)";
    return text;
}

inline std::string ShellFolder(const char* name)
{
    char text[MAX_PATH] = "";
    DWORD size = sizeof text;
    RegGetValueA(HKEY_CURRENT_USER, kShellFoldersKey, name, RRF_RT_REG_SZ, nullptr, text, &size);
    return text;
}

// The window that has the keyboard focus in another process's thread.
inline HWND FocusOf(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

}  // namespace zelph::test
