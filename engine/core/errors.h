// The failure families of a setup run. Each carries what the user is told, as a message of the
// language tables where it has one; what() is its English, for the log. The windows catch them
// only where they dispatch an event, and show them in the run's language.
#pragma once

#include <stdexcept>
#include <optional>
#include <string>

#include "engine/core/message.h"

namespace zelph {

class Language;

// Base of every failure the installer reports to the user.
class SetupError : public std::runtime_error {
public:
    explicit SetupError(const std::string& english) : std::runtime_error(english), said_(english) {}
    explicit SetupError(const char* english) : SetupError(std::string(english)) {}
    explicit SetupError(const Message& said);
    // What the user is told, to be said in their language.
    const Message& Said() const { return said_; }

private:
    Message said_;
};

// What a failure tells the user: a SetupError's message, any other's own words.
Message SaidBy(const std::exception& error);
// The same in `language`.
std::string SaidIn(const Language& language, const std::exception& error);

// The code of a write the disk took only part of: "Disk full".
constexpr unsigned long kShortWrite = 101;
// The code of a file or folder that a link (a junction, a symbolic link) would send elsewhere:
// nothing is written, moved or deleted through one. Bit 29 marks it as the program's own code,
// which no system error has.
constexpr unsigned long kThroughLink = 0x20000001;
// The system's codes that the engine raises itself, by the system's own numbers.
constexpr unsigned long kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr unsigned long kEndOfFile = 38;    // ERROR_HANDLE_EOF
constexpr unsigned long kHandleDiskFull = 39;  // ERROR_HANDLE_DISK_FULL
constexpr unsigned long kDiskFull = 112;       // ERROR_DISK_FULL

// A file operation failed; the message follows the system's error code.
class EInOutError : public SetupError {
public:
    explicit EInOutError(unsigned long code);
    // The same failure as a whole message that names it and what was being done when it came:
    // "Disk full while copying ..." (Text::WhileCopying).
    EInOutError(unsigned long code, const Message& said);
    unsigned long Code() const { return code_; }

private:
    unsigned long code_;
};

// A path that leads through a link, or is one, where the run writes, moves or deletes only what
// it made: "<path> is a link, or lies behind one ...".
class ELinkRefused : public EInOutError {
public:
    explicit ELinkRefused(const std::string& path);
};

// A text or picture file could not be opened at all: "Cannot open file <path>".
class EFOpenError : public SetupError {
public:
    explicit EFOpenError(const std::string& path);
};

// A row was asked for that a list does not hold: "List index out of bounds (<index>)".
class EListError : public SetupError {
public:
    explicit EListError(long long index);
};

// A registry key or value could not be created, written or read as a string.
class ERegistryException : public SetupError {
public:
    using SetupError::SetupError;
};

// A picture file that is not a picture of its kind.
class EInvalidGraphic : public SetupError {
public:
    using SetupError::SetupError;
};

// A file ended before the data it promised.
class EReadError : public SetupError {
public:
    EReadError() : SetupError("Stream read error") {}
};

// A medium Install will not touch the disk for: the problem in words, naming its list and row.
class EMediumRefused : public SetupError {
public:
    explicit EMediumRefused(const Message& problem)
        : SetupError(Message(Text::MediumRefused, {problem}))
    {
    }
};

// An older version of the product offered over a newer one that is installed: nothing was
// written.
class ENewerInstalled : public SetupError {
public:
    using SetupError::SetupError;
};

// A path as a message shows it: whole, unless it is longer than any path Windows takes, when its
// start and its length say enough.
std::string ShownPath(const std::string& path);
// The text of a file error for a system error code, in English and as a message.
std::string InOutMessage(unsigned long code);
Message InOutSaid(unsigned long code);
// A full disk met while writing `path`, said with the path as a failed copy names its file ("Disk
// full while writing ..."); none for any other file error, which keeps its own words.
std::optional<EInOutError> FullDiskWhileWriting(const EInOutError& error, const std::string& path);
// Any file error met while writing `path`, said with the path ("{error} while writing {path}"),
// with the same code; none when its words are more than the system's bare ones (they name it).
std::optional<EInOutError> NamingPath(const EInOutError& error, const std::string& path);
// The system's own words for an error code, with the code: "Access denied. (error 5)".
std::string SystemMessage(unsigned long code);
// The same for the calling thread's last error.
std::string LastSystemMessage();

}  // namespace zelph
