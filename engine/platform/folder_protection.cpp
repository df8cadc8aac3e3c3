/*
 * Writes the access lists for installed and private folders as SDDL text and creates folders that
 * carry such a list from the start. Both lists are put together from FullControlFor entries, and
 * CreateFolderWithAccessList turns the text into the security attributes that CreateDirectoryW
 * takes.
 */
#include "engine/platform/folder_protection.h"

#include <windows.h>
#include <sddl.h>

#include "engine/core/errors.h"
#include "engine/platform/folder_ownership.h"
#include "engine/platform/security_descriptor.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// SDDL has no two-letter alias for this account, so its SID is spelled out.
constexpr char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// FILE_GENERIC_READ | FILE_GENERIC_EXECUTE: what icacls shows as (RX).
constexpr char kReadAndRun[] = "0x1200a9";

// "SY" gives (A;OICI;FA;;;SY): allow, inherited by files and sub-folders, all file access.
std::string FullControlFor(const std::string& who)
{
    return "(A;OICI;FA;;;" + who + ")";
}

bool TrustedInstallerExists()
{
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    wchar_t domain[256];
    DWORD domainSize = 256;
    SID_NAME_USE use;
    return LookupAccountNameW(nullptr, L"NT SERVICE\\TrustedInstaller", sid, &sidSize, domain,
                              &domainSize, &use) != 0;
}

}  // namespace

std::string ProgramFolderAccessList()
{
    // P shuts out entries inherited from the parent.
    std::string sddl = "D:PAI" + FullControlFor("SY") + FullControlFor("BA");
    if (TrustedInstallerExists()) sddl += FullControlFor(kTrustedInstaller);
    return sddl + "(A;OICI;" + kReadAndRun + ";;;BU)(A;OICI;" + kReadAndRun + ";;;AC)";
}

std::string PrivateFolderAccessList()
{
    return "D:P" + FullControlFor("SY") + FullControlFor("BA") + FullControlFor(SystemOwnerCalls().RunningAccount());
}

bool CreateFolderWithAccessList(const std::string& path, const std::string& sddl)
{
    SecurityDescriptor descriptor(sddl);
    if (CreateDirectoryW(Wide(path).c_str(), descriptor.Attributes())) return true;
    const DWORD error = GetLastError();
    // A file of the same name gives this error too. A missing parent folder does not, and throws
    // below.
    if (error == ERROR_ALREADY_EXISTS) return false;
    throw EInOutError(error);
}

}  // namespace zelph
