// The payload of a one-file setup read back through the medium source the run uses, judged
// against the folder it was written from: every file's bytes and stamp, read in order, out of
// order, twice, or not at all, and a copy with a row left out and a source named twice.
#include "engine/medium/payload_source.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/formats/pe_image.h"
#include "engine/medium/payload_image.h"
#include "engine/install/copy_pipeline.h"
#include "engine/publish/payload_writer.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() % 7);  // compressible, not trivially
    return bytes;
}

const std::vector<std::string> kProduct = {"files\\big.bin", "files\\a.txt", "files\\empty.txt",
                                           "files\\sub\\b.bin", "files\\c.txt"};

class PayloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new test::ScratchFolder("E:\\medium");
        for (const char* name : {"License.txt", "Logo.bmp", "Target.inf", "Source.inf", "Folders.inf", "Icon.inf"})
            test::WriteBytes(*folder / name, std::string(name) + " bytes\r\n");
        test::MakeFolder(*folder / "files");
        test::MakeFolder(*folder / "files\\sub");
        // Larger than a read and than the decoder's input, so that a file spans many of both.
        test::WriteBytes(*folder / kProduct[0], RandomBytes(3 << 20, 1));
        test::WriteBytes(*folder / kProduct[1], "first small file");
        test::WriteBytes(*folder / kProduct[2], "");
        test::WriteBytes(*folder / kProduct[3], RandomBytes(300'000, 2));
        test::WriteBytes(*folder / kProduct[4], "last small file");
        test::SetLocalWriteTime(*folder / kProduct[1], 2021, 3, 4, 5, 6, 8);
        const FolderSource source(folder->Path());
        MediumFiles files;
        files.description = {"License.txt", "Logo.bmp", "Target.inf", "Source.inf", "Folders.inf", "Icon.inf"};
        files.product = kProduct;
        WriteOneFile(test::BuildFolder() + "\\Setup.exe", source, files, kOneFile);
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        const std::string bytes = test::ReadBytes(kOneFile);
        const ResourceBytes slot = FindRawResource(bytes, kPayloadTableId);
        payload = std::make_unique<PayloadSource>(kOneFile, DecodeTable(bytes.substr(slot.offset, slot.size)));
    }

    std::string Read(const std::string& name, std::size_t chunk = 1 << 20)
    {
        const std::unique_ptr<SourceFile> file = payload->Open(name);
        std::string bytes, buffer(chunk, '\0');
        while (const std::size_t got = file->Read(buffer.data(), buffer.size())) bytes.append(buffer, 0, got);
        return bytes;
    }

    static inline const std::string kOneFile = "E:\\One.exe";
    static inline test::ScratchFolder* folder = nullptr;
    std::unique_ptr<PayloadSource> payload;
};

// A program signed as a signing tool signs it: a certificate table at its end, the security
// directory (entry 4 of a 64-bit program's optional header) naming it, the checksum set.
std::string Signed(std::string program, const std::string& table, std::uint32_t checksum)
{
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) program[at + i] = static_cast<char>(value >> (8 * i));
    };
    const std::size_t nt = static_cast<unsigned char>(program[0x3C]) | static_cast<unsigned char>(program[0x3D]) << 8;
    const std::size_t entry = nt + 24 + 112 + 4 * 8;
    put(entry, static_cast<std::uint32_t>(program.size()));
    put(entry + 4, static_cast<std::uint32_t>(table.size()));
    put(nt + 24 + 64, checksum);
    return program + table;
}

// The one-file setup made of a signed Setup.exe gives the uninstaller the signed program back,
// byte for byte, also once the one-file setup is signed itself; its payload reads as before.
TEST_F(PayloadTest, ASignedProgramGetsItsSignatureBackByteForByte)
{
    const std::string program = Signed(test::ReadBytes(test::BuildFolder() + "\\Setup.exe"), std::string(24, 's'), 0xABCDEF);
    test::WriteBytes("E:\\Signed Setup.exe", program);
    const FolderSource source(folder->Path());
    MediumFiles files;
    files.description = {"License.txt", "Logo.bmp", "Target.inf", "Source.inf", "Folders.inf", "Icon.inf"};
    files.product = kProduct;
    WriteOneFile("E:\\Signed Setup.exe", source, files, "E:\\Signed One.exe");
    const std::string oneFile = test::ReadBytes("E:\\Signed One.exe");
    EXPECT_EQ(ImageWithoutPayload(oneFile), program);
    EXPECT_EQ(ImageWithoutPayload(Signed(oneFile, std::string(40, 'o'), 0x12345)), program) << "signed again as a whole";
    EXPECT_NO_THROW(CheckOneFile("E:\\Signed One.exe"));
    const ResourceBytes slot = FindRawResource(oneFile, kPayloadTableId);
    const PayloadSource signedPayload("E:\\Signed One.exe", DecodeTable(oneFile.substr(slot.offset, slot.size)));
    EXPECT_EQ(signedPayload.ReadWhole(kProduct[4]), "last small file");
    EXPECT_EQ(ImageWithoutPayload(program), program) << "a program without a payload is given as it is";
    DeleteFileW(L"E:\\Signed Setup.exe");
    DeleteFileW(L"E:\\Signed One.exe");
}

