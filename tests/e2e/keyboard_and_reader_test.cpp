// The setup window and the uninstaller without a mouse, and as a screen reader reads them: key
// presses go to the windows through the system's input, and the reader's view comes through
// Active Accessibility from this process, as a reader's would.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/core/errors.h"
#include "engine/platform/handle_owners.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using namespace ui::setup_controls;

// kLabel2 shows this once a copy has ended. The tests poll for it, and it must match the whole
// text.
constexpr char kFinished[] = "My Tool Installation Finished.";

class KeyboardTest : public test::SampleMediumTest {
protected:
    // Presses keys and waits until `done` holds.
    template <class Done>
    bool Press(SetupDriver& program, HWND window, std::initializer_list<WORD> keys, Done done)
    {
        // `done` is first asked after the keys are sent, so it should be false beforehand. A
        // condition that already holds would pass without showing that the keys did anything.
        program.PressKeys(window, keys);
        return test::WaitUntil(done);
    }
};

TEST_F(KeyboardTest, InstallAndRemoveWithKeysAlone)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    HWND window = setup.SetupWindow();
    HWND files = setup.Control(kFileNames), chooser = setup.Control(kDriveBox),
         install = setup.Control(kInstall), close = setup.Control(kCancle),
         licence = setup.Control(kListBox1);
    // Makes a condition for WaitUntil. `control` is copied because the returned lambda outlives
    // this call's parameter, while `window` may stay a reference to the test's own local.
    const auto focusIs = [&](HWND control) { return [&, control] { return test::FocusOf(window) == control; }; };
    ASSERT_TRUE(test::WaitUntil(focusIs(install))) << "Install has the focus when the window opens";

    // Reading order backwards and forwards: licence, files, drive, Install, Close.
    ASSERT_TRUE(Press(setup, window, {VK_SHIFT, VK_TAB}, focusIs(chooser)));
    // The focus is awaited after each Tab before the next one is sent, so a wrong stop in the
    // order fails at its own line.
    ASSERT_TRUE(Press(setup, window, {VK_SHIFT, VK_TAB}, focusIs(files)));
    ASSERT_TRUE(Press(setup, window, {VK_SHIFT, VK_TAB}, focusIs(licence)));
    ASSERT_TRUE(Press(setup, window, {VK_TAB}, focusIs(files)));

    // The first row selected and unchecked with Space.
    ASSERT_TRUE(Press(setup, window, {VK_HOME}, [&] { return SendMessageA(files, LB_GETCURSEL, 0, 0) == 0; }));
    // One mark per row: the first is cleared and the second must stay set, which shows that Space
    // acts on the selected row alone.
    ASSERT_TRUE(Press(setup, window, {VK_SPACE}, [&] { return setup.CheckMarks(files) == std::vector<bool>{false, true}; }));

    // D: picked with the arrows: the drives are listed in order from C:.
    ASSERT_TRUE(Press(setup, window, {VK_TAB}, focusIs(chooser)));
    // The comparison takes just the letter and colon, so whatever the chooser shows after them
    // does not matter.
    ASSERT_EQ(setup.Text(chooser).substr(0, 2), "C:");
    ASSERT_TRUE(Press(setup, window, {VK_DOWN}, [&] { return setup.Text(chooser).substr(0, 2) == "D:"; }));

    // Enter installs from the chooser; the focus goes to Close, and Esc closes.
    HWND label2 = setup.Control(kLabel2);
    ASSERT_TRUE(Press(setup, window, {VK_RETURN}, [&] { return setup.Text(label2) == kFinished; }))
        << setup.Text(label2);
    // Waiting here makes sure the finished window has moved its focus before Esc is sent to it.
    ASSERT_TRUE(test::WaitUntil(focusIs(close)));
    setup.PressKeys(window, {VK_ESCAPE});
    ASSERT_EQ(setup.WaitForExit(), 0);

    EXPECT_FALSE(test::Exists("D:\\My Tool\\App.exe")) << "the unchecked row";
    EXPECT_EQ(test::ReadBytes("D:\\My Tool\\Data\\Readme.txt"), std::string(999, 'R'));
    EXPECT_EQ(test::UninstallValue("InstallRoot"), "D:\\My Tool");

    // The removal, as the program list starts it: Enter answers Yes, then closes the report.
    SetupDriver uninstaller(test::OtherProgram{test::UninstallValue("UninstallString")}, "E:\\");
    std::vector<std::string> said;
    int code = -1;
    // Each poll answers a box if one is up, then asks for the exit code without waiting; -1 means
    // still running. If the minute runs out, `code` is still -1 and the check below fails.
    test::WaitUntil([&] {
        if (HWND box = uninstaller.MessageBoxWindow()) {
            // 0xFFFF is the control id of a message box's text. It is read before Enter, since the
            // box is gone afterwards.
            said.push_back(setup.Text(GetDlgItem(box, 0xFFFF)));
            uninstaller.PressKeys(box, {VK_RETURN});
            // Without this wait the next poll could find the same box again, record its text twice
            // and send it a second Enter.
            test::WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
        }
        return (code = uninstaller.WaitForExit(std::chrono::milliseconds(0))) != -1;
    }, std::chrono::seconds(60));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(uninstaller.WaitForStartedPrograms());
    // Comparing the whole list also checks the number and order of the boxes: an extra, missing or
    // swapped one fails.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Do you want to completely remove My Tool and all of its components?",
                        "My Tool was removed from your computer."}));
    EXPECT_FALSE(test::Exists("D:\\My Tool"));
    // "(missing)" is the helper's answer for a value that is not in the registry.
    EXPECT_EQ(test::UninstallValue("DisplayName"), "(missing)");
}

