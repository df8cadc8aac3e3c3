// MakeMedium's run, the same on every system:
//   MakeMedium <product folder> <medium folder> [/NAME="My Tool"] [/PROGRAM=bin\App.exe]
//              [/LICENSE=file] [/LOGO=file.bmp] [/SETUP=file] [/VERSION=x] [/PUBLISHER=x]
//              [/ONEFILE=file] [/QUIET]
//              [/WINGET=folder /ID=Publisher.Package /URL=https://... [/LICENSETYPE=x]
//               [/DESCRIPTION=x]]
// A switch may start with "/", "-" or "--"; a word that starts so and has a "/" in its name is a
// path (/home/me/product).
#include "app/make_medium.h"

#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/formats/pe_image.h"
#include "engine/medium/bitmap_file.h"
#include "engine/medium/payload.h"
#include "engine/medium/setup_script.h"
#include "engine/platform/file_services.h"
#include "engine/platform/sha256.h"
#include "engine/publish/medium_builder.h"
#include "engine/publish/payload_writer.h"
#include "engine/publish/plain_logo.h"
#include "engine/publish/winget_manifest.h"
#include "engine/text/text_case.h"

namespace zelph {
namespace {

// The text lists the switches that Read accepts, so a switch added there needs its line here as
// well. MakeMedium prints it to the output stream for a help request, and to the error stream
// below the problem for bad arguments.
std::string Usage(const std::string& programName)
{
    return "Usage: " + programName + " <product folder> <medium folder> [switches]\n"
           "Writes a medium that installs the product folder's files as they stand, and checks it.\n"
           "  /NAME=\"My Tool\"     the product's name (default: the product folder's name)\n"
           "  /PROGRAM=bin\\App.exe the program the shortcuts start (default: the only .exe at the top)\n"
           "  /LICENSE=file       the licence text (default: License.txt at the product folder's top)\n"
           "  /LOGO=file.bmp      the logo (default: a plain one with the product's name)\n"
           "  /SETUP=Setup.inf    what the product needs besides its files: more shortcuts, a\n"
           "                      folder on PATH, file types, registry values, prerequisites\n"
           "  /VERSION=3.1.4      the product's version, in place of its program's version\n"
           "                      resource: the uninstall entry and the manifest say it\n"
           "  /PUBLISHER=\"Name\"  the product's publisher, likewise\n"
           "  /ONEFILE=Setup.exe  also write the medium as one program that installs from itself\n"
           "  /WINGET=folder      with /ONEFILE: also write winget's manifest of it there, with\n"
           "  /ID=Pub.Package     its identifier, and\n"
           "  /URL=https://...    the address it will be downloaded from;\n"
           "  /LICENSETYPE=x      the licence it names (default: Proprietary), and\n"
           "  /DESCRIPTION=x      its description when the program's version resource has none\n"
           "  /FAST               with /ONEFILE: compress for speed, not size (to try a build)\n"
           "  /SIGN=\"command %1\"  sign with this command, %1 standing for the file: Setup.exe\n"
           "                      before the medium takes it (so is every uninstaller), and the\n"
           "                      one-file setup before winget's manifest takes its hash\n"
           "  /QUIET              print errors only\n"
           "  /? /HELP --help     this text\n"
           "The folders above the medium, the one-file setup and the manifest are made where missing.\n"
           "Exit codes: 0 written and checked, 1 bad arguments, 2 the medium check failed, 3 a file\n"
           "could not be read or written, 4 the signing command failed.\n";
}

// What Read makes of the command line. An empty oneFile, sign or winget.folder means that part of
// the build is not asked for. Help is looked at before error, and the rest may be used only when
// error is empty.
struct Arguments {
    BuildRequest request;
    std::string oneFile;  // where the one-file setup goes, if one is asked for
    WingetRequest winget;  // its manifest, when a folder is given
    // Silences Builder::Say; the lines of a failed check and the errors still go to the error
    // stream.
    bool quiet = false;
    bool fast = false;  // /FAST: the one-file setup compressed for speed
    std::string sign;   // /SIGN=: the vendor's signing command, %1 for the file
    bool help = false;
    std::string error;
};

// The stamp SOURCE_DATE_EPOCH asks for, as reproducible builds set it: seconds since 1970 (UTC).
// kNoStamp where it is not set; `error` says why a value that is set cannot be taken.
PackedStamp SourceDateStamp(const std::optional<std::string>& value, std::string& error)
{
    // A variable that is set but empty counts as not set, so it gives no error.
    if (!value || value->empty()) return kNoStamp;
    const std::string& digits = *value;
    PackedStamp stamp = kNoStamp;
    // At most 18 digits reach std::stoll, since 999999999999999999 still fits a 64-bit number
    // while 19 digits may not and would throw. A sign, a space or a decimal point is refused by
    // the digit test.
    if (digits.size() <= 18 && digits.find_first_not_of("0123456789") == std::string::npos)
        stamp = StampOfUnixTime(std::stoll(digits));
    // Reached both by a value that is no number and by a number that StampOfUnixTime has no stamp
    // for. The message quotes a value of up to 31 characters and otherwise gives just its length:
    // the Windows entry passes a run of question marks for a long value, so one of 100 characters
    // is reported as "a value of 100 characters".
    if (stamp == kNoStamp)
        error = "SOURCE_DATE_EPOCH must be a time from 1980 to 2107, in seconds since 1970: " +
                (digits.size() < 32 ? digits : "a value of " + std::to_string(digits.size()) + " characters");
    return stamp;
}

// "/NAME", "-NAME" and "--name" are one switch; "" for a word that is no switch.
std::string SwitchName(const std::string& word)
{
    const std::size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    // "--name" loses one dash and goes on as "-name"; the last step then makes both, like "/name",
    // into "/NAME".
    if (name.starts_with("--")) name.erase(0, 1);
    // The search for a second "/" starts at position 1, past the leading one. "/home/me/product"
    // has one at 5 and is a path, but "/home" alone has none and is taken for a switch, which Read
    // then reports as unknown.
    if (name.empty() || (name[0] != '/' && name[0] != '-') || name.find('/', 1) != std::string::npos)
        return "";
    name[0] = '/';
    return ToUpper(name);
}

// Turns the words into Arguments without throwing for a bad one: the problem goes into error and
// MakeMedium prints it. A switch given twice keeps its last value, and the folders are told apart
// by their order alone.
Arguments Read(const std::vector<std::string>& words, const BuilderHost& host)
{
    Arguments read;
    std::vector<std::string> folders;
    for (const std::string& argument : words) {
        const std::size_t equals = argument.find('=');
        const std::string name = SwitchName(argument);
        const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
        // A switch that needs a value and has none, such as "/NAME" or "/NAME=", matches no branch
        // below and ends as an unknown switch. The same happens to a plain switch given a value,
        // such as "/QUIET=1", and to an empty word.
        const bool valued = equals != std::string::npos && !value.empty();
        if ((name == "/?" || name == "/HELP") && equals == std::string::npos) read.help = true;
        else if (name == "/NAME" && valued) read.request.name = value;
        else if (name == "/PROGRAM" && valued) read.request.program = value;
        else if (name == "/LICENSE" && valued) read.request.license = FullPath(value);
        else if (name == "/LOGO" && valued) read.request.logo = FullPath(value);
        else if (name == "/SETUP" && valued) read.request.setupScript = FullPath(value);
        else if (name == "/VERSION" && valued) read.request.version = value;
        else if (name == "/PUBLISHER" && valued) read.request.publisher = value;
        else if (name == "/ONEFILE" && valued) read.oneFile = FullPath(value);
        else if (name == "/WINGET" && valued) read.winget.folder = FullPath(value);
        else if (name == "/ID" && valued) read.winget.identifier = value;
        else if (name == "/URL" && valued) read.winget.url = value;
        else if (name == "/LICENSETYPE" && valued) read.winget.licenseType = value;
        else if (name == "/DESCRIPTION" && valued) read.winget.description = value;
        else if (name == "/QUIET" && equals == std::string::npos) read.quiet = true;
        else if (name == "/FAST" && equals == std::string::npos) read.fast = true;
        else if (name == "/SIGN" && valued) read.sign = value;
        else if (!argument.empty() && name.empty()) folders.push_back(argument);
        else read.error = "Unknown switch: " + argument;
    }
    // Help is answered even when other words are wrong, so it returns before the checks and before
    // the folders are needed.
    if (read.help) return read;
    // This check and those after it run only while error is empty, so the first problem found here
    // is the one reported.
    if (read.error.empty() && folders.size() != 2)
        read.error = "Name the product folder and the medium folder";
    if (read.error.empty() && !read.sign.empty() && read.sign.find("%1") == std::string::npos)
        read.error = "/SIGN= names the file to sign with %1: /SIGN=\"signtool sign /a %1\"";
    if (read.error.empty() && read.fast && read.oneFile.empty())
        read.error = "/FAST compresses the one-file setup: give /ONEFILE= with /FAST";
    if (read.error.empty() && !read.winget.folder.empty() && read.oneFile.empty())
        read.error = "winget's manifest describes a one-file setup: give /ONEFILE= with /WINGET=";
    if (read.error.empty() && !read.winget.folder.empty() &&
        (read.winget.identifier.empty() || read.winget.url.empty()))
        read.error = "/WINGET= needs the package's /ID= and its download address /URL=";
    // Passing read.error lets a bad stamp stop the run like a bad switch: the next test sees it.
    if (read.error.empty()) read.request.stamp = SourceDateStamp(host.sourceDateEpoch, read.error);
    // An empty error proves that there are exactly two folders, which the two indexes below rely
    // on.
    if (read.error.empty()) {
        read.request.productFolder = FullPath(folders[0]);
        read.request.mediumFolder = FullPath(folders[1]);
    }
    return read;
}

// A step that writes `path`: a file error it meets names the path, whatever the system said.
template <class Step>
auto Writing(const std::string& path, Step step)
{
    // Only EInOutError is caught, so an ESignFailed thrown inside the step keeps its type and
    // MakeMedium can still answer with its own exit code. The step's result is passed on, and a
    // step that returns nothing works too.
    try {
        return step();
    } catch (const EInOutError& error) {
        // A message that already holds the path goes on unchanged, so the path is not named twice.
        if (std::string(error.what()).find(path) != std::string::npos) throw;
        throw SetupError(std::string(error.what()) + " (writing " + path + ")");
    }
}

// The vendor's signing command failed, or left a file the setup cannot read; nothing was put in
// place.
class ESignFailed : public SetupError {
public:
    using SetupError::SetupError;
};

// A file the build writes beside where it goes, taken away unless it is put in place.
class Staged {
public:
    explicit Staged(std::string path) : path_(std::move(path)) {}
    // Runs on every way out of Build, a return after a failed check as well as an exception. An
    // empty path stands for a file that was not asked for, and nothing is deleted.
    ~Staged()
    {
        if (!path_.empty()) DeleteFileAt(path_);
    }
    // Two objects with one path would both delete the file, the first while the other still needs
    // it.
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;
    const std::string& Path() const { return path_; }
    // path_ stays set, so when the move throws, the file is still the destructor's to take away.
    void PutInPlace(const std::string& target) { MovePath(path_, target, true); }

private:
    std::string path_;
};

// Carries out one run from Arguments that Read found no error in. The product is scanned and the
// request resolved first, then the facts for winget are checked, then Setup.exe is signed, and the
// medium is built with the one-file setup written from it on the way. Placing comes last: the
// medium, then the one-file setup, then the manifest, which needs the placed file's hash. Files
// still waiting to be placed belong to Staged objects in Build, which clean up on failure.
class Builder {
public:
    Builder(const Arguments& arguments, const BuilderHost& host) : arguments_(arguments), host_(host) {}

