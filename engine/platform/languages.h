// Every language the programs speak, and the choice of one for a run: the one asked for by
// /LANG=, else the first of the person's preferred display languages that a table speaks, else
// English.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/text/language.h"

namespace zelph {

class RunLog;

class Languages {
public:
    // The tables the programs carry.
    Languages();
    explicit Languages(std::vector<Language> tables) : tables_(std::move(tables)) {}

    const std::vector<Language>& All() const { return tables_; }
    // The table for a language tag or an Inno Setup language name, matched as described in
    // ChooseLanguage; nullptr when none speaks it.
    const Language* Find(const std::string& tagOrName) const;

private:
    const Language* Exactly(const std::string& code) const;

    std::vector<Language> tables_;
};

struct LanguageChoice {
    const Language* language;
    std::string note;  // for the log: how it was chosen, or why /LANG= was not followed
};

// `asked` is /LANG='s value; `preferred` the display languages in the person's order
// ("de-AT", "en-US"). A regional variant falls back to its language (de-AT: German), Chinese of
// Hong Kong, Macao and Taiwan to Traditional, of the mainland and Singapore to Simplified, and a
// variant the tables lack to another of the same language (pt-PT: Brazilian Portuguese).
LanguageChoice ChooseLanguage(const Languages& languages, const std::optional<std::string>& asked,
                              const std::vector<std::string>& preferred);

// The person's preferred display languages, as the system lists them; none, said in `log` with
// the system's reason, when it cannot list them.
std::vector<std::string> PreferredDisplayLanguages(RunLog& log);

}  // namespace zelph
