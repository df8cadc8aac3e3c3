// The window of a /SILENT run: the product, a gauge and the file being copied, nothing else. A
// person at the machine sees that something installs without the setup window taking the screen.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/message.h"
#include "ui/form.h"

namespace zelph::ui {

class TProgressForm : public Form {
public:
    TProgressForm(const Message& title, const std::string& product);
    void SetMaximum(std::int64_t maximum);
    void SetPosition(std::int64_t position);
    void ShowFile(const std::string& path);
    // Lets the window repaint and answer screen readers; input meanwhile is dropped.
    void KeepResponsive();
};

}  // namespace zelph::ui
