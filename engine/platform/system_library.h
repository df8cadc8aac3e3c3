// Libraries of the system, loaded from the system folder and nowhere else. The programs run
// elevated from folders that anybody may write to (Downloads, a temporary folder), where a file
// named like a system library would otherwise be loaded in its place.
#pragma once

#include <windows.h>

#include <string>

namespace zelph {

// Confines every later load of a library to the system folder, the working folder included:
// the first thing each program does, before any window, COM object or shell call. Throws
// SetupError with the system's reason.
void TrustOnlyTheSystemFolder();

// Null when the library is missing or lacks the function. The address goes through a function
// type without parameters, which any function pointer may pass.
template <class Function>
Function* SystemFunction(HMODULE library, const char* name)
{
    return reinterpret_cast<Function*>(
        reinterpret_cast<void (*)()>(library ? GetProcAddress(library, name) : nullptr));
}

// A system library loaded from the system folder for the life of the object.
class SystemLibrary {
public:
    // Throws SetupError naming the library and the system's reason.
    explicit SystemLibrary(const wchar_t* name);
    ~SystemLibrary();
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // The function, or a SetupError naming it when the library lacks it.
    template <class Function>
    Function* Find(const char* name) const
    {
        Function* found = SystemFunction<Function>(module_, name);
        if (!found) Missing(name);
        return found;
    }

private:
    [[noreturn]] void Missing(const char* function) const;

    HMODULE module_;
    std::string name_;
};

}  // namespace zelph
