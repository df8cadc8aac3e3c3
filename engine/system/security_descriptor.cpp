/*
 * Turns SDDL text into a descriptor that the object owns and frees, and wraps it in attributes
 * whose FALSE keeps handles from being inherited.
 */
#include "engine/system/security_descriptor.h"

#include <sddl.h>

#include "engine/system/errors.h"
#include "engine/system/text_encoding.h"

namespace zelph {

SecurityDescriptor::SecurityDescriptor(const std::string& sddl)
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl).c_str(), SDDL_REVISION_1,
                                                              &descriptor_, nullptr))
        throw SetupError("Cannot build the access list " + sddl + ": " + SystemMessage(GetLastError()));
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
}

SecurityDescriptor::~SecurityDescriptor()
{
    // The conversion allocates the descriptor with LocalAlloc, hence LocalFree.
    LocalFree(descriptor_);
}

PACL SecurityDescriptor::Dacl() const
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
    // Points into the descriptor, so it must not outlive this object; null when there is no list.
    return dacl;
}

}  // namespace zelph
