// makemedium: the builder's run as a program of a POSIX system, for the vendor's build machine.
// The Setup.exe it puts on the medium lies beside it, or, installed, in ../share/zelph.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/make_medium.h"
#include "engine/core/errors.h"
#include "engine/platform/file_services.h"

namespace zelph {
namespace {

std::string OwnFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) throw SetupError("Cannot tell where this program lies: " + LastSystemMessage());
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

std::string SetupProgram()
{
    const std::string folder = OwnFolder();
    for (const std::string& candidate : {folder + "/Setup.exe", folder + "/../share/zelph/Setup.exe"})
        if (FileExists(candidate)) return FullPath(candidate);
    throw SetupError("Setup.exe is neither beside this program nor in " + FullPath(folder + "/../share/zelph"));
}

// Through /bin/sh, as a build machine's scripts run their commands; the error stream with the output.
int RunCommand(const std::string& command, std::string& output)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw SetupError("Cannot run " + command + ": " + LastSystemMessage());
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void Write(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace
}  // namespace zelph

int main(int argc, char** argv)
{
    using namespace zelph;
    BuilderHost host;
    host.programName = "makemedium";
    host.out = [](const std::string& text) { Write(stdout, text); };
    host.err = [](const std::string& text) { Write(stderr, text); };
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) host.sourceDateEpoch = epoch;
    host.setupProgram = SetupProgram;
    host.runCommand = RunCommand;
    return MakeMedium(std::vector<std::string>(argv + 1, argv + argc), host);
}
