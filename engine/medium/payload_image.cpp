#include "engine/medium/payload_image.h"

#include "engine/core/errors.h"
#include "engine/formats/pe_image.h"
#include "engine/medium/payload.h"

namespace zelph {

std::string ImageWithoutPayload(const std::string& programBytes)
{
    const ResourceBytes slot = FindRawResource(programBytes, kPayloadTableId);
    const PayloadTable table = DecodeTable(programBytes.substr(slot.offset, slot.size));
    // A program without a payload is given as it is, with the signature it may carry.
    if (!table.Present()) return programBytes;
    if (table.signatureSize > table.offset || table.offset > programBytes.size())
        throw SetupError("The program's payload table cannot be");
    const std::size_t end = static_cast<std::size_t>(table.offset - table.signatureSize);
    std::string image = programBytes.substr(0, end);
    image.replace(slot.offset, slot.size, std::string(slot.size, '\0'));
    // The signature of the one-file setup lay after its payload, which is gone.
    DropCertificateEntry(image);
    PutSignatureBack(image, {programBytes.substr(end, static_cast<std::size_t>(table.signatureSize)),
                             static_cast<std::uint32_t>(table.checksum)});
    return image;
}

}  // namespace zelph
