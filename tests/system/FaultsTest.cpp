// What every generator library promises when files or the host misbehave.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "support/Errors.h"
#include "support/Host.h"
#include "support/MemoryCompilation.h"
#include "vesk/ErrorCodes.h"

namespace vesk::test {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Truly;

// One row of the table at the end of the file. The library is what the fixture loads, xa goes into
// the compilation, and stampsTheClock loosens the comparison of two images.
struct Format {
    const char* name;
    const char* library;
    bool xa = false;
    bool stampsTheClock = false;
};

// GoogleTest finds this overload by the type of its argument, and PrintToStringParamName makes the
// test names from it. Each name must therefore be unique and hold nothing but letters, digits and
// underscores.
void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// The file that gets spoiled lies between two that stay whole. Members are destroyed in reverse
// order, so the generator goes first, while its plugin and the compilation still exist; keep it
// declared last.
class EveryGenerator : public testing::TestWithParam<Format> {
protected:
    static constexpr std::size_t kVictimSize = 700'000;

    EveryGenerator() {
        compilation.xa = GetParam().xa;
        compilation.root.AddFile("before", RandomBytes(3000, 1));
        victim = &compilation.root.AddFile("folder/victim", RandomBytes(kVictimSize, 2));
        // The announced size is set apart from the bytes, so a test can shorten or lengthen the
        // contents while the generator is still told 700,000.
        victim->data.announced = kVictimSize;
        compilation.root.AddFile("last", RandomBytes(5000, 3));
        // The result is dropped: the call is there so that errors filed before the test do not
        // count in it.
        TakeErrors();
    }

    CTransferItem& PreparedItem() {
        EXPECT_EQ(Prepare(*generator, compilation), 0);
        return *generator->FirstTransferItem(0);
    }

    // Two readings agree, but for the time stamps of the label, "." and "..", where there are any.
    testing::AssertionResult SameImage(const Bytes& actual, const Bytes& expected) {
        // Images of unequal size go to the strict comparison even where stamps may differ, which
        // also keeps the loop below inside both buffers.
        if (!GetParam().stampsTheClock || actual.size() != expected.size()) {
            return SameBytes(actual, expected);
        }
        // Three entries with four bytes of stamp each allow 12 differing bytes in the whole image.
        // They are only counted, so their position does not matter.
        constexpr std::size_t kStampBytes = 3 * 4;
        std::size_t differences = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) differences += actual[i] != expected[i];
        return testing::AssertionResult(differences <= kStampBytes) << differences << " differ";
    }

    MemoryCompilation compilation;
    MemoryItem* victim;
    Plugin plugin{GetParam().library};
    std::unique_ptr<CGenerator> generator = plugin.OpenGenerator();
};

TEST_P(EveryGenerator, NamesTheFileThatItCouldNotReadAndIsWholeAgainOnceTheFileIs) {
    // These lambdas capture nothing and so convert to plain function pointers. Each gets the
    // victim's data and spoils it after the layout has been prepared.
    const std::pair<const char*, void (*)(MemoryFork&)> faults[] = {
        {"vanishes", [](MemoryFork& fork) { fork.missing = true; }},
        {"is refused", [](MemoryFork& fork) { fork.faults.status = EACCES; }},
        {"is emptied", [](MemoryFork& fork) { fork.bytes->clear(); }},
        {"loses a byte", [](MemoryFork& fork) { fork.bytes->pop_back(); }},
        {"fails at once", [](MemoryFork& fork) { fork.faults.failsAt = 0; }},
        {"fails in the middle", [](MemoryFork& fork) { fork.faults.failsAt = 600'001; }},
        {"cannot be closed", [](MemoryFork& fork) { fork.faults.closeFails = true; }},
    };
    CTransferItem& item = PreparedItem();
    const Bytes good = ReadImage(*generator);
    // A copy, because two of the faults change the bytes in place and every round must start from
    // the same contents.
    const Bytes contents = *victim->data.bytes;
    for (const auto& [fault, spoil] : faults) {
        SCOPED_TRACE(fault);
        spoil(victim->data);
        // The item is opened again without a new Prepare. A failed reading may stop early, but
        // must not deliver more than the good one did.
        EXPECT_LE(ReadTrack(item).bytes.size(), good.size());
        EXPECT_THAT(TakeFatalErrors(),
                    Contains(AllOf(Field(&FiledError::type, kTransferErrorType),
                                   Field(&FiledError::text, HasSubstr(victim->path)))));

        // The missing flag is not part of the faults, so it needs its own reset. All three resets
        // are needed before the image can be compared with the good one.
        victim->data.missing = false;
        victim->data.faults = {};
        *victim->data.bytes = contents;
        EXPECT_TRUE(SameImage(ReadImage(*generator), good));
    }
}

TEST_P(EveryGenerator, FilesEveryErrorUnderItsOwnSourceTextAndLine) {
    // Here the lambdas capture the fixture, so std::function takes the place of the function
    // pointers above. Each one undoes its own damage, since all three share one compilation and
    // generator.
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"a file fails",
         [&] {
             CTransferItem& item = PreparedItem();
             victim->data.faults.failsAt = 600'001;
             ReadTrack(item);
             victim->data.faults = {};
         }},
        {"a file is too large",
         [&] {
             // This is 4,294,967,296, one more than 32 bits can hold. The LL matters, as a plain
             // int cannot be shifted that far. Only the announced size changes; no such file is
             // built.
             victim->data.announced = 1LL << 32;
             EXPECT_NE(Prepare(*generator, compilation), 0);
             victim->data.announced = kVictimSize;
         }},
        {"the tree has no root",
         [&] {
             compilation.rootItem = nullptr;
             EXPECT_NE(Prepare(*generator, compilation), 0);
             compilation.rootItem = &compilation.root;
         }},
    };
    for (const auto& [failure, provoke] : failures) {
        SCOPED_TRACE(failure);
        provoke();
        const std::vector<FiledError> errors = TakeErrors();
        // Each also holds for an empty list, so without this line a failure that files no error
        // would pass.
        EXPECT_THAT(errors, Not(IsEmpty()));
        EXPECT_THAT(errors, Each(Truly(HasOwnSource)));
    }
}

