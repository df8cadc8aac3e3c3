// One language table: the texts a person sees, in one language, and how they are written (the
// reading direction, the number format). English is the table every other one translates and
// the one the log is written in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/message.h"

namespace zelph {

class Language {
public:
    // Reads a table (languages/<code>.txt); a line it cannot read raises a SetupError naming the
    // file and the line. A key the table lacks is said in English.
    static Language Parse(std::string_view fileName, std::string_view text);

    const std::string& Code() const { return code_; }          // "de", "pt-BR", "zh-Hans"
    const std::string& Name() const { return name_; }          // in its own words: "Deutsch"
    const std::string& InnoName() const { return innoName_; }  // "german", as scripts pass it
    bool RightToLeft() const { return rightToLeft_; }
    // The windows' font for the language's script; empty: the design's own.
    const std::string& FontFace() const { return fontFace_; }
    // The text of a key as the table writes it, names unfilled; empty where the table has none.
    const std::string& Raw(Text text) const { return texts_[static_cast<unsigned>(text)]; }

    std::string Say(const Message& message) const;
    // A count as the language writes numbers (its locale's digit grouping), or plain digits.
    std::string Number(std::int64_t value) const;

private:
    std::string code_, name_, innoName_, locale_, fontFace_;
    bool rightToLeft_ = false;
    std::array<std::string, kTextCount> texts_;
};

// The English table.
const Language& English();

// The names a text fills, in their order: {"product", "path"}.
std::vector<std::string> NamesIn(std::string_view text);

}  // namespace zelph
