#include "engine/system/version_info.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace zelph {

namespace {

struct Translation {
    WORD language;
    WORD codePage;
};

std::string StringValue(const std::vector<char>& block, const Translation& translation,
                        const char* name)
{
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation.language,
                  translation.codePage, name);
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&text), &length) || !text)
        return "";
    return std::string(text, strnlen(text, length));
}

}  // namespace

ProgramVersion ReadProgramVersion(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return {};
    // The first language the resource has strings for; US English in Unicode when it names none.
    Translation translation{0x0409, 1200};
    Translation* listed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&listed),
                       &length) && listed && length >= sizeof(Translation))
        translation = *listed;
    ProgramVersion version;
    version.version = StringValue(block, translation, "ProductVersion");
    if (version.version.empty()) version.version = StringValue(block, translation, "FileVersion");
    version.company = StringValue(block, translation, "CompanyName");
    version.description = StringValue(block, translation, "FileDescription");
    return version;
}

}  // namespace zelph
