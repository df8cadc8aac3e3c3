/*
 * Turns SDDL text into a security descriptor that the object owns, and offers it whole, as its
 * access list or as attributes for creating objects.
 */
#include "engine/platform/security_descriptor.h"

#include <sddl.h>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"

namespace zelph {

SecurityDescriptor::SecurityDescriptor(const std::string& sddl)
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl).c_str(), SDDL_REVISION_1,
                                                              descriptor_.Out(), nullptr))
        throw SetupError("Cannot build the access list " + sddl + ": " + SystemMessage(GetLastError()));
    attributes_ = {sizeof attributes_, descriptor_.Get(), FALSE};
}

// The list lies inside the descriptor, so it must not be freed or outlive this object. It is null
// when the SDDL text has no DACL part.
PACL SecurityDescriptor::Dacl() const
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor_.Get(), &present, &dacl, &defaulted);
    return dacl;
}

}  // namespace zelph
