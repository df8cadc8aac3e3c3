#include "engine/medium/payload_image.h"

#include <windows.h>

#include "engine/medium/payload.h"
#include "engine/system/file_services.h"
#include "engine/system/pe_image.h"

namespace zelph {

std::string ImageWithoutPayload(const std::string& programBytes)
{
    const ResourceBytes slot = FindRawResource(programBytes, kPayloadTableId);
    const PayloadTable table = DecodeTable(programBytes.substr(slot.offset, slot.size));
    std::string image = programBytes.substr(0, table.Present() ? table.offset : programBytes.size());
    image.replace(slot.offset, slot.size, std::string(slot.size, '\0'));
    DropCertificateEntry(image);
    return image;
}

std::string OwnImageWithoutPayload()
{
    const PayloadTable table = OwnPayloadTable();
    File own = File::OpenRead(OwnProgramPath());
    std::string image(table.Present() ? table.offset : static_cast<std::uint64_t>(own.Size()), '\0');
    for (std::size_t done = 0; done < image.size();) {
        const std::size_t got = own.Read(image.data() + done, image.size() - done);
        if (got == 0) throw EInOutError(ERROR_HANDLE_EOF);
        done += got;
    }
    return ImageWithoutPayload(image);
}

}  // namespace zelph
