// Programs read by their published layout: the version strings are the ones the system's own
// version calls read, for Windows' programs and ours; the resource and the processor are found in
// 64-bit programs; bytes cut short or bent are refused with a reason, never read past.
#include "engine/formats/pe_image.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/formats/version_info.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

// The system's reading of a program's version strings, through version.dll.
class SystemVersionReader {
public:
    // Searching System32 alone keeps a version.dll that lies beside the test program from being
    // loaded in place of the system's.
    SystemVersionReader() : library_(LoadLibraryExW(L"version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
    {
        if (!library_) throw std::runtime_error("cannot load version.dll: " + SystemMessage(GetLastError()));
        // GetProcAddress returns one general function pointer type; going through void* avoids
        // compiler warnings about casting between unlike function types.
        size_ = reinterpret_cast<decltype(size_)>(reinterpret_cast<void*>(GetProcAddress(library_, "GetFileVersionInfoSizeW")));
        info_ = reinterpret_cast<decltype(info_)>(reinterpret_cast<void*>(GetProcAddress(library_, "GetFileVersionInfoW")));
        query_ = reinterpret_cast<decltype(query_)>(reinterpret_cast<void*>(GetProcAddress(library_, "VerQueryValueW")));
        if (!size_ || !info_ || !query_)
            throw std::runtime_error("version.dll lacks its version calls: " + SystemMessage(GetLastError()));
    }
    ~SystemVersionReader() { FreeLibrary(library_); }

    // Gives three empty strings when the file has no version block or cannot be read, so the two
    // cases look alike to the caller.
    ProgramVersion Read(const std::string& path) const
    {
        DWORD ignored = 0;
        const std::wstring file = Wide(path);
        const DWORD size = size_(file.c_str(), &ignored);
        if (size == 0) return {};
        std::vector<char> block(size);
        if (!info_(file.c_str(), 0, size, block.data())) return {};
        WORD* translation = nullptr;
        UINT length = 0;
        // This table is asked when the file names no translation. Otherwise the first entry, two
        // 16-bit words and so at least 4 bytes, replaces it: 0x0409 and 0x04b0 give "040904b0".
        // Further entries are not tried.
        wchar_t table[16] = L"040904b0";
        if (query_(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
            length >= 4)
            swprintf(table, 16, L"%04x%04x", translation[0], translation[1]);
        const auto value = [&](const wchar_t* name) {
            wchar_t* text = nullptr;
            UINT chars = 0;
            const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
            if (!query_(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars) || !text) return std::string();
            // The text points into block, so it is copied out before block goes. The count can
            // include the closing null, which wcsnlen leaves off.
            return Utf8(std::wstring_view(text, wcsnlen(text, chars)));
        };
        ProgramVersion version{value(L"ProductVersion"), value(L"CompanyName"), value(L"FileDescription")};
        // FileVersion stands in only when ProductVersion is missing or empty; VersionOf has to
        // make the same choice to agree.
        if (version.version.empty()) version.version = value(L"FileVersion");
        return version;
    }

private:
    HMODULE library_;
    DWORD(WINAPI* size_)(LPCWSTR, LPDWORD) = nullptr;
    BOOL(WINAPI* info_)(LPCWSTR, DWORD, DWORD, LPVOID) = nullptr;
    BOOL(WINAPI* query_)(LPCVOID, LPCWSTR, LPVOID*, PUINT) = nullptr;
};

std::string SystemFolder()
{
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    return Utf8(folder);
}

TEST(VersionOf, ReadsWhatTheSystemReads)
{
    const SystemVersionReader system;
    std::vector<std::string> programs = {test::BuildFolder() + "\\tools\\Demo.exe", test::BuildFolder() + "\\Setup.exe",
                                         test::BuildFolder() + "\\tests\\pe_image_test.exe"};
    // These come from the running Windows, so their versions differ between machines; the test
    // compares two readings instead of fixed strings.
    for (const char* name : {"notepad.exe", "kernel32.dll", "shell32.dll", "comctl32.dll", "msi.dll", "user32.dll"})
        programs.push_back(SystemFolder() + "\\" + name);
    int withVersion = 0;
    for (const std::string& program : programs) {
        const ProgramVersion expected = system.Read(program);
        const ProgramVersion read = VersionOf(test::ReadBytes(program));
        EXPECT_EQ(read.version, expected.version) << program;
        EXPECT_EQ(read.company, expected.company) << program;
        EXPECT_EQ(read.description, expected.description) << program;
        withVersion += !expected.version.empty();
    }
    // Two empty readings also compare equal, so the loop alone would pass if nothing were ever
    // found. Six of the nine programs must have a version.
    EXPECT_GE(withVersion, 6) << "the table holds programs with versions, not only ones without";
}

TEST(VersionOf, ReadsAProgramWithoutOneAsEmpty)
{
    const ProgramVersion read = VersionOf(test::ReadBytes(test::BuildFolder() + "\\tests\\pe_image_test.exe"));
    // The joined text is empty only if all three strings are.
    EXPECT_EQ(read.version + read.company + read.description, "");
}

TEST(PeImage, BytesCutShortOrBentAreRefusedNeverReadPast)
{
    const std::string demo = test::ReadBytes(test::BuildFolder() + "\\tools\\Demo.exe");
    // The undamaged program must read well first, so that the refusals below come from the damage.
    EXPECT_EQ(MachineOf(demo), "x64");
    // The cuts leave nothing, the two letters "MZ", the 64-byte DOS header alone, a little more,
    // half the file, and all but its last byte.
    for (const std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{0x40}, std::size_t{300}, demo.size() / 2,
                                   demo.size() - 1}) {
        const std::string cut = demo.substr(0, size);
        try {
            VersionOf(cut);  // a resource cut off is no version, or a refusal
        } catch (const SetupError& error) {
            // Returning normally passes too; a SetupError must carry this reason, and another
            // exception type would fail the test.
            EXPECT_NE(std::string(error.what()).find("Not a Windows program"), std::string::npos) << error.what();
        }
    }
    std::string bent = demo;
    bent[0x3C] = '\x7F';  // the PE header's offset past the end
    // The four bytes make 0x7F7F7F7F, which is about 2 GB and stays positive even as a signed
    // 32-bit number.
    bent[0x3D] = bent[0x3E] = bent[0x3F] = '\x7F';
    EXPECT_THROW(MachineOf(bent), SetupError);
    EXPECT_THROW(VersionOf(bent), SetupError);
    // At 19 bytes the text ends before 0x3C, so the offset field itself is absent.
    EXPECT_THROW(MachineOf("MZ but nothing else"), SetupError);
}

}  // namespace
}  // namespace zelph
