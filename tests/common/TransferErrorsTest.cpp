#include "common/TransferErrors.h"

#include <gmock/gmock.h>

#include "common/Fork.h"
#include "support/Errors.h"
#include "support/MemoryTree.h"

namespace vesk::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::Field;
using testing::IsEmpty;

std::string Line(const IVeskError& error, int line, int detailed = 0, int room = 100) {
    std::string buffer(room, '?');
    error.GetDescriptionLine(line, detailed, buffer.data(), room);
    return buffer.c_str();
}

TEST(TextError, GivesItsLinesOnlyToThoseItIsMeantFor) {
    const CTextError plain("first\n\nthird\n", "f", 1, 0, nullptr, 1);
    EXPECT_EQ(Line(plain, 0), "first");
    EXPECT_EQ(Line(plain, 1), "");
    EXPECT_EQ(Line(plain, 2, 0, 4), "thi");
    EXPECT_EQ(Line(plain, -1) + Line(plain, 4), "");

    const CTextError forTheLog("secret", "f", 1, 1, "worker", 0);
    EXPECT_EQ(Line(forTheLog, 0), "");
    EXPECT_EQ(Line(forTheLog, 0, 1), "secret");
    EXPECT_STREQ(forTheLog.GetThreadName(), "worker");
    EXPECT_FALSE(forTheLog.Fatal());
}

TEST(TransferError, DescribesItselfWhereTheLibraryHasNoSentence) {
    EXPECT_EQ(Line(CTransferError("f", 1, -29, 4575), 0), ">>> 01:01.00 <<<");
    EXPECT_EQ(Line(CTransferError("f", 1, -29, -5), 0), ">>> 00:00.00 <<<");
    EXPECT_EQ(Line(CTransferError("f", 1, -3), 0), "-3 Unknown error");
    EXPECT_EQ(Line(CTransferFileError("f", 1, 2, 0, "a\nb"), 1), "a\n\tb");
    EXPECT_EQ(Line(CTransferFileError("f", 1, 2, 0, nullptr), 1), "");
}

TEST(ForkReader, KeepsWhatCameThenGivesZerosAndNamesTheFileOnce) {
    struct Case {
        void (*spoil)(MemoryFork&);
        std::size_t bytesThatCome;
        int code;
    };
    for (const auto [spoil, bytesThatCome, code] : {
             Case{[](MemoryFork& f) { f.faults.largestRead = 3; }, 12, 0},
             Case{[](MemoryFork& f) { f.missing = true; }, 0, kTransferOpenFailed},
             Case{[](MemoryFork& f) { f.faults.status = EACCES; }, 0, kTransferOpenFailed},
             Case{[](MemoryFork& f) { f.faults.failsAt = 5; }, 5, kTransferReadFailed},
             Case{[](MemoryFork& f) { f.bytes->resize(7); }, 7, kTransferFileEndedEarly},
             Case{[](MemoryFork& f) { f.faults.closeFails = true; }, 12, kTransferCloseFailed},
         }) {
        MemoryItem root;
        MemoryItem& file = root.AddFile("name", "twelve bytes");
        spoil(file.data);
        Bytes got(12, '?');
        {
            CForkReader reader(file, kDataFork, {"../../Fatfs/FATFileItem", 87});
            for (int at : {0, 4, 8}) reader.Read(reinterpret_cast<unsigned char*>(&got[at]), 4);
        }
        EXPECT_EQ(got, Bytes("twelve bytes", bytesThatCome) + Bytes(12 - bytesThatCome, '\0'));
        if (code == 0) {
            EXPECT_THAT(TakeErrors(), IsEmpty());
        } else {
            EXPECT_THAT(TakeFatalErrors(),
                        ElementsAre(AllOf(Field(&FiledError::code, code),
                                          Field(&FiledError::source, "../../Fatfs/FATFileItem"),
                                          Field(&FiledError::line, 87),
                                          Field(&FiledError::text, EndsWith(file.path)))));
        }
    }
}

}  // namespace
}  // namespace vesk::test
