// The setup window on a real screen at the common scalings: it lies wholly on the monitor, its
// buttons can be reached, and an installation through it completes. Run on screens of several
// sizes (ZELPH_SCREEN, tools/wine/wine-test); at 96 pixels per inch the window stands where the
// design puts it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using namespace ui::setup_controls;

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Text(const RECT& box)
{
    return "(" + std::to_string(box.left) + ", " + std::to_string(box.top) + ")-(" +
           std::to_string(box.right) + ", " + std::to_string(box.bottom) + ")";
}

class ScreenTest : public test::SampleMediumTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        SampleMediumTest::SetUp();
        const DWORD dpi = static_cast<DWORD>(GetParam());
        RegSetKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    void TearDown() override
    {
        RegDeleteKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels");
        SampleMediumTest::TearDown();
    }
};

TEST_P(ScreenTest, TheWindowFitsTheScreenAndInstalls)
{
    const int dpi = GetParam();
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    HWND window = setup.SetupWindow();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const char* screen = getenv("ZELPH_SCREEN");
    ASSERT_NE(screen, nullptr) << "run by tools/wine/wine-test with ZELPH_SCREEN";
    const RECT& whole = monitor.rcMonitor;
    ASSERT_EQ(std::to_string(whole.right - whole.left) + "x" + std::to_string(whole.bottom - whole.top), screen);
    SCOPED_TRACE(std::string("screen ") + screen + ", work area " + Text(monitor.rcWork));

    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_TRUE(Inside(frame, monitor.rcWork)) << "the window " << Text(frame);
    std::printf("%s at %d pixels per inch: the window at %s\n", screen, dpi, Text(frame).c_str());
    for (const int id : {kInstall, kCancle, kDriveBox, kFileNames}) {
        RECT box;
        GetWindowRect(setup.Control(id), &box);
        EXPECT_TRUE(Inside(box, monitor.rcWork)) << "control " << id << " at " << Text(box);
    }
    RECT client;
    GetClientRect(window, &client);
    const RECT work = monitor.rcWork;
    const bool fitsAtFullScale = MulDiv(514, dpi, 96) < work.right - work.left - 16 &&
                                 MulDiv(339, dpi, 96) < work.bottom - work.top - 48;
    if (fitsAtFullScale) {
        EXPECT_EQ(client.right, MulDiv(514, dpi, 96)) << "the design at the screen's scale";
        EXPECT_EQ(client.bottom, MulDiv(339, dpi, 96));
    } else {
        // Shrunk only as far as the screen needs: one step of scale more would not fit.
        const LONG spareWidth = (work.right - work.left) - (frame.right - frame.left);
        const LONG spareHeight = (work.bottom - work.top) - (frame.bottom - frame.top);
        EXPECT_GT(client.right, 514);
        EXPECT_TRUE(spareWidth < 514 / 96 + 2 || spareHeight < 339 / 96 + 2)
            << "spare " << spareWidth << " x " << spareHeight;
    }
    if (dpi == 96) {
        EXPECT_EQ(frame.left, 182) << "the design's place";
        EXPECT_EQ(frame.top, 105);
    }
    HWND backdrop = setup.Backdrop();
    EXPECT_TRUE(IsZoomed(backdrop));
    EXPECT_EQ(MonitorFromWindow(backdrop, MONITOR_DEFAULTTONULL), MonitorFromWindow(window, MONITOR_DEFAULTTONULL))
        << "the backdrop covers the window's monitor";
    RECT covered;
    GetWindowRect(backdrop, &covered);
    RECT both;
    IntersectRect(&both, &covered, &monitor.rcWork);
    EXPECT_TRUE(EqualRect(&both, &monitor.rcWork)) << "the backdrop " << Text(covered);

    setup.PickDrive('E');
    setup.Click(setup.Control(kInstall));
    HWND label2 = setup.Control(kLabel2);
    ASSERT_TRUE(test::WaitUntil([&] { return setup.Text(label2) == "My Tool Installation Finished."; }))
        << setup.Text(label2);
    setup.Click(setup.Control(kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\App.exe"), std::string(1500, 'A'));
    EXPECT_EQ(test::UninstallValue("InstallRoot"), "E:\\My Tool");
}

// With /SILENT the same windows, laid out at the same scale, go by themselves (too briefly,
// for two small files, to be looked at reliably: the run's outcome is judged).
TEST_P(ScreenTest, ASilentRunCompletesAtEveryScale)
{
    SetupDriver setup(medium.Path(), "/SILENT /SUPPRESSMSGBOXES /DRIVE=E");
    EXPECT_EQ(setup.WaitForExit(), 0) << setup.Output();
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\App.exe"), std::string(1500, 'A'));
    EXPECT_EQ(test::UninstallValue("InstallRoot"), "E:\\My Tool");
}

INSTANTIATE_TEST_SUITE_P(Scalings, ScreenTest, ::testing::Values(96, 120, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "Dpi"; });

}  // namespace
}  // namespace zelph
