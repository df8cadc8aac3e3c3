// Copying many files at once. Each file's opening, creating, stamping and closing are waits on
// the system, not work: a few threads overlap them while the data keeps moving. What the file
// system shows stays as for a copy of one file after the other: files are put in place in list
// order, and the first failure in list order ends the copy with nothing after it in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/formats/record.h"
#include "engine/medium/medium_source.h"
#include "engine/platform/file_services.h"

namespace zelph {

struct CopyItem {
    std::string source;  // the file's name on the medium
    std::string destination;
};

// What the copying thread reports as the data moves; called on that thread only.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    // Bytes of the current file read, from offset `from` (included) to `to` (excluded).
    virtual void BytesRead(std::int64_t from, std::int64_t to) = 0;
    // The read at a file's end that returns nothing.
    virtual void EmptyRead() = 0;
    // The copy of the item at `index` starts (it may wait for the file to be opened first).
    virtual void Starting(std::size_t index) {}
    // Between files, and while the copy waits for the other threads: time to let the window
    // answer the system.
    virtual void Waiting() = 0;
};

// What a file put in place was: its bytes, its stamp, its SHA-256 ("" for a file too large to
// hash as it passes), and whether it replaced an older file.
struct PlacedFile {
    std::size_t index;
    std::int64_t bytes;
    PackedStamp stamp;
    std::string sha256;
    bool replaced;
    // A program holds the file there: the new one waits beside it, under kPendingSuffix, and
    // takes its place when Windows restarts.
    bool atRestart = false;
};

// Copies every item from `source`, each through a partial file beside its destination that is put in place
// in one step, with the source's stamp. `placed` runs for each file as it is put in place, in
// list order, on one thread at a time. The first failure in list order is raised; the files
// before it are in place, no file after it appears, and no partial file stays. Where a file is at
// a destination already, `moveAside` is asked first, in list order as well: true when it took
// the older file away, which the new one then replaces as though nothing had been there.
using MoveAside = std::function<bool(const std::string& destination)>;
void CopyInOrder(const MediumSource& source, const std::vector<CopyItem>& items, CopyProgress& progress,
                 const std::function<void(const PlacedFile&)>& placed, const MoveAside& moveAside = {});

}  // namespace zelph
