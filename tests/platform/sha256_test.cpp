#include "engine/platform/sha256.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A file copied in pieces is hashed in pieces: the digest must be the whole one, and a digest
// that gave its hex starts again, as the copy uses one for file after file.
TEST(Sha256, DigestInPiecesIsTheWholeDigestAndStartsAgain)
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
    const Sha256 hashing;
    Sha256::Digest digest = hashing.Start();
    for (std::size_t at = 0; at < bytes.size(); at += 65537) digest.Add(bytes.data() + at, std::min<std::size_t>(65537, bytes.size() - at));
    EXPECT_EQ(digest.Hex(), Sha256Hex(bytes));
    digest.Add("abc", 3);
    EXPECT_EQ(digest.Hex(), Sha256Hex("abc"));
    EXPECT_EQ(digest.Hex(), Sha256Hex(""));
}

}  // namespace
}  // namespace zelph