// Alt with the underlined letter presses the button, wherever the focus is.
TEST_F(KeyboardTest, AltWithTheUnderlinedLetterPressesTheButton)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    HWND window = setup.SetupWindow(), label2 = setup.Control(kLabel2);
    setup.PickDrive('E');
    // The focus is moved off Install first, so the next press can't succeed merely because that
    // button had it.
    ASSERT_TRUE(Press(setup, window, {VK_SHIFT, VK_TAB}, [&] { return test::FocusOf(window) != setup.Control(kInstall); }));
    // VK_MENU is the Alt key; the virtual-key code of a letter is its upper-case character, hence
    // 'I'.
    ASSERT_TRUE(Press(setup, window, {VK_MENU, 'I'}, [&] { return setup.Text(label2) == kFinished; }));
    setup.PressKeys(window, {VK_MENU, 'C'});
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_TRUE(test::Exists("E:\\My Tool\\App.exe"));
}

// A screen reader's view of one control, read through its accessible object.
struct Seen {
    // These defaults stand wherever the control gives no usable answer: 0 for a number, an empty
    // string for a text.
    long role = 0;
    std::string name, value, shortcut;
    long state = 0;
    long items = 0;
};

// Takes over the string and frees it, so a caller must not use or free `text` afterwards. Null
// gives an empty string.
std::string Narrow(BSTR text)
{
    if (!text) return "";
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the size counts the closing zero: "Close" gives 6, so the string gets 5
    // characters. A failed conversion gives 0, which must not become -1.
    std::string narrow(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    // `size` is one more than the string's length; the closing zero lands on the string's own
    // terminator.
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    SysFreeString(text);
    return narrow;
}

// Holds one reference to a control's accessible object for its lifetime. COM must be initialised
// on the thread before one is made and until it is destroyed, which ScreenReaderTest sees to.
class Reader {
public:
    explicit Reader(HWND control)
    {
        // OBJID_CLIENT asks for the control itself, with a role such as list or button, rather
        // than for the window object around it.
        const HRESULT result = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                          reinterpret_cast<void**>(&object_));
        // A throwing constructor means the destructor never runs, so the null object_ is not
        // released.
        if (FAILED(result)) throw std::runtime_error("no accessible object: " + SystemMessage(static_cast<DWORD>(result)));
    }
    ~Reader() { object_->Release(); }
    // A copy would release the same reference twice.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Child 0 (CHILDID_SELF) is the control itself; the rows of a list count from 1. Nothing is
    // cached, so repeated calls on one Reader follow the control as it changes.
    Seen Read(long child = CHILDID_SELF) const
    {
        VARIANT id;
        VariantInit(&id);
        id.vt = VT_I4;
        id.lVal = child;
        Seen seen;
        VARIANT answer;
        VariantInit(&answer);
        // A role may also be given as a string; the numeric form alone is taken, and otherwise the
        // role stays 0.
        if (SUCCEEDED(object_->get_accRole(id, &answer)) && answer.vt == VT_I4) seen.role = answer.lVal;
        VariantInit(&answer);
        if (SUCCEEDED(object_->get_accState(id, &answer)) && answer.vt == VT_I4) seen.state = answer.lVal;
        BSTR text = nullptr;
        // S_FALSE is also a success code but means there is no name, so the test is for S_OK and
        // not SUCCEEDED.
        if (object_->get_accName(id, &text) == S_OK) seen.name = Narrow(text);
        // Narrow has freed the previous string, so the pointer is cleared before the next
        // question.
        text = nullptr;
        if (object_->get_accValue(id, &text) == S_OK) seen.value = Narrow(text);
        text = nullptr;
        if (object_->get_accKeyboardShortcut(id, &text) == S_OK) seen.shortcut = Narrow(text);
        // Asked for the control alone; when a row is read, `items` stays 0.
        if (child == CHILDID_SELF) object_->get_accChildCount(&seen.items);
        return seen;
    }

private:
    IAccessible* object_ = nullptr;
};

