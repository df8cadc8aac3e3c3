// A function of a system library looked up by name, for what the program uses only where the
// system has it, or loads only when it is needed.
#pragma once

#include <windows.h>

namespace zelph::ui {

// Null when the library is missing or lacks the function. The address goes through a function
// type without parameters, which any function pointer may pass.
template <class Function>
Function* SystemFunction(HMODULE library, const char* name)
{
    return reinterpret_cast<Function*>(
        reinterpret_cast<void (*)()>(library ? GetProcAddress(library, name) : nullptr));
}

}  // namespace zelph::ui
