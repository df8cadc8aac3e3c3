#include "engine/publish/medium_builder.h"

#include <algorithm>

#include "engine/core/path_rules.h"
#include "engine/formats/shell_link.h"
#include "engine/medium/medium.h"
#include "engine/medium/medium_source.h"
#include "engine/medium/setup_script.h"
#include "engine/platform/file_services.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// The longest path a medium file may have: the system's 8-bit calls take
// no more (MAX_PATH, less the terminating zero).
constexpr std::size_t kLongestPath = 260 - 1;
// Where the product's files lie on the medium.
const char kFilesFolder[] = "files";

// A full path's last name; the builder's own system may write it with "/".
std::string NameOf(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 3 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
    return trimmed.substr(trimmed.find_last_of("\\/") + 1);
}

// A full path as two of them compare: without regard to case, either slash.
std::string Comparable(const std::string& path)
{
    std::string comparable = ToLower(path);
    std::replace(comparable.begin(), comparable.end(), '/', '\\');
    return comparable;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "\\" + name;
}

bool ByName(const std::string& a, const std::string& b)
{
    return ToLower(a) < ToLower(b);
}

// Names Windows could not keep in one folder, which only another system's folder may hold: one
// with a "\\", and two that differ only in case.
void RefuseForeignNames(const std::string& relative, const std::vector<FolderEntry>& entries)
{
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) {
        if (entry.name.find('\\') != std::string::npos)
            throw EBuildRefused("The product's " + Join(relative, entry.name) + " " +
                                English().Say(Text::ProductNameHoldsSlash));
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end(), ByName);
    for (std::size_t i = 1; i < names.size(); ++i)
        if (SameText(names[i - 1], names[i]))
            throw EBuildRefused("The product's " + Join(relative, names[i - 1]) + " and " + names[i] +
                                " differ only in case; Windows keeps them as one");
}

void Scan(const std::string& root, const std::string& relative, ProductTree& tree)
{
    const std::vector<FolderEntry> entries = ListFolder(Join(root, relative));
    RefuseForeignNames(relative, entries);
    for (const FolderEntry& found : entries) {
        const std::string path = Join(relative, found.name);
        if (const PathProblem problem = RelativePathProblem(path))
            throw EBuildRefused("The product's " + path + " " + English().Say(*problem));
        if (found.isFolder) {
            tree.folders.push_back(path);
            Scan(root, path, tree);
        } else {
            tree.files.push_back(path);
            tree.bytes += found.size;
            tree.newest = std::max(tree.newest, found.stamp);
        }
    }
}

// The product's file of that relative path as the product's folder spells it; "" if none.
std::string Spelled(const ProductTree& tree, const std::string& relative)
{
    const auto found = std::find_if(tree.files.begin(), tree.files.end(),
                                    [&](const std::string& file) { return SameText(file, relative); });
    return found == tree.files.end() ? "" : *found;
}

// UTF-8 with its mark, which every reader of the medium, and every editor, takes for UTF-8.
std::string Rows(const std::vector<std::string>& rows)
{
    std::string text(kUtf8Mark);
    for (const std::string& row : rows) text += row + "\r\n";
    return text;
}

// The installation folder on the drive the template is made for.
std::string TemplateRoot(const BuildRequest& request)
{
    return "C:\\" + request.name;
}

void RefuseLongPaths(const BuildRequest& request, const ProductTree& tree)
{
    const std::string onMedium = request.mediumFolder + ".zelph-new\\" + kFilesFolder;
    for (const std::string& file : tree.files) {
        // The same rule as the medium check's and the installation's.
        if (const PathProblem problem = InstalledLengthProblem(Join(request.name, file)))
            throw EBuildRefused("Target.inf's " + Join(request.name, file) + " " + English().Say(*problem));
        if (Utf16Length(onMedium) + 1 + Utf16Length(file) > kLongestPath)
            throw EBuildRefused("On the medium, " + Join(onMedium, file) +
                                " would be longer than the system takes (" +
                                std::to_string(kLongestPath) + " characters)");
    }
}

