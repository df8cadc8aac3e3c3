// /EXTRACT: the medium a one-file setup carries, written out as a loose medium folder for
// administrators who repackage it.
#pragma once

#include <string>

#include "engine/medium/payload_source.h"

namespace zelph {

// Writes every file of the payload with its stamp, and `programImage` as Setup.exe, into a new
// folder beside `folder`, then puts it in place of whatever stood there: never half a medium.
// Raises EInOutError.
void ExtractMedium(const PayloadSource& source, const std::string& programImage,
                   const std::string& folder);

}  // namespace zelph
