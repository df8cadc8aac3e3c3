// An installation over an earlier one of the same product: where it goes, whether its version may
// replace the installed one, and what the earlier version leaves that this one no longer has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/install_scope.h"
#include "engine/core/message.h"
#include "engine/formats/record.h"

namespace zelph {

struct Installation;
class TRegistry;

// What the product's uninstall entry says of the installation there is.
struct EarlierInstallation {
    std::string folder;   // the installation's folder
    std::string version;  // the version the entry shows; "" when it shows none
    InstallScope scope = InstallScope::Machine;  // the hive its entry is in
    // What its record names, read while its entry still vouched for it; none when it did not
    // (`untrusted` says why), or before Install.
    std::optional<std::vector<RecordLine>> record{};
    std::optional<Message> untrusted{};
};

// The product's entry, when there is one that names a folder: in the scope asked for, or, when
// none is, every user's first, then the running user's own.
std::optional<EarlierInstallation> FindEarlierInstallation(TRegistry& registry, const std::string& product,
                                                           std::optional<InstallScope> scope);

// The version of the product's program on the medium; "" when it shows none.
std::string OfferedVersion(Installation& run);
// Raises ENewerInstalled when the installed version is newer than the medium's, unless the run
// allows a downgrade. The same version again is a repair, and allowed.
void RefuseDowngrade(Installation& run);

// Whether the installation goes to another folder than the installed one: the product moves.
bool Moves(const Installation& run);

// Whether the record of the installation this one replaces names `path`: what it made is the
// product's own, also where it is there already and this run does not make it anew (a move's
// removal of the earlier copy would otherwise take it from under the new one).
bool EarlierRecordNames(const Installation& run, const std::string& path);
// Reads the installed record of a product that moves while its entry still vouches for it, before
// anything is written: once the new installation is complete, what it names goes.
void KeepEarlierRecord(Installation& run);
// Removes the earlier installation of a product that moved, as its uninstaller would, once the
// new one is complete and registered: all its record names but what the new installation's record
// names too (the shortcuts, the entry). What could not go is said in a warning.
void RemoveMovedInstallation(Installation& run);

// Removes what the earlier record names in the product's folder that this run did not install:
// each file only as it was installed (size, stamp and SHA-256 as recorded), then the folders
// that are empty after it, each kept aside until the installation is complete; what the user
// changed or added stays, and the log says so. The record no longer names what went.
void RemoveObsolete(Installation& run);

}  // namespace zelph
