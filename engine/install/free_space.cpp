/*
 * Looks up the chosen drive's free space, keeps it in the run and shows it, with a warning on
 * request when the files need more.
 */
#include "engine/install/free_space.h"

#include "engine/install/installation.h"
#include "engine/platform/file_services.h"
#include "engine/platform/run_log.h"

namespace zelph {

// The table is searched with case, so "D" gives 4 but "d" falls back to 3.
int DriveNumber(const Installation& run, char letter)
{
    int number = 3;
    for (std::size_t i = 0; i < run.DriveLetters.size(); ++i)
        if (run.DriveLetters[i] == letter) number = static_cast<int>(i) + 1;
    return number;
}

void ShowSpaceLeft(Installation& run)
{
    SetupView& form = *run.SetForm;
    run.FreeSpace = FreeSpace(DriveNumber(run, form.DriveLetter()));
    run.Log.Note(std::string("Free space on drive ") + form.DriveLetter() + ": " +
         std::to_string(run.FreeSpace) + " bytes");
    // Decimal megabytes, rounded down: 1,999,999 bytes show as 1.
    form.SetCaption(LabelId::DiskSize, Message(Text::SetupMegaBytes, {Message::Count(run.FreeSpace / 1000000)}));
}

void ShowFreeSpace(Installation& run)
{
    ShowSpaceLeft(run);
    // Needs the figure just refreshed above; an exact fit does not warn.
    if (run.TotalSize > run.FreeSpace)
        run.SetForm->ShowMessage(MessageKind::Warning, Message(Text::NotEnoughSpace, {run.ProductName}));
}

}  // namespace zelph
