// The failure families of a setup run. Each carries the exact text the user sees; the windows
// catch them only where they dispatch an event, and show them.
#pragma once

#include <stdexcept>
#include <string>

namespace zelph {

// Base of every failure the installer reports to the user.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The code of a write the disk took only part of: "Disk full".
constexpr unsigned long kShortWrite = 101;

// A file operation failed; the message follows the system's error code.
class EInOutError : public SetupError {
public:
    explicit EInOutError(unsigned long code);
    // The same failure with what was being done when it came: "Disk full while copying ...".
    EInOutError(unsigned long code, const std::string& doing);
    unsigned long Code() const { return code_; }

private:
    unsigned long code_;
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
    explicit EMediumRefused(const std::string& problem)
        : SetupError("This medium cannot be installed: " + problem)
    {
    }
};

// A path as a message shows it: whole, unless it is longer than any path Windows takes, when its
// start and its length say enough.
std::string ShownPath(const std::string& path);
// The text of a file error for a system error code.
std::string InOutMessage(unsigned long code);
// The system's own words for an error code, with the code: "Access denied. (error 5)".
std::string SystemMessage(unsigned long code);
// The same for the calling thread's last error.
std::string LastSystemMessage();

}  // namespace zelph
