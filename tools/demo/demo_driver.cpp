// Drives the sample medium's installation, or its removal, through the real windows, as a person
// would, and takes a picture of the screen at each stage. Usage (under Wine, in a virtual
// desktop): demo_driver.exe install|uninstall <medium folder> <drive letter> <picture folder>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/e2e/setup_driver.h"
#include "ui/bitmap.h"

namespace {

// Writes the whole screen as a 24-bit Windows bitmap.
void TakePicture(const std::string& path)
{
    // A null window gives the device context of the whole screen, so message boxes and other
    // windows are in the picture too. It is released only after the drawing callback has copied
    // from it.
    HDC screen = GetDC(nullptr);
    const int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
    const std::string picture = zelph::ui::DrawnBitmapFile(
        width, height, [&](HDC dc) { BitBlt(dc, 0, 0, width, height, screen, 0, 0, SRCCOPY); });
    ReleaseDC(nullptr, screen);
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(picture.data(), 1, picture.size(), out);
        std::fclose(out);
    }
    std::printf("  picture: %s\n", path.c_str());
}

// Runs the product's uninstaller as a person would from the program list: answers Yes, reads
// the closing word.
int Uninstall(char drive, const std::string& pictures)
{
    using namespace zelph::test;
    // The quotes are needed because the folder name holds a space: drive D gives "D:\Zelph
    // Demo\Unset.exe", quotes included.
    const std::string command = std::string("\"") + drive + ":\\Zelph Demo\\Unset.exe\"";
    std::printf("\nStarting the uninstaller: %s\n", command.c_str());
    SetupDriver uninstaller(OtherProgram{command}, "C:\\");
    const MessageBoxSeen question = uninstaller.AnswerMessageBox(std::chrono::seconds(30), IDYES);
    std::printf("  asked: %s -> Yes\n", question.text.c_str());
    // The closing message box must be up before the picture is taken. If it does not come within
    // 30 seconds, the step fails with 1.
    if (!WaitUntil([&] { return uninstaller.MessageBoxUp(); }, std::chrono::seconds(30))) return 1;
    Sleep(800);
    TakePicture(pictures + "\\3-removed.bmp");
    // Answered only after the picture, since the answer dismisses the box.
    std::printf("  said: %s\n", uninstaller.AnswerMessageBox().text.c_str());
    const int code = uninstaller.WaitForExit();
    uninstaller.WaitForStartedPrograms();
    std::printf("The uninstaller ended with exit code %d\n", code);
    return code;
}

int Install(const std::string& medium, char drive, const std::string& pictures)
{
    using namespace zelph::test;

    std::printf("Starting Setup.exe in %s\n", medium.c_str());
    SetupDriver setup(medium);
    if (!setup.WaitForSetupWindow()) {
        std::fputs("the setup window did not open\n", stderr);
        return 1;
    }
    Sleep(1500);
    std::printf("Setup window open: \"%s\"\n", setup.Text(setup.SetupWindow()).c_str());
    TakePicture(pictures + "\\1-setup-window.bmp");

    std::printf("Picking drive %c:\n", drive);
    setup.PickDrive(drive);
    Sleep(500);
    // A message raised by the choice of drive has to be answered before Install is pressed.
    if (setup.MessageBoxUp()) std::printf("  message: %s\n", setup.AnswerMessageBox().text.c_str());
    HWND label2 = setup.Control(zelph::ui::setup_controls::kLabel2);
    std::printf("Pressing Install\n");
    setup.Click(setup.Control(zelph::ui::setup_controls::kInstall));
    // Each look also answers a message box that is up, as the installation could otherwise wait on
    // it until the time runs out. A time-out leaves finished false, but the picture is still taken
    // and the window closed.
    const bool finished = WaitUntil([&] {
        if (setup.MessageBoxUp()) {
            std::printf("  message: %s\n", setup.AnswerMessageBox().text.c_str());
        }
        return setup.Text(label2).find("Installation Finished.") != std::string::npos;
    });
    // Printed after a time-out as well, where it shows how far the installation got.
    std::printf("  %s\n", setup.Text(label2).c_str());
    Sleep(800);
    TakePicture(pictures + "\\2-installed.bmp");

    std::printf("Pressing Close\n");
    setup.Click(setup.Control(zelph::ui::setup_controls::kCancle));
    const int code = setup.WaitForExit();
    std::printf("Setup.exe ended with exit code %d\n", code);
    // Both are checked because Setup.exe could be closed after a time-out and still end with 0.
    return finished && code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Four arguments and the program's own name make five.
    if (argc != 5) {
        std::fputs("usage: demo_driver install|uninstall <medium> <drive> <pictures>\n", stderr);
        return 2;
    }
    const std::string step = argv[1], medium = argv[2], pictures = argv[4];
    // Only the first character counts, so "D" and "D:" choose the same drive.
    const char drive = argv[3][0];
    return step == "install" ? Install(medium, drive, pictures) : Uninstall(drive, pictures);
}
