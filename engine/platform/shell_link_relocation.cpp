// The reading half of RelocatedShellLink (shell_link.h): the system's shell-link interface reads
// any shortcut a vendor made, whatever blocks it holds.
#include "engine/formats/shell_link.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// Releases a COM interface at the end of its scope.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (pointer_) pointer_->Release();
    }
    // For calls that hand back an interface. Use it on an empty pointer: one already held would be
    // overwritten without a Release.
    Interface** Out() { return &pointer_; }
    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment()
    {
        // S_FALSE, for COM already initialized on this thread, counts as success and needs its own
        // CoUninitialize. A failure, such as RPC_E_CHANGED_MODE on a thread with another
        // concurrency model, must not be balanced.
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
    throw SetupError(std::string("The shell could not read the shortcut template (") + step + ", " + code +
                     "): " + SystemMessage(static_cast<unsigned long>(result)));
}

// `path` with `from` at its start replaced by `to`; as it was when it lies elsewhere.
std::string Moved(const std::string& path, const std::string& from, const std::string& to)
{
    std::string rest;
    // Nothing is put between `to` and `rest`, so a separator has to come from one of them.
    return RestBelow(path, from, rest) ? to + rest : path;
}

}  // namespace

std::string RelocatedShellLink(const std::string& bytes, const std::string& from, const std::string& to)
{
    // Declared first so that it is destroyed last: the interfaces below must be released before
    // CoUninitialize.
    ComApartment apartment;
    ComPtr<IShellLinkW> link;
    Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void**>(link.Out())),
          "shell link");
    ComPtr<IStream> stream;
    // TRUE lets the stream free its memory with its last Release.
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), "memory");
    Check(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), "memory");
    // Writing left the position at the end, and Load reads from the current one.
    Check(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), "memory");
    ComPtr<IPersistStream> persist;
    Check(link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist.Out())), "stream");
    Check(persist->Load(stream.Get()), "loading");

    wchar_t text[INFOTIPSIZE] = L"";
    ShellLink moved;
    // SLGP_RAWPATH gives the path as stored, with variables such as %ProgramFiles% unexpanded, so
    // a target written that way is compared with `from` in that form.
    Check(link->GetPath(text, INFOTIPSIZE, nullptr, SLGP_RAWPATH), "target");
    moved.target = Moved(Utf8(text), from, to);
    Check(link->GetWorkingDirectory(text, INFOTIPSIZE), "working folder");
    moved.folder = Moved(Utf8(text), from, to);
    Check(link->GetDescription(text, INFOTIPSIZE), "description");
    moved.description = Utf8(text);
    Check(link->GetArguments(text, INFOTIPSIZE), "arguments");
    // Taken over unchanged, like the description: a path under `from` inside the arguments is not
    // moved.
    moved.arguments = Utf8(text);
    int index = 0;
    Check(link->GetIconLocation(text, INFOTIPSIZE, &index), "icon");
    moved.icon = Moved(Utf8(text), from, to);
    moved.iconIndex = index;
    // Built anew from the values read above; anything else in the template, such as a hot key, is
    // not carried over.
    return ShellLinkBytes(moved);
}

}  // namespace zelph
