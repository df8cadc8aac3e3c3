/*
 * Reads the setup script, a text of sections and name=value rows, and checks it against the
 * product's lists. ReadSetupScript hands the rows in order to one ScriptReader, which remembers
 * the current section and passes each row to that section's method. A row that passes its checks
 * is added to the script; one that fails adds a refusal with its row number, and reading goes on,
 * so one pass reports the bad rows together. The script returned then holds only the accepted
 * rows, and callers must look at the refusals to know whether it is complete.
 */
#include "engine/medium/setup_script.h"

#include <algorithm>
#include <set>

#include "engine/core/path_rules.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"
#include "engine/text/text_lines.h"
#include "engine/text/unicode.h"

namespace zelph {

namespace {

// None holds until the first heading, where a row is refused. Unknown follows a refused heading,
// whose rows are passed over, so that one misspelt heading gives one refusal and not one for each
// row.
enum class Section { None, Shortcuts, Path, FileTypes, Registry, Run, Prerequisites, Product, Unknown };

struct SectionName {
    const char* name;
    Section section;
    // Also part of the key in FirstTime, so no two sections may share the same text here.
    const char* form;  // how its rows are written, as a refusal says
};

constexpr SectionName kSections[] = {
    {"Shortcuts", Section::Shortcuts, "name=program [arguments]"},
    {"Path", Section::Path, "Add=folder"},
    {"FileTypes", Section::FileTypes, ".extension=description|program"},
    {"Registry", Section::Registry, "name=value"},
    {"Run", Section::Run, "AfterInstall=program [arguments]"},
    {"Prerequisites", Section::Prerequisites, "program=arguments"},
    {"Product", Section::Product, "Version=3.1.4 or Publisher=name"},
};

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A ";" after a blank, outside quotes, starts a comment to the end of the row, as it does at its start.
std::string WithoutComment(const std::string& row)
{
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '"') quoted = !quoted;
        // "a=x;y" stays whole, while "a=x ;y" is cut before the semicolon. After a quote that is
        // never closed, the rest of the row counts as quoted and no comment is found in it.
        if (row[i] == ';' && !quoted && (i == 0 || row[i - 1] == ' ' || row[i - 1] == '\t')) return row.substr(0, i);
    }
    return row;
}

