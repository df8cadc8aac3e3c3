#include "ui/setup_form.h"

#include "engine/core/errors.h"
#include "engine/install/free_space.h"
#include "engine/install/install.h"
#include "engine/install/loading.h"
#include "engine/install/unattended.h"
#include "engine/text/text_case.h"
#include "ui/application.h"
#include "ui/bitmap.h"
#include "ui/control_ids.h"
#include "ui/controls/check_list.h"
#include "ui/controls/controls.h"
#include "ui/controls/drive_chooser.h"
#include "ui/controls/gauge.h"
#include "ui/gdi.h"
#include "ui/glyphs.h"

namespace zelph::ui {

namespace {

using namespace setup_controls;

// How often, in milliseconds, long work looks at the window's queue: often enough that the
// gauge is seen to move and a question from the system is answered at once.
constexpr unsigned long long kLookEvery = 25;

template <class F>
constexpr Handler On(void (F::*handler)())
{
    return static_cast<Handler>(handler);
}

using K = ControlKind;
constexpr FontStyle kNormal = FontStyle::Normal, kBold = FontStyle::Bold;

// One row per control. Those that take the focus come in reading order, which is their tab
// order: the licence, the files, the drive, Install, Close. The two storage lists lie right of
// the 514-pixel client area and are never shown or focused. A list's caption is its name for a
// screen reader: the label above it, or what it holds.
const ControlDesign kControls[] = {
    {K::ListBox, kFolders, 688, 16, 97, 73, "", kNormal, {}, nullptr, kStorage},
    {K::Picture, kImage1, 16, 16, 265, 115},
    {K::ListBox, kListBox1, 16, 152, 267, 169, Text::SetupLicenseList, kNormal, {}, nullptr, kSilver | kRowDirection},
    {K::Label, kLabel1, 336, 24, 126, 13, Text::SetupFilesHeadingTop, kBold},
    {K::Label, kLabel3, 312, 40, 173, 13, Text::SetupFilesHeadingBottom, kBold},
    {K::CheckList, kFileNames, 304, 64, 193, 95, Text::SetupFilesList, kNormal, {}, nullptr, kFollowsGrowth},
    {K::DriveChooser, kDriveBox, 304, 168, 193, 19, Text::SetupDrive, kNormal, {},
     On(&TSetForm::DriveBoxChange), kFollowsGrowth},
    {K::Label, kLabel2, 312, 200, 80, 13, Text::SetupSpaceRequiredLabel},
    {K::Label, kInstallSize, 408, 200, 71, 13, Text::SetupStoredInstallSize},
    {K::Label, kLabel4, 312, 216, 82, 13, Text::SetupFreeSpaceLabel},
    {K::Label, kDiskSize, 408, 216, 81, 13, Text::SetupStoredFreeSpace},
    {K::BitmapButton, kInstall, 312, 248, 81, 25, Text::SetupInstall, kNormal, Text::SetupInstallHint,
     On(&TSetForm::InstallClick)},
    {K::BitmapButton, kCancle, 407, 248, 81, 25, Text::SetupClose, kNormal, Text::SetupCloseHint,
     On(&TSetForm::CancleClick)},
    {K::Gauge, kGauge1, 304, 288, 193, 25, "", kBold, {}, nullptr, kFollowsGrowth},
    // Where the gauge was, once the installation is complete.
    {K::CheckBox, kStartProduct, 304, 292, 193, 17, "", kNormal, {}, nullptr, kHiddenAtFirst},
    {K::ListBox, kSourceFiles, 688, 104, 97, 73, "", kNormal, {}, nullptr, kStorage},
    {K::Bevel, kBevel2, 16, 16, 268, 118},
    {K::Bevel, kBevel1, 0, 0, 514, 339, "", kNormal, {}, nullptr, kLowered | kFollowsGrowth},
};

// A fixed single border with a caption bar and no border icons: no system menu, so no
// minimise, maximise or close box. Placed by the system until the medium is loaded. Enter
// installs, Esc closes.
const FormDesign kDesign{
    .className = "TSetForm",
    .width = 514,
    .height = 339,
    .clientSize = true,
    .style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN,
    .controls = kControls,
    .defaultButton = kInstall,
    .cancelButton = kCancle,
};

int LabelIdOf(LabelId label)
{
    switch (label) {
    case LabelId::Label2: return kLabel2;
    case LabelId::InstallSize: return kInstallSize;
    case LabelId::DiskSize: return kDiskSize;
    }
    return 0;
}

}  // namespace

TSetForm::TSetForm(HWND owner, Installation& run)
    : Form(kDesign, owner), run_(run)
{
    // The run knows its window from the creation on: the creation handler already shows the
    // free space through it.
    run_.SetForm = this;
    Create();
}

void TSetForm::FormCreate()
{
    gauge_ = &Get<Gauge>(kGauge1);
    Get<BitmapButton>(kInstall).SetGlyph(glyphs::kComputer);
    Get<BitmapButton>(kCancle).SetGlyph(glyphs::kProhibition);
    // The chooser reports a drive set by the program as it reports a pick. An upgrade shows
    // where the product is installed.
    DriveChooser& chooser = Get<DriveChooser>(kDriveBox);
    upgradeFolder_ = run_.ChosenFolder;
    if (!run_.ChosenFolder.empty()) chooser.ShowFolder(run_.ChosenFolder);
    else chooser.SetDrive(run_.Earlier ? run_.Earlier->folder[0] : 'C');
    DriveBoxChange();
}

void TSetForm::FormShow()
{
    LoadManifest(run_);
}

void TSetForm::InstallClick()
{
    // The copy looks at the message queue now and then; a click sent by another program
    // meanwhile must not start a second installation inside the first.
    if (installing_) return;
    installing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{installing_};
    InstallProduct(run_);
}

void TSetForm::CancleClick()
{
    // Read while the window is shown: the box is the person's choice as they closed it.
    const CheckBox& box = Get<CheckBox>(kStartProduct);
    startChosen_ = (GetWindowLongPtrW(box.Handle(), GWL_STYLE) & WS_VISIBLE) && box.Checked();
    Close();
}

void TSetForm::DriveBoxChange()
{
    // A person who picks a drive instead of the installed folder installs the product there.
    if (!upgradeFolder_.empty())
        run_.ChosenFolder = SameText(Get<DriveChooser>(kDriveBox).ShownText(), upgradeFolder_) ? upgradeFolder_ : "";
    ShowFreeSpace(run_);
}

ListBox& TSetForm::List(ListId list) const
{
    switch (list) {
    case ListId::License: return Get<ListBox>(kListBox1);
    case ListId::FileNames: return Get<ListBox>(kFileNames);
    case ListId::SourceFiles: return Get<ListBox>(kSourceFiles);
    case ListId::Folders: break;
    }
    return Get<ListBox>(kFolders);
}

CheckList& TSetForm::FileNames() const
{
    return Get<CheckList>(kFileNames);
}

char TSetForm::DriveLetter() const
{
    return Get<DriveChooser>(kDriveBox).Drive();
}

void TSetForm::SetRows(ListId list, std::vector<std::string> rows)
{
    List(list).SetRows(rows);
    rows_[list] = std::move(rows);
}

std::size_t TSetForm::RowCount(ListId list) const
{
    const auto found = rows_.find(list);
    return found == rows_.end() ? 0 : found->second.size();
}

std::string TSetForm::Row(ListId list, std::size_t row) const
{
    if (row >= RowCount(list)) throw EListError(static_cast<long long>(row));
    return rows_.at(list)[row];
}

void TSetForm::SetChecked(std::size_t row, bool checked)
{
    FileNames().SetChecked(row, checked);
}

bool TSetForm::Checked(std::size_t row) const
{
    return FileNames().Checked(row);
}

void TSetForm::LoadLogo(const std::string& name, const std::string& bytes)
{
    Get<Picture>(kImage1).SetPicture(PictureFromBytes(name, bytes));
}

void TSetForm::SetCaption(LabelId label, const Message& text)
{
    Get<Label>(LabelIdOf(label)).SetCaption(Speaks().Say(text));
}

void TSetForm::OfferToStart(const Message& caption)
{
    CheckBox& box = Get<CheckBox>(kStartProduct);
    box.SetText(Speaks().Say(caption));
    // As wide as its caption needs, within the window.
    RECT client{}, place{};
    GetClientRect(Handle(), &client);
    GetWindowRect(box.Handle(), &place);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&place), 2);
    const int width = std::min<int>(box.NeededWidth(), client.right - place.left - Scaled(8));
    SetWindowPos(box.Handle(), nullptr, 0, 0, std::max(width, 0), place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(Get<Gauge>(kGauge1).Handle(), SW_HIDE);
    ShowWindow(box.Handle(), SW_SHOW);
}

