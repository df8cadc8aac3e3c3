#include "engine/platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/platform/system_library.h"

namespace zelph {

namespace {

// bcrypt.dll is no Known DLL: linked, the loader would look for it beside the program first.
class Algorithm {
public:
    Algorithm()
        : bcrypt_(L"bcrypt.dll"),
          create_(bcrypt_.Find<decltype(BCryptCreateHash)>("BCryptCreateHash")),
          hashData_(bcrypt_.Find<decltype(BCryptHashData)>("BCryptHashData")),
          finish_(bcrypt_.Find<decltype(BCryptFinishHash)>("BCryptFinishHash")),
          destroy_(bcrypt_.Find<decltype(BCryptDestroyHash)>("BCryptDestroyHash")),
          close_(bcrypt_.Find<decltype(BCryptCloseAlgorithmProvider)>("BCryptCloseAlgorithmProvider"))
    {
        const auto open = bcrypt_.Find<decltype(BCryptOpenAlgorithmProvider)>("BCryptOpenAlgorithmProvider");
        const NTSTATUS status = open(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        if (status != 0)
            throw SetupError("The system cannot compute SHA-256 (status " + std::to_string(status) + ")");
    }
    ~Algorithm() { close_(handle_, 0); }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    // Create, feed and finish: the one-call form exists only from Windows 10 on.
    std::vector<UCHAR> Digest(const std::string& bytes) const
    {
        std::vector<UCHAR> digest(32);
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        BCRYPT_HASH_HANDLE hash = nullptr;
        const bool done =
            create_(handle_, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
            hashData_(hash, data, static_cast<ULONG>(bytes.size()), 0) == 0 &&
            finish_(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
        if (hash) destroy_(hash);
        if (!done) throw SetupError("The system cannot compute SHA-256");
        return digest;
    }

private:
    SystemLibrary bcrypt_;
    decltype(BCryptCreateHash)* create_;
    decltype(BCryptHashData)* hashData_;
    decltype(BCryptFinishHash)* finish_;
    decltype(BCryptDestroyHash)* destroy_;
    decltype(BCryptCloseAlgorithmProvider)* close_;
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};


std::string HexOf(const std::vector<UCHAR>& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (UCHAR byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace

struct Sha256::Provider {
    Algorithm algorithm;
};

Sha256::Sha256() : provider_(std::make_unique<Provider>()) {}

Sha256::~Sha256() = default;

std::string Sha256::Hex(const std::string& bytes) const
{
    return HexOf(provider_->algorithm.Digest(bytes));
}

std::string Sha256Hex(const std::string& bytes)
{
    return Sha256().Hex(bytes);
}

}  // namespace zelph
