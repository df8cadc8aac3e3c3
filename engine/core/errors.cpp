/*
 * Turns file error codes into exceptions that carry an English text and the message it was made
 * from. InOutSaid picks the message for a code; SetupError renders it in English for what() and
 * keeps the message itself, so SaidIn can say it in another language later. FullDiskWhileWriting
 * and NamingPath build a copy of an error with the path added.
 */
#include "engine/core/errors.h"

#include "engine/text/language.h"
#include "engine/text/text_encoding.h"

namespace zelph {

std::string ShownPath(const std::string& path)
{
    // A path of 32767 bytes comes back whole; one of 32768 becomes its first 64 bytes and "...
    // (32768 characters)".
    constexpr std::size_t kLongestPath = 32767;
    if (path.size() <= kLongestPath) return path;
    return path.substr(0, 64) + "... (" + std::to_string(path.size()) + " characters)";
}

Message InOutSaid(unsigned long code)
{
    switch (code) {
    case 2: return Text::FileNotFound;
    case 3: return Text::InvalidFileName;
    case 4: return Text::TooManyOpenFiles;
    case 5: return Text::FileAccessDenied;
    case 100: return Text::ReadBeyondEnd;
    case 101: return Text::DiskFull;
    case 106: return Text::InvalidNumber;
    case kThroughLink: return Text::ThroughLink;
    default: return Message(Text::OtherFileError, {std::to_string(code)});
    }
}

std::string InOutMessage(unsigned long code)
{
    return English().Say(InOutSaid(code));
}

SetupError::SetupError(const Message& said) : std::runtime_error(English().Say(said)), said_(said) {}

Message SaidBy(const std::exception& error)
{
    if (const auto* setupError = dynamic_cast<const SetupError*>(&error)) return setupError->Said();
    // Other exceptions carry no message to translate, so their what() text is taken as it stands.
    return std::string(error.what());
}

std::string SaidIn(const Language& language, const std::exception& error)
{
    return language.Say(SaidBy(error));
}

EInOutError::EInOutError(unsigned long code) : SetupError(InOutSaid(code)), code_(code) {}

EInOutError::EInOutError(unsigned long code, const Message& said) : SetupError(said), code_(code) {}

ELinkRefused::ELinkRefused(const std::string& path)
    : EInOutError(kThroughLink, Message(Text::LinkRefused, {ShownPath(path)}))
{
}

EFOpenError::EFOpenError(const std::string& path) : SetupError(Message(Text::CannotOpenFile, {path})) {}

EListError::EListError(long long index)
    : SetupError(Message(Text::ListIndexOutOfBounds, {std::to_string(index)}))
{
}

std::optional<EInOutError> FullDiskWhileWriting(const EInOutError& error, const std::string& path)
{
    const bool full = error.Code() == kDiskFull || error.Code() == kHandleDiskFull || error.Code() == kShortWrite;
    // Both sides are rendered in English, so they match only while the error still has its code's
    // plain text; one already wrapped with a path gives nullopt.
    if (!full || std::string(error.what()) != InOutMessage(error.Code())) return std::nullopt;
    return EInOutError(error.Code(), Message(Text::WhileWriting, {InOutSaid(error.Code()), ShownPath(path)}));
}

// Does the same for every code, not just a full disk.
std::optional<EInOutError> NamingPath(const EInOutError& error, const std::string& path)
{
    if (std::string(error.what()) != InOutMessage(error.Code())) return std::nullopt;
    return EInOutError(error.Code(), Message(Text::WhileWriting, {InOutSaid(error.Code()), ShownPath(path)}));
}

}  // namespace zelph
