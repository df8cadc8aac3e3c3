#include "engine/platform/product_lock.h"

#include <windows.h>

#include <algorithm>

#include "engine/core/errors.h"
#include "engine/platform/folder_ownership.h"
#include "engine/platform/security_descriptor.h"
#include "engine/platform/sha256.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// Names are compared without regard to case, as the product's folder is; the hash keeps any
// character of the name out of the object's name, where a backslash would mean a namespace. A
// user's own installation has a lock of its own, named after the account too.
std::string LockName(const std::string& product, InstallScope scope)
{
    const std::string name = "Global\\ZelphInstaller-" + Sha256Hex(ToUpper(product)).substr(0, 32);
    if (scope == InstallScope::Machine) return name;
    return name + "-" + Sha256Hex(SystemOwnerCalls().RunningAccount()).substr(0, 16);
}

// Full control for SYSTEM and Administrators; waiting and letting go for every signed-in account.
// A user's own lock: full control for that user, whose runs open it without elevation.
std::string LockAccess(InstallScope scope)
{
    if (scope == InstallScope::Machine) return "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100001;;;AU)";
    return "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + SystemOwnerCalls().RunningAccount() + ")";
}

}  // namespace

Message AlreadyRunningText(const std::string& product)
{
    return Message(Text::AlreadyRunning, {product});
}

ProductLock::ProductLock(const std::string& product, InstallScope scope)
    : product_(product), name_(LockName(product, scope)), access_(LockAccess(scope))
{
    Open();
}

// An object of another kind under the lock's name (an event, a section) is somebody holding the
// name: the run waits for it as for a run that holds the lock, and gives up the same way.
bool ProductLock::Open()
{
    SecurityDescriptor access(access_.c_str());
    mutex_ = ScopedHandle(CreateMutexW(access.Attributes(), FALSE, Wide(name_).c_str()));
    if (mutex_) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_HANDLE) return false;
    throw SetupError("Cannot make the lock " + name_ + ": " + SystemMessage(error));
}

ProductLock::~ProductLock()
{
    if (owned_) ReleaseMutex(mutex_.Get());
}

bool ProductLock::TakeTurn(std::chrono::milliseconds wait, RunLog& log)
{
    bool taken = Take(std::chrono::milliseconds(0));
    if (!taken && wait.count() > 0) {
        waited_ = true;
        log.Note("Another setup or removal of " + product_ + " is running; waiting up to " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s for it to end");
        taken = Take(wait);
    }
    if (!taken) waited_ = true;
    if (abandoned_) log.Note("The last run of " + product_ + " ended without letting go of its lock");
    return taken;
}

bool ProductLock::Take(std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!mutex_ && !Open()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(100);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const DWORD result = WaitForSingleObject(mutex_.Get(), static_cast<DWORD>(std::max<long long>(left.count(), 0)));
    if (result == WAIT_FAILED)
        throw SetupError("Cannot wait for the lock " + name_ + ": " + SystemMessage(GetLastError()));
    abandoned_ = result == WAIT_ABANDONED;
    owned_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return owned_;
}

}  // namespace zelph
