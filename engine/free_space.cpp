/*
 * Queries the free bytes of the drive chosen in the window, keeps them in Run.FreeSpace and shows
 * them; Run.SetForm must be set first.
 */
#include "engine/free_space.h"

#include "engine/file_services.h"
#include "engine/install.h"
#include "engine/run_log.h"

namespace zelph {

int DriveNumber(char letter)
{
    // With the default list A gives 1 and C gives 3; an unlisted letter keeps 3.
    int number = 3;
    for (std::size_t i = 0; i < Run.DriveLetters.size(); ++i)
        if (Run.DriveLetters[i] == letter) number = static_cast<int>(i) + 1;
    return number;
}

void ShowFreeSpace()
{
    SetupView& form = *Run.SetForm;
    Run.FreeSpace = FreeSpace(DriveNumber(form.DriveLetter()));
    Note(std::string("Free space on drive ") + form.DriveLetter() + ": " +
         std::to_string(Run.FreeSpace) + " bytes");
    // Decimal megabytes, rounded down: 1999999 bytes show as 1.
    form.SetCaption(LabelId::DiskSize, std::to_string(Run.FreeSpace / 1000000) + "  mega bytes");
    if (Run.TotalSize > Run.FreeSpace)
        form.ShowMessage(MessageKind::Warning, "Not enough \"Disk Space\" to install " +
                                                   Run.ProductName +
                                                   ". Please select another drive!");
}

}  // namespace zelph
