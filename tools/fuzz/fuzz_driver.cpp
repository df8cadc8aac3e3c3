// Crafted one-file setups against the program, as anyone who can recompute a hash could make
// them: names, sizes, counts, frames, stream bytes and the medium's own files changed at random
// from the sample's, each with a right table and hash. Every case runs through /CHECK and an
// unattended installation, and is judged on what the program promises:
//   - it ends by itself with one of its exit codes (0, 1, 3, 4, 7), never a crash;
//   - it holds less than 200 MiB at its peak;
//   - what /CHECK approves installs (exit 0 after a check that said 0);
//   - a refused or failed installation leaves nothing: no file on the drive, no entry, no
//     shortcut; an installation that ended with 0 is removed by its own entry to nothing;
//   - nothing is ever written outside the drive it installs to.
// Usage (under Wine, from tools/wine/wine-test): fuzz_driver <cases> [seed]. Prints each finding and
// a summary per kind of change; exits 1 when something was found.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/crafted_payload.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace {

using namespace zelph;
using test::Parts;

const char kCase[] = "E:\\fuzz\\Case Setup.exe";
const char kEntries[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::size_t kMemoryLimit = std::size_t{200} << 20;

// The cases' chance, from the seed: the same seed makes the same cases.
class Chance {
public:
    explicit Chance(unsigned seed) : generator_(seed) {}
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(generator_); }

private:
    std::mt19937 generator_;
};

// Names that Windows refuses, changes or treats as devices, and names that climb or wander.
std::string OddName(Chance& chance)
{
    static const char* const kNames[] = {"CON",    "nul.txt", "COM1",  "LPT9.dat", "a.",      "a ",
                                         ". .",    "..",      "...",   "",         "a\\..\\..\\b",
                                         "C:\\x",  "\\\\s\\x", "a:b",  "a\tb",     "Evil",    "evil\\a.txt",
                                         "EVIL\\A.TXT", "Install Record.txt", "Unset.exe"};
    std::string name = kNames[chance.Pick(sizeof kNames / sizeof *kNames)];
    if (chance.Pick(4) == 0) name += std::string(static_cast<std::size_t>(250 + chance.Pick(60)), 'n');
    if (chance.Pick(6) == 0) name += static_cast<char>(0x80 + chance.Pick(0x80));
    return name;
}

// One kind of change, made to a small well-formed medium (or to the sample's own bytes).
struct Kind {
    const char* name;
    std::function<std::string(const test::Program&, Chance&)> make;
};

Parts Medium()
{
    return test::CraftedMedium("evil.txt");
}

std::string& PartOf(Parts& parts, const std::string& name)
{
    for (auto& [part, bytes] : parts)
        if (part == name) return bytes;
    return parts.back().second;
}

std::string WithHashOf(const test::Program& program, std::string bytes)
{
    // The payload's table with its hash made right again for whatever the bytes now hold.
    PayloadTable table = program.table;
    PayloadHash hash;
    hash.Add(bytes.data() + table.offset, table.size);
    table.hash = hash.Value();
    bytes.replace(program.slot.offset, kPayloadTableSize, EncodeTable(table));
    return bytes;
}

