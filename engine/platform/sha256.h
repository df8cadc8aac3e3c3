// SHA-256 of bytes, through the system's cryptography provider.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zelph {

// The digest as 64 lower-case hexadecimal digits; raises SetupError when the system cannot hash.
std::string Sha256Hex(const std::string& bytes);

// The same for many texts, the system's provider opened once for all of them. One provider
// serves digests on several threads at once, each digest on one thread at a time.
class Sha256 {
public:
    Sha256();  // raises SetupError when the system cannot hash
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    std::string Hex(const std::string& bytes) const;

    // The digest of bytes given piece by piece, such as a file as it is copied.
    class Digest {
    public:
        ~Digest();
        Digest(Digest&&) noexcept;
        Digest& operator=(Digest&&) noexcept;
        void Add(const void* data, std::size_t size);
        // The digest of everything added; the digest starts again empty. Raises SetupError.
        std::string Hex();

    private:
        friend class Sha256;
        struct State;
        explicit Digest(std::unique_ptr<State> state);
        std::unique_ptr<State> state_;
    };
    Digest Start() const;  // raises SetupError when the system cannot hash

private:
    struct Provider;
    std::unique_ptr<Provider> provider_;
};

}  // namespace zelph