// The vendor's Setup.inf is refused as the installation would refuse it, before anything is written.
void CheckSetupScript(const BuildRequest& request, const ProductTree& tree)
{
    const std::string text = SetupScriptText(request);
    if (text.empty()) return;
    std::vector<Message> refusals;
    ReadSetupScript(text, ListsFor(request, tree), refusals);
    if (refusals.empty()) return;
    std::string said = "The setup file " + (request.setupScript.empty() ? std::string(kSetupScriptFile) : request.setupScript);
    if (!request.version.empty()) said += " with /VERSION=" + request.version;
    if (!request.publisher.empty()) said += (request.version.empty() ? " with /PUBLISHER=" : " and /PUBLISHER=") + request.publisher;
    said += ":";
    for (const Message& refusal : refusals) said += "\n  " + English().Say(refusal);
    throw EBuildRefused(said);
}

void WriteContents(const std::string& folder, const BuildRequest& request,
                   const ProductTree& tree, const BuildServices& services)
{
    EnsureFolder(folder);
    const std::string files = Join(folder, kFilesFolder);
    EnsureFolder(files);
    const ProductLists lists = ListsFor(request, tree);
    std::vector<std::string> sources;
    for (const std::string& sub : tree.folders) EnsureFolder(Join(files, sub));
    for (const std::string& file : tree.files) {
        sources.push_back(Join(kFilesFolder, file));
        CopyFileAt(Join(request.productFolder, file), Join(files, file));  // with its stamp
    }
    const std::vector<std::string>& folders = lists.folders;
    const std::vector<std::string>& targets = lists.targets;
    // The medium's own files carry the request's stamp, not the time of the build.
    const auto own = [&](const char* name, const std::string& bytes) {
        WriteWholeFile(Join(folder, name), bytes, request.stamp);
    };
    own("Folders.inf", Rows(folders));
    own("Target.inf", Rows(targets));
    own("Source.inf", Rows(sources));
    own("License.txt", request.license.empty() ? "" : ReadWholeFile(request.license));
    // The licence in other languages, beside License.txt at the product folder's top.
    for (const std::string& license : TranslatedLicenseNames())
        if (const std::string found = Spelled(tree, license); !found.empty())
            own(license.c_str(), ReadWholeFile(Join(request.productFolder, found)));
    own("Logo.bmp", request.logo.empty() ? services.drawLogo(request.name) : ReadWholeFile(request.logo));
    const std::string root = TemplateRoot(request);
    own("Icon.inf", ShellLinkBytes(Join(root, request.program), root, request.name));
    if (const std::string script = SetupScriptText(request); !script.empty()) own(kSetupScriptFile, script);
    // With the medium's one stamp too, whichever build of the program each builder carries.
    own("Setup.exe", ReadWholeFile(services.setupProgram));
}

// A logo the vendor names must be one Setup.exe can show.
void CheckLogo(const BuildRequest& request, const BuildServices& services)
{
    if (request.logo.empty()) return;
    try {
        services.checkLogo(request.logo, ReadWholeFile(request.logo));
    } catch (const EFOpenError&) {
        throw;  // not a refusal: the file could not be read
    } catch (const SetupError& error) {
        throw EBuildRefused("The logo " + request.logo + ": " + error.what());
    }
}

// The report speaks of the folder the medium is put in, not of the one it was made in.
void SayWhereItStands(MediumReport& report, const std::string& made, const std::string& stands)
{
    for (std::string& line : report.lines)
        for (std::size_t at = line.find(made); at != std::string::npos; at = line.find(made, at))
            line.replace(at, made.size(), stands);
}

}  // namespace



std::string SetupScriptText(const BuildRequest& request)
{
    std::string text = request.setupScript.empty() ? "" : ReadWholeFile(request.setupScript);
    if (request.version.empty() && request.publisher.empty()) return text;
    if (!text.empty() && !text.ends_with('\n') && !text.ends_with('\r')) text += "\r\n";
    text += "[Product]\r\n";
    if (!request.version.empty()) text += "Version=" + request.version + "\r\n";
    if (!request.publisher.empty()) text += "Publisher=" + request.publisher + "\r\n";
    return text;
}

