/*
 * Keeps only the ASCII letters and digits of a product name, so "Zelph Demo 2" with ".TXT" gives
 * "ZelphDemo2.txt"; a name without any becomes "Product".
 */
#include "engine/formats/prog_id.h"

#include "engine/text/text_case.h"

namespace zelph {

std::string ProgIdStem(const std::string& productName)
{
    std::string stem;
    for (char c : productName)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) stem += c;
    return (stem.empty() ? "Product" : stem) + ".";
}

std::string ProgIdFor(const std::string& productName, const std::string& extension)
{
    return ProgIdStem(productName) + ToLower(extension.substr(extension.starts_with('.') ? 1 : 0));
}

}  // namespace zelph
