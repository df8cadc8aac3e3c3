// The logo a medium gets when the vendor gives none: the product's name in large letters on
// white in a blue frame. Drawn from glyphs the program carries, so that every builder on every
// system writes the same bytes for the same name.
#pragma once

#include <string>

namespace zelph {

// `name` drawn as a 24-bit Windows bitmap file the size of the setup window's picture. Letters
// are doubled in size where the name fits so; a name too long even at their own size ends in
// an ellipsis.
std::string PlainLogoFile(const std::string& name);

}  // namespace zelph
