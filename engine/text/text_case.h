// Upper and lower case of names, as Windows compares file names: without regard to case, in
// every script, the same on every machine whatever its language.
#pragma once

#include <string>

namespace zelph {

std::string ToUpper(std::string text);
std::string ToLower(std::string text);
// Whether two names are the same when case is not regarded.
bool SameText(const std::string& a, const std::string& b);

}  // namespace zelph