bool TSetForm::StartChosen() const
{
    return startChosen_;
}

void TSetForm::SetTitle(const Message& text)
{
    SetWindowTextW(Handle(), Wide(Speaks().Say(text)).c_str());
}

void TSetForm::MoveTo(int top, int left)
{
    MoveToDesignPlace(left, top);
}

void TSetForm::Focus(FocusTarget target)
{
    FocusControl(Get<BitmapButton>(target == FocusTarget::Install ? kInstall : kCancle));
}

void TSetForm::SetGaugeMax(std::int64_t maximum)
{
    gauge_->SetMaximum(maximum);
}

void TSetForm::SetGaugePos(std::int64_t position)
{
    gauge_->SetPosition(position);
}

std::int64_t TSetForm::GaugePos() const
{
    return gauge_->Position();
}

void TSetForm::ShowMessage(MessageKind kind, const Message& text)
{
    Application::Current().MessageDlg(text, kind);
}

InUseChoice TSetForm::AskAboutProgramsInUse(const std::string& programs)
{
    const std::string text = Speaks().Say(Message(Text::ProgramsInUseQuestion, {programs}));
    switch (SystemBox(Handle(), text, Speaks().Say(Text::ProgramsInUseCaption),
                      MB_CANCELTRYCONTINUE | MB_ICONWARNING | MB_TASKMODAL, Speaks())) {
    case IDCONTINUE: return InUseChoice::Close;
    case IDTRYAGAIN: return InUseChoice::Retry;
    default: return InUseChoice::Cancel;
    }
}

// Long work runs on this thread: every so often the queue is looked at, so the system sees
// the window alive, paint requests and screen readers' questions are served and input meant
// for the controls is dropped; and a gauge step kept within a frame is drawn.
void TSetForm::KeepResponsive()
{
    const unsigned long long now = GetTickCount64();
    if (now - lastLook_ < kLookEvery) return;
    lastLook_ = now;
    gauge_->DrawPending();
    Application::Current().ServeScreenReaders();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace zelph::ui
