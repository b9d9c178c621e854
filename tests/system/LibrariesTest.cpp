// The built libraries as a host meets them.
#include <gmock/gmock.h>

#include <set>
#include <sstream>

#include "support/Command.h"
#include "support/Errors.h"
#include "support/FatReader.h"
#include "support/HfsReader.h"
#include "support/Host.h"
#include "support/IsoReaders.h"
#include "support/MemoryCompilation.h"
#include "vesk/CdSectors.h"

// The README's example, which the build cuts out of it.
bool WriteImage(const char* library, vesk::CCompilation& compilation, std::FILE* out);

namespace vesk::test {
namespace {

using testing::Each;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::StartsWith;

// The options of nm leave out imported symbols, addresses and types, so each word of the output is
// one exported name. The set sorts them, which lets two libraries be compared with ==.
std::set<std::string> ExportsOf(const std::string& library) {
    std::istringstream lines(OutputOf({"nm", "--dynamic", "--defined-only", "--format=just-symbols",
                                       BuiltFile("lib/lib" + library + ".so")}));
    return {std::istream_iterator<std::string>(lines), {}};
}

// C++ names are mangled to begin with _Z on this platform, so an exported function that lacks C
// linkage fails the check for underscores.
TEST(Libraries, ExportPlainNamesOnlyAndEachGeneratorAllSectorUtilities) {
    for (const char* library : {"dualfs", "macfs", "fatfs", "robohub", "VRPrimera"}) {
        EXPECT_THAT(ExportsOf(library), Each(Not(StartsWith("_")))) << library;
    }
    // The list from fatfs is checked for a few known names and then serves as the measure for the
    // others: macfs must match it exactly, dualfs with my_qsort added.
    std::set<std::string> exports = ExportsOf("fatfs");
    EXPECT_THAT(exports, IsSupersetOf({"OpenGenerator", "GenEDC", "CheckECCAndEDC_Mode1",
                                       "ConvertPackedToRawSubChannel", "cd_crc_table"}));
    EXPECT_EQ(ExportsOf("macfs"), exports);
    exports.insert("my_qsort");
    EXPECT_EQ(ExportsOf("dualfs"), exports);
}

TEST(Libraries, WorkSideBySideInOneProcess) {
    // The generator is made from the plugin, so it must be declared after it; it is also destroyed
    // before the compilation and the plugin.
    struct Job {
        explicit Job(const char* library) : plugin(library) {
            compilation.root.AddFile(std::string(library) + "/data", RandomBytes(300'000));
        }
        Plugin plugin;
        MemoryCompilation compilation;
        std::unique_ptr<CGenerator> generator = plugin.OpenGenerator();
        Bytes image;
    };
    // Nothing is called in these two. They are declared before the jobs and so outlive them.
    const Plugin manager("robohub"), driver("VRPrimera");
    Job jobs[] = {Job("dualfs"), Job("macfs"), Job("fatfs"), Job("dualfs")};
    for (Job& job : jobs) {
        ASSERT_EQ(Prepare(*job.generator, job.compilation), 0);
        ASSERT_EQ(job.generator->FirstTransferItem(0)->Open(), 0);
    }
    // The exchange tests the flag and clears it in one step, so another round follows only if some
    // Read returned 0. Each round takes up to 5000 bytes from every job, which interleaves the
    // four images.
    for (bool more = true; std::exchange(more, false);) {
        for (Job& job : jobs) {
            char piece[5000];
            unsigned long count = 0;
            // Unlike ||, this operator always evaluates the Read, so no job is skipped once
            // another has set the flag. The bytes are appended whatever Read returned, which is
            // why count starts at 0.
            more |= job.generator->FirstTransferItem(0)->Read(piece, sizeof piece, &count) == 0;
            job.image.append(piece, count);
        }
    }
    for (Job& job : jobs) job.generator->FirstTransferItem(0)->Close();

    EXPECT_THAT(TakeFatalErrors(), IsEmpty());
    EXPECT_TRUE(SameContents(ReadIso(IsoReader::kBsdtar, IsoView::kRockRidge, jobs[0].image),
                             jobs[0].compilation.root.GetContents()));
    EXPECT_TRUE(SameContents(ReadHfs(jobs[1].image), jobs[1].compilation.root.GetContents()));
    EXPECT_TRUE(SameContents(ReadFat(jobs[2].image), jobs[2].compilation.root.GetContents()));
    // Both jobs use dualfs with equal input, so any state shared between the two generators would
    // show as a difference.
    EXPECT_TRUE(SameBytes(jobs[3].image, jobs[0].image));
    // Different addresses show that each library resolves the name to its own copy.
    EXPECT_NE(jobs[0].plugin.Symbol("GetCD_CRCTable"), jobs[1].plugin.Symbol("GetCD_CRCTable"));
}

TEST(ReadmeExample, WritesAnImageAndNoticesAnUnreadableFile) {
    const TempFolder folder;
    MemoryCompilation compilation;
    MemoryItem& file = compilation.root.AddFile("hello.txt", "hello");
    const auto write = [&] {
        std::FILE* out = std::fopen((folder / "image").c_str(), "wb");
        const bool good = WriteImage(BuiltFile("lib/libfatfs.so").c_str(), compilation, out);
        // The file is closed first, so that it is closed even after a failed write, and an error
        // while flushing counts as a failure too.
        return std::fclose(out) == 0 && good;
    };
    ASSERT_TRUE(write());
    EXPECT_TRUE(SameContents(ReadFatFile(folder / "image"), compilation.root.GetContents()));
    file.data.missing = true;
    EXPECT_FALSE(write());
}

}  // namespace
}  // namespace vesk::test
