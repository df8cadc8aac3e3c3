// The medium, read once: its lists, the product's name and the size of every listed source.
// The window's loading, the medium check, /DIR and the medium builder all use this one value,
// and one function says what Install must refuse, so they can never disagree.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/message.h"

namespace zelph {

class MediumSource;

// The medium's files, by the names it holds them under.
inline constexpr char kLicenseFile[] = "License.txt";
inline constexpr char kLogoFile[] = "Logo.bmp";
inline constexpr char kTargetFile[] = "Target.inf";
inline constexpr char kSourceFile[] = "Source.inf";
inline constexpr char kFoldersFile[] = "Folders.inf";
inline constexpr char kIconFile[] = "Icon.inf";
// The largest licence a medium may hold.
inline constexpr std::int64_t kLargestLicense = 4 << 20;

// Checks that a picture's bytes can be shown; `name` says its kind by its extension. Raises the
// picture errors.
using LogoCheck = std::function<void(const std::string& name, const std::string& bytes)>;

// Something read from the medium, or the failure that reading it met, kept to be raised at the
// step that uses it.
template <class T>
struct Outcome {
    T value{};
    std::exception_ptr failure;

    bool Ok() const { return !failure; }
    // The value; raises the failure instead when there was one.
    const T& Get() const
    {
        if (failure) std::rethrow_exception(failure);
        return value;
    }
    std::string FailureText() const;
};

using Rows = std::vector<std::string>;

struct Medium {
    std::string folder;  // where it was read from
    // The licence in the run's language where the medium has it (License.<code>.txt), else
    // License.txt; and every licence in another language the medium holds.
    std::string licenseFile = kLicenseFile;
    std::vector<std::string> translatedLicenses;
    Outcome<Rows> license, targets, sources, folders;
    Outcome<std::string> shortcutTemplate;  // Icon.inf's bytes
    // Setup.inf's bytes (see setup_script.h); empty when the medium has none, which installs its
    // files and shortcuts only.
    Outcome<std::string> setupScript;
    // For each row of Target.inf that Source.inf has a row for: its source's size.
    std::vector<Outcome<std::int64_t>> sizes;

    // The first row of Folders.inf, or "" when there is none.
    std::string ProductName() const;
    // Whether the medium holds a Setup.inf.
    bool HasSetupScript() const { return !setupScript.Ok() || !setupScript.value.empty(); }
};

// Reads the medium's lists from `source` and sizes every listed source; the licence is the one in
// the language of `languageCode` where the medium has it. Raises nothing: every failure is kept
// in the value.
Medium ReadMedium(const MediumSource& source, const std::string& languageCode = "");

// The names a licence in another language takes on a medium and in a product folder:
// License.<code>.txt, for every language the programs speak but English.
std::vector<std::string> TranslatedLicenseNames();

// What a medium whose Source.inf names fewer sources than Target.inf has rows is refused for.
Message FewerSourcesText(std::size_t sources, std::size_t targets);

// An empty row of Folders.inf after the product's name names the drive's root, which is there:
// it is passed over (a file whose lines end in LF CR has one between every two rows).
bool SkipsFolderRow(const std::string& list, std::size_t index, const std::string& row);

// What Install must refuse before anything is written: a product name that cannot be a folder,
// a shortcut and a registry key, rows that would leave the chosen drive's folders or write over
// each other, and folders the list would not make. Each problem naming its list and row; empty
// when there is nothing to refuse.
std::vector<Message> Refusals(const std::string& productName, const Rows& targets, const Rows& folders);

}  // namespace zelph