const std::vector<Kind> kKinds = {
    {"file name", [](const test::Program& p, Chance& chance) {
         Parts parts = Medium();
         const std::string name = OddName(chance);
         PartOf(parts, "Source.inf") = name + "\r\n";
         parts.back().first = name;
         return test::Crafted(p, parts);
     }},
    {"file size", [](const test::Program& p, Chance& chance) {
         return test::Crafted(p, Medium(), static_cast<std::uint64_t>(chance.Pick(3) == 0 ? 1u << chance.Pick(31) : chance.Pick(64)));
     }},
    {"product name", [](const test::Program& p, Chance& chance) {
         Parts parts = Medium();
         const std::string name = OddName(chance);
         PartOf(parts, "Folders.inf") = name + "\r\n";
         PartOf(parts, "Target.inf") = name + "\\a.txt\r\n";
         return test::Crafted(p, parts);
     }},
    {"target rows", [](const test::Program& p, Chance& chance) {
         Parts parts = Medium();
         std::string rows;
         for (int i = chance.Pick(4) + 1; i > 0; --i) rows += (chance.Pick(2) ? "Evil\\" : "") + OddName(chance) + "\r\n";
         PartOf(parts, "Target.inf") = rows;
         PartOf(parts, "Source.inf") = std::string("evil.txt\r\n") + (chance.Pick(2) ? "evil.txt\r\nevil.txt\r\n" : "");
         return test::Crafted(p, parts);
     }},
    {"folder rows", [](const test::Program& p, Chance& chance) {
         Parts parts = Medium();
         PartOf(parts, "Folders.inf") = "Evil\r\nEvil\\" + OddName(chance) + "\r\n" + (chance.Pick(2) ? OddName(chance) + "\r\n" : "");
         return test::Crafted(p, parts);
     }},
    {"counts", [](const test::Program& p, Chance& chance) {
         Parts parts = Medium();
         std::string bytes = test::Crafted(p, parts);
         test::Program crafted{bytes, p.slot, DecodeTable(bytes.substr(p.slot.offset, p.slot.size))};
         PayloadTable table = crafted.table;
         (chance.Pick(2) ? table.fileCount : table.frameCount) += static_cast<std::uint64_t>(chance.Pick(5)) - 2;
         if (chance.Pick(3) == 0) table.totalBytes += static_cast<std::uint64_t>(chance.Pick(9)) - 4;
         bytes.replace(p.slot.offset, kPayloadTableSize, EncodeTable(table));
         return bytes;
     }},
    {"stream bytes", [](const test::Program& p, Chance& chance) {
         std::string bytes = p.bytes;
         for (int i = chance.Pick(3) + 1; i > 0; --i)
             bytes[p.table.offset + static_cast<std::uint64_t>(chance.Pick(static_cast<int>(p.table.size)))] ^=
                 static_cast<char>(1 << chance.Pick(8));
         return WithHashOf(p, bytes);
     }},
    {"medium files", [](const test::Program& p, Chance& chance) {
         Parts parts = Medium();
         static const char* const kFiles[] = {"License.txt", "Logo.bmp", "Icon.inf", "Target.inf", "Source.inf", "Folders.inf"};
         std::string& bytes = PartOf(parts, kFiles[chance.Pick(6)]);
         const int length = chance.Pick(3) == 0 ? 5'000'000 : chance.Pick(200);
         bytes.clear();
         for (int i = 0; i < length; ++i) bytes += static_cast<char>(chance.Pick(3) == 0 ? '\n' : chance.Pick(256));
         if (chance.Pick(2) == 0) bytes = "BM" + bytes;
         return test::Crafted(p, parts);
     }},
};

struct Run {
    int code;
    std::size_t peak;
    std::string said;
};

Run Start(const std::string& arguments)
{
    test::SetupDriver setup(test::OtherProgram{std::string("\"") + kCase + "\" " + arguments}, "E:\\fuzz");
    const int code = setup.WaitForExit(std::chrono::seconds(60));
    if (code == -1) setup.Kill();
    setup.WaitForStartedPrograms();
    return {code, code == -1 ? 0 : setup.PeakWorkingSet(), setup.Output()};
}

std::vector<std::string> Entries()
{
    HKEY key;
    std::vector<std::string> names;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(kEntries).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[512];
    for (DWORD i = 0;; ++i) {
        DWORD size = 512;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(Utf8(std::wstring_view(name, size)));
    }
    RegCloseKey(key);
    return names;
}

// What lies where nothing of a product may stay, as one list.
std::set<std::string> Traces(const std::vector<std::string>& entriesBefore)
{
    std::set<std::string> traces;
    for (const std::string& name : test::FolderNames("D:\\")) traces.insert("D:\\" + name);
    for (const std::string& name : test::FolderNames("C:\\")) traces.insert("C:\\" + name);
    for (const std::string& name : test::FolderNames(test::ShellFolder("Desktop"))) traces.insert("desktop " + name);
    for (const std::string& name : test::FolderNames(test::ShellFolder("Programs"))) traces.insert("programs " + name);
    for (const std::string& name : Entries())
        if (std::find(entriesBefore.begin(), entriesBefore.end(), name) == entriesBefore.end())
            traces.insert("entry " + name);
    return traces;
}

bool Known(int code)
{
    return code == 0 || code == 1 || code == 3 || code == 4 || code == 7;
}

