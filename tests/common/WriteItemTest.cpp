#include <gmock/gmock.h>

#include <stdexcept>

#include "common/Report.h"
#include "common/ScriptedItem.h"
#include "support/AudioCompilation.h"
#include "support/Errors.h"
#include "support/Host.h"
#include "support/MemoryTree.h"

namespace vesk::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Truly;

using Sizes = std::vector<unsigned long>;

constexpr ErrorOrigin kScripted{"../../common/ScriptedItem", 1};

void EmitInPieces(ScriptedItem& item, const Bytes& bytes, const Sizes& sizes) {
    item.script = [&item, bytes, sizes] {
        for (std::size_t at = 0, turn = 0; at < bytes.size(); ++turn) {
            const unsigned long size = sizes[turn % sizes.size()];
            if (int result = item.Emit(bytes.substr(at, size))) return result;
            at += size;
        }
        return 0;
    };
}

TEST(WriteItem, DeliversTheSameBytesForAnyMixOfWriteAndReadSizes) {
    const Bytes bytes = RandomBytes(10240);
    const std::vector<Sizes> mixes{{7}, {2048}, {10240}, {50000}, {1, 0, 4097, 13}, {2336, 512}};
    ScriptedItem item;
    for (const Sizes& writes : mixes) {
        EmitInPieces(item, bytes, writes);
        for (const Sizes& reads : mixes) {
            EXPECT_TRUE(SameBytes(ReadTrack(item, reads).bytes, bytes));
        }
    }
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST(WriteItem, StartsAfreshWhereverTheLastPassStopped) {
    const Bytes bytes = RandomBytes(5000);
    ScriptedItem item;
    EmitInPieces(item, bytes, {300});
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(item.Open(), 0);
        char buffer[1000];
        for (int i = 0; i < round % 7; ++i) item.Read(buffer, sizeof buffer, nullptr);
        if (round % 3 != 0) item.Close();
        ASSERT_TRUE(SameBytes(ReadTrack(item, {999}).bytes, bytes));
    }
    EXPECT_THAT(TakeErrors(), IsEmpty()) << "being closed early is no failure";
}

TEST(WriteItem, RefusesReadsOutsideAPassUnlessReadingIsDirty) {
    ScriptedItem item;
    item.script = [&] { return item.Emit("abc"); };
    Bytes buffer = "????";
    unsigned long count = 0;
    EXPECT_EQ(item.Read(buffer.data(), 4, &count), -1);

    item.Open();
    EXPECT_EQ(item.Read(buffer.data(), 4, &count), 0);
    EXPECT_EQ(buffer.substr(0, count), "abc");
    EXPECT_EQ(item.Read(buffer.data(), 4, &count), -1);

    item.SetDirtyReading(true);
    EXPECT_EQ(item.Read(buffer.data(), 4, &count), 0);
    EXPECT_EQ(buffer.substr(0, count), Bytes(4, '\0'));
}

TEST(WriteItem, HandsOverErrorsThatTheWorkerFilesAfterItWasToldToStop) {
    ScriptedItem item;
    item.script = [&] {
        ReportFailure("early", kScripted);
        while (item.Emit("x") == 0) {
        }
        return ReportFailure("late", kScripted);
    };
    item.Open();
    EXPECT_EQ(item.Close(), 0);
    EXPECT_THAT(TakeErrors(),
                ElementsAre(Field(&FiledError::text, "early"), Field(&FiledError::text, "late")));
    item.Close();
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST(WriteItem, LeavesOneFatalErrorHoweverAPassFails) {
    const std::pair<std::function<int()>, const char*> failures[] = {
        {[] { return 2; }, "result 2"},
        {[] { return ReportFailure("its own reason", kScripted); }, "its own reason"},
        {[]() -> int { throw std::runtime_error("thrown"); }, "thrown"},
        {[]() -> int { throw 5; }, "could not be written"},
    };
    for (const auto& [failure, text] : failures) {
        ScriptedItem item;
        item.script = failure;
        ReadTrack(item);
        EXPECT_THAT(TakeFatalErrors(), ElementsAre(AllOf(Field(&FiledError::text, HasSubstr(text)),
                                                         Truly(HasOwnSource))));
    }
}

TEST(WriteItem, ShowsTheNameOfTheFileThatTheWorkerIsAt) {
    MemoryItem root;
    MemoryItem& file = root.AddFile(std::string(200, 'n'));
    ScriptedItem item;
    item.script = [&] {
        while (item.Progressed(&file) == 0 && item.Emit("x") == 0) {
        }
        return 0;
    };
    item.Open();
    for (int i = 0; i < 100; ++i) {
        char byte;
        item.Read(&byte, 1, nullptr);
        ASSERT_EQ(item.Name(), file.path.substr(0, 159));
    }
}

TEST(ChainItem, AppendsBehindTheLastChainItemAndNeverTwice) {
    ScriptedItem first, second, third;
    SilentTrack foreign(1, nullptr);
    first.AppendTransferItem(&second);
    first.AppendTransferItem(&foreign);
    EXPECT_THAT(ChainOf(&first), ElementsAre(&first, &second, &foreign));

    first.AppendTransferItem(&third);
    EXPECT_EQ(first.AppendTransferItem(&second), 1);
    EXPECT_THAT(ChainOf(&first), ElementsAre(&first, &second, &third));
}

}  // namespace
}  // namespace vesk::test
