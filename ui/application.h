// The application object: title, message loop, termination, the standard exception display and
// the message dialog.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "engine/install/unattended.h"
#include "engine/platform/languages.h"
#include "engine/platform/run_log.h"
#include "engine/setup_view.h"

namespace zelph::ui {

// The system's support for screen readers, loaded when the first reader asks: a run nobody reads
// aloud pays nothing for it.
struct ScreenReaderSupport {
    decltype(&CreateStdAccessibleObject) createStandardObject = nullptr;
    decltype(&LresultFromObject) resultFromObject = nullptr;
    decltype(&SysAllocString) allocString = nullptr;
};

// The text the exception display shows: the message, with the language's full stop (".") added
// when its last character sorts after "." and it does not end with one.
std::string ExceptionText(const std::string& message, const Language& language = English());

class Application {
public:
    explicit Application(HINSTANCE instance);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application object of the process.
    static Application& Current();

    HINSTANCE Instance() const { return instance_; }
    void SetTitle(const std::string& title) { title_ = title; }
    // The language of the windows and boxes; English until set.
    void SetLanguage(const Language& language) { language_ = &language; }
    const Language& Speaks() const { return *language_; }

    // Runs the message loop until Terminate; returns the exit code.
    int Run();
    // Asks the message loop to end with code 0.
    void Terminate();
    // Whether the program's last work has begun: from then on a form that goes leaves its window
    // to the system, which takes it with the process, instead of destroying it.
    void LeaveWindowsToSystem(bool leave) { leaveWindows_ = leave; }
    bool LeavesWindowsToSystem() const { return leaveWindows_; }
    // Waits for one message and hands it on; false once the loop is told to end.
    bool HandleOneMessage();

    // Modal box with the application's title, the stop icon and one OK button.
    void ShowException(const std::exception& error);
    // Modal, centred on the screen, one OK button: "Warning" with the exclamation icon or
    // "Error" with the stop icon.
    void MessageDlg(const Message& text, MessageKind kind);
    // From now on messages go to `sink` instead of boxes that wait for a person.
    void SetMessageSink(Reporter sink) { sink_ = std::move(sink); }
    // The screen-reader support, loaded and COM started on this thread at the first call; null
    // when the system lacks it.
    const ScreenReaderSupport* SupportScreenReaders();
    // Answers the questions screen readers sent while long work keeps this thread busy: they
    // come as messages to COM's window of this thread.
    void ServeScreenReaders();
    // During work on this thread that a window only watches: screen readers are answered, the
    // windows repaint, and the input that came meanwhile is dropped.
    void RepaintDroppingInput();

    // Whether the system's high-contrast setting is on: the windows then draw only in the
    // system's colours.
    static bool SystemHighContrast();

    // Where an error that no box can show is written.
    void SetLog(RunLog& log) { log_ = &log; }
    RunLog* Log() const { return log_; }

private:
    Reporter sink_;
    RunLog* log_ = nullptr;
    HINSTANCE instance_;
    std::string title_;
    const Language* language_ = &English();
    bool leaveWindows_ = false;
    bool screenReadersTried_ = false;
    ScreenReaderSupport screenReaders_;
    HWND comWindow_ = nullptr;
};

// Shows an exception that reached a window procedure's edge. While one such box is up, a
// further one (a list that fails again as it repaints behind the box) goes to the log only.
void ShowAtBoundary(const std::exception& error) noexcept;

// Runs the work of a window procedure: no exception may unwind through the system's frames,
// so one that gets here is shown, and `otherwise` is the message's result.
template <class Work>
LRESULT AtWindowBoundary(Work&& work, LRESULT otherwise) noexcept
{
    try {
        return work();
    } catch (const std::exception& error) {
        ShowAtBoundary(error);
    } catch (...) {
        ShowAtBoundary(std::runtime_error("Unexpected failure"));
    }
    return otherwise;
}

// The system's message box, owned by `owner` (or none), with `text` and `caption` whole in any
// script; gives the button pressed (IDOK, IDYES...).
// A language read from right to left reads the box that way.
int SystemBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags,
              const Language& language = English());

// Brings to the front the window of another run that sets up or removes `product` (its setup
// window, its progress or its question), where it has one.
void BringOtherRunToFront(const std::string& product, const Languages& languages);

// Raises the failure of a window that could not be created, with the system's reason.
[[noreturn]] void WindowNotCreated(const char* className);

// Runs an event handler: an exception that leaves it is shown, and the program goes on.
template <class Handler>
void Dispatch(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        Application::Current().ShowException(error);
    }
}

}  // namespace zelph::ui
