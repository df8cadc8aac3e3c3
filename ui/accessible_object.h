// What the controls tell a screen reader: an Active Accessibility object for each control, built
// on the system's own object for the window, with the role, name, state, value and items the
// control itself knows (ours are drawn by us, so the system's object cannot know them).
#pragma once

#include <windows.h>

namespace zelph::ui {

// The answer to WM_GETOBJECT for a control's client area (OBJID_CLIENT), or 0 when none can be
// given (the system's support for screen readers is missing): then the window's own procedure
// answers.
LRESULT AnswerScreenReader(HWND control, WPARAM wParam);

}  // namespace zelph::ui
