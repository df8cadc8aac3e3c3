// SHA-256 of bytes, through the system's cryptography provider.
#pragma once

#include <memory>
#include <string>

namespace zelph {

// The digest as 64 lower-case hexadecimal digits; raises SetupError when the system cannot hash.
std::string Sha256Hex(const std::string& bytes);

// The same for many texts, the system's provider opened once for all of them.
class Sha256 {
public:
    Sha256();  // raises SetupError when the system cannot hash
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    std::string Hex(const std::string& bytes) const;

private:
    struct Provider;
    std::unique_ptr<Provider> provider_;
};

}  // namespace zelph