ProductLists ListsFor(const BuildRequest& request, const ProductTree& tree)
{
    ProductLists lists{request.name, {}, {request.name}};
    for (const std::string& sub : tree.folders) lists.folders.push_back(Join(request.name, sub));
    for (const std::string& file : tree.files) lists.targets.push_back(Join(request.name, file));
    return lists;
}

ProductTree ScanProduct(const std::string& productFolder)
{
    if (!FolderExists(productFolder))
        throw EBuildRefused("The product folder " + productFolder + " does not exist");
    ProductTree tree;
    Scan(productFolder, "", tree);
    if (tree.files.empty())
        throw EBuildRefused("The product folder " + productFolder + " holds no file to install");
    std::sort(tree.folders.begin(), tree.folders.end(), ByName);
    std::sort(tree.files.begin(), tree.files.end(), ByName);
    return tree;
}

BuildRequest Resolve(BuildRequest request, const ProductTree& tree)
{
    if (request.name.empty()) request.name = NameOf(request.productFolder);
    if (const PathProblem problem = ProductNameProblem(request.name))
        throw EBuildRefused("The product's name (" + request.name + ") " + English().Say(*problem) +
                            "; give one with /NAME=");
    if (request.program.empty()) {
        std::vector<std::string> programs;
        for (const std::string& file : tree.files)
            if (file.find('\\') == std::string::npos && ToLower(file).ends_with(".exe"))
                programs.push_back(file);
        if (programs.size() != 1)
            throw EBuildRefused(std::string(programs.empty() ? "No program" : "More than one program") +
                                " at the product folder's top: name the one the shortcut starts "
                                "with /PROGRAM=");
        request.program = programs[0];
    }
    // As the product spells it, which is how it will be installed; "/" is Windows' other "\\".
    std::replace(request.program.begin(), request.program.end(), '/', '\\');
    const std::string program = Spelled(tree, request.program);
    if (program.empty()) throw EBuildRefused("The program " + request.program + " is not in the product folder");
    request.program = program;
    if (request.stamp == kNoStamp) request.stamp = tree.newest;
    const std::string license = Spelled(tree, "License.txt");
    if (request.license.empty() && !license.empty()) request.license = Join(request.productFolder, license);
    const std::string product = Comparable(request.productFolder) + "\\";
    if (Comparable(request.mediumFolder + "\\").rfind(product, 0) == 0)
        throw EBuildRefused("The medium folder " + request.mediumFolder +
                            " lies in the product folder; choose one outside it");
    RefuseLongPaths(request, tree);
    CheckSetupScript(request, tree);
    return request;
}

BuildResult BuildMedium(const BuildRequest& request, const ProductTree& tree,
                        const BuildServices& services)
{
    CheckLogo(request, services);
    EnsureFolderTree(ParentFolderOf(request.mediumFolder));  // a fresh checkout's out\ is made
    const std::string fresh = request.mediumFolder + ".zelph-new";
    RemoveTreeAt(fresh);  // what a build that was stopped left behind
    BuildResult result;
    try {
        WriteContents(fresh, request, tree, services);
        const FolderSource written(fresh);
        result.check = CheckMedium(ReadMedium(written), written, services.checkLogo, "C");
        SayWhereItStands(result.check, fresh, request.mediumFolder);
    } catch (...) {
        RemoveTreeAt(fresh);
        throw;
    }
    if (!result.check.WouldInstall()) {
        RemoveTreeAt(fresh);
        return result;
    }
    try {
        if (services.beforePlacing) services.beforePlacing(fresh);
    } catch (...) {
        RemoveTreeAt(fresh);
        throw;
    }
    result.replaced = PutFolderInPlace(fresh, request.mediumFolder);
    return result;
}

}  // namespace zelph
