// Something to say to a person, kept apart from the words of any one language: a text of the
// language tables and what fills its names ({product}, {path}), words said as they are, or a
// count, which each language writes in its own way. The log says it in English; the windows and
// standard error in the run's language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "language/text_keys.h"

namespace zelph {

class Message {
public:
    enum class Kind { Text, Words, Count, Joined };

    // `fill` fills the text's names in the order the English table names them; a filling may be
    // a message of its own ("{error} while copying ...").
    Message(Text text, std::vector<Message> fill = {}) : text_(text), fill_(std::move(fill)) {}
    // Words that are the same in every language: a path, a program's name.
    Message(std::string words) : kind_(Kind::Words), words_(std::move(words)) {}
    Message(const char* words) : Message(std::string(words)) {}
    static Message Count(std::int64_t count)
    {
        Message message(std::to_string(count));
        message.kind_ = Kind::Count;
        message.count_ = count;
        return message;
    }

    // Messages said one after the other: a report of several parts.
    static Message Joined(std::vector<Message> parts)
    {
        Message message("");
        message.kind_ = Kind::Joined;
        message.fill_ = std::move(parts);
        return message;
    }

    Kind Of() const { return kind_; }
    Text Key() const { return text_; }
    const std::string& Words() const { return words_; }
    std::int64_t CountValue() const { return count_; }
    const std::vector<Message>& Fill() const { return fill_; }

private:
    Kind kind_ = Kind::Text;
    Text text_ = Text{};
    std::vector<Message> fill_;
    std::string words_;
    std::int64_t count_ = 0;
};

}  // namespace zelph
