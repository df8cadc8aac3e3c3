/*
 * Reads a program's version strings by loading version.dll at run time and copying the file's
 * version resource into a buffer. The resource's own language list picks the string table, and
 * each value is then looked up in that table by name. A file without a readable resource gives
 * empty fields, and so does each string that is absent.
 */
#include "engine/system/version_info.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "engine/system/system_library.h"
#include "engine/system/text_encoding.h"

namespace zelph {

namespace {

// version.dll is no Known DLL: linked, the loader would look for it beside the program first.
struct VersionLibrary {
    // Must stay the first member: members are initialized in order of declaration, and the
    // pointers below are looked up in it.
    SystemLibrary library{L"version.dll"};
    decltype(GetFileVersionInfoSizeW)* infoSize =
        library.Find<decltype(GetFileVersionInfoSizeW)>("GetFileVersionInfoSizeW");
    decltype(GetFileVersionInfoW)* info = library.Find<decltype(GetFileVersionInfoW)>("GetFileVersionInfoW");
    decltype(VerQueryValueW)* query = library.Find<decltype(VerQueryValueW)>("VerQueryValueW");
};

// Laid out as the resource stores each entry of its language list, since the query result is read
// straight through this type.
struct Translation {
    WORD language;
    WORD codePage;
};

std::string StringValue(const VersionLibrary& version, const std::vector<char>& block, const Translation& translation,
                        const char* name)
{
    char query[64];
    // US English in Unicode gives \StringFileInfo\040904b0\ProductVersion, as 1200 is 04b0 in
    // hexadecimal. The longest name asked for makes 40 characters, within the 64.
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation.language,
                  translation.codePage, name);
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!version.query(block.data(), Wide(query).c_str(), reinterpret_cast<void**>(&text), &length) || !text)
        return "";
    // The text lies inside block and its length may count the terminator, so the copy stops at the
    // first null.
    return Utf8(std::wstring_view(text, wcsnlen(text, length)));
}

}  // namespace

ProgramVersion ReadProgramVersion(const std::string& path)
{
    const VersionLibrary library;
    DWORD ignored = 0;
    const std::wstring file = Wide(path);
    const DWORD size = library.infoSize(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!library.info(file.c_str(), 0, size, block.data())) return {};
    // The first language the resource has strings for; US English in Unicode when it names none.
    Translation translation{0x0409, 1200};
    Translation* listed = nullptr;
    UINT length = 0;
    // The length is in bytes, so one full pair needs 4; of a longer list only the first pair is
    // used.
    if (library.query(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&listed),
                       &length) && listed && length >= sizeof(Translation))
        translation = *listed;
    ProgramVersion version;
    version.version = StringValue(library, block, translation, "ProductVersion");
    if (version.version.empty()) version.version = StringValue(library, block, translation, "FileVersion");
    version.company = StringValue(library, block, translation, "CompanyName");
    version.description = StringValue(library, block, translation, "FileDescription");
    return version;
}

}  // namespace zelph
