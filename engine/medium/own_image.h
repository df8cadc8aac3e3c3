// The running setup program's own payload: its table, found through the system's resource
// calls, and its image without what follows it.
#pragma once

#include <string>

#include "engine/medium/payload.h"

namespace zelph {

// The table in this program's own image; absent when it carries no payload.
PayloadTable OwnPayloadTable();

// This program's own image without its payload (the table emptied), read from its file.
std::string OwnImageWithoutPayload();

}  // namespace zelph
