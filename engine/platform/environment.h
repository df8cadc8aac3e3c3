// The system's settings a product changes besides its files: the PATH of every user or of one,
// and the news of a changed environment or file type that running programs listen for.
#pragma once

#include <string>

#include "engine/core/install_scope.h"

namespace zelph {

// The key holding a scope's environment, named with its hive (HivePath).
std::string EnvironmentKey(InstallScope scope);
// True when the PATH in `environmentKey` names `folder`.
bool PathNames(const std::string& environmentKey, const std::string& folder);
// Adds `folder` to the end of the PATH in `environmentKey`, keeping the value's type (a PATH
// with variables stays expandable; a new one is made expandable). False when it names the folder
// already, and nothing is written. Raises ERegistryException.
bool AddToPath(const std::string& environmentKey, const std::string& folder);
// Takes the entry naming `folder` out of that PATH again, and nothing else. False when none names
// it. Raises ERegistryException.
bool RemoveFromPath(const std::string& environmentKey, const std::string& folder);

// Tells the running programs (Explorer, the shell windows that start new programs) that the
// environment changed; it waits for none of them longer than a second.
void AnnounceEnvironmentChange();
// Tells the shell that file types changed, so new icons and "Open with" entries show.
void AnnounceAssociationChange();

}  // namespace zelph
