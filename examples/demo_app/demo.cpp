// Zelph Demo: the sample product that the sample medium installs. It notes where it was
// started from in "LastRun.txt" beside itself and says so in a message box.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder.resize(folder.find_last_of('\\'));
    HANDLE note = CreateFileA((folder + "\\LastRun.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(note, path, static_cast<DWORD>(strlen(path)), &written, nullptr);
        CloseHandle(note);
    }
    const std::string text = std::string("Zelph Demo is running from ") + path;
    MessageBoxA(nullptr, text.c_str(), "Zelph Demo", MB_OK | MB_ICONINFORMATION);
    return 0;
}
