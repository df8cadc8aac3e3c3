#include "ui/form.h"

#include <algorithm>

#include "engine/text/text_case.h"
#include "ui/application.h"
#include "ui/controls/check_list.h"
#include "ui/controls/controls.h"
#include "ui/controls/drive_chooser.h"
#include "ui/controls/gauge.h"
#include "ui/gdi.h"

namespace zelph::ui {

namespace {

// The window classes of the forms, named after the forms' classes.
constexpr const char* kFormClasses[] = {"TMainForm", "TSetForm", "TUninstallForm", "TProgressForm"};

std::unique_ptr<Control> MakeControl(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label: return std::make_unique<Label>();
    case ControlKind::Bevel: return std::make_unique<Bevel>();
    case ControlKind::Picture: return std::make_unique<Picture>();
    case ControlKind::ListBox: return std::make_unique<ListBox>();
    case ControlKind::CheckList: return std::make_unique<CheckList>();
    case ControlKind::BitmapButton: return std::make_unique<BitmapButton>();
    case ControlKind::CheckBox: return std::make_unique<CheckBox>();
    case ControlKind::Gauge: return std::make_unique<Gauge>();
    case ControlKind::DriveChooser: return std::make_unique<DriveChooser>();
    }
    return nullptr;
}

// The design's font, or the one the language names for its script.
Font MakeFont(const FormDesign& design, const Language& language, int weight, DpiScale scale)
{
    const std::string face = language.FontFace().empty() ? design.fontFace : language.FontFace();
    return Font(CreateFontW(scale(design.fontHeight), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, Wide(face).c_str()));
}

// Every enabled window of this thread but `except`, disabled for a modal wait.
std::vector<HWND> DisableOthers(HWND except)
{
    struct Collect {
        HWND except;
        std::vector<HWND> disabled;
    } collect{except, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* c = reinterpret_cast<Collect*>(data);
            if (window != c->except && IsWindowEnabled(window) && IsWindowVisible(window))
                c->disabled.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collect));
    for (HWND window : collect.disabled) EnableWindow(window, FALSE);
    return collect.disabled;
}

}  // namespace

void Form::RegisterWindowClass(HINSTANCE instance)
{
    // The small icon is loaded at its own size rather than left to the system to shrink from
    // the large one: the program's icon holds a 16-pixel picture, and shrinking the enlarged
    // copy cost Wine a few milliseconds a class.
    const auto icon = [instance](int width, int height) {
        return static_cast<HICON>(
            LoadImageW(instance, L"MAINICON", IMAGE_ICON, width, height, LR_SHARED));
    };
    const HICON largeIcon = icon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    const HICON smallIcon = icon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    for (const char* name : kFormClasses) {
        const std::wstring className = Wide(name);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = arrow;
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.hIcon = largeIcon;
        windowClass.hIconSm = smallIcon;
        windowClass.lpszClassName = className.c_str();
        RegisterClassExW(&windowClass);
    }
}

Form* Form::FromHandle(HWND window)
{
    wchar_t name[32] = L"";
    const int length = GetClassNameW(window, name, 32);
    for (const char* formClass : kFormClasses)
        if (Utf8(std::wstring_view(name, length)) == formClass)
            return reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return nullptr;
}

Form::Form(const FormDesign& design, HWND owner)
    : design_(design), language_(Application::Current().Speaks()), owner_(owner)
{
}

Form::~Form()
{
    if (!handle_) return;
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    if (!Application::Current().LeavesWindowsToSystem()) {
        DestroyWindow(handle_);
        return;
    }
    // Destroying a window costs Wine about a millisecond for each control; at the program's end
    // the system takes every window with the process at once. Until then the window is hidden
    // and its controls answer through their classes' own procedures.
    ShowWindow(handle_, SW_HIDE);
    for (const auto& control : controls_) control->LetGo();
}

