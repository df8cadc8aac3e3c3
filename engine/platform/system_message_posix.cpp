/*
 * Turns errno values into text with strerror, adding the number; LastSystemMessage must run before
 * another call changes errno.
 */
#include <cerrno>
#include <cstring>

#include "engine/core/errors.h"

namespace zelph {

std::string SystemMessage(unsigned long code)
{
    return std::string(std::strerror(static_cast<int>(code))) + " (error " + std::to_string(code) + ")";
}

std::string LastSystemMessage()
{
    return SystemMessage(static_cast<unsigned long>(errno));
}

}  // namespace zelph
