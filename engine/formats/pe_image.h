// Reading a Windows program's file (PE/COFF) by its published layout, the same on any machine:
// where a resource lies (the medium builder fills a resource of a copy of Setup.exe in place, so
// the program finds it with the system's own resource calls), what a resource holds, and the
// processor the program is made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zelph {

struct ResourceBytes {
    std::size_t offset = 0;  // in the file
    std::size_t size = 0;
};

// The file position of the raw-data resource `id` (its first language) in a 64-bit program's
// bytes; raises SetupError when the bytes are no such program or hold no such resource.
ResourceBytes FindRawResource(const std::string& image, unsigned id);

// The bytes of the resource of `type` and `id` (its first language) of a 64- or 32-bit program;
// none when it has no such resource. Raises SetupError when the bytes are no program.
std::optional<std::string> ResourceOf(const std::string& image, unsigned type, unsigned id);

// The processor a 64- or 32-bit program is made for, as package managers name it: "x64",
// "x86", "arm64" or "arm"; raises SetupError for another or for bytes that are no program.
std::string MachineOf(const std::string& image);

// Empties the entry that points at a signature appended to the file, for a copy of the program
// without what followed its image.
void DropCertificateEntry(std::string& image);

// A program's Authenticode signature as its file holds it: the certificate table at the file's
// end, where the security directory points, and the header's checksum that the signing tool set.
struct ProgramSignature {
    std::string table;       // the certificate table's bytes; empty for a program not signed
    std::uint32_t checksum = 0;
};
// Takes the signature out of a program's bytes, which then end where it started, with the entry
// and the checksum emptied; none is taken from a program whose signature is not at its end.
ProgramSignature TakeSignature(std::string& image);
// Puts a signature TakeSignature took back at the end of the bytes it left: the same bytes as
// before, so the signature holds again.
void PutSignatureBack(std::string& image, const ProgramSignature& signature);

}  // namespace zelph
