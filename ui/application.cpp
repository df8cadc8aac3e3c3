#include "ui/application.h"

#include <commctrl.h>

#include "engine/system/errors.h"
#include "engine/system/run_log.h"
#include "ui/form.h"

namespace zelph::ui {

namespace {

Application* current = nullptr;

// Keys the windows answer as dialogs do, except that Enter presses the focused button and
// Esc does nothing: no button is the default or the cancel button.
bool HandleDialogKeys(MSG& msg)
{
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (!root || !Form::FromHandle(root)) return false;
    if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR) {
        if (msg.wParam == VK_ESCAPE) return true;
        if (msg.wParam == VK_RETURN) {
            if (msg.message == WM_KEYDOWN) Form::FromHandle(root)->PressFocusedButton();
            return true;
        }
    }
    return IsDialogMessageA(root, &msg) != 0;
}

// The common controls are loaded with the first window, not linked: a run without windows would
// pay for loading them (about 25 ms under Wine) and never use them. The library stays for the
// life of the process, as a linked one would, since its windows may outlive every object here.
void LoadCommonControls()
{
    HMODULE library = LoadLibraryExA("comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Through a function type without parameters, which any function pointer may pass.
    const auto initialise = library ? reinterpret_cast<decltype(&InitCommonControlsEx)>(
                                          reinterpret_cast<void (*)()>(
                                              GetProcAddress(library, "InitCommonControlsEx")))
                                    : nullptr;
    if (!initialise)
        throw SetupError("Cannot load the common controls (system error " +
                         std::to_string(GetLastError()) + ")");
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    initialise(&controls);
}

}  // namespace

void ShowAtBoundary(const std::exception& error) noexcept
{
    static bool showing = false;
    try {
        if (showing || !current) {
            const std::string line = std::string("Error: ") + error.what();
            if (current && current->Log()) current->Log()->Note(line);
            else OutputDebugStringA(line.c_str());
            return;
        }
        showing = true;
        current->ShowException(error);
    } catch (...) {
        // Nothing more can be said without risking the frames below.
    }
    showing = false;
}

void WindowNotCreated(const char* className)
{
    const DWORD code = GetLastError();
    throw SetupError("Cannot create the window " + std::string(className) + " (system error " +
                     std::to_string(code) + ")");
}

std::string ExceptionText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

Application::Application(HINSTANCE instance) : instance_(instance)
{
    current = this;
    LoadCommonControls();
    Form::RegisterWindowClass(instance);
}

Application::~Application()
{
    current = nullptr;
}

Application& Application::Current()
{
    return *current;
}

bool Application::HandleOneMessage()
{
    MSG msg;
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loops end as well
        return false;
    }
    if (!HandleDialogKeys(msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

int Application::Run()
{
    while (HandleOneMessage()) {
    }
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return static_cast<int>(quit.wParam);
}

void Application::Terminate()
{
    PostQuitMessage(0);
}

void Application::ShowException(const std::exception& error)
{
    if (sink_) return sink_(MessageKind::Error, error.what());
    MessageBoxA(GetActiveWindow(), ExceptionText(error.what()).c_str(), title_.c_str(),
                MB_OK | MB_ICONSTOP);
}

void Application::MessageDlg(const std::string& text, MessageKind kind)
{
    if (sink_) return sink_(kind, text);
    const bool warning = kind == MessageKind::Warning;
    // Task-modal with no owner: centred on the screen, every window of the program disabled.
    MessageBoxA(nullptr, text.c_str(), warning ? "Warning" : "Error",
                MB_OK | MB_TASKMODAL | (warning ? MB_ICONEXCLAMATION : MB_ICONSTOP));
}

}  // namespace zelph::ui