    int Build()
    {
        const ProductTree tree = ScanProduct(arguments_.request.productFolder);
        // From here on the resolved request counts, not arguments_.request, which holds just what
        // was typed. The one-file setup and the manifest are made from this same request.
        const BuildRequest request = Resolve(arguments_.request, tree);
        const bool manifest = !arguments_.winget.folder.empty();
        // Has to stand before the first write: what winget would refuse is thrown as
        // EBuildRefused, and MakeMedium then tells the user that nothing was written.
        const PackageFacts facts = manifest ? CheckedFacts(request, tree) : PackageFacts{};
        // One is added for the product folder itself: with the subfolders bin and docs it says 3
        // folders.
        Say("Product " + request.name + " from " + request.productFolder + ": " +
            std::to_string(tree.files.size()) + " files in " + std::to_string(tree.folders.size() + 1) +
            " folders, " + std::to_string(tree.bytes) + " bytes; the shortcut starts " + request.program);
        BuildServices services;
        services.checkLogo = CheckLogoFile;
        services.drawLogo = PlainLogoFile;
        services.setupProgram = host_.setupProgram();
        // Signed before the medium takes it: the loose Setup.exe, the one-file setup's image and
        // every uninstaller written from either carry the vendor's signature.
        Staged signedProgram(request.mediumFolder + ".zelph-setup.exe");
        // The command works on a copy beside the medium folder, so the Setup.exe that the host
        // names stays as it is. That folder's parent may not exist yet and is made before the
        // copy.
        if (!arguments_.sign.empty()) {
            EnsureFolderTree(ParentFolderOf(request.mediumFolder));
            CopyFileAt(services.setupProgram, signedProgram.Path());
            SignProgram(signedProgram.Path());
            // Both BuildMedium and the callback below read this field, so they take the signed
            // copy. signedProgram must live until the medium is built, as its destructor deletes
            // that file.
            services.setupProgram = signedProgram.Path();
        }
        // The one-file setup is written, and signed, from the checked medium before either is put
        // in place: a signing that fails leaves neither.
        Staged oneFile(arguments_.oneFile.empty() ? "" : arguments_.oneFile + ".zelph-unplaced");
        // Filled by the callback while the medium is being built, but printed only after the
        // one-file setup is in place, so a failed move does not follow a message of success.
        std::string oneFileSaid;
        if (!arguments_.oneFile.empty())
            services.beforePlacing = [&](const std::string& medium) {
                // This runs inside the Writing call for the medium folder. The inner call names
                // the one-file setup's path, so that a file error here is not blamed on the medium
                // alone.
                oneFileSaid = Writing(arguments_.oneFile, [&] { return WriteOneFileOf(request, services.setupProgram, medium, oneFile.Path()); });
            };
        const BuildResult result = Writing(request.mediumFolder, [&] { return BuildMedium(request, tree, services); });
        // A failed check is a normal return with its own exit code, not an exception. Its lines go
        // to the error stream, so /QUIET does not hide them, and the Staged destructors remove the
        // temporary files.
        if (!result.check.WouldInstall()) {
            for (const std::string& line : result.check.lines) host_.err(line + "\n");
            host_.err("Nothing was put in place.\n");
            return kCheckFailed;
        }
        if (result.replaced) Say("The medium that stood in " + request.mediumFolder + " was replaced.");
        for (const std::string& line : result.check.lines) Say("  " + line);
        Say("Medium written to " + request.mediumFolder + ".");
        if (!arguments_.oneFile.empty()) {
            Writing(arguments_.oneFile, [&] { oneFile.PutInPlace(arguments_.oneFile); });
            Say(oneFileSaid);
        }
        // The manifest waits for the move above, because WriteManifestOf hashes the file at its
        // final path.
        if (manifest) Writing(arguments_.winget.folder, [&] { WriteManifestOf(request, facts); });
        return kWritten;
    }

private:
    void Say(const std::string& text) const
    {
        if (!arguments_.quiet) host_.out(text + "\n");
    }

