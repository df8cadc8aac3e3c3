// A lock and a condition variable on the system's slim primitives. The standard library's
// (over POSIX threads for Windows) waits and wakes through kernel objects, which costs a trip
// to the system on every hand-over; these stay in the process when nobody has to wait.
#pragma once

#include <windows.h>

#include <chrono>

namespace zelph {

class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK* Native() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class SlimCondition {
public:
    SlimCondition() = default;
    SlimCondition(const SlimCondition&) = delete;
    SlimCondition& operator=(const SlimCondition&) = delete;

    // Waits, with `lock` held, until `ready` holds.
    template <class Lock, class Ready>
    void Wait(Lock& lock, Ready ready)
    {
        while (!ready()) SleepConditionVariableSRW(&condition_, lock.mutex()->Native(), INFINITE, 0);
    }
    // Waits at most `limit` for a change; false when the time ran out.
    template <class Lock>
    bool WaitFor(Lock& lock, std::chrono::milliseconds limit)
    {
        return SleepConditionVariableSRW(&condition_, lock.mutex()->Native(),
                                         static_cast<DWORD>(limit.count()), 0) != 0;
    }
    void WakeAll() { WakeAllConditionVariable(&condition_); }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

}  // namespace zelph
