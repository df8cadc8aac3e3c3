#include "engine/install/take_back.h"

#include <vector>

#include "engine/core/errors.h"
#include "engine/formats/record.h"
#include "engine/platform/file_services.h"
#include "engine/platform/run_log.h"

namespace zelph {

namespace {

bool IsFolderLine(const RecordLine& line)
{
    return line.kind == RecordKind::Folder || line.kind == RecordKind::Group;
}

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
        // The backup puts the older one back in its place; a new one waiting for the restart goes.
        if (DeleteAnyFileAt(line.path + kPendingSuffix)) log.Note("Taken back: " + line.path + kPendingSuffix);
        return;
    case RecordKind::Key:
    case RecordKind::Values:
    case RecordKind::FileType:
    case RecordKind::OpenWith:
    case RecordKind::PathEntry:
    case RecordKind::Unknown:
        return;  // the journal puts the registry back as it was
    }
}

}  // namespace

void TakeBackRun(Installation& run)
{
    run.Log.Note("The installation failed: what it wrote is taken back");
    const std::vector<RecordLine> made = run.Record.Made();
    run.Record.Abandon();
    // Files first, then what was kept aside back in their places, then the folders, which the
    // backup no longer fills.
    for (auto line = made.rbegin(); line != made.rend(); ++line)
        if (!IsFolderLine(*line)) TakeBack(*line, run.Log);
    run.Back.Restore(run.Log);
    for (auto line = made.rbegin(); line != made.rend(); ++line)
        if (IsFolderLine(*line)) TakeBack(*line, run.Log);
    // Nothing of this run is registered when the window closes; an earlier entry stays as it was.
    run.InstallDrive.clear();
}

}  // namespace zelph