    // Writes the one-file setup of the medium in `medium` to `staged`, signs it where asked, and
    // says what was written.
    std::string WriteOneFileOf(const BuildRequest& request, const std::string& program, const std::string& medium,
                               const std::string& staged) const
    {
        // The staged file's name is the target's with a suffix, so making the target's folder
        // serves both the writing now and the move later.
        EnsureFolderTree(ParentFolderOf(arguments_.oneFile));
        const FolderSource source(medium);
        const OneFileResult written = WriteOneFile(program, source, MediumFileNames(ReadMedium(source)), staged,
                                                   request.stamp, 0, arguments_.fast ? kFastOneFileLevel : kOneFileLevel);
        // Signing comes before the message below is put together, so the size it gives is that of
        // the signed file.
        if (!arguments_.sign.empty()) SignOneFile(staged, request.stamp);
        return "One-file setup written to " + arguments_.oneFile + ": " + std::to_string(FileSize(staged)) +
               " bytes (" + std::to_string(written.files) + " files, " + std::to_string(written.bytes) +
               " bytes compressed to " + std::to_string(written.payload) + ")" +
               (arguments_.sign.empty() ? "" : ", signed") +
               (arguments_.fast ? ", a fast build: compressed for speed, not size; publish a build without /FAST." : ".");
    }

