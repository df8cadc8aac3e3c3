#include "engine/medium/payload_image.h"

#include "engine/formats/pe_image.h"
#include "engine/medium/payload.h"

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

}  // namespace zelph
