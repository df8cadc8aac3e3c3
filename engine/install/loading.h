// Loading the medium: the licence, the logo, the three lists, the product's name and the size of
// everything listed.
#pragma once

namespace zelph {

struct Installation;

// Runs when the setup window is shown. A failing step ends the sequence there; what was loaded
// before it stays.
void LoadManifest(Installation& run);

}  // namespace zelph