void Form::Create()
{
    highContrast_ = Application::SystemHighContrast();
    const int dpi = owner_ ? DpiOfWindow(owner_) : DpiScale::OfSystem().dpi;
    scale_ = FittingScale(dpi, MonitorFor(owner_));
    MakeFonts();
    const SIZE frame = Sized() ? FrameSizeAt(dpi) : SIZE{CW_USEDEFAULT, CW_USEDEFAULT};
    // A design without a place is placed by the system, then kept on its monitor.
    const bool placed = Sized() && design_.left != CW_USEDEFAULT;
    // A language read from right to left mirrors the window: its controls, their places and the
    // way lists and the gauge run.
    if (!CreateWindowExW(language_.RightToLeft() ? WS_EX_LAYOUTRTL : 0, Wide(design_.className).c_str(), Wide(design_.caption).c_str(), design_.style,
                         placed ? 0 : design_.left, placed ? 0 : design_.top, frame.cx, frame.cy,
                         owner_, nullptr, Application::Current().Instance(), this))
        WindowNotCreated(design_.className);
    if (placed) MoveToDesignPlace(design_.left, design_.top);
    else if (Sized()) KeepOnMonitor();
    BOOL cues = TRUE;
    if (SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0) && !cues)
        SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEACCEL | UISF_HIDEFOCUS), 0);
    CreateControls();
    if (growth_) {
        const SIZE grown = FrameSizeAt(dpi);
        SetWindowPos(handle_, nullptr, 0, 0, grown.cx, grown.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (placed) MoveToDesignPlace(design_.left, design_.top);
        else KeepOnMonitor();
        RECT client;
        GetClientRect(handle_, &client);
        FillParent(client.right, client.bottom);
    }
    Dispatch([this] { OnCreate(); });
}

void Form::MakeFonts()
{
    font_ = MakeFont(design_, language_, FW_NORMAL, scale_);
    bold_ = MakeFont(design_, language_, FW_BOLD, scale_);
}

DpiScale Form::FittingScale(int dpi, const MONITORINFO& monitor) const
{
    if (!design_.clientSize) return DpiScale{dpi};
    return DpiScale{FittingDpi(dpi, SIZE{design_.width, design_.height}, design_.style, monitor.rcWork)};
}

SIZE Form::FrameSizeAt(int windowDpi) const
{
    const SIZE size{Scaled(design_.width) + growth_, Scaled(design_.height)};
    return design_.clientSize ? FrameSize(size, design_.style, windowDpi) : size;
}

