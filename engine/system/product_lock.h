// One installation or removal of a product at a time, across every account and session: a
// named mutex in the global namespace, named after the product (two products still install side
// by side), held by the run from before it touches anything until it ends. The system lets it go
// when the run ends however it ends, so a killed run never blocks the next one.
#pragma once

#include <chrono>
#include <string>

#include "engine/system/scoped_handle.h"

namespace zelph {

// How long an unattended run waits for another run of the same product before it gives up
// with 1618: long enough for a second start of a product that is being installed or removed
// to find the first one finished (they take seconds), short enough that a fleet tool, which
// retries on 1618 by its own schedule, is not held behind a window nobody answers.
inline constexpr std::chrono::seconds kWaitForOtherRun{30};

// What a second run says, in a box or on standard error and in its log.
std::string AlreadyRunningText(const std::string& product);

class ProductLock {
public:
    // Opens the product's lock, or creates it with an access list that lets every account's
    // runs wait for it. Throws SetupError with the system's reason.
    explicit ProductLock(const std::string& product);
    ~ProductLock();
    ProductLock(const ProductLock&) = delete;
    ProductLock& operator=(const ProductLock&) = delete;

    // Takes the lock, waiting up to `wait` for the run that holds it; false when that run
    // still holds it. A lock left by a run that ended without letting go is taken at once.
    // `waiting` is told once when the lock is held by another run, before the wait.
    template <class Waiting>
    bool Take(std::chrono::milliseconds wait, Waiting waiting)
    {
        if (Take(std::chrono::milliseconds(0))) return true;
        if (wait.count() == 0) return false;
        waiting();
        return Take(wait);
    }
    bool Take(std::chrono::milliseconds wait);
    // True when the last Take found the lock left by a run that ended without letting go.
    bool LeftByEndedRun() const { return abandoned_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    ScopedHandle mutex_;
    bool owned_ = false;
    bool abandoned_ = false;
};

}  // namespace zelph