// Takes an installation away by its entry's quiet command, then anything left on D:.
void Clean(const std::vector<std::string>& entriesBefore)
{
    for (const std::string& name : Entries()) {
        if (std::find(entriesBefore.begin(), entriesBefore.end(), name) != entriesBefore.end()) continue;
        const std::string quiet = test::RegistryText(HKEY_LOCAL_MACHINE, std::string(kEntries) + "\\" + name,
                                                     "QuietUninstallString");
        if (quiet.empty() || quiet == "(missing)") continue;
        test::SetupDriver remove(test::OtherProgram{quiet}, "C:\\");
        remove.WaitForExit(std::chrono::seconds(60));
        remove.WaitForStartedPrograms();
    }
    for (const std::string& name : test::FolderNames("D:\\")) test::RemoveTree("D:\\" + name);
}

// Takes away by hand what a run left, so the next case starts as the first did.
void Forget(const std::set<std::string>& traces, const std::set<std::string>& clean)
{
    for (const std::string& trace : traces) {
        if (clean.count(trace)) continue;
        if (trace.rfind("D:\\", 0) == 0) test::RemoveTree(trace);
        if (trace.rfind("desktop ", 0) == 0) test::RemoveTree(test::ShellFolder("Desktop") + "\\" + trace.substr(8));
        if (trace.rfind("programs ", 0) == 0) test::RemoveTree(test::ShellFolder("Programs") + "\\" + trace.substr(9));
        if (trace.rfind("entry ", 0) == 0) test::DeleteKey(HKEY_LOCAL_MACHINE, std::string(kEntries) + "\\" + trace.substr(6));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 300;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 2026;
    Chance chance(seed);
    const test::Program sample = test::ReadProgram(test::BuildFolder() + "\\Zelph Demo Setup.exe");
    CreateDirectoryA("E:\\fuzz", nullptr);
    const std::vector<std::string> entriesBefore = Entries();
    const std::set<std::string> clean = Traces(entriesBefore);
    std::map<std::string, std::map<std::string, int>> summary;  // kind -> outcome -> count
    int findings = 0;
    const auto find = [&](int number, const char* kind, const std::string& what) {
        ++findings;
        std::printf("FOUND case %d (%s): %s\n", number, kind, what.c_str());
        std::fflush(stdout);
    };
    for (int number = 1; number <= cases; ++number) {
        const Kind& kind = kKinds[static_cast<std::size_t>(number) % kKinds.size()];
        test::WriteBytes(kCase, kind.make(sample, chance));
        const Run check = Start("/CHECK");
        const Run install = Start("/VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D");
        ++summary[kind.name]["check " + std::to_string(check.code) + ", install " + std::to_string(install.code)];
        for (const auto& [what, run] : {std::pair{"/CHECK", &check}, std::pair{"install", &install}}) {
            if (!Known(run->code)) find(number, kind.name, std::string(what) + " ended with " + std::to_string(run->code) + ": " + run->said);
            if (run->peak >= kMemoryLimit)
                find(number, kind.name, std::string(what) + " held " + std::to_string(run->peak >> 20) + " MiB");
        }
        if (check.code == 0 && install.code != 0)
            find(number, kind.name, "/CHECK approved what the installation refused with " + std::to_string(install.code) +
                                        ": " + install.said);
        std::set<std::string> after = Traces(entriesBefore);
        if (install.code != 0 && after != clean) {
            std::string left;
            for (const std::string& trace : after)
                if (!clean.count(trace)) left += " [" + trace + "]";
            find(number, kind.name, "a refused or failed installation left" + left);
        }
        try {
            Clean(entriesBefore);
        } catch (const std::exception& error) {
            find(number, kind.name, std::string("the removal could not run: ") + error.what());
        }
        after = Traces(entriesBefore);
        if (after != clean) {
            std::string left;
            for (const std::string& trace : after)
                if (!clean.count(trace)) left += " [" + trace + "]";
            find(number, kind.name, "the removal left" + left);
            Forget(after, clean);
        }
    }
    std::printf("\n%d cases (seed %u), %d findings\n", cases, seed, findings);
    for (const auto& [kind, outcomes] : summary)
        for (const auto& [outcome, count] : outcomes) std::printf("  %-13s %-22s %d\n", kind.c_str(), outcome.c_str(), count);
    return findings ? 1 : 0;
}
