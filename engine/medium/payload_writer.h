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
    std::uint64_t bytes = 0;       // the medium's files, uncompressed
    std::uint64_t payload = 0;     // compressed
    std::uint64_t frames = 0;
    std::uint64_t size = 0;        // the whole one-file setup
};

// The compression level of the frames (Zstandard's scale).
inline constexpr int kOneFileLevel = 19;

// Writes `program` (a Setup.exe without a payload) followed by every file `medium` names in
// `names`, in that order, compressed, to `target`: into a new file beside it first, put in place
// only when whole. Raises EInOutError, or SetupError when `program` has no payload table.
OneFileResult WriteOneFile(const std::string& program, const MediumSource& medium,
                           const std::vector<std::string>& names, const std::string& target);

// What a one-file setup carries of a medium: its six files, then every source Source.inf names,
// each once, in the order of the rows (the order the installation reads them in).
std::vector<std::string> MediumFileNames(const Medium& medium);

}  // namespace zelph
