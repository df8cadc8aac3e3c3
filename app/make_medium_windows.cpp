// MakeMedium.exe: the builder's run as a Windows console program.
#include <windows.h>

#include "app/command_line.h"
#include "app/console.h"
#include "app/make_medium.h"
#include "engine/platform/file_services.h"
#include "engine/platform/system_library.h"
#include "engine/text/text_encoding.h"

namespace zelph {
namespace {

// The variable's value; one longer than any time keeps a few characters, enough to be refused.
std::optional<std::string> EnvironmentValue(const wchar_t* name)
{
    wchar_t value[64] = L"";
    const DWORD length = GetEnvironmentVariableW(name, value, 64);
    if (length == 0) return std::nullopt;
    if (length >= 64) return std::string(length - 1, '?');
    return Utf8(std::wstring_view(value, length));
}

std::string SetupBesideThisProgram()
{
    const std::string own = OwnProgramPath();
    return own.substr(0, own.find_last_of('\\')) + "\\Setup.exe";
}

}  // namespace
}  // namespace zelph

int main()
{
    using namespace zelph;
    const Console console;
    try {
        TrustOnlyTheSystemFolder();
    } catch (const std::exception& error) {
        console.Err(std::string("Error: ") + error.what() + "\n");
        return kFileFailed;
    }
    BuilderHost host;
    host.programName = "MakeMedium.exe";
    host.out = [&](const std::string& text) { console.Out(text); };
    host.err = [&](const std::string& text) { console.Err(text); };
    host.sourceDateEpoch = EnvironmentValue(L"SOURCE_DATE_EPOCH");
    host.setupProgram = SetupBesideThisProgram;
    return MakeMedium(ProgramArguments(), host);
}
