// SHA-256 through Nettle, the cryptographic library of the system's packages.
#include "engine/platform/sha256.h"

#include <nettle/sha2.h>

namespace zelph {

struct Sha256::Provider {};

Sha256::Sha256() = default;

Sha256::~Sha256() = default;

// Nettle needs nothing opened: the one-call form serves every text.
std::string Sha256::Hex(const std::string& bytes) const
{
    return Sha256Hex(bytes);
}

std::string Sha256Hex(const std::string& bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) hex += {kHex[byte >> 4], kHex[byte & 15]};
    return hex;
}

}  // namespace zelph
