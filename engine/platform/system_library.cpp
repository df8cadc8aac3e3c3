/*
 * Restricts the process's library search, and loads system libraries by name for as long as a
 * SystemLibrary object lives. Failures throw SetupError with the system's message.
 */
#include "engine/platform/system_library.h"

#include "engine/core/errors.h"

namespace zelph {

namespace {

std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text; ++text) narrow += static_cast<char>(*text);  // library names are ASCII
    return narrow;
}

}  // namespace

void TrustOnlyTheSystemFolder()
{
    // Both settings hold for the whole process; if the second fails, the first stays in force.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        throw SetupError("Cannot restrict libraries to the system folder: " +
                         SystemMessage(GetLastError()));
    // The working folder is searched by SearchPath and by calls that name no search flags.
    if (!SetDllDirectoryW(L""))
        throw SetupError("Cannot take the working folder out of the library search: " +
                         SystemMessage(GetLastError()));
}

SystemLibrary::SystemLibrary(const wchar_t* name)
    : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)), name_(Narrow(name))
{
    if (!module_)
        throw SetupError("Cannot load the system library " + name_ + ": " +
                         SystemMessage(GetLastError()));
}

SystemLibrary::~SystemLibrary()
{
    // The constructor throws when loading fails, so module_ is set here. Pointers obtained through
    // Find must not be called after this.
    FreeLibrary(module_);
}

void SystemLibrary::Missing(const char* function) const
{
    // Find calls this straight after the failed lookup, whose reason GetLastError reports.
    throw SetupError("The system library " + name_ + " has no " + function + ": " +
                     SystemMessage(GetLastError()));
}

}  // namespace zelph
