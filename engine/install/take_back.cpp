#include "engine/install/take_back.h"

#include <vector>

#include "engine/core/errors.h"
#include "engine/formats/record.h"
#include "engine/platform/file_services.h"
#include "engine/platform/run_log.h"

namespace zelph {

namespace {

void TakeBack(const RecordLine& line, RunLog& log)
{
    switch (line.kind) {
    case RecordKind::File:
    case RecordKind::Shortcut:
        if (DeleteAnyFileAt(line.path)) log.Note("Taken back: " + line.path);
        else if (const std::string why = LastSystemMessage(); PathExists(line.path))
            log.Note("Could not take back " + line.path + ": " + why);
        return;
    case RecordKind::Folder:
    case RecordKind::Group:
        if (RemoveEmptyFolder(line.path)) log.Note("Taken back: " + line.path);
        else if (PathExists(line.path)) log.Note("Stays (not empty): " + line.path);
        return;
    case RecordKind::Replaced:
        log.Note("Stays with its new bytes (the older ones are gone): " + line.path);
        return;
    case RecordKind::Key:
    case RecordKind::Unknown:
        return;
    }
}

}  // namespace

void TakeBackRun(Installation& run)
{
    run.Log.Note("The installation failed: what it wrote is taken back");
    const std::vector<RecordLine> made = run.Record.Made();
    run.Record.Abandon();
    for (auto line = made.rbegin(); line != made.rend(); ++line) TakeBack(*line, run.Log);
    // Nothing of this run is registered when the window closes; an earlier entry stays as it was.
    run.InstallDrive.clear();
}

}  // namespace zelph