std::string Backslashed(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class ScriptReader {
public:
    ScriptReader(const ProductLists& product, std::vector<Message>& refusals) : product_(product), refusals_(refusals) {}

    void Row(std::size_t index, const std::string& raw)
    {
        // Kept for Refuse, which reports the row's number and its text as written, comment
        // included.
        index_ = index;
        raw_ = raw;
        const std::string row = Trimmed(WithoutComment(raw));
        if (row.empty() || row[0] == '#') return;
        if (row.front() == '[' && row.back() == ']') return StartSection(Trimmed(row.substr(1, row.size() - 2)));
        if (section_ == Section::None) return Refuse(Text::ScriptOutsideSection);
        if (section_ == Section::Unknown) return;  // its heading was refused
        // Split at the first equals sign, so the value may hold more: "Tool=app.exe --mode=fast"
        // gives "Tool" and "app.exe --mode=fast". A row without the sign leaves the name empty and
        // is refused for its form; an empty value is left to the section's method to judge.
        const std::size_t equals = row.find('=');
        const std::string name = equals == std::string::npos ? "" : Trimmed(row.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : Trimmed(row.substr(equals + 1));
        if (name.empty()) return RefuseForm();
        switch (section_) {
        case Section::Shortcuts: return Shortcut(name, value);
        case Section::Path: return PathFolder(name, value);
        case Section::FileTypes: return Type(name, value);
        case Section::Registry: return Value(name, value);
        case Section::Run: return RunAfter(name, value);
        case Section::Prerequisites: return Prerequisite(name, value);
        case Section::Product: return Product(name, value);
        case Section::None:
        case Section::Unknown: return;
        }
    }

    SetupScript script;

private:
    void StartSection(const std::string& name)
    {
        // A heading may come again later in the text; its rows then add to the earlier ones, and
        // names seen under the first are still remembered.
        for (const SectionName& known : kSections)
            if (SameText(name, known.name)) {
                section_ = known.section;
                form_ = known.form;
                return;
            }
        section_ = Section::Unknown;
        Refuse(Message(Text::ScriptUnknownSection, {"[" + name + "]"}));
    }

    void Refuse(Message why)
    {
        // Rows are counted from 0 in the code and from 1 in the message.
        refusals_.push_back(Message(Text::MediumRow, {kSetupScriptFile, Message::Count(static_cast<std::int64_t>(index_ + 1)),
                                                      Trimmed(raw_), std::move(why)}));
    }
    void RefuseForm() { Refuse(Message(Text::ScriptRowForm, {form_})); }

    // False, with the row refused, when `key` was named before in this section.
    bool FirstTime(const std::string& key)
    {
        // The key joins the section's form and the lower-case name, so "Tool" may stand once under
        // Shortcuts and once under Registry, but "Tool" and "TOOL" clash in one section. The call
        // also records the name, so it must come after a row's other checks: otherwise a refused
        // row would block a later correct one.
        if (seen_.insert(std::string(form_) + "\n" + ToLower(key)).second) return true;
        Refuse(Message(Text::ScriptNamedTwice, {key}));
        return false;
    }

    // The product's file a row names, as the product spells it; none, with the row refused,
    // when the product has no such file.
    std::optional<std::string> ProductFile(const std::string& named)
    {
        // The product's targets begin with its name. For a product "Demo", "Tools/App.exe" is
        // looked for as "Demo\Tools\App.exe", and what is returned has the leading "Demo\" taken
        // off again.
        const std::string wanted = product_.productName + "\\" + Backslashed(named);
        // A path that breaks the rules skips the search and ends in the same refusal as a file
        // that is not there.
        if (!RelativePathProblem(Backslashed(named)))
            for (const std::string& target : product_.targets)
                if (SameText(target, wanted)) return target.substr(product_.productName.size() + 1);
        Refuse(Message(Text::ScriptNotInProduct, {named}));
        return std::nullopt;
    }

    // Splits a value into a program of the product and its arguments. Without a result the row has
    // already been refused, so callers just return and must not refuse it again.
    std::optional<ProgramCall> Call(const std::string& value)
    {
        std::string program, arguments;
        // Quotes let the program's path hold blanks: "My Tool.exe" /s gives My Tool.exe and /s.
        // Without them the program ends at the first blank. Quotes within the arguments are kept
        // as written.
        if (value.starts_with('"')) {
            const std::size_t close = value.find('"', 1);
            if (close == std::string::npos) {
                RefuseForm();
                return std::nullopt;
            }
            program = value.substr(1, close - 1);
            arguments = Trimmed(value.substr(close + 1));
        } else {
            const std::size_t blank = value.find_first_of(" \t");
            program = value.substr(0, blank);
            arguments = blank == std::string::npos ? "" : Trimmed(value.substr(blank));
        }
        // Reached with an empty value as well as with an empty pair of quotes.
        if (program.empty()) {
            RefuseForm();
            return std::nullopt;
        }
        const std::optional<std::string> file = ProductFile(program);
        if (!file) return std::nullopt;
        return ProgramCall{*file, arguments};
    }

    void Shortcut(const std::string& name, const std::string& value)
    {
        if (const PathProblem problem = ProductNameProblem(name)) return Refuse(Message(Text::PathBadName, {name, *problem}));
        // The product's own shortcut has the product's name.
        if (SameText(name, product_.productName)) return Refuse(Message(Text::ScriptNamedTwice, {name}));
        // The name is recorded only when the program was found, as the order of the two conditions
        // below ensures.
        const std::optional<ProgramCall> call = Call(value);
        if (call && FirstTime(name)) script.shortcuts.push_back({name, *call});
    }

    void PathFolder(const std::string& name, const std::string& value)
    {
        if (!SameText(name, "Add") || value.empty()) return RefuseForm();
        // Brought to the form the folder list uses: "bin/" becomes "bin". A single dot stands for
        // the product's own folder, kept as an empty string.
        std::string folder = Backslashed(value);
        while (folder.ends_with('\\')) folder.pop_back();
        if (folder == ".") folder.clear();
        const std::string wanted = folder.empty() ? product_.productName : product_.productName + "\\" + folder;
        const auto listed = std::find_if(product_.folders.begin(), product_.folders.end(),
                                         [&](const std::string& row) { return SameText(row, wanted); });
        // The product's own folder must be in the list too, like any other.
        if (RelativePathProblem(wanted) || listed == product_.folders.end())
            return Refuse(Message(Text::ScriptFolderNotInProduct, {value}));
        // The list's spelling is kept, without the product's name: for "Demo", a row saying
        // "TOOLS" that matches "Demo\Tools" gives "Tools". Spellings of one folder thus meet under
        // one key below, where the product's own folder is written as a dot.
        folder = listed->size() > product_.productName.size() ? listed->substr(product_.productName.size() + 1) : "";
        if (FirstTime(folder.empty() ? "." : folder)) script.pathFolders.push_back(folder);
    }

    void Type(const std::string& extension, const std::string& value)
    {
        // The length counts the dot, so 1 to 31 characters follow it. The search starts after that
        // dot, and a second one is refused: ".tar.gz" does not pass.
        const bool wellFormed = extension.size() >= 2 && extension.size() <= 32 && extension[0] == '.' &&
                                extension.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-", 1) ==
                                    std::string::npos;
        if (!wellFormed) return Refuse(Message(Text::ScriptBadExtension, {extension}));
        // The last bar divides the row, so a description may hold bars itself: "A|B|app.exe" gives
        // "A|B" and "app.exe". The part after it is a path alone, with no arguments, and may hold
        // blanks without quotes.
        const std::size_t bar = value.rfind('|');
        if (bar == std::string::npos || Trimmed(value.substr(0, bar)).empty() || Trimmed(value.substr(bar + 1)).empty())
            return RefuseForm();
        const std::optional<std::string> program = ProductFile(Trimmed(value.substr(bar + 1)));
        if (program && FirstTime(extension))
            script.fileTypes.push_back({ToLower(extension), Trimmed(value.substr(0, bar)), *program});
    }

    void Value(const std::string& name, const std::string& value)
    {
        // The value is taken as written and may be empty; only a repeated name is refused.
        if (FirstTime(name)) script.values.push_back({name, value});
    }

    void RunAfter(const std::string& name, const std::string& value)
    {
        if (!SameText(name, "AfterInstall")) return RefuseForm();
        const std::optional<ProgramCall> call = Call(value);
        // The name is the same for every such row, so one script can have one program to run after
        // the installation; a second row is refused and the first stays.
        if (call && FirstTime(name)) script.runAfter = call;
    }

    void Prerequisite(const std::string& name, const std::string& value)
    {
        const std::optional<std::string> program = ProductFile(name);
        // Recorded under the product's spelling and not the row's, so "tools/a.exe" and
        // "Tools\a.exe" count as one program. Empty arguments are accepted.
        if (program && FirstTime(*program)) script.prerequisites.push_back({*program, value});
    }

    void Product(const std::string& name, const std::string& value)
    {
        const bool version = SameText(name, "Version");
        if ((!version && !SameText(name, "Publisher")) || value.empty()) return RefuseForm();
        if (version) {
            // The length of a publisher is counted in UTF-16 units, not in the bytes of the
            // string, so a letter that takes several bytes is not counted several times.
            if (const std::optional<Message> problem = VersionProblem(value)) return Refuse(*problem);
        } else if (const std::size_t length = Utf16Length(value); length < 2 || length > 256) {
            return Refuse(Message(Text::ScriptNotAPublisher, {Message::Count(static_cast<std::int64_t>(length))}));
        }
        if (FirstTime(name)) (version ? script.version : script.publisher) = value;
    }

    const ProductLists& product_;
    std::vector<Message>& refusals_;
    Section section_ = Section::None;
    const char* form_ = "";
    std::set<std::string> seen_;
    std::size_t index_ = 0;
    std::string raw_;
};

}  // namespace

// Accepts one to four numbers of one to nine digits, divided by single dots, and returns nothing
// for them; otherwise the refusal to show.
std::optional<Message> VersionProblem(const std::string& version)
{
    int parts = 0;
    std::size_t digits = 0;
    // The loop checks for digits only when it meets a dot, so a dot at the very end has to be
    // caught here.
    bool fits = !version.empty() && version.back() != '.';
    for (std::size_t i = 0; fits && i < version.size(); ++i) {
        if (version[i] == '.') {
            // Refuses a dot at the start or right after another: in "1..2" the second dot finds no
            // digits counted.
            fits = digits > 0;
            digits = 0;
        } else {
            // Nine digits at most keep each number below the limit of a signed 32-bit integer. A
            // part is counted at its first digit, so "3.1.4" ends with three.
            fits = version[i] >= '0' && version[i] <= '9' && ++digits <= 9;
            if (digits == 1) ++parts;
        }
    }
    if (fits && parts >= 1 && parts <= 4) return std::nullopt;
    return Message(Text::ScriptNotAVersion, {version});
}

// The version and publisher do not count: a script that sets only these is empty by this test.
bool SetupScript::Empty() const
{
    return shortcuts.empty() && pathFolders.empty() && fileTypes.empty() && values.empty() && !runAfter &&
           prerequisites.empty();
}

SetupScript ReadSetupScript(const std::string& text, const ProductLists& product, std::vector<Message>& refusals)
{
    ScriptReader reader(product, refusals);
    const std::vector<std::string> rows = SplitRows(DecodeText(text));
    for (std::size_t i = 0; i < rows.size(); ++i) reader.Row(i, rows[i]);
    return reader.script;
}

SetupScript MediumScript(const Medium& medium, const ProductLists& product, std::vector<Message>& refusals)
{
    // A medium without a script is no error and adds no refusal, while a script that could not be
    // read adds one; both give an empty script.
    if (!medium.HasSetupScript()) return {};
    if (!medium.setupScript.Ok()) {
        refusals.push_back(Message(std::string(kSetupScriptFile) + ": " + medium.setupScript.FailureText()));
        return {};
    }
    return ReadSetupScript(medium.setupScript.value, product, refusals);
}

ProductLists ListsOf(const Medium& medium)
{
    // A list that could not be read is taken as empty, so rows that name a file or folder in it
    // are then refused as not in the product.
    return {medium.ProductName(), medium.targets.Ok() ? medium.targets.value : Rows{},
            medium.folders.Ok() ? medium.folders.value : Rows{}};
}

std::string ExpandAppFolder(const std::string& data, const std::string& folder)
{
    std::string expanded = data;
    const std::string name = kAppFolderName;
    // The search goes on after the inserted folder, so a folder whose own path holds the name is
    // not expanded again without end.
    for (std::size_t at = expanded.find(name); at != std::string::npos; at = expanded.find(name, at + folder.size()))
        expanded.replace(at, name.size(), folder);
    return expanded;
}

}  // namespace zelph
