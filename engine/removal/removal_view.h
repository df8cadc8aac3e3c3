// What the removal asks of whoever started it: a person at the screen (boxes and a progress
// window) or a fleet tool (standard output and error), as the engine's installation asks its
// setup window through engine/setup_view.h.
#pragma once

#include <cstddef>
#include <string>

#include "engine/core/message.h"
#include "engine/text/language.h"

namespace zelph {

class RemovalView {
public:
    virtual ~RemovalView() = default;

    // The product the removal is of, for the captions; and the language it speaks from now on.
    virtual void SetProduct(const std::string& product) = 0;
    virtual void SetLanguage(const Language& language) = 0;
    // True when a person may be asked and is waited for.
    virtual bool PersonAtTheScreen() const = 0;
    // Asks the person; a run without one goes ahead (true).
    virtual bool Ask(const Message& question) = 0;
    virtual void Error(const Message& text) = 0;
    // The closing word.
    virtual void Done(const Message& text) = 0;
    // Shows the run that holds the product's lock to the person, who was told about it.
    virtual void ShowOtherRun(const std::string& product) = 0;
    // The progress of carrying out the plan, once it starts; nothing shows before.
    virtual void StartProgress(const std::string& product) = 0;
    virtual void Progress(std::size_t done, std::size_t total) = 0;
    virtual void EndProgress() = 0;
};

}  // namespace zelph
