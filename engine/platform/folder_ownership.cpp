/*
 * Keeps a folder under the control of an owner who counts as an administrator, or makes it so.
 * TakeOver reads the folder's owner and the running account as SID text, lets IsTrustedOwner
 * compare them, and then either replaces just the access list or replaces owner and list together.
 * It reaches Windows through OwnerCalls, which SystemCalls implements: the two queries throw on
 * failure, while the two changing calls return an error code that TakeOver turns into a
 * SetupError.
 */
#include "engine/platform/folder_ownership.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "engine/core/errors.h"
#include "engine/platform/handle_owners.h"
#include "engine/platform/security_descriptor.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// Compared as plain text with what SidText returns, so these need the full S-1-... form that
// ConvertSidToStringSidW writes, not an SDDL alias such as BA.
constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::string SidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) throw SetupError("Cannot read an account: " + LastSystemMessage());
    const LocalMemory owned(text);
    return Utf8(text);
}

// Taking a folder over needs the rights an administrator has but does not use until asked.
void UsePrivilege(const wchar_t* name)
{
    ScopedHandle token;
    // Nothing is reported from here: where a privilege stays off and was needed, the security call
    // that follows returns the error.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Out())) return;
    TOKEN_PRIVILEGES privileges{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
}

class SystemCalls : public OwnerCalls {
public:
    std::string OwnerOf(const std::string& path) override
    {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD result = GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                                   &owner, nullptr, nullptr, nullptr, &descriptor);
        // This call returns its error code instead of setting the last error, hence
        // SystemMessage(result).
        if (result != ERROR_SUCCESS)
            throw SetupError("Cannot read the owner of " + path + ": " + SystemMessage(result));
        // `owner` points into the descriptor, so the descriptor must stay allocated until SidText
        // has made its string.
        const LocalMemory owned(descriptor);
        return SidText(owner);
    }

    std::string RunningAccount() override
    {
        ScopedHandle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()))
            throw SetupError("Cannot read the running account: " + LastSystemMessage());
        // The SID is written into the same buffer behind the TOKEN_USER that points to it. Room
        // for the largest possible SID lets one call do, without asking for the size first.
        alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &size))
            throw SetupError("Cannot read the running account: " + LastSystemMessage());
        return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    }

    unsigned long TakeOwnership(const std::string& path, const std::string& sddl, bool tree) override
    {
        // The first privilege allows changing the owner of a folder whose list refuses it; the
        // second allows naming an owner other than the running account, here the Administrators
        // group.
        UsePrivilege(SE_TAKE_OWNERSHIP_NAME);
        UsePrivilege(SE_RESTORE_NAME);
        const SecurityDescriptor list(sddl);
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) return GetLastError();
        std::wstring wide = Wide(path);
        // The PROTECTED flag keeps the parent folder's inheritable entries out; without it they
        // would be merged into the new list.
        const SECURITY_INFORMATION what =
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
        if (!tree)
            return SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, what, administrators, nullptr, list.Dacl(), nullptr);
        return TreeSetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, what, administrators, nullptr, list.Dacl(),
                                         nullptr, TREE_SEC_INFO_RESET, nullptr, ProgressInvokeNever, nullptr);
    }

    // Leaves the owner alone and enables no privilege. Windows passes inheritable entries on to
    // existing children, which keep the entries set directly on them.
    unsigned long Protect(const std::string& path, const std::string& sddl) override
    {
        const SecurityDescriptor list(sddl);
        std::wstring wide = Wide(path);
        return SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, list.Dacl(), nullptr);
    }
};

}  // namespace

OwnerCalls& SystemOwnerCalls()
{
    static SystemCalls calls;  // holds nothing: the system's calls only
    return calls;
}

// An empty running account matches nobody; without that test an empty owner would equal it and
// pass.
bool IsTrustedOwner(const std::string& owner, const std::string& runningAccount)
{
    return owner == kAdministrators || owner == kSystem || owner == kTrustedInstaller ||
           (!runningAccount.empty() && owner == runningAccount);
}

void TakeOver(const std::string& folder, const std::string& sddl, bool tree, OwnerCalls& calls, RunLog& log)
{
    // Read before anything changes, because the refusal message and the log note both name the
    // previous owner.
    const std::string owner = calls.OwnerOf(folder);
    // For example, S-1-5-18 goes to Protect and its contents are not reset even when `tree` is
    // set; an ordinary user's SID goes on to TakeOwnership.
    if (IsTrustedOwner(owner, calls.RunningAccount())) {
        if (const unsigned long error = calls.Protect(folder, sddl))
            throw SetupError(Message(Text::FolderNotProtected, {folder, SystemMessage(error)}));
        return;
    }
    if (const unsigned long error = calls.TakeOwnership(folder, sddl, tree))
        throw SetupError(Message(Text::TakeOverRefused, {folder, owner, SystemMessage(error)}));
    log.Note("Taken over from " + owner + (tree ? ", with everything in it: " : ": ") + folder);
}

}  // namespace zelph
