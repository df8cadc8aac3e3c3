/*
 * Computes SHA-256 through Windows' bcrypt.dll, loaded at run time, and returns digests as
 * lower-case hex. A Sha256 holds one Algorithm with the open provider; whole strings go through
 * its Hex, streamed data through the Digest that Start returns, fed by Add and ended by Hex. Both
 * ways run Create, Feed and Finish on a hash handle; Feed destroys that handle when it fails,
 * Finish in either case. A Digest keeps a reference to the Algorithm of the Sha256 that started
 * it, so that Sha256 must outlive it.
 */
#include "engine/platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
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
        // Throwing here leaves the constructor unfinished, so the destructor does not run and no
        // unopened handle is closed.
        if (status != 0)
            throw SetupError("The system cannot compute SHA-256 (status " + std::to_string(status) + ")");
    }
    ~Algorithm() { close_(handle_, 0); }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    // Create, feed and finish: the one-call form exists only from Windows 10 on.
    std::vector<UCHAR> Digest(const std::string& bytes) const
    {
        BCRYPT_HASH_HANDLE hash = Create();
        Feed(hash, bytes.data(), bytes.size());
        return Finish(hash);
    }

    // Given no buffer for the hash object, bcrypt allocates one itself and BCryptDestroyHash frees
    // it, so the caller must end the handle with Finish or Destroy, unless Feed has failed on it.
    BCRYPT_HASH_HANDLE Create() const
    {
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (const NTSTATUS status = create_(handle_, &hash, nullptr, 0, nullptr, 0, 0); status != 0) Fail(status);
        return hash;
    }
    // Large inputs in pieces a ULONG can count.
    void Feed(BCRYPT_HASH_HANDLE hash, const void* data, std::size_t size) const
    {
        auto* at = static_cast<const UCHAR*>(data);
        while (size > 0) {
            // At most 1 GiB goes in per call: 2.5 GiB takes pieces of 1, 1 and 0.5 GiB. A size of
            // 0 skips the loop and leaves the hash as it was.
            const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
            if (const NTSTATUS status = hashData_(hash, const_cast<PUCHAR>(at), piece, 0); status != 0) {
                destroy_(hash);
                Fail(status);
            }
            at += piece;
            size -= piece;
        }
    }
    // Ends and destroys `hash`.
    std::vector<UCHAR> Finish(BCRYPT_HASH_HANDLE hash) const
    {
        std::vector<UCHAR> digest(32);
        const NTSTATUS status = finish_(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
        // Destroyed before the status is looked at, so a failed finish does not leak the handle.
        destroy_(hash);
        if (status != 0) Fail(status);
        return digest;
    }
    void Destroy(BCRYPT_HASH_HANDLE hash) const { destroy_(hash); }

    [[noreturn]] static void Fail(NTSTATUS status)
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
        throw SetupError(std::string("The system cannot compute SHA-256 (status ") + code + ")");
    }

private:
    // Declared first: the library is loaded before the pointers are looked up in it, and unloaded
    // only after the destructor has closed the provider.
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
        // High half first: 0xAF becomes "af", and a digest of 32 bytes gives 64 characters.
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

// Owns its hash object: made in place, never copied.
struct Sha256::Digest::State {
    explicit State(const Algorithm& from) : algorithm(from), hash(from.Create()) {}
    const Algorithm& algorithm;
    BCRYPT_HASH_HANDLE hash;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (hash) algorithm.Destroy(hash);
    }
};

Sha256::Digest::Digest(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Digest::~Digest() = default;
Sha256::Digest::Digest(Digest&&) noexcept = default;
Sha256::Digest& Sha256::Digest::operator=(Digest&&) noexcept = default;

void Sha256::Digest::Add(const void* data, std::size_t size)
{
    // The handle is null after Hex or a failed Add, so the next Add begins a new digest; bytes fed
    // before that do not count.
    if (!state_->hash) state_->hash = state_->algorithm.Create();
    const BCRYPT_HASH_HANDLE hash = state_->hash;
    state_->hash = nullptr;  // a failing feed destroys it
    state_->algorithm.Feed(hash, data, size);
    state_->hash = hash;
}

std::string Sha256::Digest::Hex()
{
    if (!state_->hash) state_->hash = state_->algorithm.Create();
    const BCRYPT_HASH_HANDLE hash = state_->hash;
    // Finish destroys the handle even when it throws; cleared first, ~State cannot destroy it
    // again.
    state_->hash = nullptr;
    return HexOf(state_->algorithm.Finish(hash));
}

Sha256::Digest Sha256::Start() const
{
    return Digest(std::make_unique<Digest::State>(provider_->algorithm));
}

std::string Sha256Hex(const std::string& bytes)
{
    return Sha256().Hex(bytes);
}

}  // namespace zelph