TEST_P(EveryGenerator, KeepsItsLayoutWhenAFileGrowsOrComesInSmallPieces) {
    PreparedItem();
    const Bytes good = ReadImage(*generator);

    // With at most 999 bytes from a read, a block of 2048 takes at least three: 999 + 999 + 50.
    victim->data.faults.largestRead = 999;
    EXPECT_TRUE(SameImage(ReadImage(*generator), good));
    victim->data.faults = {};
    *victim->data.bytes += RandomBytes(100'000, 4);
    EXPECT_TRUE(SameImage(ReadImage(*generator), good));
}

TEST_P(EveryGenerator, DeliversTheSameImageForAnySizeOfRead) {
    CTransferItem& item = PreparedItem();
    const Bytes good = ReadImage(*generator);
    // The first list reaches offset 2048 after 1 + 0 + 2047 bytes, and its 7 then moves the reads
    // off that boundary. The third asks for the whole image in one read.
    for (const std::vector<unsigned long>& sizes :
         {std::vector<unsigned long>{1, 0, 2047, 7, 65537}, {2336}, {good.size()}, {1 << 24}}) {
        EXPECT_TRUE(SameImage(ReadTrack(item, sizes).bytes, good));
    }
    EXPECT_THAT(TakeFatalErrors(), IsEmpty());
}

TEST_P(EveryGenerator, MayBeClosedAtAnyPointAndReadAgain) {
    CTransferItem& item = PreparedItem();
    const Bytes good = ReadImage(*generator);
    Bytes buffer(good.size(), '\0');
    // Densely through the structures at both ends, sparsely through the data between them.
    for (std::size_t distance = 0; distance < good.size(); distance += 509 + distance / 8) {
        // The distances run 0, 509, 1081, 1725 and so on, with steps that grow by an eighth of the
        // distance. Each is used from the front and from the back, so the first round stops at
        // nothing and at the full image.
        for (const std::size_t stop : {distance, good.size() - distance}) {
            ASSERT_EQ(item.Open(), 0);
            // The result is ignored, since only the closing, the filed errors and the last reading
            // are judged.
            item.Read(buffer.data(), stop, nullptr);
            ASSERT_EQ(item.Close(), 0);
        }
    }
    EXPECT_THAT(TakeFatalErrors(), IsEmpty());
    EXPECT_TRUE(SameImage(ReadImage(*generator), good));
}

TEST_P(EveryGenerator, SurvivesAHostThatForgetsToClose) {
    // The ASSERT macros need a function that returns void, which this lambda does. A failure
    // leaves only the lambda, not the test.
    const auto leaveOpen = [&](CTransferItem& item) {
        Bytes buffer(100'000, '\0');
        ASSERT_EQ(item.Open(), 0);
        ASSERT_EQ(item.Read(buffer.data(), buffer.size(), nullptr), 0);
    };
    // The open item is met by a second Prepare, then by End, and at last by the destruction of the
    // generator. No Close is called in between.
    leaveOpen(PreparedItem());
    leaveOpen(PreparedItem());
    generator->End();
    leaveOpen(PreparedItem());
    generator.reset();
    EXPECT_THAT(TakeFatalErrors(), IsEmpty());
}

TEST_P(EveryGenerator, GivesBackEveryNameThatItBorrows) {
    MakeImage(*generator, compilation);
    for (const MemoryItem* file : compilation.root.Files()) EXPECT_EQ(file->borrowedNames, 0);
}

// The library dualfs runs twice, the second time with xa set. Only Fat stamps the clock, so the
// other three must repeat their images byte for byte.
INSTANTIATE_TEST_SUITE_P(Libraries, EveryGenerator,
                         testing::Values(Format{"Fat", "fatfs", false, true},
                                         Format{"Hfs", "macfs"}, Format{"Hybrid", "dualfs"},
                                         Format{"HybridXA", "dualfs", true}),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace vesk::test