    // Runs the vendor's command on `path`; raises ESignFailed with what it said and its code.
    void Sign(const std::string& path) const
    {
        std::string command = arguments_.sign;
        const std::string quoted = "\"" + path + "\"";
        // The search goes on behind the inserted path, so a path that itself contains "%1" is not
        // replaced again, which would never end. Each "%1" is replaced with its quotes: "sign /a
        // %1" becomes sign /a "C:\out\Setup.exe", so the command should not put quotes of its own
        // around it.
        for (std::size_t at = command.find("%1"); at != std::string::npos; at = command.find("%1", at + quoted.size()))
            command.replace(at, 2, quoted);
        std::string output;
        const int code = host_.runCommand(command, output);
        // Any code but 0 counts as failure. What the command printed is shown only then; after a
        // success it is dropped.
        if (code != 0)
            throw ESignFailed("The signing command ended with exit code " + std::to_string(code) + " on " + path + ": " +
                              command + (output.empty() ? "" : "\n" + output));
    }

    void SignProgram(const std::string& path) const
    {
        Sign(path);
        try {
            // The file is read again after signing, since the command may have changed or replaced
            // it. It must still have the payload table's resource, and that table must be empty: a
            // program that already carries a payload is refused. That refusal is thrown inside the
            // try, so it also leaves as ESignFailed.
            const std::string image = ReadWholeFile(path);
            const ResourceBytes slot = FindRawResource(image, kPayloadTableId);
            if (DecodeTable(image.substr(slot.offset, slot.size)).Present()) throw SetupError("it carries a payload");
        } catch (const SetupError& error) {
            throw ESignFailed("The signing command left " + path + " no Setup program the builder can use: " + error.what());
        }
        Say("Signed Setup.exe with: " + arguments_.sign);
    }

