/*
 * Reads language tables and turns messages into what a person sees. Parse stores each text under
 * the index its key has in TextKeys; Say looks up a message's text there, falls back to the
 * English table where it is empty, and puts the message's values in place of the names in braces.
 * The English text also decides which value belongs to which name, so a translation may put the
 * names in another order. The English table is parsed on first use and then shared.
 */
#include "engine/text/language.h"

#include "engine/core/errors.h"
#include "engine/text/language_files.h"
#include "engine/text/locale_number.h"
#include "engine/text/text_encoding.h"
#include "engine/text/text_lines.h"

namespace zelph {

namespace {

// The space belongs to the separator, so "Key=text" is refused. Parse cuts at the first match,
// which leaves a later " =" as part of the text.
constexpr std::string_view kSeparator = " =";

std::string Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// "\n" starts a new line, "\\" is one backslash; any other backslash stays as written.
std::string Unescaped(std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            result += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// The position found here is the number of the `Text` value, so Parse writes the same slot of
// texts_ that Raw reads. -1 stands for an unknown key.
int KeyIndex(std::string_view key)
{
    const auto keys = TextKeys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return static_cast<int>(i);
    return -1;
}

// Words filled into a text read from right to left (a path, a product's name) keep their own
// order: each line of them is embedded left to right (LRE ... PDF), or "D:\Zelph Demo" would
// come out with its backslash and drive letter moved by the right-to-left text around it.
std::string EmbeddedLeftToRight(const std::string& words)
{
    static const std::string kEmbed = "\xE2\x80\xAA", kPop = "\xE2\x80\xAC";  // U+202A, U+202C
    std::string embedded;
    std::size_t from = 0;
    for (std::size_t end = words.find('\n'); ; end = words.find('\n', from)) {
        const std::string line = words.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // A line feed ends an embedding in the bidirectional algorithm, so each line needs its own
        // pair of marks; an empty line or one of spaces has nothing to keep in order.
        embedded += line.find_first_not_of(' ') == std::string::npos ? line : kEmbed + line + kPop;
        if (end == std::string::npos) return embedded;
        embedded += '\n';
        from = end + 1;
    }
}

}  // namespace

std::vector<std::string> NamesIn(std::string_view text)
{
    std::vector<std::string> names;
    // The search goes on one character after the opening brace, not after the closing one.
    // "{{path}" therefore still yields "path": the first try reads "{path", which is no name, and
    // the second starts at the inner brace.
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos)
            names.emplace_back(name);
    }
    return names;
}

Language Language::Parse(std::string_view fileName, std::string_view text)
{
    Language language;
    const auto problem = [&](std::size_t line, const std::string& what) {
        return SetupError("The language table " + std::string(fileName) + ", line " + std::to_string(line) +
                          ": " + what);
    };
    if (!IsValidUtf8(text)) throw SetupError("The language table " + std::string(fileName) + " is not UTF-8");
    std::size_t number = 0;
    for (const std::string& line : SplitRows(text.starts_with(kUtf8Mark) ? text.substr(kUtf8Mark.size()) : text)) {
        // Blank and comment rows are counted too, and SplitRows keeps empty ones, so an error
        // names the line an editor shows.
        ++number;
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        const std::size_t separator = line.find(kSeparator);
        if (separator == std::string::npos) throw problem(number, "not \"Key = text\"");
        const std::string key = Trimmed(line.substr(0, separator));
        const std::string value = Unescaped(Trimmed(line.substr(separator + kSeparator.size())));
        // The table's own settings are matched before the text keys. A key met twice keeps its
        // last value, and a text key with nothing after the separator counts as missing, so Say
        // uses English for it.
        if (key == "Language") language.code_ = value;
        else if (key == "Name") language.name_ = value;
        else if (key == "InnoName") language.innoName_ = value;
        else if (key == "Locale") language.locale_ = value;
        else if (key == "Font") language.fontFace_ = value;
        else if (key == "Direction" && value != "ltr" && value != "rtl") throw problem(number, "Direction is ltr or rtl");
        else if (key == "Direction") language.rightToLeft_ = value == "rtl";
        else if (const int index = KeyIndex(key); index >= 0) language.texts_[index] = value;
        else throw problem(number, "no text is called " + key);
    }
    if (language.code_.empty() || language.name_.empty())
        throw SetupError("The language table " + std::string(fileName) + " names no Language or Name");
    return language;
}

const Language& English()
{
    static const Language english = Language::Parse(LanguageFiles()[0].name, LanguageFiles()[0].text);
    return english;
}

std::string Language::Say(const Message& message) const
{
    if (message.Of() == Message::Kind::Words) return message.Words();
    if (message.Of() == Message::Kind::Count) return Number(message.CountValue());
    if (message.Of() == Message::Kind::Joined) {
        std::string said;
        for (const Message& part : message.Fill()) said += Say(part);
        return said;
    }
    const std::string& own = Raw(message.Key());
    const std::string& english = English().Raw(message.Key());
    const std::string& text = own.empty() ? english : own;
    // Values are matched by their position in the English text. With English "{product} in {path}"
    // and a translation "{path}: {product}", the name path has index 1 and takes Fill()[1],
    // although it is written first.
    const std::vector<std::string> order = NamesIn(english);
    std::string said;
    std::size_t from = 0;
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        std::size_t index = 0;
        while (index < order.size() && order[index] != name) ++index;
        if (index >= order.size() || index >= message.Fill().size()) continue;  // not a name: said as written
        const Message& fill = message.Fill()[index];
        const bool words = fill.Of() == Message::Kind::Words;
        said += text.substr(from, open - from) + (words && rightToLeft_ ? EmbeddedLeftToRight(fill.Words()) : Say(fill));
        // `from` is the first character not yet copied. It moves only when a name was filled, so a
        // skipped brace goes out unchanged with the next piece or with the return below.
        from = close + 1;
        open = close;
    }
    return said + text.substr(from);
}

std::string Language::Number(std::int64_t value) const
{
    const std::string digits = std::to_string(value);
    return locale_.empty() ? digits : LocaleNumber(digits, locale_);
}

}  // namespace zelph
