// Makes the sample medium's shortcut template: a shell link to C:\Zelph Demo\Demo.exe, made by
// the shell itself. The target must exist while the link is made, so a stand-in is put there
// and removed again. Usage: make_link.exe <output file>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_link <output>\n", stderr);
        return 2;
    }
    const wchar_t* folder = L"C:\\Zelph Demo";
    const wchar_t* target = L"C:\\Zelph Demo\\Demo.exe";
    CreateDirectoryW(folder, nullptr);
    HANDLE standIn = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(standIn);

    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (SUCCEEDED(result)) {
        link->SetPath(target);
        link->SetWorkingDirectory(folder);
        link->SetDescription(L"Zelph Demo");
        IPersistFile* file = nullptr;
        result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
            result = file->Save(argv[1], TRUE);
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    DeleteFileW(target);
    RemoveDirectoryW(folder);
    return SUCCEEDED(result) ? 0 : 1;
}