void Form::PlaceInWorkAreaOf(const MONITORINFO& monitor, POINT wanted)
{
    RECT box;
    GetWindowRect(handle_, &box);
    const POINT place =
        PlaceInWorkArea(wanted, SIZE{box.right - box.left, box.bottom - box.top}, monitor.rcWork);
    if (place.x != box.left || place.y != box.top)
        SetWindowPos(handle_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::KeepOnMonitor()
{
    RECT box;
    GetWindowRect(handle_, &box);
    PlaceInWorkAreaOf(MonitorFor(handle_), POINT{box.left, box.top});
}

void Form::MoveToDesignPlace(int left, int top)
{
    const MONITORINFO monitor = MonitorFor(owner_ ? owner_ : handle_);
    PlaceInWorkAreaOf(monitor, POINT{monitor.rcMonitor.left + Scaled(left),
                                     monitor.rcMonitor.top + Scaled(top)});
}

void Form::Rescale(int dpi, const RECT& suggested)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &monitor);
    scale_ = FittingScale(dpi, monitor);
    // The controls take the new fonts before the old ones go.
    Font font = MakeFont(design_, language_, FW_NORMAL, scale_);
    Font bold = MakeFont(design_, language_, FW_BOLD, scale_);
    for (const auto& control : controls_)
        control->Layout(scale_, (control->Design().font == FontStyle::Bold ? bold : font).Get());
    FitTexts();
    font_ = std::move(font);
    bold_ = std::move(bold);
    // The frame is the window's at its own scaling, which the system has already changed.
    const SIZE frame = Sized() ? FrameSizeAt(DpiOfWindow(handle_))
                               : SIZE{suggested.right - suggested.left, suggested.bottom - suggested.top};
    SetWindowPos(handle_, nullptr, suggested.left, suggested.top, frame.cx, frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (Sized()) KeepOnMonitor();
    RECT client;
    GetClientRect(handle_, &client);
    FillParent(client.right, client.bottom);
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void Form::ApplyLook(bool highContrast)
{
    highContrast_ = highContrast;
    for (const auto& control : controls_) control->ApplyLook(highContrast);
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void Form::CreateControls()
{
    // Tab order is creation order; frames go last, below everything they surround.
    std::vector<const ControlDesign*> order;
    for (const ControlDesign& row : design_.controls) order.push_back(&row);
    std::stable_partition(order.begin(), order.end(),
                          [](const ControlDesign* row) { return row->kind != ControlKind::Bevel; });
    for (const ControlDesign* row : order) {
        controls_.push_back(MakeControl(row->kind));
        controls_.back()->Create(handle_, *row,
                                 (row->font == FontStyle::Bold ? bold_ : font_).Get(), scale_,
                                 highContrast_, language_);
    }
    FitTexts();
    RECT client;
    GetClientRect(handle_, &client);
    FillParent(client.right, client.bottom);
}

// A text wider than its room in the design (a longer language, a larger font) gets the room it
// needs: what lies right of it in its row moves right by as much, and where a row would pass
// the design's right margin the window grows, and the controls that reach across it with it.
// In a window mirrored for a language read from right to left the same holds from the right.
void Form::FitTexts()
{
    if (!Sized()) return;
    const int gap = Scaled(8), edge = Scaled(design_.width - 16);
    std::vector<Control*> placed;
    for (const auto& control : controls_) {
        const ControlDesign& row = control->Design();
        if (!(row.options & kStorage) && row.kind != ControlKind::Bevel) placed.push_back(control.get());
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](Control* a, Control* b) { return a->Design().left < b->Design().left; });
    const auto overlaps = [](const ControlDesign& a, const ControlDesign& b) {
        return a.top < b.top + b.height && b.top < a.top + a.height;
    };
    std::vector<int> shift(placed.size(), 0);
    int growth = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const int needed = placed[i]->NeededWidth();
        if (needed == 0) continue;
        const ControlDesign& row = placed[i]->Design();
        std::vector<std::size_t> right;  // what lies right of it in its row
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            if (placed[j]->Design().left > row.left && overlaps(row, placed[j]->Design())) right.push_back(j);
        int limit = edge;
        for (std::size_t j : right) limit = std::min(limit, Scaled(placed[j]->Design().left) + shift[j] - gap);
        const int overflow = Scaled(row.left) + shift[i] + std::max(needed, Scaled(row.width)) - limit;
        if (overflow <= 0) continue;
        if (right.empty()) growth = std::max(growth, overflow);
        for (std::size_t j : right) shift[j] += overflow;
    }
    growth_ = growth;
    for (const auto& frame : controls_) {  // frames that surround the grown room
        const ControlDesign& row = frame->Design();
        if (row.kind == ControlKind::Bevel && (row.options & kFollowsGrowth))
            SetWindowPos(frame->Handle(), nullptr, 0, 0, Scaled(row.width) + growth, Scaled(row.height),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        Control& control = *placed[i];
        const ControlDesign& row = control.Design();
        const bool follows = row.options & kFollowsGrowth;
        const bool wider = !control.SizesItself() && control.NeededWidth() > Scaled(row.width);
        if (shift[i] == 0 && !follows && !wider) continue;
        const int width = follows ? Scaled(row.width) + growth : std::max(control.NeededWidth(), Scaled(row.width));
        SetWindowPos(control.Handle(), nullptr, Scaled(row.left) + shift[i], Scaled(row.top), width,
                     Scaled(row.height), SWP_NOZORDER | SWP_NOACTIVATE | (control.SizesItself() ? SWP_NOSIZE : 0));
    }
}

void Form::FillParent(int width, int height)
{
    for (const auto& control : controls_)
        if (control->FillsParent())
            SetWindowPos(control->Handle(), nullptr, 0, 0, width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
}

Control* Form::FindControl(int id) const
{
    for (const auto& control : controls_)
        if (control->Id() == id) return control.get();
    return nullptr;
}

Control* Form::FindControl(HWND window) const
{
    for (const auto& control : controls_)
        if (control->Handle() == window) return control.get();
    return nullptr;
}

void Form::FocusControl(Control& control)
{
    focus_ = control.Handle();
    if (IsWindowVisible(handle_)) SetFocus(focus_);
}

namespace {

// A push button: Enter presses it. A check box is a button too, but Enter presses the default
// button there, as in the system's dialogs.
bool IsButton(HWND window)
{
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    const LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return lstrcmpiW(name, L"Button") == 0 && type != BS_AUTOCHECKBOX && type != BS_CHECKBOX;
}

bool Usable(HWND window)
{
    return window && IsWindowEnabled(window) && IsWindowVisible(window);
}

}  // namespace

void Form::PressButton(int id)
{
    Control* button = FindControl(id);
    if (button && Usable(button->Handle())) SendMessageW(button->Handle(), BM_CLICK, 0, 0);
}

void Form::PressEnterButton()
{
    HWND focus = GetFocus();
    if (focus && GetParent(focus) == handle_ && IsButton(focus)) SendMessageW(focus, BM_CLICK, 0, 0);
    else PressButton(design_.defaultButton);
}

void Form::PressCancelButton()
{
    PressButton(design_.cancelButton);
}

bool Form::PressMnemonic(wchar_t letter)
{
    const std::string wanted = ToUpper(Utf8(std::wstring(1, letter)));
    for (const auto& control : controls_) {
        if (control->Mnemonic() != wanted || !Usable(control->Handle())) continue;
        ShowKeyboardCues();
        SendMessageW(control->Handle(), BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

void Form::ShowKeyboardCues()
{
    SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL | UISF_HIDEFOCUS), 0);
}

void Form::RunModal()
{
    HWND previous = GetActiveWindow();
    const std::vector<HWND> disabled = DisableOthers(handle_);
    // A close asked for while the show handler still runs (its message boxes pump messages)
    // must end the wait, not be forgotten.
    closed_ = false;
    Dispatch([this] { OnShow(); });
    ShowWindow(handle_, SW_SHOW);
    SetForegroundWindow(handle_);
    if (focus_) SetFocus(focus_);
    while (!closed_ && Application::Current().HandleOneMessage()) {
    }
    for (HWND window : disabled) EnableWindow(window, TRUE);
    ShowWindow(handle_, SW_HIDE);
    if (previous && IsWindow(previous)) SetActiveWindow(previous);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    return AtWindowBoundary([&] { return form->HandleMessage(message, wParam, lParam); }, 0);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        Control* control = FindControl(static_cast<int>(LOWORD(wParam)));
        if (control && control->OnEvent() && control->IsEvent(HIWORD(wParam))) {
            const Handler handler = control->OnEvent();
            Dispatch([this, handler] { (this->*handler)(); });
        }
        return 0;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        Control* control = FindControl(static_cast<int>(item.CtlID));
        if (control && control->DrawItem(item)) return TRUE;
        break;
    }
    case WM_MEASUREITEM:
        // Every row is 13 high.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(Scaled(13));
        return TRUE;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
        Control* control = FindControl(reinterpret_cast<HWND>(lParam));
        if (HBRUSH brush = control ? control->Background(reinterpret_cast<HDC>(wParam)) : nullptr)
            return reinterpret_cast<LRESULT>(brush);
        if (message == WM_CTLCOLORLISTBOX) break;
        // Labels and frames stand on the form's own face colour, in its text colour.
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SIZE:
        FillParent(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_DPICHANGED:
        Rescale(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        ApplyLook(Application::SystemHighContrast());
        break;
    case WM_ACTIVATE:
        // The focused control is kept across deactivation, as dialogs do; the default handling
        // would move the focus to the form itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(handle_, focus)) focus_ = focus;
            break;
        }
        if (!HIWORD(wParam)) Dispatch([this] { OnActivate(); });
        if (focus_ && IsWindow(focus_) && IsWindowVisible(handle_)) {
            SetFocus(focus_);
            return 0;
        }
        break;
    case WM_CLOSE:
        Dispatch([this] { OnCloseRequest(); });
        return 0;
    case WM_DESTROY:
        OnDestroy();
        break;
    default:
        if (message >= WM_APP) {
            bool handled = false;
            Dispatch([&] { handled = OnMessage(message, wParam, lParam); });
            if (handled) return 0;
        }
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace zelph::ui
