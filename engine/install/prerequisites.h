// The programs Setup.inf names as prerequisites (a runtime the product needs), run one after the
// other before anything of the installation is written, and the program offered at its end.
#pragma once

namespace zelph {

struct Installation;

// Runs each prerequisite with its switches from a private copy and waits for it. Exit 0 goes on;
// 3010 and 1641 go on and make the run end with the restart's code; any other code stops the
// installation with a sentence naming the program and its code (SetupError).
void RunPrerequisites(Installation& run);

// Starts the program Setup.inf offers at the end, as the person who started the setup, when the
// run was asked to; a program that cannot be started is said in the log, and the installation
// stays as complete as it is.
void StartProductAfterInstalling(Installation& run);

}  // namespace zelph
