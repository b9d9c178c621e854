/*
 * Tests four virtual files: one of zeros, one that lays patches over a base, one that strings
 * pieces together and one held in memory. The helpers turn a call's result, byte count and
 * position into values that can be compared. Patched and composed files are read from each start
 * with each length, so that the seams between their parts are crossed in all ways, and a
 * MemoryFile with faults switched on shows how failures are passed on.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "common/Fork.h"
#include "isofs/virtualfiles/ComposedPFile.h"
#include "isofs/virtualfiles/MemPFile.h"
#include "isofs/virtualfiles/NullPFile.h"
#include "isofs/virtualfiles/PatchPFile.h"
#include "support/MemoryFile.h"

namespace vesk::test {
namespace {

using namespace std::string_literals;

const unsigned char* Raw(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// What one Read delivers.
Bytes ReadOnce(PFile& file, unsigned long length, int expectedResult = 0) {
    // The start values give away a Read that does too little: untouched bytes stay question marks,
    // and a count left at 99 returns the whole buffer.
    Bytes bytes(length, '?');
    unsigned long count = 99;
    EXPECT_EQ(file.Read(bytes.data(), length, &count), expectedResult);
    return bytes.substr(0, count);
}

Bytes ReadAt(PFile& file, long long position, unsigned long length) {
    EXPECT_EQ(file.SetFilePos(PFile::kFromStart, position), 0);
    return ReadOnce(file, length);
}

std::pair<int, int> WriteOnce(PFile& file, Bytes bytes) {
    unsigned long count = 99;
    const int result = file.Write(bytes.data(), bytes.size(), &count);
    return {result, count};
}

long long PositionOf(PFile& file) {
    long long position = -1;
    file.GetFilePos(&position);
    return position;
}

long long LengthOf(PFile& file) {
    long long length = 0;
    return file.GetLength(&length) == 0 ? length : -1;
}

Bytes ContentsOf(const CMemPFile& file) { return Bytes(file.begin(), file.end()); }

TEST(NullFile, GivesZerosWhateverItsLength) {
    NullPFile file(10);
    EXPECT_EQ(ReadOnce(file, 40), Bytes(40, 0));
    EXPECT_EQ(WriteOnce(file, "abc"), std::pair(0, 3));
    EXPECT_EQ(PositionOf(file), 0);

    // The position goes to 10 - 3 = 7 and then to 5. The mode that does not exist must leave it
    // there, because the cut makes the position the new length.
    file.SetFilePos(PFile::kFromEnd, -3);
    file.SetFilePos(PFile::kFromCurrent, -2);
    EXPECT_EQ(file.SetFilePos(static_cast<PFile::POSMODE>(4), 1), -1);
    file.SetEndOfFile();
    EXPECT_EQ(LengthOf(file), 5);
    EXPECT_EQ(NameOf(file), "NULLFILE");
}

TEST(PatchedFile, ShowsTheLatestPatchThroughEveryWindow) {
    MemoryFile base("0123456789");
    CPatchPFile file(&base);
    // The patches overlap: X replaces the c of abcd, the empty patch changes nothing, and yz
    // starts on the last byte, so its z falls beyond the base and is dropped.
    file.AddPatch(2, Raw("abcd"), 4);
    file.AddPatch(4, Raw("X"), 1);
    file.AddPatch(7, Raw("-"), 0);
    file.AddPatch(9, Raw("yz"), 2);
    const std::unique_ptr<PFile> clone(file.Clone());

    const Bytes expected = "01abXd678y";
    for (int start = 0; start <= 10; ++start) {
        for (int length = 0; length <= 12; ++length) {
            EXPECT_EQ(ReadAt(file, start, length), expected.substr(start, length));
        }
    }
    // The clone keeps its own position, so the reads of the file above have not moved it from the
    // start.
    EXPECT_EQ(ReadOnce(*clone, 12), expected);
    EXPECT_EQ(WriteOnce(file, "abc"), std::pair(-1, 0));
    EXPECT_EQ(base.Contents(), "0123456789");
}

TEST(PatchedFile, PassesOnTheFailuresOfItsBase) {
    struct Unique : MemoryFile {
        // Without a clone of its base the patched file has nothing to clone, and must return null
        // too.
        PFile* Clone() override { return nullptr; }
    } base;
    base.faults.failsAt = 0;
    CPatchPFile file(&base);
    ReadOnce(file, 1, EIO);
    EXPECT_EQ(file.Clone(), nullptr);
}

struct ComposedFile : testing::Test {
    ComposedFile() {
        // The pieces lie at 0 to 3, 3 to 5 and 5 to 9, the last cut to four bytes. The next one
        // starts at 11, which leaves a gap of two bytes that reads as zeros.
        file.AppendFile(&first, ComposedPFile::kWholePiece);
        file.AppendFile(&zeros, ComposedPFile::kWholePiece);
        file.AppendFile(&second, 4);
        file.AddFile(&third, 11, ComposedPFile::kWholePiece);
    }

    // The pieces are declared before the composed file, which takes their addresses, so they
    // outlive it.
    CMemPFile first{Raw("abc"), 3};
    NullPFile zeros{2};
    MemoryFile second{"defg and more"};
    MemoryFile third{"hi"};
    ComposedPFile file;
    const Bytes expected = "abc\0\0defg\0\0hi"s;
};

TEST_F(ComposedFile, ReadsAcrossPiecesAndGaps) {
    EXPECT_EQ(LengthOf(file), 13);
    for (int start = 0; start <= 13; ++start) {
        for (int length = 0; length <= 14; ++length) {
            EXPECT_EQ(ReadAt(file, start, length), expected.substr(start, length));
            EXPECT_EQ(PositionOf(file), std::min(start + length, 13));
        }
    }
    // A seek beyond the end is accepted; the read there succeeds and delivers nothing.
    EXPECT_EQ(ReadAt(file, 20, 1), "");
}

TEST_F(ComposedFile, KeepsEveryByteInPlaceWhenAPieceGivesLess) {
    // The first read gets abc, two zeros and def, which is 8 bytes, and must stop there. Going on
    // to the next piece would put its bytes where the g belongs.
    second.faults.largestRead = 3;
    EXPECT_EQ(ReadOnce(file, 20), expected.substr(0, 8));
    EXPECT_EQ(ReadOnce(file, 20), expected.substr(8));
}

TEST_F(ComposedFile, StopsAtAPieceThatFails) {
    second.faults = {.status = EACCES, .failsAt = 0, .closeFails = true, .lengthFails = true};
    // The five bytes in front of the failing piece still count as read.
    EXPECT_EQ(ReadOnce(file, 20, EACCES), expected.substr(0, 5));
    EXPECT_EQ(file.Status(), EACCES);
    EXPECT_EQ(file.CloseFile(), EIO);
    EXPECT_EQ(file.AppendFile(&second, ComposedPFile::kWholePiece), EIO);
    EXPECT_EQ(LengthOf(file), 13);
}

TEST_F(ComposedFile, WritesIntoItsPiecesButNotIntoAGap) {
    file.SetFilePos(PFile::kFromStart, 2);
    // The 1 goes into the first piece, 2 and 3 are swallowed by the zeros, and 4567 replaces defg.
    // The write fails at the gap with 1 + 2 + 4 = 7 bytes done.
    EXPECT_EQ(WriteOnce(file, "1234567890"), std::pair(-1, 7));
    EXPECT_EQ(ContentsOf(first) + second.Contents() + third.Contents(), "ab14567 and morehi");
}

TEST_F(ComposedFile, CanBeCutWithoutHarmToItsClones) {
    const std::unique_ptr<PFile> clone(file.Clone());
    // 13 - 6 = 7 lies inside the third piece, so the cut leaves two of its four bytes.
    file.SetFilePos(PFile::kFromEnd, -6);
    EXPECT_EQ(file.SetEndOfFile(), 0);
    EXPECT_EQ(ReadAt(file, 0, 20), expected.substr(0, 7));
    EXPECT_EQ(ReadOnce(*clone, 20), expected);

    file.SetFilePos(PFile::kFromStart, 0);
    file.SetEndOfFile();
    // With nothing left the file has no length to give, so a seek from the end fails as well,
    // while a read just returns no bytes.
    EXPECT_EQ(LengthOf(file), -1);
    EXPECT_EQ(file.SetFilePos(PFile::kFromEnd, 0), -1);
    EXPECT_EQ(ReadOnce(file, 1), "");
}

TEST(MemFile, SeeksOnlyToItsBytesOrItsEnd) {
    constexpr int kStart = 4;
    // A case without a position is refused and must leave the file at 4. The end, 10, can be
    // reached from the end only: offset 10 from the start and offset 6 from the current position
    // are both refused.
    const struct {
        PFile::POSMODE mode;
        int offset;
        std::optional<int> position;
    } cases[] = {
        {PFile::kNoMove, 99, kStart}, {PFile::kFromStart, 9, 9},    {PFile::kFromStart, 10, {}},
        {PFile::kFromStart, -1, {}},  {PFile::kFromEnd, 0, 10},     {PFile::kFromEnd, -10, 0},
        {PFile::kFromEnd, 1, {}},     {PFile::kFromEnd, -11, {}},   {PFile::kFromCurrent, 5, 9},
        {PFile::kFromCurrent, 6, {}}, {PFile::kFromCurrent, -4, 0}, {PFile::kFromCurrent, -5, {}},
    };
    for (const auto& [mode, offset, position] : cases) {
        CMemPFile file(Raw("0123456789"), 10);
        file.SetPos(kStart);
        EXPECT_EQ(file.SetFilePos(mode, offset), position ? 0 : -1) << mode << " " << offset;
        EXPECT_EQ(file.GetPos(), position.value_or(kStart));
    }
}

TEST(MemFile, ReadsZerosBeyondItsEndAndGrowsWhenWrittenThere) {
    CMemPFile file(Raw("abc"), 3);
    Bytes buffer(5, '?');
    unsigned long count = 0;
    file.Read(buffer.data(), buffer.size(), &count);
    EXPECT_EQ(buffer, "abc\0\0"s);
    EXPECT_EQ(count, 3u);
    // The read moved the position by the five bytes asked for, not by the three counted, so de
    // lands at 5 and the space between is filled with zeros.
    EXPECT_EQ(WriteOnce(file, "de"), std::pair(0, 2));
    EXPECT_EQ(ReadOnce(*std::unique_ptr<PFile>(file.Clone()), 9), "abc\0\0de"s);

    // The position has 32 bits, and must not wrap round to the start.
    file.SetPos(0xFFFFFFFF);
    EXPECT_EQ(WriteOnce(file, "xy"), std::pair(1, 0));
    // Two reads are needed: if the first wrapped the position round, the second would deliver
    // bytes from the start.
    EXPECT_EQ(ReadOnce(file, 2) + ReadOnce(file, 2), "");
}

TEST(MemFile, IsBuiltFromNumbersInEitherOrderAndFromBits) {
    CMemPFile file(Raw("old"), 3);
    file.Clear();
    file.Add(Bytes("A").data());
    file.AddRepeated(static_cast<unsigned char>(7), 2);
    // With true the high byte comes first, 01 02; with false the low byte does, 06 05 04 03.
    file.AddRepeated(std::uint16_t{0x0102}, 2, true);
    file.AddRepeated(std::uint32_t{0x03040506}, 1, false);
    file.AddRepeated(-2LL, 1, true);
    // Three times 101 is 101101101, whose first eight bits make b6.
    file.AddBitsRepeated(5, 3, 3);
    file.FlushBitBuffer();
    file.AddBits(1, 1);
    file.AlignByteBoundary();
    file.AddBits(-2, 72);
    EXPECT_EQ(ContentsOf(file), Hex("41 07 07 01 02 01 02 06 05 04 03 ff ff ff ff ff ff ff fe "
                                    "b6 80 ff ff ff ff ff ff ff ff fe"));
}

TEST(MemFile, ChangesOnlyTheBitsThatAreAdded) {
    CMemPFile file(Raw("\xA5\xFF"), 2);
    EXPECT_EQ(file.GetBits(3), 5);
    EXPECT_EQ(file.SetFilePos(PFile::kFromStart, 0), 0);
    // The seek also starts the bits afresh. A5 FF begins with 1010 0101 11, which is 0x297.
    EXPECT_EQ(file.GetBits(10), 0x297);
    // These are bits 10 and 11, so FF becomes CF and the six other bits of that byte stay.
    file.AddBits(0, 2);
    file.FlushBitBuffer();
    // Bits beyond the end read as 0 and must not make the file grow.
    EXPECT_EQ(file.GetBits(11), 0);
    file.FlushBitBuffer();
    EXPECT_EQ(ContentsOf(file), Hex("a5 cf"));
}

}  // namespace
}  // namespace vesk::test