    // Signed, the one-file setup must still find its whole payload; it keeps the build's stamp.
    void SignOneFile(const std::string& path, PackedStamp stamp) const
    {
        Sign(path);
        try {
            CheckOneFile(path);
        } catch (const SetupError& error) {
            throw ESignFailed("The signing command left the one-file setup " + path + " damaged: " + error.what());
        }
        // The same bytes are written back just to give the file the build's stamp, because the
        // command changed the file after WriteOneFile had stamped it. This must stay after the
        // signing.
        WriteWholeFile(path, ReadWholeFile(path), stamp);
    }

    // What the manifest will say of the package; raises EBuildRefused for what winget would refuse.
    PackageFacts CheckedFacts(const BuildRequest& request, const ProductTree& tree) const
    {
        const std::string program = request.productFolder + "\\" + request.program;
        PackageFacts facts{request.name, VersionOrNone(ReadWholeFile(program)), MachineOf(ReadWholeFile(program))};
        // Added before WingetRefusal looks at the facts, so a version or publisher from the script
        // is judged in place of the one in the program's resource.
        AddSettings(request, tree, facts);
        const std::string refusal = WingetRefusal(arguments_.winget, facts);
        if (!refusal.empty()) throw EBuildRefused(refusal);
        return facts;
    }

    // The commands the product's PATH folders give, the file types it registers, and the
    // version and publisher the vendor gave, from the Setup.inf that Resolve checked.
    static void AddSettings(const BuildRequest& request, const ProductTree& tree, PackageFacts& facts)
    {
        const std::string text = SetupScriptText(request);
        if (text.empty()) return;
        // ReadSetupScript needs somewhere to put refusals; the list is not read here because
        // Resolve has already checked the script.
        std::vector<Message> refusals;
        const SetupScript script = ReadSetupScript(text, ListsFor(request, tree), refusals);
        // An empty setting leaves what the program's version resource said.
        if (!script.version.empty()) facts.version.version = script.version;
        if (!script.publisher.empty()) facts.version.company = script.publisher;
        // Only programs directly in a PATH folder count, not those in its subfolders. With the
        // folder "bin", the file "bin\Tool.EXE" gives the command "Tool": the ending is compared
        // without regard to case and its 4 characters are cut off.
        for (const std::string& folder : script.pathFolders)
            for (const std::string& file : tree.files)
                if (SameText(FolderOf(file), folder) && ToLower(file).ends_with(".exe"))
                    facts.commands.push_back(FileNameOf(file).substr(0, FileNameOf(file).size() - 4));
        // The first character, the dot, is dropped: ".abc" is listed as "abc". An empty extension
        // would make substr throw.
        for (const FileType& type : script.fileTypes) facts.fileExtensions.push_back(type.extension.substr(1));
    }

