/*
 * Loads the language tables and picks one for the run. ChooseLanguage passes the /LANG= value, or
 * else each display language in turn, to Languages::Find, which tries ever looser matches; the
 * first table serves as the fallback. The pointers handed out lead into the Languages object's own
 * tables, so that object must outlive every LanguageChoice made from it.
 */
#include "engine/platform/languages.h"

#include <windows.h>

#include "engine/core/errors.h"
#include "engine/platform/run_log.h"
#include "engine/text/language_files.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// The parts of a tag: "zh-Hant-TW" is {"zh", "hant", "tw"}; "de_AT" is read as "de-AT".
std::vector<std::string> Subtags(const std::string& tag)
{
    std::vector<std::string> parts;
    std::string part;
    // The added "-" flushes the last part. Empty parts are dropped, so "" or "--" gives an empty
    // list.
    for (char c : ToLower(tag) + "-") {
        if (c == '-' || c == '_') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// Which script a Chinese tag means: an explicit script, else the region's.
std::string ChineseScript(const std::vector<std::string>& parts)
{
    // Starts after the language itself, and the first hit wins. As a script precedes the region in
    // a tag, "zh-Hans-HK" gives "hans", while "zh-HK" gives "hant".
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "hant" || parts[i] == "hans") return parts[i];
        if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo") return "hant";
    }
    return "hans";
}

}  // namespace

Languages::Languages()
{
    // The order of the files matters: ChooseLanguage takes the first table as English, and Find's
    // last step takes the first variant that fits.
    for (const LanguageFile& file : LanguageFiles()) tables_.push_back(Language::Parse(file.name, file.text));
}

const Language* Languages::Exactly(const std::string& code) const
{
    for (const Language& language : tables_)
        if (SameText(language.Code(), code)) return &language;
    return nullptr;
}

const Language* Languages::Find(const std::string& tagOrName) const
{
    for (const Language& language : tables_)
        if (!language.InnoName().empty() && SameText(language.InnoName(), tagOrName)) return &language;
    const std::vector<std::string> parts = Subtags(tagOrName);
    // Guards the parts[0] below against a tag made of nothing but separators.
    if (parts.empty()) return nullptr;
    if (const Language* exact = Exactly(tagOrName)) return exact;
    // Chinese stops here: if the table for that script is lacking, the result is nullptr, not the
    // other script.
    if (parts[0] == "zh") return Exactly("zh-" + ChineseScript(parts));
    if (const Language* plain = Exactly(parts[0])) return plain;
    // "pt-PT" gets here when neither "pt-PT" nor "pt" has a table, and takes the first whose code
    // starts with "pt". Each table's code must have at least one part.
    for (const Language& language : tables_)  // another region's variant of the same language
        if (Subtags(language.Code())[0] == parts[0]) return &language;
    return nullptr;
}

LanguageChoice ChooseLanguage(const Languages& languages, const std::optional<std::string>& asked,
                              const std::vector<std::string>& preferred)
{
    // Needs at least one table, with English in front.
    const Language& english = languages.All().front();
    if (asked) {
        if (const Language* found = languages.Find(*asked))
            return {found, "Language: " + found->Code() + ", as /LANG=" + *asked + " asks"};
        // An unknown /LANG= goes straight to English; the display languages are not consulted.
        return {&english, "Language: " + english.Code() + "; /LANG=" + *asked + " names no language this setup speaks"};
    }
    std::string listed;
    for (const std::string& tag : preferred) {
        if (const Language* found = languages.Find(tag))
            return {found, "Language: " + found->Code() + ", for the display language " + tag};
        listed += (listed.empty() ? "" : ", ") + tag;
    }
    return {&english, "Language: " + english.Code() + (listed.empty() ? "" : ", as none of " + listed + " is spoken")};
}

std::vector<std::string> PreferredDisplayLanguages(RunLog& log)
{
    ULONG count = 0, size = 0;
    std::wstring names;
    // The first call only asks for the length, counted in characters with the terminators.
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        names.resize(size);
        // Zero marks success here; a size still set means that the second call failed.
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) size = 0;
    }
    if (size != 0 || names.empty()) {
        log.Note("The display languages cannot be read: " + LastSystemMessage());
        return {};
    }
    std::vector<std::string> tags;
    // The names lie end to end, each closed by a null, with an empty one last: "de-AT\0en-US\0\0"
    // gives two tags.
    for (const wchar_t* name = names.c_str(); *name; name += wcslen(name) + 1) tags.push_back(Utf8(name));
    return tags;
}

}  // namespace zelph
