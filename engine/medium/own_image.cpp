/*
 * Finds the payload table in the running program's resources and reads the program's file up to
 * where the payload starts.
 */
#include "engine/medium/own_image.h"

#include "engine/core/errors.h"
#include "engine/medium/payload_image.h"
#include "engine/platform/file_services.h"

namespace zelph {

PayloadTable OwnPayloadTable()
{
    const std::string table = OwnRawResource(kPayloadTableId);
    return table.empty() ? PayloadTable{} : DecodeTable(table);
}

std::string OwnImageWithoutPayload()
{
    const PayloadTable table = OwnPayloadTable();
    File own = File::OpenRead(OwnProgramPath());
    // Without a table the whole file is the image.
    std::string image(table.Present() ? table.offset : static_cast<std::uint64_t>(own.Size()), '\0');
    for (std::size_t done = 0; done < image.size();) {
        const std::size_t got = own.Read(image.data() + done, image.size() - done);
        // A file shorter than expected would otherwise keep this loop running for ever.
        if (got == 0) throw EInOutError(kEndOfFile);
        done += got;
    }
    return ImageWithoutPayload(image);
}

}  // namespace zelph
