// The form base: a top-level window built from a design table, with one window procedure that
// routes messages to virtual handlers and a modal show.
#pragma once

#include <windows.h>

#include <memory>
#include <span>
#include <vector>

#include "ui/controls/control.h"
#include "ui/gdi.h"

namespace zelph::ui {

struct FormDesign {
    const char* className;  // the window class, named after the form's class
    const char* caption = "";
    int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
    int width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    bool clientSize = false;  // width and height are the client area's, not the frame's
    DWORD style = WS_OVERLAPPEDWINDOW;
    const char* fontFace = "MS Sans Serif";
    int fontHeight = -11;
    std::span<const ControlDesign> controls;
    int defaultButton = 0;  // pressed by Enter when no button has the focus
    int cancelButton = 0;   // pressed by Esc
};

class Form {
public:
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    static void RegisterWindowClass(HINSTANCE instance);
    // The form a top-level window belongs to, or null.
    static Form* FromHandle(HWND window);

    HWND Handle() const { return handle_; }
    // Disables the program's other windows, runs the show handler while the form is still
    // hidden, shows it and waits until it is closed; then hides it, enables the others again
    // and gives the focus back to the window that had it.
    void RunModal();
    // Ends the modal wait.
    void Close() { closed_ = true; }
    // Enter: the focused button, else the default button when it is enabled.
    void PressEnterButton();
    // Esc: the cancel button, when it is enabled.
    void PressCancelButton();
    // Alt with a letter of any script: the enabled button whose caption underlines that letter;
    // false when none does.
    bool PressMnemonic(wchar_t letter);
    // The keyboard is in use: underlines and focus rectangles are shown from now on.
    void ShowKeyboardCues();
    // Moves the window to a place of the design (at 96 pixels per inch, from the top left of
    // its monitor), scaled; where the window would not lie wholly in the monitor's work area
    // there, it is centred in it instead.
    void MoveToDesignPlace(int left, int top);
    // Focuses a control now, or as soon as the form is shown if it is hidden.
    void FocusControl(Control& control);
    // A length of the design, in the window's pixels.
    int Scaled(int pixels) const { return scale_(pixels); }
    int Dpi() const { return scale_.dpi; }
    // The language the window speaks: the application's.
    const Language& Speaks() const { return language_; }
    // Lays the window out for another scaling: its size, fonts and every control (a move to a
    // monitor of other pixels per inch). `suggested` is where the system proposes it goes.
    void Rescale(int dpi, const RECT& suggested);
    // Draws everything again in the look now chosen: the system's colours, and in them only
    // when `highContrast`. The window starts in the system's high-contrast setting and follows
    // it when the system says it changed.
    void ApplyLook(bool highContrast);

protected:
    Form(const FormDesign& design, HWND owner);

    // Creates the window and its controls from the design, then runs OnCreate. Called by the
    // derived form's constructor, once its own members exist.
    void Create();
    template <class C>
    C& Get(int id) const
    {
        return static_cast<C&>(*FindControl(id));
    }

    virtual void OnCreate() {}
    virtual void OnShow() {}
    virtual void OnActivate() {}
    // A close request from the system; the default ends the modal wait.
    virtual void OnCloseRequest() { Close(); }
    virtual void OnDestroy() {}
    // Any other message; true when the form handled it.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return false; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    Control* FindControl(int id) const;
    Control* FindControl(HWND window) const;
    void CreateControls();
    // Makes room for texts longer than the design's (another language): see form.cpp.
    void FitTexts();
    void FillParent(int width, int height);
    void MakeFonts();
    // The scale the design is drawn at on a monitor of `dpi`: smaller when the window would not
    // fit its work area.
    DpiScale FittingScale(int dpi, const MONITORINFO& monitor) const;
    // The outer size of the window laid out at the current scale, with a frame of `windowDpi`.
    SIZE FrameSizeAt(int windowDpi) const;
    // Pulls the window wholly into its monitor's work area when it lies partly outside.
    void KeepOnMonitor();
    // Moves the window to `wanted`, or centres it in the monitor's work area (PlaceInWorkArea).
    void PlaceInWorkAreaOf(const MONITORINFO& monitor, POINT wanted);
    void PressButton(int id);
    bool Sized() const { return design_.width != CW_USEDEFAULT; }

    const FormDesign& design_;
    const Language& language_;
    DpiScale scale_;  // chosen by Create
    bool highContrast_ = false;
    HWND owner_;
    HWND handle_ = nullptr;
    bool closed_ = false;
    HWND focus_ = nullptr;  // the control to focus when the form is shown or activated
    Font font_;
    Font bold_;
    int growth_ = 0;  // how much wider than the design the texts made the client area, in pixels
    std::vector<std::unique_ptr<Control>> controls_;
};

}  // namespace zelph::ui
