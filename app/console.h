// Standard output and error for a program that has windows: the handles it was given, or else
// the console of the program that started it.
#pragma once

#include <string>

namespace zelph {

class Console {
public:
    Console();
    void Out(const std::string& text) const;
    void Err(const std::string& text) const;
    // True when there is somewhere to write to.
    bool Present() const { return out_ != nullptr || err_ != nullptr; }

private:
    void* out_ = nullptr;
    void* err_ = nullptr;
};

}  // namespace zelph