// A large file of zeros that takes no disk (sparse): "" when written, else the system's words.
std::string WriteSparse(const std::string& path, long long size)
{
    const ScopedHandle big(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!big) return SystemMessage(GetLastError());
    LARGE_INTEGER end;
    end.QuadPart = size;
    // The pointer is moved to `size` and the file's end set there, so the length grows without a
    // byte being written.
    if (!SetFilePointerEx(big.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(big.Get())) return SystemMessage(GetLastError());
    return "";
}

class ScreenReaderTest : public test::SampleMediumTest {
protected:
    void SetUp() override
    {
        SampleMediumTest::SetUp();
        // COM must be ready before a test makes its first Reader.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override
    {
        // The Readers are locals of the test body, so they have released their objects by the time
        // COM is shut down here.
        CoUninitialize();
        SampleMediumTest::TearDown();
    }
};

// What one control should tell. All bits of stateHas must be set and all of stateLacks clear; a
// bit in neither is not checked. An `items` of -1 leaves the count unchecked.
struct ControlSeen {
    int id;
    long role;
    const char* name;
    long stateHas;
    long stateLacks;
    long items;
};

TEST_F(ScreenReaderTest, EveryControlTellsItsRoleNameAndState)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    // Despite its name this holds the flags a shown control must not have: it goes in the
    // stateLacks column.
    const long kShown = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE;
    // Install alone must have the focus. The last two lists must be invisible, yet still hold
    // their two rows.
    const ControlSeen expected[] = {
        {kListBox1, ROLE_SYSTEM_LIST, "License", STATE_SYSTEM_FOCUSABLE, kShown, 2},
        {kFileNames, ROLE_SYSTEM_LIST, "The following files will be Installed on your computer:", STATE_SYSTEM_FOCUSABLE, kShown, 2},
        {kDriveBox, ROLE_SYSTEM_COMBOBOX, "Drive", STATE_SYSTEM_FOCUSABLE, kShown, -1},
        {kInstall, ROLE_SYSTEM_PUSHBUTTON, "Install", STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED, kShown, 0},
        {kCancle, ROLE_SYSTEM_PUSHBUTTON, "Close", STATE_SYSTEM_FOCUSABLE, kShown | STATE_SYSTEM_FOCUSED, 0},
        {kGauge1, ROLE_SYSTEM_PROGRESSBAR, "", STATE_SYSTEM_READONLY, kShown | STATE_SYSTEM_FOCUSABLE, 0},
        {kLabel1, ROLE_SYSTEM_STATICTEXT, "The following files will", 0, kShown, 0},
        {kLabel3, ROLE_SYSTEM_STATICTEXT, "be Installed on your computer:", 0, kShown, 0},
        {kLabel2, ROLE_SYSTEM_STATICTEXT, "Space Required.", 0, kShown, 0},
        {kInstallSize, ROLE_SYSTEM_STATICTEXT, "2  kilo bytes", 0, kShown, 0},
        {kLabel4, ROLE_SYSTEM_STATICTEXT, "Free Disk Space:", 0, kShown, 0},
        {kImage1, ROLE_SYSTEM_GRAPHIC, "", 0, kShown | STATE_SYSTEM_FOCUSABLE, 0},
        {kBevel1, ROLE_SYSTEM_GROUPING, "", 0, STATE_SYSTEM_FOCUSABLE, 0},
        {kBevel2, ROLE_SYSTEM_GROUPING, "", 0, STATE_SYSTEM_FOCUSABLE, 0},
        {kFolders, ROLE_SYSTEM_LIST, "", STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_FOCUSABLE, 2},
        {kSourceFiles, ROLE_SYSTEM_LIST, "", STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_FOCUSABLE, 2},
    };
    for (const ControlSeen& control : expected) {
        SCOPED_TRACE(control.id);
        const Seen seen = Reader(setup.Control(control.id)).Read();
        EXPECT_EQ(seen.role, control.role);
        EXPECT_EQ(seen.name, control.name);
        // Comparing with the whole mask demands all its bits. For Install the mask is 0x100004
        // (focusable and focused); a state with just 0x100000 fails.
        EXPECT_EQ(seen.state & control.stateHas, control.stateHas) << std::hex << seen.state;
        EXPECT_EQ(seen.state & control.stateLacks, 0) << std::hex << seen.state;
        if (control.items >= 0) {
            EXPECT_EQ(seen.items, control.items);
        }
    }
    EXPECT_EQ(Reader(setup.Control(kInstall)).Read().shortcut, "Alt+I");
    EXPECT_EQ(Reader(setup.Control(kCancle)).Read().shortcut, "Alt+C");
    EXPECT_EQ(Reader(setup.Control(kDriveBox)).Read().value.substr(0, 2), "C:");
    setup.PickDrive('E');
    EXPECT_EQ(Reader(setup.Control(kDriveBox)).Read().value.substr(0, 2), "E:");
    EXPECT_EQ(Reader(setup.Control(kGauge1)).Read().value, "0%");

    const Reader licence(setup.Control(kListBox1));
    EXPECT_EQ(licence.Read(1).name, "Licence line 1");
    EXPECT_EQ(licence.Read(1).role, ROLE_SYSTEM_LISTITEM);
    EXPECT_EQ(licence.Read(2).name, "Licence line 2");

    // A row's check mark before and after Space.
    HWND window = setup.SetupWindow(), files = setup.Control(kFileNames);
    // Kept for the rest of the test: the same object is asked again after Space and must give the
    // new mark.
    const Reader rows(files);
    EXPECT_EQ(rows.Read(1).name, "My Tool\\App.exe");
    EXPECT_EQ(rows.Read(1).role, ROLE_SYSTEM_LISTITEM);
    EXPECT_TRUE(rows.Read(1).state & STATE_SYSTEM_CHECKED);
    EXPECT_TRUE(rows.Read(2).state & STATE_SYSTEM_CHECKED);
    // Two steps back from Install: the drive chooser, then the file list. Just the final stop is
    // awaited.
    setup.PressKeys(window, {VK_SHIFT, VK_TAB});
    setup.PressKeys(window, {VK_SHIFT, VK_TAB});
    ASSERT_TRUE(test::WaitUntil([&] { return test::FocusOf(window) == files; }));
    setup.PressKeys(window, {VK_HOME});
    setup.PressKeys(window, {VK_SPACE});
    // Home and Space were sent without a wait between them; this poll covers both.
    ASSERT_TRUE(test::WaitUntil([&] { return !(rows.Read(1).state & STATE_SYSTEM_CHECKED); }))
        << "Space unchecks the selected row";
    EXPECT_TRUE(rows.Read(1).state & STATE_SYSTEM_SELECTED);
    EXPECT_TRUE(rows.Read(1).state & STATE_SYSTEM_FOCUSED);
    EXPECT_TRUE(rows.Read(2).state & STATE_SYSTEM_CHECKED) << "the other row keeps its mark";

    setup.Click(setup.Control(kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

// The gauge read while a large file is copied: the reader's questions are answered during the
// copy, with the value the gauge shows.
TEST_F(ScreenReaderTest, TheGaugeTellsItsValueDuringTheCopy)
{
    // Row n of Target.inf says where row n of Source.inf goes, so both are rewritten together,
    // here with a single row.
    test::WriteBytes(medium / "Target.inf", "My Tool\\Big.bin\r\n");
    test::WriteBytes(medium / "Source.inf", "files\\Big.bin\r\n");
    // 768 << 20 is 805,306,368 bytes, meant to keep the copy going over many of the 5 ms polls
    // below.
    ASSERT_EQ(WriteSparse(medium / "files\\Big.bin", 768LL << 20), "");
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    setup.PickDrive('E');
    const Reader gauge(setup.Control(kGauge1));
    HWND label2 = setup.Control(kLabel2);
    setup.Click(setup.Control(kInstall));
    std::vector<std::string> values;
    // The condition also collects: a value is stored when it differs from the last one, so reads
    // of 0%, 0%, 3%, 3%, 0% leave 0%, 3%, 0%. The short interval gives more chances to catch a
    // value between.
    ASSERT_TRUE(test::WaitUntil([&] {
        const std::string value = gauge.Read().value;
        if (values.empty() || values.back() != value) values.push_back(value);
        return setup.Text(label2) == kFinished;
    }, std::chrono::seconds(120), std::chrono::milliseconds(5)));
    EXPECT_EQ(gauge.Read().value, "0%") << "the gauge is emptied when the copy ends";
    // The gauge reads 0% before and after the copy, so another percentage can only have been read
    // in between.
    const bool midway = std::any_of(values.begin(), values.end(),
                                    [](const std::string& v) { return v != "0%" && v.back() == '%'; });
    EXPECT_TRUE(midway) << "values read: " << ::testing::PrintToString(values);
    setup.Click(setup.Control(kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

// What /SILENT shows a person is read as the setup window is: the window's words and the gauge's
// value. Read while the run waits on a box, which answers the reader's questions in its own loop,
// however fast the copy went: the large file is in place, the next one meets a folder where it
// must go.
TEST_F(ScreenReaderTest, TheSilentProgressWindowIsRead)
{
    // The order matters: the large file comes first, so the gauge has moved by the time App.exe
    // fails.
    test::WriteBytes(medium / "Target.inf", "My Tool\\Big.bin\r\nMy Tool\\App.exe\r\n");
    test::WriteBytes(medium / "Source.inf", "files\\Big.bin\r\nfiles\\App.exe\r\n");
    ASSERT_EQ(WriteSparse(medium / "files\\Big.bin", 256LL << 20), "");
    test::MakeFolder("E:\\My Tool");
    // A folder with the target file's name: the file can't be created there, so the run stops on
    // an error box.
    test::MakeFolder("E:\\My Tool\\App.exe");
    SetupDriver setup(medium.Path(), "/SILENT /DRIVE=E");
    // From here until the box is answered the run stands still, so the progress window must be
    // read before AnswerMessageBox.
    ASSERT_TRUE(test::WaitUntil([&] { return setup.MessageBoxUp(); }, std::chrono::seconds(60))) << setup.Output();
    // Found by its class among all top-level windows, whatever its title, so a second such window
    // on the desktop could be taken for it.
    const HWND window = FindWindowA("TProgressForm", nullptr);
    ASSERT_TRUE(window);
    const Seen status = Reader(GetDlgItem(window, ui::progress_controls::kStatus)).Read();
    EXPECT_EQ(status.role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(status.name, "Installing My Tool on your computer...");
    const Seen gauge = Reader(GetDlgItem(window, ui::progress_controls::kGauge)).Read();
    EXPECT_EQ(gauge.role, ROLE_SYSTEM_PROGRESSBAR);
    EXPECT_TRUE(gauge.value != "0%" && gauge.value.ends_with('%')) << "the large file's share of the bytes: " << gauge.value;
    EXPECT_NE(setup.AnswerMessageBox().text.find("while copying"), std::string::npos);
    // The exit code of a run whose copying failed, as opposed to the 0 of the other tests here.
    EXPECT_EQ(setup.WaitForExit(), 4);
    // The blocking folder was made by this test and not by an installation, so the test removes it
    // itself.
    test::RemoveTree("E:\\My Tool");
}

}  // namespace
}  // namespace zelph
