#include "engine/system/shell_link.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "engine/system/errors.h"
#include "engine/system/text_encoding.h"

namespace zelph {

namespace {

// Releases a COM interface at the end of its scope.
template <class Interface>
class ComPtr {
public:
    ~ComPtr()
    {
        if (pointer_) pointer_->Release();
    }
    Interface** Out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

private:
    HRESULT result_;
};

void Check(HRESULT result, const char* step)
{
    if (SUCCEEDED(result)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    throw SetupError(std::string("The shell could not make the shortcut (") + step + ", " + code + ")");
}

}  // namespace

void WriteShellLink(const std::string& linkPath, const std::string& target,
                    const std::string& folder, const std::string& description)
{
    ComApartment apartment;
    ComPtr<IShellLinkW> link;
    Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void**>(link.Out())),
          "shell link");
    // A path that does not exist here is kept as a simple item list, as the shell keeps a link
    // to a program on a drive that is not connected.
    PIDLIST_ABSOLUTE items = SHSimpleIDListFromPath(Wide(target).c_str());
    if (items) {
        const HRESULT set = link->SetIDList(items);
        CoTaskMemFree(items);
        Check(set, "item list");
    }
    Check(link->SetPath(Wide(target).c_str()), "target");
    Check(link->SetWorkingDirectory(Wide(folder).c_str()), "working folder");
    Check(link->SetIconLocation(Wide(target).c_str(), 0), "icon");
    Check(link->SetDescription(Wide(description).c_str()), "description");
    ComPtr<IPersistFile> file;
    Check(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out())), "file");
    Check(file->Save(Wide(linkPath).c_str(), TRUE), "saving");
}

}  // namespace zelph
