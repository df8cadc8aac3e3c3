// One installation or removal of a product at a time, across every account and session: a
// named mutex in the global namespace, named after the product (two products still install side
// by side) and, for a user's own installation, after the account, held by the run from before it touches anything until it ends. The system lets it go
// when the run ends however it ends, so a killed run never blocks the next one.
#pragma once

#include <chrono>
#include <string>

#include "engine/core/install_scope.h"
#include "engine/core/message.h"
#include "engine/platform/handle_owners.h"
#include "engine/platform/run_log.h"

namespace zelph {

// How long an unattended run waits for another run of the same product before it gives up
// with 1618: long enough for a second start of a product that is being installed or removed
// to find the first one finished (they take seconds), short enough that a fleet tool, which
// retries on 1618 by its own schedule, is not held behind a window nobody answers.
inline constexpr std::chrono::seconds kWaitForOtherRun{30};

// What a second run says, in a box or on standard error and in its log.
Message AlreadyRunningText(const std::string& product);

class ProductLock {
public:
    // Opens the product's lock, or creates it with an access list that lets every account's
    // runs wait for it. Throws SetupError with the system's reason.
    ProductLock(const std::string& product, InstallScope scope);
    ~ProductLock();
    ProductLock(const ProductLock&) = delete;
    ProductLock& operator=(const ProductLock&) = delete;

    // Takes the lock: at once, or after waiting up to `wait` for the run that holds it, which
    // `log` is told. False when that run still holds it. A lock left by a run that ended without
    // letting go is taken at once.
    bool TakeTurn(std::chrono::milliseconds wait, RunLog& log);
    // True when the lock was held by another run when this one asked for it.
    bool Waited() const { return waited_; }

private:
    bool Open();
    bool Take(std::chrono::milliseconds wait);

    std::string product_;
    std::string name_;
    std::string access_;  // the lock's access list, in SDDL
    ScopedHandle mutex_;
    bool owned_ = false;
    bool abandoned_ = false;
    bool waited_ = false;
};

}  // namespace zelph
