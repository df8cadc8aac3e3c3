// Program entry: the application object, its title, the backdrop window and the message loop.
#include <windows.h>

#include "ui/application.h"
#include "ui/main_form.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    zelph::ui::Application application(instance);
    application.SetTitle("Zelph Installer");
    zelph::ui::TMainForm mainForm;
    mainForm.Show(showCommand);
    return application.Run();
}
