/*
 * Hashes a whole string in one go through the Windows CNG interface and spells the digest in
 * hexadecimal. The provider is opened for each call and closed by its owner on every way out,
 * while the hash object is released by hand before any failure is thrown.
 */
#include "engine/system/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "engine/system/errors.h"

namespace zelph {

namespace {

class Algorithm {
public:
    Algorithm()
    {
        // When this throws, the destructor does not run, so no unopened handle is closed.
        if (BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
            throw SetupError("The system cannot compute SHA-256");
    }
    ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

std::string Sha256Hex(const std::string& bytes)
{
    Algorithm sha256;
    std::vector<UCHAR> digest(32);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    // Create, feed and finish: the one-call form exists only from Windows 10 on.
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The chain stops at the first failing step; hash stays null if creation failed.
    const bool done =
        BCryptCreateHash(sha256.Get(), &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
        BCryptHashData(hash, data, static_cast<ULONG>(bytes.size()), 0) == 0 &&
        BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
    if (hash) BCryptDestroyHash(hash);
    if (!done) throw SetupError("The system cannot compute SHA-256");
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (UCHAR byte : digest) {
        // High half first: 0xAF becomes "af".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace zelph
