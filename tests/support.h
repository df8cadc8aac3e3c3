// Helpers shared by the tests: scratch folders on the test drives and whole-file reads and
// writes that do not go through the code under test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/install_scope.h"

namespace zelph::test {

using zelph::InstallScope;

// An empty folder, made anew for each test; removed with everything in it at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string path);
    ~ScratchFolder();
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

void RemoveTree(const std::string& path);
// Creates one folder; raises with the system's reason, unless it is there already.
void MakeFolder(const std::string& path);
// A language table as a translator reads it ("Key = text" lines), read by the tests on their own
// terms rather than by the program's reader.
std::map<std::string, std::string> LanguageTable(std::string_view file);
// A folder with everything in it, files with their stamps.
void CopyTree(const std::string& from, const std::string& to);
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderNames(const std::string& path);
// Sets a file's last-write time from a local date and time.
void SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour,
                       int minute, int second);
// A file's last-write time as local "YYYY-MM-DD hh:mm:ss".
std::string LocalWriteTime(const std::string& path);

// Changes the working directory for a scope.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();

private:
    std::string previous_;
};

}  // namespace zelph::test

namespace zelph::test {

// A small medium in a folder: "My Tool" with two files of 1500 and 999 bytes in two folders,
// and a shortcut template holding "C:\My Tool\App.exe".
void WriteSampleMedium(const std::string& folder);

inline const char kMyToolKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Tool";
inline const char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A string value of the registry, or "(missing)".
std::string RegistryText(HKEY root, const std::string& key, const char* name);
// A value of the sample product's uninstall entry, or "(missing)".
std::string UninstallValue(const char* name);
// The moves and removals the system will carry out at the next restart
// (PendingFileRenameOperations), each path on a line of its own: "<from>\n<to or empty>\n...".
std::string PendingAtRestart();
// Where a scope's shortcuts go, as the shell publishes it ("Desktop", "Programs"): every user's
// (HKLM's "Common Desktop", "Common Programs"), or the running user's own.
std::string ShellFolder(const char* name, InstallScope scope = InstallScope::Machine);
// A scope's hive, as reg.exe names it ("HKLM", "HKCU") and as the system opens it.
std::string HiveName(InstallScope scope);
HKEY Hive(InstallScope scope);
// The running user's %LOCALAPPDATA%, where a user's own installation goes below Programs.
std::string LocalAppData();
// The value of HKLM's or HKCU's Shell Folders that names that folder.
std::string ShellFolderValue(const char* name, InstallScope scope = InstallScope::Machine);
// Takes away everything an installation of the sample product leaves: its folders on E: and
// S:, its shortcuts and its uninstall entry.
void RemoveMyTool();
// Every folder and file below `folder`, a line each, with each file's bytes (as a hash) and
// stamp, leaving out the names in `except` (relative to `folder`): two trees are the same when
// their lines are.
std::vector<std::string> TreeOf(const std::string& folder, const std::vector<std::string>& except = {});

// Removes a registry key and everything below it, where it is.
void DeleteKey(HKEY root, const std::string& key);

// Takes a registry key (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, by `localMachine`) away for a
// scope and puts it back, values and subkeys, afterwards.
class KeyAway {
public:
    KeyAway(bool localMachine, std::string path);
    ~KeyAway();

private:
    void* root_;
    std::string path_;
    void* backup_ = nullptr;
};

// Keeps Wine's desktop process running for a scope, through a window of this process, and waits
// until that process has started up: it writes the shell folders back whenever it starts, so a
// test that changes them must hold it.
class DesktopKept {
public:
    DesktopKept();
    ~DesktopKept();
    DesktopKept(const DesktopKept&) = delete;
    DesktopKept& operator=(const DesktopKept&) = delete;

private:
    HWND window_;
};

// What `step` raised of the kind `Failure`, in its words; "" when it raised nothing. A failure
// of another kind goes on, and fails the test.
template <class Failure, class Step>
std::string WhatRaised(Step step)
{
    try {
        step();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace zelph::test
