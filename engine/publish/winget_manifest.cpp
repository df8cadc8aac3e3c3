#include "engine/publish/winget_manifest.h"

#include <cctype>

#include "engine/core/exit_codes.h"
#include "engine/platform/file_services.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

constexpr char kManifestVersion[] = "1.10.0";
constexpr char kLocale[] = "en-US";

// What winget's schema refuses in identifiers and versions besides: blanks (identifiers only)
// and these.
bool Forbidden(unsigned char c)
{
    return c < 0x20 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos;
}

// Two to eight parts of 1 to 32 characters, joined by dots, 128 characters at most.
bool IsIdentifier(const std::string& identifier)
{
    if (identifier.empty() || identifier.size() > 128) return false;
    std::size_t parts = 0, length = 0;
    for (const unsigned char c : identifier + ".") {
        if (c == '.') {
            if (length == 0 || length > 32) return false;
            ++parts;
            length = 0;
        } else if (Forbidden(c) || std::isspace(c)) {
            return false;
        } else {
            ++length;
        }
    }
    return parts >= 2 && parts <= 8;
}

bool IsVersion(const std::string& version)
{
    if (version.empty() || version.size() > 128) return false;
    for (const unsigned char c : version)
        if (Forbidden(c)) return false;
    return true;
}

std::string Description(const WingetRequest& request, const PackageFacts& facts)
{
    return facts.version.description.empty() ? request.description : facts.version.description;
}

// A YAML scalar in single quotes: nothing in it is an escape but a doubled quote.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// The lines every file of the manifest starts and ends with.
std::string Head(const WingetRequest& request, const PackageFacts& facts)
{
    return "# winget manifest of a Zelph Installer one-file setup, written by MakeMedium.\n"
           "PackageIdentifier: " + Quoted(request.identifier) + "\n"
           "PackageVersion: " + Quoted(facts.version.version) + "\n";
}

std::string Tail(const char* type)
{
    return std::string("ManifestType: ") + type + "\nManifestVersion: " + kManifestVersion + "\n";
}

std::string VersionFile(const WingetRequest& request, const PackageFacts& facts)
{
    return Head(request, facts) + "DefaultLocale: " + kLocale + "\n" + Tail("version");
}

// Every exit code of Setup.exe but success, with the response winget knows closest to it.
std::string ReturnCodes()
{
    struct Code {
        ExitCode code;
        const char* response;
    };
    const Code codes[] = {
        {kCouldNotStart, "invalidParameter"},  // a bad switch, a /DIR it does not take
        {kMediumUnreadable, "contactSupport"},  // the carried medium is damaged or refused
        {kInstallFailed, "contactSupport"},     // a failure while installing
        {kNotEnoughSpace, "diskFull"},
        {kInstallInProgress, "installInProgress"},  // another run of the product held on
        {kNewerInstalled, "downgrade"},              // a newer version is installed
        {kRestartRequired, "rebootRequiredToFinish"},  // files in use replaced at the restart
    };
    std::string text = "ExpectedReturnCodes:\n";
    for (const Code& code : codes)
        text += "- InstallerReturnCode: " + std::to_string(code.code) + "\n  ReturnResponse: " +
                code.response + "\n";
    return text;
}

// What the product adds to the system that winget lists: the commands on PATH, the file types.
std::string ListOf(const char* field, const std::vector<std::string>& items)
{
    if (items.empty()) return "";
    std::string text = std::string(field) + ":\n";
    for (const std::string& item : items) text += "- " + Quoted(item) + "\n";
    return text;
}

std::string ScopedInstaller(const WingetRequest& request, const PackageFacts& facts, const std::string& sha256,
                            const char* scope, const char* scopeSwitch)
{
    return "- Architecture: " + facts.architecture + "\n"
           "  Scope: " + scope + "\n"
           "  InstallerUrl: " + Quoted(request.url) + "\n"
           "  InstallerSha256: " + ToUpper(sha256) + "\n"
           "  InstallerSwitches:\n"
           "    Custom: " + scopeSwitch + "\n";
}

