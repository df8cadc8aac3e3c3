// The language tables as the build embeds them (tools/build/embed-languages, from languages/*.txt).
#pragma once

#include <span>
#include <string_view>

namespace zelph {

struct LanguageFile {
    std::string_view name;  // "de.txt"
    std::string_view text;  // the file as written, UTF-8
};

// Every table the programs carry, English first.
std::span<const LanguageFile> LanguageFiles();
// The names of `Text`'s values, in their order: the keys of the English table.
std::span<const std::string_view> TextKeys();

}  // namespace zelph
