// The program's image without the payload a one-file setup carries after it: what the
// uninstaller, an extracted medium and the next one-file setup are made from.
#pragma once

#include <string>

namespace zelph {

// A copy of a program's image without its payload: the table emptied, nothing after the image.
// What the uninstaller and an extracted medium get.
std::string ImageWithoutPayload(const std::string& programBytes);

}  // namespace zelph