    void WriteManifestOf(const BuildRequest& request, const PackageFacts& facts) const
    {
        // The hash covers the whole placed file, signature included. Any change to the file after
        // this point would make the manifest wrong.
        WriteWingetManifest(arguments_.winget, facts, Sha256Hex(ReadWholeFile(arguments_.oneFile)), request.stamp);
        Say("winget's manifest written to " + arguments_.winget.folder + " (" + arguments_.winget.identifier +
            ".yaml, .installer.yaml, .locale.en-US.yaml).");
    }

    // Both are references, so the caller's objects must outlive the Builder; MakeMedium keeps them
    // for the whole of Build.
    const Arguments& arguments_;
    const BuilderHost& host_;
};

}  // namespace

int MakeMedium(const std::vector<std::string>& words, const BuilderHost& host)
{
    // Exceptions end here and become exit codes, so the entry programs need no handlers of their
    // own for the run. The two special types stand before std::exception, since the first handler
    // that matches is taken.
    try {
        const Arguments arguments = Read(words, host);
        if (arguments.help) {
            host.out(Usage(host.programName));
            return kWritten;
        }
        if (!arguments.error.empty()) {
            host.err(arguments.error + "\n\n" + Usage(host.programName));
            return kBadArguments;
        }
        return Builder(arguments, host).Build();
    } catch (const EBuildRefused& refusal) {
        host.err(std::string("Refused: ") + refusal.what() + ". Nothing was written.\n");
        return kBadArguments;
    } catch (const ESignFailed& failure) {
        host.err(std::string("Error: ") + failure.what() + "\nNothing was put in place.\n");
        return kSignFailed;
    } catch (const std::exception& error) {
        // Unlike the two handlers above, this one does not say that nothing was placed: the medium
        // may already be in its folder when moving the one-file setup or writing the manifest
        // fails.
        host.err(std::string("Error: ") + error.what() + "\n");
        return kFileFailed;
    }
}

}  // namespace zelph
