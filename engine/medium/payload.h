// The one-file setup's payload: the whole medium, compressed, after the program's own image.
//
// Layout: [program image][its own signature, if it had one][frame 0][stream frames...][index
// frame][what a signing tool appends].
// The program's image carries a table (a raw-data resource) that says where the payload lies,
// how long it is, its hash, and the counts and sizes it must have. The files' bytes follow each
// other in one uncompressed stream: first the medium's description files (the lists, licence,
// logo and shortcut template), which frame 0 holds alone and which are decoded whole when the
// payload is opened; then the product's files in the order the installation reads them, as one
// solid stream with a long window (one frame, or several decoded one after the other), which is
// decoded as it is read: solid, because the product's files repeat each other over far more
// than any frame that could be decoded on its own. The index frame lists the frames
// (compressed and uncompressed sizes) and the files (name, size, stamp) in stream order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/platform/file_services.h"

namespace zelph {

inline constexpr unsigned kPayloadTableId = 7711;
inline constexpr std::size_t kPayloadTableSize = 128;
// The most the index and frame 0 may hold: both are decoded whole.
inline constexpr std::uint64_t kLargestIndex = 64 << 20;
// The longest window the stream may use: the memory its decoder holds, whatever the payload's
// size.
inline constexpr int kLargestWindowLog = 27;

// A payload that is cut short, changed, or says what it must not: nothing was written.
class EPayloadDamaged : public SetupError {
public:
    explicit EPayloadDamaged(std::string detail);
    // What exactly was wrong, for the log.
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

struct PayloadTable {
    std::uint64_t offset = 0;      // where the payload starts in the file
    std::uint64_t size = 0;        // its bytes: every frame and the index frame after them
    std::uint64_t hash = 0;        // XXH64 of those bytes
    std::uint64_t indexSize = 0;   // the index frame's compressed bytes
    std::uint64_t indexBytes = 0;  // and uncompressed
    std::uint64_t frameCount = 0;
    std::uint64_t fileCount = 0;
    std::uint64_t totalBytes = 0;  // every file's bytes
    // The signature the program carried before its payload was added (the vendor's, on the
    // image the builder was given): its certificate table lies just before the payload, outside
    // the program's image, and goes back at the image's end for the uninstaller and the next
    // one-file setup. 0 for a program that was not signed.
    std::uint64_t signatureSize = 0;
    std::uint64_t checksum = 0;  // the header's checksum the signing tool set

    bool Present() const { return size != 0; }
};

// kPayloadTableSize bytes; a table of zeros, or of anything else that is no table, is absent.
std::string EncodeTable(const PayloadTable& table);
PayloadTable DecodeTable(const std::string& bytes);

struct PayloadFrame {
    std::uint64_t at = 0;          // where its compressed bytes start, from the payload's start
    std::uint64_t compressed = 0;
    std::uint64_t start = 0;       // where its bytes start in the uncompressed stream
    std::uint64_t bytes = 0;
};

struct PayloadEntry {
    std::string name;  // as the medium names it: "License.txt", "files\App.exe"
    std::uint64_t at = 0;  // in the uncompressed stream
    std::uint64_t size = 0;
    PackedStamp stamp = kNoStamp;
};

struct PayloadIndex {
    std::vector<PayloadFrame> frames;
    std::vector<PayloadEntry> files;
};

// The index's uncompressed bytes; frames and files need only their sizes, names and stamps.
std::string EncodeIndex(const PayloadIndex& index);
// Reads the index and checks it against the table: counts, sizes and offsets that add up, a
// frame 0 no larger than kLargestIndex, names that pass the path rules, each once. Raises
// EPayloadDamaged.
PayloadIndex DecodeIndex(const std::string& bytes, const PayloadTable& table);

// XXH64 of bytes, carried on from `hash` (0 to start).
class PayloadHash {
public:
    PayloadHash();
    ~PayloadHash();
    PayloadHash(const PayloadHash&) = delete;
    PayloadHash& operator=(const PayloadHash&) = delete;
    void Add(const void* data, std::size_t size);
    std::uint64_t Value() const;

private:
    void* state_;
};

// A Zstandard frame header's longest form, in bytes (magic number, descriptor, window,
// dictionary and content size).
inline constexpr std::size_t kLongestFrameHeader = 18;
// The start of a frame, whole header or more: raises EPayloadDamaged when it is no Zstandard
// frame or carries no checksum of its content, so that damage inside it could go unseen.
void RequireChecksum(const void* start, std::size_t size);
// Compressed and uncompressed bytes of one frame; raises EPayloadDamaged when the frame does
// not decode to exactly `bytes`.
std::string DecodeFrame(const std::string& compressed, std::uint64_t bytes);

}  // namespace zelph
