#include "engine/medium/own_image.h"

#include <windows.h>

#include "engine/medium/payload_image.h"
#include "engine/system/errors.h"
#include "engine/system/file_services.h"

namespace zelph {

PayloadTable OwnPayloadTable()
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kPayloadTableId), MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return DecodeTable(std::string(static_cast<const char*>(data), SizeofResource(nullptr, found)));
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
