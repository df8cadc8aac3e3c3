// Running the product's own programs: a prerequisite, waited for, from a folder nobody else can
// write; and the program a person asked to start at the end, as that person rather than with the
// administrator's rights the setup may hold.
#pragma once

#include <string>

namespace zelph {

// A new folder in the temporary folder that only this account and the administrators may change,
// named from `stem`; a name that is taken is never reused. Raises SetupError.
std::string NewPrivateFolder(const std::string& stem);

// Runs `program` with `arguments` in its own folder, without a window of this program's, and
// waits for it: its exit code. Raises SetupError with the system's reason when it cannot start.
unsigned long RunAndWait(const std::string& program, const std::string& arguments);

enum class StartedAs { ThePerson, ThisRun, NotStarted };
// Starts `program` with `arguments` in its folder as the person who uses the desktop: through
// the shell when this run has no administrator's rights of its own, else with the desktop
// shell's own rights. Where no desktop shell runs, with this run's rights (ThisRun, `why` says
// why); NotStarted, with `why`, when it cannot be started at all.
StartedAs StartAsThePerson(const std::string& program, const std::string& arguments, std::string& why);

}  // namespace zelph
