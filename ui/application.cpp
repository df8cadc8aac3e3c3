#include "ui/application.h"

#include <commctrl.h>

#include "engine/core/errors.h"
#include "engine/platform/run_log.h"
#include "engine/platform/system_library.h"
#include "ui/form.h"
#include "ui/gdi.h"

namespace zelph::ui {

namespace {

Application* current = nullptr;

// Keys the windows answer as dialogs do: Tab and Shift+Tab move the focus, the arrows move in a
// list or the drive chooser; Enter presses the focused button, or the form's default one; Esc
// presses the form's cancel button; Alt with an underlined letter presses that button.
bool HandleDialogKeys(MSG& msg)
{
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    Form* form = root ? Form::FromHandle(root) : nullptr;
    if (!form) return false;
    if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR) {
        if (msg.wParam == VK_ESCAPE) {
            if (msg.message == WM_KEYDOWN) form->PressCancelButton();
            return true;
        }
        if (msg.wParam == VK_RETURN) {
            if (msg.message == WM_KEYDOWN) form->PressEnterButton();
            return true;
        }
    }
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_MENU) form->ShowKeyboardCues();
    if (msg.message == WM_SYSCHAR && form->PressMnemonic(static_cast<wchar_t>(msg.wParam))) return true;
    return IsDialogMessageW(root, &msg) != 0;
}

// The common controls are loaded with the first window, not linked: a run without windows would
// pay for loading them (about 25 ms under Wine) and never use them. The library stays for the
// life of the process, as a linked one would, since its windows may outlive every object here.
void LoadCommonControls()
{
    // The theme library resolves its delayed imports by name when it first draws; where the
    // loader then still searches the program's folder (Wine's does, whatever the program's
    // default search), a copy planted there would run. Loaded now from the system folder, they
    // are found in the process instead. They stay, as the common controls do.
    for (const wchar_t* delayed : {L"uxtheme.dll", L"msimg32.dll"})
        if (!LoadLibraryExW(delayed, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
            throw SetupError("Cannot load the system library " + std::string(delayed, delayed + wcslen(delayed)) +
                             ": " + SystemMessage(GetLastError()));
    HMODULE library = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto initialise = SystemFunction<decltype(InitCommonControlsEx)>(library, "InitCommonControlsEx");
    if (!initialise) throw SetupError("Cannot load the common controls: " + SystemMessage(GetLastError()));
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
            else OutputDebugStringW(Wide(line).c_str());
            return;
        }
        showing = true;
        current->ShowException(error);
    } catch (...) {
        // Nothing more can be said without risking the frames below.
    }
    showing = false;
}

void BringOtherRunToFront(const std::string& product, const Languages& languages)
{
    // The other run may speak another language: its title is looked for in every one.
    struct Search {
        std::vector<std::string> titles;
        HWND found = nullptr;
    } search;
    for (const Language& language : languages.All())
        for (zelph::Text title : {Text::SetupTitle, Text::UninstallTitle})
            search.titles.push_back(language.Say(Message(title, {product})));
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t title[512] = L"";
            const int length = GetWindowTextW(window, title, 512);
            if (owner == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
            for (const std::string& wanted : search->titles)
                if (wanted == Utf8(std::wstring_view(title, length))) search->found = window;
            return search->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) return;
    if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
    SetForegroundWindow(search.found);
}

void WindowNotCreated(const char* className)
{
    const DWORD code = GetLastError();
    throw SetupError("Cannot create the window " + std::string(className) + " (system error " +
                     std::to_string(code) + ")");
}

std::string ExceptionText(const std::string& message, const Language& language)
{
    const std::string stop = language.Say(Text::FullStop);
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.' && !message.ends_with(stop))
        return message + stop;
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
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loops end as well
        return false;
    }
    if (!HandleDialogKeys(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

int Application::Run()
{
    while (HandleOneMessage()) {
    }
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return static_cast<int>(quit.wParam);
}

bool Application::SystemHighContrast()
{
    HIGHCONTRASTW setting{};
    setting.cbSize = sizeof setting;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) &&
           (setting.dwFlags & HCF_HIGHCONTRASTON);
}

const ScreenReaderSupport* Application::SupportScreenReaders()
{
    if (screenReadersTried_) return screenReaders_.resultFromObject ? &screenReaders_ : nullptr;
    screenReadersTried_ = true;
    // The libraries and the apartment stay for the life of the process: readers may keep the
    // objects, which reach them through COM in this thread's apartment.
    const auto noAnswers = [this](const std::string& why) -> const ScreenReaderSupport* {
        if (log_) log_->Note("No answers for screen readers: " + why);
        return nullptr;
    };
    HMODULE oleacc = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!oleacc) return noAnswers("oleacc.dll did not load: " + SystemMessage(GetLastError()));
    HMODULE oleaut = LoadLibraryExW(L"oleaut32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!oleaut) return noAnswers("oleaut32.dll did not load: " + SystemMessage(GetLastError()));
    ScreenReaderSupport support;
    support.createStandardObject = SystemFunction<decltype(CreateStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject");
    support.resultFromObject = SystemFunction<decltype(LresultFromObject)>(oleacc, "LresultFromObject");
    support.allocString = SystemFunction<decltype(SysAllocString)>(oleaut, "SysAllocString");
    if (!support.createStandardObject || !support.resultFromObject || !support.allocString)
        return noAnswers("the system's accessibility libraries lack a function");
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(apartment)) return noAnswers("COM did not start: " + SystemMessage(static_cast<DWORD>(apartment)));
    screenReaders_ = support;
    return &screenReaders_;
}

void Application::ServeScreenReaders()
{
    if (!screenReaders_.resultFromObject) return;
    if (!comWindow_ || !IsWindow(comWindow_)) {
        comWindow_ = nullptr;
        for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"OleMainThreadWndClass", nullptr);
             window; window = FindWindowExW(HWND_MESSAGE, window, L"OleMainThreadWndClass", nullptr))
            if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) comWindow_ = window;
        if (!comWindow_) return;
    }
    MSG msg;
    while (PeekMessageW(&msg, comWindow_, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void Application::RepaintDroppingInput()
{
    ServeScreenReaders();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT || msg.message == WM_TIMER) DispatchMessageW(&msg);
    }
}

void Application::Terminate()
{
    PostQuitMessage(0);
}

void Application::ShowException(const std::exception& error)
{
    if (sink_) return sink_(MessageKind::Error, SaidBy(error));
    SystemBox(GetActiveWindow(), ExceptionText(SaidIn(Speaks(), error), Speaks()), title_, MB_OK | MB_ICONSTOP, Speaks());
}

void Application::MessageDlg(const Message& text, MessageKind kind)
{
    if (sink_) return sink_(kind, text);
    const bool warning = kind == MessageKind::Warning;
    // Task-modal with no owner: centred on the screen, every window of the program disabled.
    SystemBox(nullptr, Speaks().Say(text), Speaks().Say(warning ? Text::BoxWarning : Text::BoxError),
              MB_OK | MB_TASKMODAL | (warning ? MB_ICONEXCLAMATION : MB_ICONSTOP), Speaks());
}

int SystemBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags,
              const Language& language)
{
    // A language read from right to left: the box's text reads and aligns that way.
    if (language.RightToLeft()) flags |= MB_RTLREADING | MB_RIGHT;
    return MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), flags);
}

}  // namespace zelph::ui
