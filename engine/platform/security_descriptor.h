// A security descriptor made from its SDDL text, for objects created with an access list.
#pragma once

#include <windows.h>

#include <string>

#include "engine/platform/handle_owners.h"

namespace zelph {

class SecurityDescriptor {
public:
    // Throws SetupError with the system's reason.
    explicit SecurityDescriptor(const std::string& sddl);
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;

    PSECURITY_DESCRIPTOR Get() const { return descriptor_.Get(); }
    PACL Dacl() const;
    // For a Create call: the descriptor, not inherited by started programs.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    LocalMemory descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace zelph