std::string InstallerFile(const WingetRequest& request, const PackageFacts& facts,
                          const std::string& sha256)
{
    return Head(request, facts) +
           "InstallerType: exe\n"
           "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
           "InstallerSwitches:\n"
           "  Silent: '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART'\n"
           "  SilentWithProgress: '/SILENT /SUPPRESSMSGBOXES /NORESTART'\n"
           "  Log: '/LOG=\"<LOGPATH>\"'\n"
           "  InstallLocation: '/DIR=\"<INSTALLPATH>\"'\n" +
           ReturnCodes() +
           ListOf("Commands", facts.commands) + ListOf("FileExtensions", facts.fileExtensions) +
           "UpgradeBehavior: install\n"
           "AppsAndFeaturesEntries:\n"
           "- DisplayName: " + Quoted(facts.name) + "\n"
           "  Publisher: " + Quoted(facts.version.company) + "\n"
           "  DisplayVersion: " + Quoted(facts.version.version) + "\n"
           "  ProductCode: " + Quoted(facts.name) + "\n"
           "Installers:\n" +
           // One file, two scopes: each passes its switch. A run for every user that lacks the
           // rights starts itself again elevated; one for the user never asks for them.
           ScopedInstaller(request, facts, sha256, "machine", "/ALLUSERS") + "  ElevationRequirement: elevatesSelf\n" +
           ScopedInstaller(request, facts, sha256, "user", "/CURRENTUSER") +
           Tail("installer");
}

std::string LocaleFile(const WingetRequest& request, const PackageFacts& facts)
{
    return Head(request, facts) +
           "PackageLocale: " + kLocale + "\n"
           "Publisher: " + Quoted(facts.version.company) + "\n"
           "PackageName: " + Quoted(facts.name) + "\n"
           "License: " + Quoted(request.licenseType) + "\n"
           "ShortDescription: " + Quoted(Description(request, facts)) + "\n" +
           Tail("defaultLocale");
}

}  // namespace

std::string WingetRefusal(const WingetRequest& request, const PackageFacts& facts)
{
    if (!IsIdentifier(request.identifier))
        return "/ID=" + request.identifier + " is no identifier winget takes: two to eight parts "
               "of 1 to 32 characters joined by dots (Publisher.Package), without blanks or "
               "\\ / : * ? \" < > |";
    if (ToLower(request.url).rfind("https://", 0) != 0 || request.url.size() <= 8 || request.url.size() > 2048)
        return "/URL=" + request.url + " is not an https:// address";
    if (facts.version.version.empty())
        return "The product's program has no version in its version resource: winget would show "
               "the package's version as Unknown and never upgrade it";
    if (!IsVersion(facts.version.version))
        return "The product's version " + facts.version.version + " holds characters winget refuses";
    if (facts.version.company.size() < 2)
        return "The product's program names no publisher (CompanyName) in its version resource";
    if (facts.name.size() < 2) return "winget takes no product name shorter than 2 characters";
    if (request.licenseType.size() < 3) return "/LICENSETYPE= takes 3 characters at least";
    if (Description(request, facts).size() < 3)
        return "The product's program has no description (FileDescription) in its version "
               "resource: give one with /DESCRIPTION=";
    return "";
}

void WriteWingetManifest(const WingetRequest& request, const PackageFacts& facts,
                         const std::string& installerSha256, PackedStamp stamp)
{
    EnsureFolderTree(request.folder);
    const std::string base = request.folder + "\\" + request.identifier;
    WriteWholeFile(base + ".yaml", VersionFile(request, facts), stamp);
    WriteWholeFile(base + ".installer.yaml", InstallerFile(request, facts, installerSha256), stamp);
    WriteWholeFile(base + ".locale." + kLocale + ".yaml", LocaleFile(request, facts), stamp);
}

}  // namespace zelph
