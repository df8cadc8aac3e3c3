// The uninstaller's progress window: what is being removed, and a gauge.
#pragma once

#include <cstddef>
#include <string>

#include "ui/form.h"

namespace zelph::ui {

class TUninstallForm : public Form {
public:
    explicit TUninstallForm(const std::string& product);
    // Moves the gauge and lets the window repaint; input meanwhile is dropped.
    void Step(std::size_t done, std::size_t total);
};

}  // namespace zelph::ui
