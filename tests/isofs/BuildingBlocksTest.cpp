// The parts of the ISO 9660 builder that stand by themselves.
#include <random>

#include "isofs/DescriptorFields.h"
#include "isofs/ISOErrors.h"
#include "isofs/IsoTest.h"
#include "isofs/MergeSort.h"
#include "isofs/SubHeaderMap.h"

namespace vesk::test {
namespace {

constexpr std::int32_t kRefused = -1;

std::int32_t Allocate(SectorMap& map, int sectors, std::optional<std::int32_t> at = {}) {
    std::int32_t start = at.value_or(0);
    const FixedSECNOType kind = at ? kReservedInSession : kNotFixed;
    return map.AllocateSpace(kind, start, 1LL * sectors * kSectorSize) ? start : kRefused;
}

TEST(LargeSet, AgreesWithOneFlagForEachPosition) {
    std::mt19937 random(1);
    LargeSet set(100);
    std::vector<bool> flags(100);
    for (int round = 0; round < 2000; ++round) {
        const int from = random() % 120;
        const int count = random() % 40;
        if (round % 50 == 0) {
            set.Resize(from);
            flags.resize(from);
        }
        const int size = flags.size();
        const int end = std::min(from + count, size);
        const bool member = random() % 2;
        member ? set.InclRange(from, count) : set.ExclRange(from, count);
        for (int i = from; i < end; ++i) flags[i] = member;

        const int start = random() % (size + 1);
        const auto first = [&](bool wanted, int limit) {
            return std::find(flags.begin() + start, flags.begin() + limit, wanted) - flags.begin();
        };
        const int windowEnd = std::min(start + count, size);
        std::int32_t position = start;
        ASSERT_EQ(set.FindSet(position, count), first(true, windowEnd) < windowEnd);
        ASSERT_EQ(position, first(true, windowEnd));
        ASSERT_EQ(set.FindClr(position = start), first(false, size) < size);
        ASSERT_EQ(position, first(false, size));
    }
}

TEST(SectorMap, PacksFreePlacementsAndGrowsForThem) {
    SectorMap map(16);
    for (const auto& [bytes, expected] :
         {std::pair{1, 0}, {2048, 1}, {0, 2}, {2049, 2}, {100 * 2048, 4}, {1, 104}}) {
        std::int32_t start = 0;
        ASSERT_EQ(map.AllocateSpace(kNotFixed, start, bytes), 1);
        EXPECT_EQ(start, expected);
    }
    EXPECT_EQ(map.SectorsOfData(), 105);
}

TEST(SectorMap, UsesAHoleOnlyIfItIsLongerThanNeeded) {
    for (const auto& [sectors, expected] : {std::pair{4, 12}, {3, 4}}) {
        SectorMap map(16);
        Allocate(map, 4, 8);
        Allocate(map, 4, 0);
        EXPECT_EQ(map.SectorsOfData(), 12);
        EXPECT_EQ(Allocate(map, sectors), expected);
    }
}

TEST(SectorMap, GrowsForAFixedPlacementAndRefusesOneThatIsTaken) {
    SectorMap map(16);
    EXPECT_EQ(Allocate(map, 4, 60), 60);
    EXPECT_EQ(Allocate(map, 2), 64);
    EXPECT_EQ(Allocate(map, 3, 58), kRefused);
    EXPECT_EQ(Allocate(map, 2, 58), 58);
    EXPECT_EQ(Allocate(map, 1, -5), kRefused);
    EXPECT_EQ(Allocate(map, 2, kLastSectorNumber - 1), kRefused);
    EXPECT_EQ(map.SectorsOfData(), 66);
}

TEST(SubHeaderMap, AnswersInAnyOrderAndCountsSectorsOfOneForm) {
    ISO9660SubHeaderMap map;
    EXPECT_EQ(map.Insert(16, 18, CDataSubHeader(5, 1, 0xA1)), 1);
    EXPECT_EQ(map.Insert(30, 40, {0, 0, CSubHeader::kForm2, 7}), 1);
    EXPECT_EQ(map.Insert(50, 50, {}), 0);
    for (const auto& [sector, expected] : {std::pair{15, "00 00 08 00"},
                                           {16, "05 01 89 00"},
                                           {18, "00 00 08 00"},
                                           {39, "00 00 20 07"},
                                           {17, "05 01 89 00"},
                                           {-1, "00 00 00 00"},
                                           {0x7fffffe, "00 00 08 00"},
                                           {0x7ffffff, "00 00 00 00"},
                                           {30, "00 00 20 07"}}) {
        EXPECT_EQ(Bytes(map[sector], map[sector] + 8), Hex(expected) + Hex(expected)) << sector;
    }
    EXPECT_EQ(map.NumSameForm(10, 100), 20);
    EXPECT_EQ(map.NumSameForm(10, 3), 6);
    EXPECT_EQ(map.NumSameForm(32, 100), 8);
}

TEST(DescriptorFields, HoldAJolietNameAndNeverSpillOver) {
    const unsigned char bytes[] = {0, 'a', 0, 'b'};
    const CConstFileSystemNameBuffer name(bytes, 4, CFileSystemNameBuffer::kJoliet);
    for (const char* expected : {"", "00", "00 61 00 62", "00 61 00 62 00", "00 61 00 62 00 00",
                                 "00 61 00 62 00 20 00", "00 61 00 62 00 20 00 00"}) {
        const std::size_t size = Hex(expected).size();
        Bytes field(size + 1, '!');
        EXPECT_EQ(copyJolietNameBuffer(reinterpret_cast<unsigned char*>(field.data()), &name, size),
                  std::min<std::size_t>(size, 4));
        EXPECT_EQ(field, Hex(expected) + "!");
    }
}

TEST(DescriptorFields, HoldTheNearestDateToOneOutOfRange) {
    struct Row {
        int year;
        const char* digits;
        const char* recorded;
    };
    for (const Row& row : {Row{987, "0987020304050600", "00 01 01 00 00 00 04"},
                           Row{2155, "2155020304050600", "ff 02 03 04 05 06 04"},
                           Row{12345, "9999020304050600", "ff 0c 1f 17 3b 3b 04"}}) {
        const std::tm date = Date(row.year, 2, 3, 4, 5, 6);
        unsigned char field[kPVDTimeSize];
        PackPVDTime(field, date, 4);
        EXPECT_EQ(BytesOf(field), row.digits + "\x04"s);
        EXPECT_EQ(BytesOf(RecordingTime::From(date, 4)), Hex(row.recorded));
    }
}

TEST(IsoErrors, CutAnItemsNameToTheBuffer) {
    MemoryItem root;
    const CISO9660GeneratorGroupOverflowError error("source", 1, &root.AddFile("abcdefghijkl"));
    for (const auto& [line, size, expected, result] : {std::tuple{1, 4, "", 0},
                                                       {1, 10, "  ABCDEFG", 7},
                                                       {1, 99, "  ABCDEFGHIJKL", 12},
                                                       {2, 99, "", 0}}) {
        std::vector<char> buffer(size, '!');
        EXPECT_EQ(error.GetDescriptionLine(line, 0, buffer.data(), size), result);
        EXPECT_STREQ(buffer.data(), expected);
    }
}

TEST(MergeSort, KeepsEqualElementsInTheirOrder) {
    using Element = std::array<char, 3>;
    const auto compare = [](const void* a, const void* b, void* mask) {
        const auto key = [&](const void* at) {
            return *static_cast<const char*>(at) & *static_cast<int*>(mask);
        };
        return key(a) - key(b);
    };
    int mask = 7;
    for (const std::size_t count : {0, 1, 2, 3, 100, 101}) {
        std::vector<Element> elements(count);
        std::ranges::copy(RandomBytes(3 * count), reinterpret_cast<char*>(elements.data()));
        std::vector<Element> expected = elements;
        std::ranges::stable_sort(expected, {}, [&](const Element& e) { return e[0] & mask; });
        my_qsort(elements.data(), count, sizeof(Element), compare, &mask);
        EXPECT_EQ(elements, expected);
    }
}

}  // namespace
}  // namespace vesk::test
