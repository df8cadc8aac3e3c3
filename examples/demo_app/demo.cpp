// Zelph Demo: the sample product that the sample medium installs. It notes where it was
// started from in "LastRun.txt" beside itself, in UTF-8, and says so in a message box.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    folder.resize(folder.find_last_of(L'\\'));
    HANDLE note = CreateFileW((folder + L"\\LastRun.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note != INVALID_HANDLE_VALUE) {
        char utf8[MAX_PATH * 3];
        const int size = WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr);
        DWORD written;
        WriteFile(note, utf8, static_cast<DWORD>(size > 0 ? size - 1 : 0), &written, nullptr);
        CloseHandle(note);
    }
    const std::wstring text = std::wstring(L"Zelph Demo is running from ") + path;
    MessageBoxW(nullptr, text.c_str(), L"Zelph Demo", MB_OK | MB_ICONINFORMATION);
    return 0;
}
