// The simple case mappings of the Unicode Character Database, generated into the build
// (tools/build/embed-case): each character that has another case, sorted by character.
#pragma once

#include <cstddef>

namespace zelph {

struct CaseMapping {
    char32_t from;
    char32_t to;
};

extern const CaseMapping kUpperCase[];
extern const std::size_t kUpperCaseSize;
extern const CaseMapping kLowerCase[];
extern const std::size_t kLowerCaseSize;

}  // namespace zelph
