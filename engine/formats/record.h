// The install record: every thing an installation created, one line each. Its SHA-256 goes
// into the uninstall entry, which only administrators may change; the uninstaller trusts a record
// only when the two agree. A run writes it beside the record (the lines kept from the earlier
// installation, then its own as it goes) and puts it in place whole just before the entry takes
// its hash, so a run that fails or is killed never leaves a record the entry does not name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelph {

inline constexpr char kRecordName[] = "Install Record.txt";
// The uninstaller the installation writes beside the record, unless the medium installs its own.
inline constexpr char kUninstallerName[] = "Unset.exe";
// The record of a run under way, beside the record: put in place whole when the run ends.
inline constexpr char kRecordWorkingSuffix[] = ".zelph-new";
// A file being copied, beside its destination, until it is put in place in one step.
inline constexpr char kPartialSuffix[] = ".zelph-partial";
// A new file beside one a program holds, until it takes that one's place at the restart.
inline constexpr char kPendingSuffix[] = ".zelph-pending";

enum class RecordKind {
    Folder,    // a folder the installation created
    File,      // a file it copied where there was none
    Replaced,  // a file it copied over an older one
    Shortcut,  // a shortcut file
    Group,     // the Start-menu group folder it created
    Key,       // the uninstall entry, as HKLM\<path>
    Values,    // the product's own key of values it made, as HKLM\Software\<product>
    FileType,  // a file type's ProgID key, as HKLM\Software\Classes\<ProgID>
    OpenWith,  // a ProgID an extension offers, as HKLM\Software\Classes\<.ext>\OpenWithProgids\<ProgID>
    PathEntry, // a folder added to PATH, as <the environment's key>|<folder>
    Unknown,   // a line that is none of these (kept whole in `path`)
};

// Whether a line names a registry key or value, or a PATH entry, rather than a file or folder.
bool IsSettingLine(RecordKind kind);

// What a file was when the installation put it there: an upgrade removes a file the new version
// no longer has only when it is still so.
struct FileFacts {
    std::int64_t size = 0;
    std::int32_t stamp = 0;  // the packed date and time it was given
    std::string sha256;      // 64 lower-case hexadecimal digits; "" for a file too large to hash
    bool operator==(const FileFacts&) const = default;
};

struct RecordLine {
    RecordKind kind;
    std::string path;
    std::optional<FileFacts> facts{};  // for the files this version installs; none in older records
    bool operator==(const RecordLine&) const = default;
};

// One line of text: the kind's word, a tab, the full path verbatim; for a file with its facts,
// a tab and its size, a tab and its stamp, a tab and its SHA-256 or "-" (no path holds a tab).
std::string RecordText(const RecordLine& line);
// The lines of a record's text, in order, each once.
std::vector<RecordLine> ParseRecord(const std::string& text);
// What a record says once a run added its lines to an earlier record's: each path once, where it
// came first and of the kind it had then (a file an earlier run created stays the installation's
// own, though this run replaced it), with the facts it was said with last; the paths in `gone`
// (compared without regard to case) left out.
std::vector<RecordLine> MergedRecord(const std::vector<RecordLine>& lines, const std::vector<std::string>& gone);

}  // namespace zelph
