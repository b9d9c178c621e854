#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "common/Endian.h"
#include "common/sectors/KnownAnswers.h"
#include "support/Bytes.h"
#include "vesk/CdSectors.h"

namespace vesk::test {
namespace {

const Bytes kSync = Hex("00 ff ff ff ff ff ff ff ff ff ff 00");
const Bytes kMode1Header = Hex("00 02 16 01");
const Bytes kMode2Header = Hex("00 02 16 02");
const Bytes kForm1SubHeader = Hex("00 00 08 00 00 00 08 00");
const Bytes kForm2SubHeader = Hex("01 00 28 00 01 00 28 00");

unsigned char* Raw(Bytes& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }
const unsigned char* Raw(const Bytes& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}
const SectHeaderMSF* AsHeader(const Bytes& bytes, int offset = 0) {
    return reinterpret_cast<const SectHeaderMSF*>(&bytes[offset]);
}

Bytes KnownData() {
    Bytes data;
    for (int i = 0; i < kSectorSize; ++i) data += static_cast<char>(7 * i + i / 256 + 3);
    return data;
}

Bytes EdcOf(Bytes bytes) {
    LittleEndian<std::uint32_t> edc;
    EXPECT_EQ(GenEDC(Raw(bytes), bytes.size(), &edc), 1);
    return BytesOf(edc);
}

Bytes KnownMode1() { return kSync + kMode1Header + KnownData() + Hex(kMode1Answer); }
Bytes KnownForm1() {
    return kSync + kMode2Header + kForm1SubHeader + KnownData() + Hex(kMode2Form1Answer);
}
Bytes SomeForm2() {
    const Bytes guarded = kForm2SubHeader + RandomBytes(2324);
    return kSync + kMode2Header + guarded + EdcOf(guarded);
}

Bytes Damaged(Bytes bytes, const std::vector<int>& offsets) {
    for (const int offset : offsets) bytes[offset] ^= 1 + offset % 255;
    return bytes;
}

TEST(SectorEncoder, GivesTheKnownAnswers) {
    Bytes out = RandomBytes(kRawSectorSize);
    EXPECT_EQ(GenECCAndEDC_Mode1(Raw(KnownData()), AsHeader(kMode1Header), Raw(out)), 1);
    EXPECT_TRUE(SameBytes(out, KnownMode1()));

    GenECCAndEDC_Mode2Form1(Raw(KnownData()), AsHeader(kMode2Header), Raw(kForm1SubHeader),
                            Raw(out));
    EXPECT_TRUE(SameBytes(out, KnownForm1()));

    GenECCAndEDC_Mode2Form2(Raw(RandomBytes(2324)), AsHeader(kMode2Header), Raw(kForm2SubHeader),
                            Raw(out));
    EXPECT_TRUE(SameBytes(out, SomeForm2()));
}

TEST(SectorEncoder, CompletesASectorInPlace) {
    Bytes sector = Damaged(KnownForm1(), {0, 2072, 2100, 2351});
    GenECCAndEDC_Mode2Form1(Raw(sector) + 24, AsHeader(sector, 12), Raw(sector) + 16, Raw(sector));
    EXPECT_TRUE(SameBytes(sector, KnownForm1()));
}

TEST(SectorEncoder, MakesBlocksOfExactlyTheLengthAskedFor) {
    const Bytes block = KnownForm1().substr(16);
    const Bytes untouched(3000, 'x');
    Bytes out = untouched;
    Convert2kToMode2Form1With2332(Raw(KnownData()), Raw(out), Raw(kForm1SubHeader));
    EXPECT_TRUE(SameBytes(out, block.substr(0, 2332) + untouched.substr(2332)));
    Convert2kToMode2Form1(Raw(KnownData()), Raw(out), 3000, Raw(kForm1SubHeader));
    EXPECT_TRUE(SameBytes(out, block + untouched.substr(2336)));

    out.resize(kRawSectorSize);
    ConvertMode2_2336_to_2352(Raw(out), AsHeader(kMode2Header), Raw(out));
    EXPECT_TRUE(SameBytes(out, KnownForm1()));

    Convert2kToMode2Form1With2336(Raw(out) + 24, Raw(out), nullptr);
    const Bytes guarded = Bytes(8, 0) + KnownData();
    EXPECT_TRUE(SameBytes(out.substr(0, 2060), guarded + EdcOf(guarded)));
}

TEST(SectorEncoder, MakesEmptySectorsForTheRawDataModesOnly) {
    const Bytes noise = RandomBytes(kRawSectorSize + kSubChannelSize);
    Bytes out = noise;
    EXPECT_EQ(GenRawEmptySector(Raw(out), TRM_AUDIO_NOPRE, 16, 0), 1);
    GenEmptyAudio96Sector(Raw(out), 0, 0, 16, 0);
    EXPECT_TRUE(SameBytes(out, noise.substr(0, kRawSectorSize) + Bytes(kSubChannelSize, 0)));

    GenRawEmptySector(Raw(out), TRM_DATA_RAW_MODE1, 16, 0);
    const Bytes guarded = kSync + kMode1Header + Bytes(kSectorSize, 0);
    EXPECT_TRUE(SameBytes(out.substr(0, 2076), guarded + EdcOf(guarded) + Bytes(8, 0)));
    EXPECT_TRUE(CheckPParity(Raw(out), kMode1Parity, 0) && CheckQParity(Raw(out), kMode1Parity, 0));

    GenRawEmptySector(Raw(out), TRM_DATA_RAW_MODE2, 16, 0);
    EXPECT_TRUE(SameBytes(out, kSync + kMode2Header + Bytes(2336 + kSubChannelSize, 0)));
}

TEST(SectorTables, LetAHostComputeTheSameEdcAtAnyLength) {
    const Bytes data = RandomBytes(50);
    std::uint32_t edc = 0;
    for (std::size_t length = 0; length < data.size(); ++length) {
        EXPECT_EQ(LittleEndianAt(EdcOf(data.substr(0, length)), 0, 4), edc) << length;
        edc = edc >> 8 ^ GetCD_CRCTable()[(edc ^ data[length]) & 0xFF];
    }
}

TEST(SectorTables, LetAHostComputeTheKnownParity) {
    const Bytes sector = KnownMode1();
    const auto expectParity = [&](const auto& weights, auto indexAt) {
        const auto wordAt = [&](int i) { return LittleEndianAt(sector, 12 + 2 * indexAt(i), 2); };
        unsigned short sum = 0;
        unsigned short weightedSum = 0;
        for (std::size_t i = 0; i < weights.size(); ++i) {
            sum ^= wordAt(i);
            weightedSum ^= weights[i][wordAt(i) >> 8] << 8 | weights[i][wordAt(i) & 0xFF];
        }
        EXPECT_EQ(GetP1(sum, weightedSum), wordAt(weights.size()));
        EXPECT_EQ(GetP1(sum, weightedSum) ^ sum, wordAt(weights.size() + 1));
    };
    for (int column = 0; column < 43; ++column) {
        expectParity(PParWeightTab, [&](int i) { return column + 43 * i; });
    }
    for (const auto& diagonal : QParIndexTab) {
        expectParity(QParWeightTab, [&](int i) { return diagonal[i]; });
    }
    EXPECT_EQ(index_of[0], 255);
}

TEST(SectorChecks, FindDamageAndMendItOnlyWhenAllowed) {
    const struct {
        const char* name;
        int (*check)(unsigned char*, int);
        Bytes sound;
        int dataOffset;
    } forms[] = {
        {"Mode 1", CheckECCAndEDC_Mode1, KnownMode1(), 16},
        {"Form 1", CheckECCAndEDC_Mode2Form1, KnownForm1(), 24},
        {"Form 1 block", CheckECCAndEDC_Mode2Form1_2336, KnownForm1().substr(16), 8},
    };
    for (const auto& [name, check, sound, data] : forms) {
        SCOPED_TRACE(name);
        Bytes sector = sound;
        EXPECT_EQ(check(Raw(sector), 0), 1);

        // A burst of one row strikes nearly every diagonal, each just once.
        std::vector<int> burst;
        for (int i = 0; i < 52; ++i) burst.push_back(data + 100 + i);
        const int edc = data + kSectorSize;
        for (const auto& offsets : {{data - 1}, {data}, {edc - 1}, {edc + 3}, burst}) {
            sector = Damaged(sound, offsets);
            EXPECT_EQ(check(Raw(sector), 0), 0);
            EXPECT_TRUE(SameBytes(sector, Damaged(sound, offsets)));
            EXPECT_EQ(check(Raw(sector), 1), 1);
            EXPECT_TRUE(SameBytes(sector, sound));
        }

        sector = Bytes(sound).replace(500, 400, RandomBytes(400));
        EXPECT_EQ(check(Raw(sector), 1), 0);
    }
}

TEST(SectorChecks, MendAnyPlaceOfAVectorButTheLast) {
    const Bytes sound = KnownMode1();
    const auto mends = [&](auto check, int word) {
        Bytes sector = Damaged(sound, {12 + 2 * word + word % 2});
        return check(Raw(sector), kMode1Parity, 1) && sector == sound;
    };
    for (int i = 0; i < 26; ++i) EXPECT_EQ(mends(CheckPParity, 7 + 43 * i), i < 25) << i;
    for (int i = 0; i < 45; ++i) EXPECT_EQ(mends(CheckQParity, QParIndexTab[9][i]), i < 44) << i;
}

TEST(SectorChecks, NeverBlameTheHeaderOfAMode2Sector) {
    // Parity that covers the header makes it look like the one wrong byte of its vector.
    Bytes sector = KnownForm1();
    GenECC(Raw(sector), kMode1Parity);
    const Bytes before = sector;
    EXPECT_EQ(CheckPParity(Raw(sector), kMode2Parity, 1), 0);
    EXPECT_TRUE(SameBytes(sector, before));
}

TEST(SectorChecks, TakeTheEdcOfForm2AsOptional) {
    Bytes sector = SomeForm2();
    EXPECT_EQ(CheckECCAndEDC_Mode2Form2(Raw(sector), 0), 1);
    sector = Damaged(sector, {2347});
    EXPECT_EQ(CheckECCAndEDC_Mode2Form2(Raw(sector), 0), 0);
    EXPECT_EQ(CheckECCAndEDC_Mode2Form2_2336(Raw(sector) + 16, 1), 1);
    EXPECT_EQ(sector.substr(2348), EdcOf(sector.substr(16, 2332)));

    sector.replace(2348, 4, 4, 0);
    EXPECT_EQ(CheckECCAndEDC_Mode2Form2(Raw(sector), 0), 1);
    EXPECT_EQ(CheckECCAndEDC_Mode2Form2(Raw(sector), 1), 1);
    EXPECT_TRUE(IsAllZero(sector.substr(2348)));
}

TEST(RawSectors, AreToldApart) {
    const Bytes blank(kRawSectorSize, 0);
    const std::pair<Bytes, SectorKind> cases[] = {
        {KnownMode1(), kMode1Sector},
        {KnownMode1().replace(15, 1, "\xE1"), kMode1Sector},
        {KnownForm1(), kMode2Form1Sector},
        {SomeForm2(), kMode2Form2Sector},
        {blank, kBlankSector},
        {Damaged(blank, {11}), kUnknownSector},
        {Damaged(blank, {18}), kUnknownSector},
        {Damaged(blank, {2351}), kUnknownSector},
        {KnownMode1().replace(15, 1, "\3"), kUnknownSector},
    };
    for (const auto& [sector, kind] : cases) EXPECT_EQ(IdentifyTrack(Raw(sector)), kind);
    EXPECT_EQ(IdentifyTrack(nullptr), kUnknownSector);
    EXPECT_EQ(IdentifyTrackFor2336(nullptr), kUnknownSector);
}

TEST(RawSectors, AreScrambledBehindTheSyncPattern) {
    Bytes sector(kRawSectorSize, 0);
    ScrambleSector(Raw(sector));
    EXPECT_EQ(sector.substr(0, 24), Bytes(12, 0) + Hex("01 80 00 60 00 28 00 1e 80 08 60 06"));
    EXPECT_EQ(sector.substr(2350), Hex("e5 99"));
}

TEST(RawSectors, AreSwappedAsTheTwoOrdersDiffer) {
    const std::tuple<int, int, const char*> cases[] = {
        {3, 3, "abcdefg"}, {0, 1, "badcfeg"}, {3, 1, "cdabefg"}, {1, 2, "dcbafeg"}};
    for (const auto& [from, to, expected] : cases) {
        Bytes bytes = "abcdefg";
        SwapByteWord(Raw(bytes), bytes.size(), from, to);
        EXPECT_EQ(bytes, expected);
    }
}

TEST(RawSectors, AreRestoredFromEachWayOfReadingThem) {
    for (const bool scrambled : {false, true}) {
        for (const int order : {0, 1, 3}) {
            Bytes read = KnownMode1();
            SwapByteWord(Raw(read), read.size(), 0, order);
            if (scrambled) ScrambleSector(Raw(read));

            Bytes sector = read;
            EXPECT_EQ(NormalizeRawSector(Raw(sector), 17), 0);
            EXPECT_TRUE(SameBytes(sector, read));
            EXPECT_EQ(NormalizeRawSector(Raw(sector), 16), 1);
            EXPECT_TRUE(SameBytes(sector, KnownMode1()));
        }
    }
    EXPECT_EQ(NormalizeRawSector(nullptr, 16), 0);
}

TEST(SubChannel, CarriesPAndQBesideRToW) {
    // The usual check value of this polynomial is 0x31C3.
    EXPECT_EQ(CalcSubChannelCRC(Raw(Bytes("123456789")), 9), 0xFFFF - 0x31C3);

    const Bytes record = Hex("41 01 01 00 00 00 00 00 02 00 00 00 00 00 00 80");
    const Bytes rw = RandomBytes(kSubChannelSize);
    Bytes pq = record;
    Bytes raw(kSubChannelSize, 0);
    MergePQ16WithRWRaw(Raw(raw), Raw(pq), Raw(rw));
    EXPECT_EQ(BigEndianAt(pq, 10, 2), CalcSubChannelCRC(Raw(record), 10));

    Bytes inPlace = record + Bytes(80, 'x');
    MergePQ16WithRWRaw(Raw(inPlace), Raw(inPlace), nullptr);
    EXPECT_EQ(inPlace.substr(0, 8), Hex("80 c0 80 80 80 80 80 c0"));
    for (int i = 0; i < kSubChannelSize; ++i) EXPECT_EQ(raw[i], inPlace[i] | (rw[i] & 0x3F)) << i;

    QDATAtag q;
    EXPECT_EQ(ExtractPQDataFromRaw(&q, Raw(raw)), 1);
    EXPECT_EQ(BytesOf(q), pq);
    raw[20] ^= 0x40;
    EXPECT_EQ(ExtractPQDataFromRaw(&q, Raw(raw)), 0);
}

TEST(SubChannel, TakesPAsSetWhenHalfOfItsGroupsAre) {
    for (const int groups : {11, 12}) {
        Bytes raw(kSubChannelSize, 0);
        for (int i = 0; i < groups; ++i) raw[4 * i + i % 4] = '\x80';
        QDATAtag q;
        ExtractPQDataFromRaw(&q, Raw(raw));
        EXPECT_EQ(q.pFlag, groups == 12 ? 0x80 : 0);
    }
}

TEST(SubChannel, InterleavesPacksAcrossSectors) {
    constexpr int kSectors = 5;
    const Bytes packed = RandomBytes(kSectors * kSubChannelSize);
    const std::map<int, int> exchanged{{1, 18}, {18, 1}, {2, 5}, {5, 2}, {3, 23}, {23, 3}};
    Bytes expected(packed.size() + 2 * kSubChannelSize, 0);
    for (int i = 0; i < std::ssize(packed); ++i) {
        const int place = exchanged.contains(i % 24) ? exchanged.at(i % 24) : i % 24;
        expected[(i / 24 + place % 8) * 24 + place] = packed[i] & 0x3F;
    }
    expected.resize(packed.size());

    Bytes ring(2 * kSubChannelSize, 0);
    Bytes withOwnRing(packed.size(), 'x');
    Bytes inPlace = packed;
    for (int i = 0; i < kSectors; ++i) {
        unsigned char* sector = Raw(inPlace) + i * kSubChannelSize;
        ConvertPackedToRawSubChannel(sector, Raw(withOwnRing) + i * kSubChannelSize, Raw(ring), i);
        ConvertPackedToRawSubChannel(sector, sector, nullptr, 0);
    }
    EXPECT_TRUE(SameBytes(withOwnRing, expected));
    EXPECT_TRUE(SameBytes(inPlace, expected));
}

}  // namespace
}  // namespace vesk::test
