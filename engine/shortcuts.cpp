/*
 * Copies a shortcut template to the desktop and, unless icons are declined, to the product's Start
 * menu group. The template is handled as raw bytes, with its drive letter patched in memory first.
 * Settings come from the shared Run, whose Record gains what was written.
 */
#include "engine/shortcuts.h"

#include "engine/errors.h"
#include "engine/file_services.h"
#include "engine/install.h"
#include "engine/run_log.h"

namespace zelph {

namespace {

std::string ReadTemplate(const std::string& path)
{
    File file = File::OpenRead(path);
    std::string bytes = file.ReadAll();
    file.Close();
    return bytes;
}

void WriteShortcut(const std::string& path, const std::string& bytes)
{
    File file = File::Create(path);
    file.WriteAll(bytes.data(), bytes.size());
    file.Close();
    Run.Record.Add(RecordKind::Shortcut, path);
    Note("Shortcut written: " + path + ", " + std::to_string(bytes.size()) + " bytes");
}

}  // namespace

DrivePair DrivePairAt(const std::string& bytes, std::size_t p, char letter)
{
    if (p + 1 >= bytes.size() || bytes[p] != letter) return DrivePair::None;
    if (bytes[p + 1] == ':') return DrivePair::Narrow;
    // The wide form is UTF-16 little-endian: for C: the bytes are 43 00 3A 00.
    if (p + 3 < bytes.size() && bytes[p + 1] == '\0' && bytes[p + 2] == ':' && bytes[p + 3] == '\0')
        return DrivePair::Wide;
    return DrivePair::None;
}

void RetargetDrive(std::string& bytes, const std::string& from, char to)
{
    if (from.size() != 1) return;
    // Overwrites just the letter's byte, so the length and offsets inside the link stay valid.
    // From "A" to D, A:\x becomes D:\x; a lower-case a: stays.
    for (std::size_t p = 0; p < bytes.size(); ++p)
        if (DrivePairAt(bytes, p, from[0]) != DrivePair::None) bytes[p] = to;
}

void CreateShortcuts()
{
    std::string link = ReadTemplate(JoinSource(Run.IconFile));
    RetargetDrive(link, Run.TemplateDrive, Run.SetForm->DriveLetter());
    WriteShortcut(Run.DesktopDir + "\\" + Run.LinkName, link);
    if (Run.NoIcons) return;
    const std::string group = Run.ProgramsDir + "\\" + Run.ProductName;
    // Recorded only when CreateDirectoryAt returns true.
    if (CreateDirectoryAt(group)) Run.Record.Add(RecordKind::Group, group);
    WriteShortcut(group + "\\" + Run.LinkName, link);
}

}  // namespace zelph
