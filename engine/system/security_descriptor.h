// A security descriptor made from its SDDL text, for objects created with an access list.
#pragma once

#include <windows.h>

#include <string>

namespace zelph {

class SecurityDescriptor {
public:
    // Throws SetupError with the system's reason.
    explicit SecurityDescriptor(const std::string& sddl);
    ~SecurityDescriptor();
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;

    PSECURITY_DESCRIPTOR Get() const { return descriptor_; }
    PACL Dacl() const;
    // For a Create call: the descriptor, not inherited by started programs.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace zelph
