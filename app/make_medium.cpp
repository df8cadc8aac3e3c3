// MakeMedium: from a product folder to a checked medium, in one command.
//   MakeMedium.exe <product folder> <medium folder> [/NAME="My Tool"] [/PROGRAM=bin\App.exe]
//                  [/LICENSE=file] [/LOGO=file.bmp] [/ONEFILE=file] [/QUIET]
//                  [/WINGET=folder /ID=Publisher.Package /URL=https://... [/LICENSETYPE=x]
//                   [/DESCRIPTION=x]]
// Exit codes: 0 written and checked, 1 bad arguments, 2 the medium check failed, 3 a file could
// not be read or written.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/medium/medium_builder.h"
#include "engine/medium/payload_writer.h"
#include "engine/medium/winget_manifest.h"
#include "engine/system/pe_image.h"
#include "engine/system/sha256.h"
#include "engine/system/system_library.h"
#include "engine/system/errors.h"
#include "engine/system/file_services.h"
#include "engine/system/text_case.h"
#include "engine/system/text_encoding.h"
#include "app/command_line.h"
#include "app/console.h"
#include "ui/bitmap.h"

namespace zelph {
namespace {

enum BuildExit : int { kWritten = 0, kBadArguments = 1, kCheckFailed = 2, kFileFailed = 3 };

const char kBuilderUsage[] =
    "Usage: MakeMedium.exe <product folder> <medium folder> [switches]\n"
    "Writes a medium that installs the product folder's files as they stand, and checks it.\n"
    "  /NAME=\"My Tool\"     the product's name (default: the product folder's name)\n"
    "  /PROGRAM=bin\\App.exe the program the shortcuts start (default: the only .exe at the top)\n"
    "  /LICENSE=file       the licence text (default: License.txt at the product folder's top)\n"
    "  /LOGO=file.bmp      the logo (default: a plain one with the product's name)\n"
    "  /ONEFILE=Setup.exe  also write the medium as one program that installs from itself\n"
    "  /WINGET=folder      with /ONEFILE: also write winget's manifest of it there, with\n"
    "  /ID=Pub.Package     its identifier, and\n"
    "  /URL=https://...    the address it will be downloaded from;\n"
    "  /LICENSETYPE=x      the licence it names (default: Proprietary), and\n"
    "  /DESCRIPTION=x      its description when the program's version resource has none\n"
    "  /QUIET              print errors only\n"
    "Exit codes: 0 written and checked, 1 bad arguments, 2 the medium check failed, 3 a file\n"
    "could not be read or written.\n";

struct Arguments {
    BuildRequest request;
    std::string oneFile;  // where the one-file setup goes, if one is asked for
    WingetRequest winget;  // its manifest, when a folder is given
    bool quiet = false;
    std::string error;
};

// The stamp SOURCE_DATE_EPOCH asks for, as reproducible builds set it: seconds since 1970 (UTC).
// kNoStamp where it is not set; `error` says why a value that is set cannot be taken.
PackedStamp SourceDateStamp(std::string& error)
{
    wchar_t value[32] = L"";
    const DWORD length = GetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", value, 32);
    if (length == 0) return kNoStamp;
    const std::wstring_view digits(value, length < 32 ? length : 0);
    PackedStamp stamp = kNoStamp;
    if (!digits.empty() && digits.size() <= 18 &&
        digits.find_first_not_of(L"0123456789") == std::wstring_view::npos)
        stamp = StampOfUnixTime(std::stoll(std::wstring(digits)));
    if (stamp == kNoStamp)
        error = "SOURCE_DATE_EPOCH must be a time from 1980 to 2107, in seconds since 1970: " +
                (length < 32 ? Utf8(digits) : std::string("a value of ") + std::to_string(length - 1) + " characters");
    return stamp;
}

Arguments Read(const std::vector<std::string>& words)
{
    Arguments read;
    std::vector<std::string> folders;
    for (const std::string& argument : words) {
        const std::size_t equals = argument.find('=');
        const std::string name = ToUpper(argument.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
        const bool valued = equals != std::string::npos && !value.empty();
        if (name == "/NAME" && valued) read.request.name = value;
        else if (name == "/PROGRAM" && valued) read.request.program = value;
        else if (name == "/LICENSE" && valued) read.request.license = FullPath(value);
        else if (name == "/LOGO" && valued) read.request.logo = FullPath(value);
        else if (name == "/ONEFILE" && valued) read.oneFile = FullPath(value);
        else if (name == "/WINGET" && valued) read.winget.folder = FullPath(value);
        else if (name == "/ID" && valued) read.winget.identifier = value;
        else if (name == "/URL" && valued) read.winget.url = value;
        else if (name == "/LICENSETYPE" && valued) read.winget.licenseType = value;
        else if (name == "/DESCRIPTION" && valued) read.winget.description = value;
        else if (name == "/QUIET" && equals == std::string::npos) read.quiet = true;
        else if (!argument.empty() && argument[0] != '/') folders.push_back(argument);
        else read.error = "Unknown switch: " + argument;
    }
    if (read.error.empty() && folders.size() != 2)
        read.error = "Name the product folder and the medium folder";
    if (read.error.empty() && !read.winget.folder.empty() && read.oneFile.empty())
        read.error = "winget's manifest describes a one-file setup: give /ONEFILE= with /WINGET=";
    if (read.error.empty() && !read.winget.folder.empty() &&
        (read.winget.identifier.empty() || read.winget.url.empty()))
        read.error = "/WINGET= needs the package's /ID= and its download address /URL=";
    if (read.error.empty()) read.request.stamp = SourceDateStamp(read.error);
    if (read.error.empty()) {
        read.request.productFolder = FullPath(folders[0]);
        read.request.mediumFolder = FullPath(folders[1]);
    }
    return read;
}

void Say(const Arguments& arguments, const std::string& text)
{
    if (!arguments.quiet) Console().Out(text + "\n");
}

void WriteOneFileOf(const Arguments& arguments, const BuildRequest& request, const std::string& program)
{
    const FolderSource medium(request.mediumFolder);
    const OneFileResult written =
        WriteOneFile(program, medium, MediumFileNames(ReadMedium(medium)), arguments.oneFile, request.stamp);
    Say(arguments, "One-file setup written to " + arguments.oneFile + ": " + std::to_string(written.size) +
                       " bytes (" + std::to_string(written.files) + " files, " +
                       std::to_string(written.bytes) + " bytes compressed to " +
                       std::to_string(written.payload) + ").");
}

// What the manifest will say of the package; raises EBuildRefused for what winget would refuse.
PackageFacts CheckedFacts(const Arguments& arguments, const BuildRequest& request)
{
    const std::string program = request.productFolder + "\\" + request.program;
    const PackageFacts facts{request.name, ReadProgramVersion(program), MachineOf(ReadWholeFile(program))};
    const std::string refusal = WingetRefusal(arguments.winget, facts);
    if (!refusal.empty()) throw EBuildRefused(refusal);
    return facts;
}

void WriteManifestOf(const Arguments& arguments, const BuildRequest& request, const PackageFacts& facts)
{
    WriteWingetManifest(arguments.winget, facts, Sha256Hex(ReadWholeFile(arguments.oneFile)), request.stamp);
    Say(arguments, "winget's manifest written to " + arguments.winget.folder + " (" +
                       arguments.winget.identifier + ".yaml, .installer.yaml, .locale.en-US.yaml).");
}

int Build(const Arguments& arguments)
{
    const ProductTree tree = ScanProduct(arguments.request.productFolder);
    const BuildRequest request = Resolve(arguments.request, tree);
    const bool manifest = !arguments.winget.folder.empty();
    const PackageFacts facts = manifest ? CheckedFacts(arguments, request) : PackageFacts{};
    Say(arguments, "Product " + request.name + " from " + request.productFolder + ": " +
                       std::to_string(tree.files.size()) + " files in " +
                       std::to_string(tree.folders.size() + 1) + " folders, " +
                       std::to_string(tree.bytes) + " bytes; the shortcut starts " +
                       request.program);
    BuildServices services;
    services.checkLogo = [](const std::string& name, const std::string& bytes) {
        ui::PictureFromBytes(name, bytes);
    };
    services.drawLogo = ui::PlainLogoFile;
    const std::string own = OwnProgramPath();
    services.setupProgram = own.substr(0, own.find_last_of('\\')) + "\\Setup.exe";
    const BuildResult result = BuildMedium(request, tree, services);
    if (!result.check.WouldInstall()) {
        for (const std::string& line : result.check.lines) Console().Err(line + "\n");
        Console().Err("Nothing was put in place.\n");
        return kCheckFailed;
    }
    if (result.replaced) Say(arguments, "The medium that stood in " + request.mediumFolder + " was replaced.");
    for (const std::string& line : result.check.lines) Say(arguments, "  " + line);
    Say(arguments, "Medium written to " + request.mediumFolder + ".");
    if (!arguments.oneFile.empty()) WriteOneFileOf(arguments, request, services.setupProgram);
    if (manifest) WriteManifestOf(arguments, request, facts);
    return kWritten;
}

}  // namespace
}  // namespace zelph

int main()
{
    using namespace zelph;
    const Console console;
    try {
        TrustOnlyTheSystemFolder();
    } catch (const std::exception& error) {
        console.Err(std::string("Error: ") + error.what() + "\n");
        return kFileFailed;
    }
    const Arguments arguments = Read(ProgramArguments());
    if (!arguments.error.empty()) {
        console.Err(arguments.error + "\n\n" + kBuilderUsage);
        return kBadArguments;
    }
    try {
        return Build(arguments);
    } catch (const EBuildRefused& refusal) {
        console.Err(std::string("Refused: ") + refusal.what() + ". Nothing was written.\n");
        return kBadArguments;
    } catch (const std::exception& error) {
        console.Err(std::string("Error: ") + error.what() + "\n");
        return kFileFailed;
    }
}
