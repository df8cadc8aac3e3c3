// Numbers as a locale writes them: the one thing of a language the system knows better than
// its table.
#pragma once

#include <string>

namespace zelph {

// `digits` (a whole number) grouped as `locale` ("de-DE") writes numbers, or as the person's
// own locale where it writes the same language (de-AT keeps Austria's format); `digits` as they
// are where the system cannot say.
std::string LocaleNumber(const std::string& digits, const std::string& locale);

}  // namespace zelph
