#include <gmock/gmock.h>

#include "common/Endian.h"
#include "common/Msf.h"
#include "support/Bytes.h"
#include "vesk/DynArray.h"
#include "vesk/TrackInfo.h"

namespace vesk::test {
namespace {

template <typename Field, typename T>
void ExpectStoredAs(T value, const char* digits) {
    const Field field = value;
    EXPECT_EQ(BytesOf(field), Hex(digits));
    EXPECT_EQ(static_cast<T>(field), value);
}

TEST(EndianFields, HoldTheirByteOrderAndGiveTheValueBack) {
    ExpectStoredAs<BigEndian<std::uint32_t>>(0x81020304U, "81 02 03 04");
    ExpectStoredAs<LittleEndian<std::uint32_t>>(0x81020304U, "04 03 02 81");
    ExpectStoredAs<DoubleEndian<std::uint16_t>>(std::uint16_t{258}, "02 01 01 02");
    ExpectStoredAs<BigEndian<std::int64_t>>(std::int64_t{-2}, "ff ff ff ff ff ff ff fe");
    ExpectStoredAs<LittleEndian<std::int32_t>>(-2, "fe ff ff ff");
}

TEST(SectorAddresses, AreDecimalDigitsFromTwoSecondsOn) {
    for (auto [lba, digits] : {std::pair{0, "00 02 00"},
                               {16, "00 02 16"},
                               {-150, "00 00 00"},
                               {359849, "79 59 74"},
                               {-151, "99 59 74"}}) {
        SectHeaderMSF address;
        address = lba;
        EXPECT_EQ(BytesOf(address), Hex(digits));
        EXPECT_EQ(std::int32_t{address}, lba < -150 ? lba + 450000 : lba);
    }
}

TEST(TrackLength, LeavesOutThePregapAndStaysInsideTheRecord) {
    TRACKINFO track;
    std::ranges::fill(track.indexLength, 10);
    std::ranges::fill(track.reserved4, 0xFF);
    for (auto [lastIndex, sectors] : {std::pair{0, 0}, {2, 20}, {99, 990}, {500, 990}}) {
        track.lastIndex = lastIndex;
        EXPECT_EQ(track.TrackLengthWithoutIndex0(), sectors);
    }
}

TEST(DynArray, RefusesIndexesBeyondItsEnd) {
    CDynArray<int> array;
    array.AddElement(1);
    EXPECT_EQ(array.InsertElement(2, 1), 1);
    EXPECT_EQ(array.InsertElement(9, 3), 0);
    EXPECT_EQ(array.DeleteElement(2), 0);
    EXPECT_EQ(array.DeleteElement(0), 1);
    array.SetSize(2);
    EXPECT_EQ(std::vector(array.begin(), array.end()), (std::vector{2, 0}));
}

}  // namespace
}  // namespace vesk::test
