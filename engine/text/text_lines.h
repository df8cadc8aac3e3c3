// Splitting a text file into the rows of a list, shared by every list of the medium.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelph {

// A row ends at LF, at CR, or at CR LF (one break; LF CR is two). A NUL ends the text. A last
// row without a break counts; the empty text after the last break adds none. Empty rows,
// blanks and tabs stay; rows keep their order.
std::vector<std::string> SplitRows(std::string_view text);
// The fields of one line between its tabs, as the install record and the upgrade's journal write
// them: "a\tb" gives "a" and "b", "" one empty field.
std::vector<std::string> TabFields(std::string_view line);

}  // namespace zelph