TEST_F(PayloadTest, EveryFileComesBackWithItsBytesAndStamp)
{
    const FolderSource loose(folder->Path());
    for (const std::string& name : kProduct) {
        EXPECT_EQ(Read(name), test::ReadBytes(*folder / name)) << name;
        EXPECT_EQ(payload->SizeOf(name), loose.SizeOf(name)) << name;
        EXPECT_EQ(payload->Open(name)->Stamp(), loose.Open(name)->Stamp()) << name;
    }
    EXPECT_EQ(payload->ReadWhole("Folders.inf"), "Folders.inf bytes\r\n");
}

TEST_F(PayloadTest, OutOfOrderTwiceAndInSmallReadsGiveTheSameBytes)
{
    for (const std::size_t i : {4u, 0u, 3u, 3u, 1u, 0u})
        EXPECT_EQ(Read(kProduct[i], i == 0 ? 4096 : 7), test::ReadBytes(*folder / kProduct[i])) << kProduct[i];
}

TEST_F(PayloadTest, NamesAreFoundWithoutRegardToCaseAndMissingOnesFailAsAFolderWould)
{
    EXPECT_EQ(Read("FILES\\A.TXT"), "first small file");
    EXPECT_THROW(payload->Open("files\\missing.txt"), EInOutError);
    EXPECT_THROW(payload->ReadWhole("Missing.inf"), EFOpenError);
}

// A stream within one window is one part whatever the number of threads; streams of several
// parts (over 128 MiB, minutes at this level under Wine) rest on the library's own promise.
TEST_F(PayloadTest, TheBytesAreTheSameForOneOrTwoCompressingThreads)
{
    const FolderSource source(folder->Path());
    MediumFiles files;
    files.description = {"License.txt", "Logo.bmp", "Target.inf", "Source.inf", "Folders.inf", "Icon.inf"};
    files.product = kProduct;
    for (const int workers : {1, 2}) {
        const std::string again = "E:\\One " + std::to_string(workers) + ".exe";
        WriteOneFile(test::BuildFolder() + "\\Setup.exe", source, files, again, kNoStamp, workers);
        EXPECT_TRUE(test::ReadBytes(again) == test::ReadBytes(kOneFile)) << workers << " threads";
        DeleteFileW(Wide(again).c_str());
    }
}

class NoProgress : public CopyProgress {
    void BytesRead(std::int64_t, std::int64_t) override {}
    void EmptyRead() override {}
    void Waiting() override {}
};

TEST_F(PayloadTest, TheCopyLeavesOutARowAndCopiesASourceNamedTwice)
{
    test::ScratchFolder target("E:\\target");
    // big.bin is left out (its bytes are passed over); a.txt goes to two places, the second time
    // behind where the stream stands.
    const std::vector<CopyItem> items = {{kProduct[1], target / "a1.txt"}, {kProduct[3], target / "b.bin"},
                                         {kProduct[1], target / "a2.txt"}, {kProduct[4], target / "c.txt"}};
    NoProgress progress;
    CopyInOrder(*payload, items, progress, [](const PlacedFile&) {});
    for (const CopyItem& item : items) {
        EXPECT_EQ(test::ReadBytes(item.destination), test::ReadBytes(*folder / item.source)) << item.destination;
        EXPECT_EQ(test::LocalWriteTime(item.destination).substr(0, 16),
                  test::LocalWriteTime(*folder / item.source).substr(0, 16)) << item.destination;
    }
}

}  // namespace
}  // namespace zelph
