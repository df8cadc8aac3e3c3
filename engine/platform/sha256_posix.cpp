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

struct Sha256::Digest::State {
    sha256_ctx context;
};

Sha256::Digest::Digest(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Digest::~Digest() = default;
Sha256::Digest::Digest(Digest&&) noexcept = default;
Sha256::Digest& Sha256::Digest::operator=(Digest&&) noexcept = default;

void Sha256::Digest::Add(const void* data, std::size_t size)
{
    sha256_update(&state_->context, size, static_cast<const std::uint8_t*>(data));
}

// Nettle's digest starts its context again.
std::string Sha256::Digest::Hex()
{
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&state_->context, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) hex += {kHex[byte >> 4], kHex[byte & 15]};
    return hex;
}

Sha256::Digest Sha256::Start() const
{
    auto state = std::make_unique<Digest::State>();
    sha256_init(&state->context);
    return Digest(std::move(state));
}

std::string Sha256Hex(const std::string& bytes)
{
    Sha256::Digest digest = Sha256().Start();
    digest.Add(bytes.data(), bytes.size());
    return digest.Hex();
}

}  // namespace zelph
