// SHA-256 of bytes, through the system's cryptography provider.
#pragma once

#include <string>

namespace zelph {

// The digest as 64 lower-case hexadecimal digits; raises SetupError when the system cannot hash.
std::string Sha256Hex(const std::string& bytes);

}  // namespace zelph
