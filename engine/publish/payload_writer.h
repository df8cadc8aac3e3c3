// Writing a one-file setup: the program's image with its payload table filled, followed by the
// medium compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/medium/medium.h"
#include "engine/medium/medium_source.h"

namespace zelph {

struct OneFileResult {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;    // the medium's files, uncompressed
    std::uint64_t payload = 0;  // compressed, with the index
    std::uint64_t size = 0;     // the whole one-file setup
};

// Zstandard's level for the payload (with the stream's window, kLargestWindowLog). Chosen by
// measurement: see "One file" in docs/vendors.md.
inline constexpr int kOneFileLevel = 22;
// The level of a fast build (/FAST), for a vendor's edit-build-try loop: the same window and the
// same format, a fraction of the time, more bytes. Measured: see "One file" in docs/vendors.md.
inline constexpr int kFastOneFileLevel = 3;

// What a one-file setup carries of a medium, by name, in stream order.
struct MediumFiles {
    std::vector<std::string> description;  // the lists, licence, logo and shortcut template
    std::vector<std::string> product;       // every source Source.inf names, once, in row order
};
MediumFiles MediumFileNames(const Medium& medium);

// Writes `program` (a Setup.exe without a payload) followed by `files` of `medium`, compressed,
// to `target`: into a new file beside it first, put in place only when whole. Raises
// EInOutError, or SetupError when `program` has no payload table or the description files are
// larger than a decoder may hold. The setup gets `stamp`. The product's files are compressed by
// `workers` threads, or one per processor for 0, at `level`; the bytes are the same for any count.
OneFileResult WriteOneFile(const std::string& program, const MediumSource& medium, const MediumFiles& files,
                           const std::string& target, PackedStamp stamp = kNoStamp, int workers = 0,
                           int level = kOneFileLevel);

// Checks that the one-file setup at `path` finds its whole payload as it will when it runs: its
// table, the payload's length and hash. Raises SetupError with what is wrong.
void CheckOneFile(const std::string& path);

}  // namespace zelph
