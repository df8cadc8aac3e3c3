// Every owner of a system handle, each closing what it holds at the end of its scope: kernel
// handles, registry keys, the system's local memory, folder searches, and the window layer's
// device contexts and drawing objects.
#pragma once

#include <windows.h>

#include <utility>

namespace zelph {

// A handle of one kind, closed by `Close`; a null or invalid handle holds nothing.
template <class Handle, BOOL (*Close)(Handle)>
class Owned {
public:
    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, Handle{});
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Reset(); }

    Handle Get() const { return handle_; }
    Handle* Out() { return &handle_; }  // for a call that fills in a new handle
    explicit operator bool() const { return handle_ != Handle{} && handle_ != Handle(INVALID_HANDLE_VALUE); }
    void Reset()
    {
        if (*this) Close(handle_);
        handle_ = Handle{};
    }

private:
    Handle handle_{};
};

namespace owners {
inline BOOL CloseKey(HKEY key) { return RegCloseKey(key) == ERROR_SUCCESS; }
inline BOOL FreeLocal(void* memory) { return LocalFree(memory) == nullptr; }
inline BOOL DeleteGdiObject(HGDIOBJ object) { return DeleteObject(object); }
}  // namespace owners

// A process, a thread, a pipe end, a file, an event.
using ScopedHandle = Owned<HANDLE, CloseHandle>;
// A search of a folder's entries (FindFirstFileW).
using FolderSearch = Owned<HANDLE, FindClose>;
// An open registry key.
using RegistryKey = Owned<HKEY, owners::CloseKey>;
// Memory the system allocated for the caller with LocalAlloc (a security descriptor, a text, a
// command line's words).
using LocalMemory = Owned<void*, owners::FreeLocal>;

// A font, pen, brush or bitmap, deleted with DeleteObject.
template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : owned_(handle) {}
    Handle Get() const { return static_cast<Handle>(owned_.Get()); }
    explicit operator bool() const { return static_cast<bool>(owned_); }
    void Reset() { owned_.Reset(); }

private:
    Owned<HGDIOBJ, owners::DeleteGdiObject> owned_;
};

using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Bitmap = GdiObject<HBITMAP>;

// Selects an object into a device context for a scope.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() { SelectObject(dc_, previous_); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A memory device context compatible with another.
class MemoryDc {
public:
    explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
    ~MemoryDc() { DeleteDC(dc_); }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// A window's device context (the screen's for no window), released at the end of the scope.
class WindowDc {
public:
    explicit WindowDc(HWND window = nullptr) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() { ReleaseDC(window_, dc_); }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// The device context of a WM_PAINT, ended at the end of the scope.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintDc() { EndPaint(window_, &paint_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

}  // namespace zelph
