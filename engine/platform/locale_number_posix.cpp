// Numbers where the system keeps no Windows locale: as they are. The builder speaks English,
// whose table writes its numbers so on every system.
#include "engine/text/locale_number.h"

namespace zelph {

std::string LocaleNumber(const std::string& digits, const std::string&)
{
    return digits;
}

}  // namespace zelph
