// One-file setups crafted from the sample's program: a payload laid out as the builder lays it,
// with a right table and hash, holding whatever the caller says. Anyone can make these (a hash
// is no signature), so the program must judge what they hold.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/formats/pe_image.h"
#include "engine/medium/payload.h"

namespace zelph::test {

// A one-file setup's bytes, its table and where the table lies.
struct Program {
    std::string bytes;
    ResourceBytes slot;
    PayloadTable table;
};

Program ReadProgram(const std::string& path);

// Bytes compressed into one Zstandard frame, with a checksum of its content unless told not to.
std::string Compressed(const std::string& bytes, bool checksum = true);

// Files, by name and bytes, in stream order.
using Parts = std::vector<std::pair<std::string, std::string>>;

// A small medium whose one file is `source`: Source.inf names it and Target.inf installs it as
// D:\Evil\a.txt.
Parts CraftedMedium(const std::string& source);

// `parts` as a crafted payload would carry them, all in frame 0: hash, table and frame right, so
// only what the index and the files say can be refused; `grow` adds to the last file's size in
// the index; without `checksum` the frame carries none of its content.
std::string Crafted(const Program& program, const Parts& parts, std::uint64_t grow = 0, bool checksum = true);

}  // namespace zelph::test
