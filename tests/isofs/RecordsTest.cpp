// The bytes of the descriptors, the directory records and their Rock Ridge entries.
#include "isofs/IsoTest.h"
#include "support/IsoReaders.h"

namespace vesk::test {
namespace {

using IsoRecords = IsoTest;

// Text longer than the size would be cut, so a field's expected length stays right in any case.
Bytes Padded(Bytes text, std::size_t size, char padding = ' ') {
    text.resize(size, padding);
    return text;
}

// Gives eight bytes, the value in little-endian order and then in big-endian order, as most
// numbers in the descriptors and records are stored.
Bytes Both(std::uint32_t value) { return BytesOf(DoubleEndian<std::uint32_t>(value)); }

// The length 0x24 is 36 bytes: a header of 4 and four numbers of 8 bytes each.
Bytes PX(std::uint32_t mode, int links, int uid = 0, int gid = 0) {
    return "PX\x24\x01" + Both(mode) + Both(links) + Both(uid) + Both(gid);
}

TEST_F(IsoRecords, ThePrimaryDescriptorSaysWhatTheHostDoes) {
    UsePlainNamesOnly();
    ISOInfoRec& info = compilation.isoInfo;
    // The label comes out as MY_DISC_2: letters are raised, and the space and the hyphen both
    // become underscores.
    compilation.SetLabel("my disc-2");
    info.gmtOffset = 4;
    // Of the four long dates, the effective one comes from here, and the expiration date stays at
    // sixteen zero digits and a zero byte.
    info.effectiveDate = Date(2030, 12, 31, 23, 59, 58);
    std::memset(info.systemIdentifier, 'S', sizeof info.systemIdentifier);
    std::strcpy(info.volumeSetIdentifier, "set");
    std::strcpy(info.publisherIdentifier, "publisher");
    std::strcpy(info.dataPreparerIdentifier, "preparer");
    std::strcpy(info.applicationIdentifier, "application");
    std::strcpy(info.copyrightFileIdentifier, "copyright");
    std::strcpy(info.abstractFileIdentifier, "abstract");
    std::strcpy(info.bibliographicFileIdentifier, "books");
    std::strcpy(info.applicationUse, "use");

    // The fields stand in the order of the descriptor and must add up without gaps. The layout
    // they show is the root at sector 18 and the path tables at 0x13 and 0x14, which are 19 and
    // 20. A table with only the root has 10 bytes, and the short date counts years from 1900, so
    // 0x68 is 2004. Literals with a NUL inside need the s suffix, or they would end there.
    const Bytes fields =
        "\1CD001\1\0"s + Bytes(32, 'S') + Padded("MY_DISC_2", 32) + Bytes(8, 0) + Both(600) +
        Bytes(32, 0) + Hex("01 00 00 01  01 00 00 01  00 08 08 00") + Both(10) +
        Hex("13 00 00 00  00 00 00 00  00 00 00 14  00 00 00 00  22 00") + Both(18) + Both(2048) +
        Hex("68 03 0f 0a 14 1e 04  02 00 00  01 00 00 01  01 00") + Padded("set", 128) +
        Padded("publisher", 128) + Padded("preparer", 128) + Padded("application", 128) +
        Padded("copyright", 37) + Padded("abstract", 37) + Padded("books", 37) +
        "2004031510203000\4" + "2004031510203000\4" + "0000000000000000\0"s + "2030123123595800\4" +
        "\1";
    const Volume volume(Image());
    // The text for applicationUse is expected at byte 1024, with zeros between the fields and it.
    EXPECT_TRUE(SameBytes(volume.Sector(16), Padded(Padded(fields, 1024, 0) + "use", 2048, 0)));
    // The literal is split because C and D are hex digits: in one piece, the escape \xFF would
    // swallow them. Without a Joliet descriptor the terminator follows the primary one directly.
    EXPECT_TRUE(SameBytes(volume.Sector(17), Padded("\xFF"
                                                    "CD001\1",
                                                    2048, 0)));
}

TEST_F(IsoRecords, TheJolietDescriptorHasItsOwnTextsAndBothAreSignedForXA) {
    compilation.xa = true;
    compilation.SetLabel("Größe");
    compilation.jolietInfo.publisherIdentifier = compilation.jolietInfo.volumeIdentifier;
    // These nine characters would reach one byte past the eight of the XA signature, so the zeros
    // checked behind it show that nothing of the text is left over.
    std::strcpy(compilation.isoInfo.applicationUse, "123456789");
    const Volume volume(UserDataOf(Image()));

    const Bytes joliet = volume.Sector(17);
    EXPECT_EQ(joliet.substr(0, 8), "\2CD001\1\0"s);
    // The field has 16 units: five letters, a NUL, nine spaces and a closing NUL.
    EXPECT_EQ(joliet.substr(40, 32), JolietBytes("Größe\0         \0"s));
    EXPECT_EQ(joliet.substr(88, 4), "%/E\0"s);
    // The publisher has 64 units: five letters, 58 spaces and a NUL, so no NUL directly follows
    // the text as it does in the label.
    EXPECT_EQ(joliet.substr(318, 128), JolietBytes("Größe" + Bytes(58, ' ') + '\0'));
    // A field of 37 bytes holds 18 whole units, and a zero byte fills the odd one at the end.
    EXPECT_EQ(joliet.substr(702, 37), JolietBytes(Bytes(18, ' ')) + '\0');
    // From the dates at byte 813 on, both descriptors are the same.
    EXPECT_EQ(joliet.substr(813), volume.Sector(16).substr(813));
    EXPECT_EQ(joliet.substr(1024, 10), "CD-XA001\0\0"s);
}

TEST_F(IsoRecords, AreSortedWithoutCaseForISOAndByUnitsForJoliet) {
    for (const char* name : {"b", "a\xC4", "ab", "B2", "a", "a_", "a1"}) {
        // The ISO name is set directly so that small letters and bytes outside ASCII reach the
        // sort as they are.
        root.AddFolder(name).isoName = name;
    }
    const Volume volume(Image());
    // The order shows letters compared as capitals: B is 0x42 and comes before the underscore,
    // 0x5F, although a small b is 0x62. The byte 0xC4 sorts last behind the a, so bytes count as
    // unsigned.
    EXPECT_THAT(volume.Names(volume.Root()),
                ElementsAre("a", "a1", "ab", "a_", "a\xC4", "b", "B2"));
    std::vector<Bytes> joliet;
    // Joliet compares the units as they are, so B2 leads the small letters and a_ comes before ab.
    for (const char* name : {"B2", "a", "a1", "a_", "ab", "a\xC4", "b"}) {
        joliet.push_back(JolietBytes(name));
    }
    EXPECT_EQ(volume.Names(volume.Root(17)), joliet);
}

TEST_F(IsoRecords, SayWhatTheItemDoes) {
    compilation.rockRidge = false;
    compilation.isoInfo.gmtOffset = -4;
    MemoryItem& file = root.AddFile("file", "12345");
    file.version = '7';
    // The record must repeat this length, although the file has only five bytes of data.
    file.recordLength = 0xFFFFFFFF;
    file.itemFlags = kHiddenItem;
    file.time = Date(1999, 12, 31, 23, 59, 58);
    MemoryItem& folder = root.AddFolder("folder");
    folder.time = Date(2001, 2, 3);
    folder.AddFolder("inner").time = Date(2002, 2, 3);

    const Volume volume(Image());
    // The record has 33 bytes, 6 of name and 1 of padding, 0x28 in all. The date ends in 0xFC,
    // which is -4 as a signed byte, and the flag after it is the one for hidden items.
    EXPECT_EQ(volume.Find("FILE;7").bytes,
              Hex("28 00") + Both(file.data.start) + Both(0xFFFFFFFF) +
                  Hex("63 0c 1f 17 3b 3a fc  01 00 00  01 00 00 01  06") + "FILE;7\0"s);
    EXPECT_EQ(volume.Names(volume.Root(17)).front(), JolietBytes("file;7"));
    EXPECT_EQ(folder.data.start, volume.Find("FOLDER").Extent());
    // The first List gives the records of "folder", whose last one is "inner", and the outer List
    // reads that directory.
    const std::vector<Record> inner = volume.List(volume.List(volume.Find("FOLDER")).back());
    // Byte 18 is the year since 1900. The first record carries the folder's own date, 2002, and
    // the second its parent's, 2001.
    EXPECT_EQ(inner[0].bytes[18], 102);
    EXPECT_EQ(inner[1].bytes[18], 101);

    compilation.versionNumbers = false;
    // Find throws if the name is missing, so this passes only when the record has lost its ";7".
    EXPECT_NO_THROW(Volume(Image()).Find("FILE"));
}

TEST_F(IsoRecords, NameTheFilesVersionOrTheDefaultOneOr1) {
    MemoryItem& file = root.AddFile("file", "x");
    // A NUL means that no version is given: the file's own wins over the default, and 1 stands in
    // when both are missing.
    for (const auto& [own, byDefault, version] :
         {std::tuple{'7', '3', "7"}, {'\0', '3', "3"}, {'\0', '\0', "1"}}) {
        file.version = own;
        compilation.isoInfo.defaultFileVersion = byDefault;
        const Volume volume(Image());
        EXPECT_EQ(volume.Names(volume.Root()).back(), "FILE;"s + version);
        EXPECT_EQ(volume.Names(volume.Root(17)).back(), JolietBytes("file;"s + version));
    }
}

TEST_F(IsoRecords, OfBothForksHoldXAThenAppleThenAllOfRockRidge) {
    compilation.xa = true;
    MemoryItem& file = root.AddFile("mac", "data");
    *file.resource.bytes = "resource";
    file.type = 0x54455854;
    file.creator = 0x74747874;
    file.itemFlags = 0x0100 | kForm2Item;
    file.xaFileNumber = 9;
    // A name of this length does not fit in the record, which forces a continuation area.
    file.rockRidge->name = Bytes(200, 'n');
    root.AddFile("next", "next");

    const Volume volume(UserDataOf(Image(100)), 100);
    for (const int descriptor : {16, 17}) {
        const std::vector<Record> records = volume.List(volume.Root(descriptor));
        // These are the two dots, a record for each fork of "mac", and "next".
        ASSERT_EQ(records.size(), 5);
        // The resource fork comes first and carries the flag 4 of an associated file, and the data
        // fork follows with none.
        for (const auto& [index, flags, bytes] : {std::tuple{2, 4, "resource"}, {3, 0, "data"}}) {
            const Record& record = records[index];
            EXPECT_EQ(record.Flags(), flags);
            EXPECT_EQ(volume.Read(record), bytes);
            // XA and Apple data take 14 bytes each. The Apple codes are stored with their high
            // byte first, so 0x54455854 reads as TEXT.
            EXPECT_EQ(record.SystemUse().substr(0, 28),
                      Hex("00 00 00 00 15 55") + "XA\x09\0\0\0\0\0AA\x0E\2TEXTttxt\1\1"s);
            // The XA data does not begin like a Rock Ridge entry, so the walk has to start behind
            // these 28 bytes.
            const std::vector<Bytes> entries = volume.Entries(record, 28);
            // Entries allows nothing but padding behind a CE, so with CE in front all of Rock
            // Ridge lies in the continuation area.
            ASSERT_EQ(Signatures(entries), "CE NM PX TF");
            EXPECT_EQ(entries[1].substr(5), file.rockRidge->name);
        }
        EXPECT_EQ(records[1].SystemUse().substr(4, 4), "\x8D\x55XA");
        // An ordinary file has 0x0D here where the Form 2 file above has 0x15, and directories add
        // 0x80.
        EXPECT_EQ(records[4].SystemUse().substr(4, 4), "\x0D\x55XA");
        EXPECT_EQ(volume.Read(records[4]), "next");
    }
}

TEST_F(IsoRecords, KeepRoomForUDFInPlaceOfRockRidge) {
    compilation.udfMode = CUDFCompilation::kUDFBridge;
    std::strcpy(compilation.isoInfo.systemIdentifier, "LINUX");
    root.AddFile("even");
    // One name of even length and one of odd length, ";1" included, make sure that the padding
    // behind a name is not taken for the reserved room.
    root.AddFile("odd");
    const Volume volume(Image());
    for (const Record& record : volume.List(volume.Root())) {
        EXPECT_EQ(record.SystemUse(), Bytes(6, 0));
    }
    // The root record in the descriptor itself gets no extra room and keeps its 34 bytes.
    EXPECT_EQ(volume.Root().bytes[0], 34);
    // The system identifier set above is not written, and spaces take its place.
    EXPECT_EQ(volume.Sector(16).substr(8, 32), Bytes(32, ' '));
    EXPECT_EQ(volume.Sector(16).substr(190, 128), Padded("UNDEFINED", 128));
}

TEST_F(IsoRecords, AnnounceRockRidgeInTheRootAndGiveDefaultsWhereTheHostHasNone) {
    root.AddFile("file").rockRidge.reset();
    root.AddFolder("folder/inner");
    const Volume volume(Image());
    const std::vector<Record> records = volume.List(volume.Root());

    const std::vector<Bytes> entries = volume.Entries(records[0]);
    // SP has to come first. ER is 237 bytes long and goes into the continuation area that CE
    // points to.
    ASSERT_EQ(Signatures(entries), "SP PX CE ER");
    EXPECT_EQ(entries[0], "SP\7\1\xBE\xEF\0"s);
    // A folder's link count is 2 and one more for each folder in it, so the root with its one
    // folder has 3.
    EXPECT_EQ(entries[1], PX(040755, 3));
    EXPECT_THAT(entries[3], testing::StartsWith("ER\xED\1\x0A\x55\x86\1RRIP_1991ATHE ROCK RIDGE"));
    EXPECT_EQ(entries[3].size(), 237U);
    EXPECT_THAT(volume.Entries(records[1]), ElementsAre(PX(040755, 3)));
    EXPECT_THAT(volume.Entries(records[2]), ElementsAre(PX(0100444, 1)));
    // The first entry of this record is its NM, so PX is the second.
    EXPECT_EQ(volume.Entries(records[3])[1], PX(040755, 3));

    // The continuation sector and an empty one lie between the root and its first folder.
    EXPECT_EQ(BothEndianAt(entries[2], 4), volume.Root().Extent() + 1);
    EXPECT_TRUE(IsAllZero(volume.Read(volume.Root().Extent() + 2)));
    EXPECT_EQ(records[3].Extent(), volume.Root().Extent() + 3);
}

// Its one PX entry.
Bytes AttributesOf(const Volume& volume, const Record& record) {
    std::vector<Bytes> entries = volume.Entries(record);
    std::erase_if(entries, [](const Bytes& entry) { return !entry.starts_with("PX"); });
    // This reports a wrong count and goes on, so the return below still has to cope with a record
    // without any PX.
    EXPECT_EQ(entries.size(), 1U) << Signatures(volume.Entries(record));
    return entries.empty() ? Bytes() : entries.front();
}

TEST_F(IsoRecords, GiveAFoldersDotsTheAttributesOfItsEntries) {
    for (const auto& [path, mode, user, group] : {std::tuple{"", 042750U, 7U, 8U},
                                                  {"private", 040700, 1000, 1000},
                                                  {"private/shared", 041777, 0, 0},
                                                  {"private/shared/group", 042775, 0, 50}}) {
        // An empty path means the root. The rows go from the top down, so each folder gets its
        // attributes when its own row comes.
        MemoryRockRidge& folder = *(*path ? root.AddFolder(path) : root).rockRidge;
        folder.mode = mode;
        folder.uid = user;
        folder.gid = group;
    }
    root.AddFile("private/shared/group/file");
    // Without attributes of its own, this folder is expected to get mode 040555 and a link count
    // of 2.
    root.AddFolder("unknown").rockRidge.reset();
    const Volume volume(Image());

    for (const std::uint32_t descriptor : {16, 17}) {
        SCOPED_TRACE(descriptor);
        // The root has 4 links: the usual 2, one for "private" and one for "unknown".
        const Bytes ofRoot = PX(042750, 4, 7, 8);
        const Record top = volume.Root(descriptor);
        EXPECT_EQ(AttributesOf(volume, volume.List(top)[1]), ofRoot);
        // Each folder with the PX of its entry in its parent, or of the root item for the root.
        std::vector<std::pair<Record, Bytes>> pending{{top, ofRoot}};
        std::vector<Bytes> dots;
        while (!pending.empty()) {
            // The pair is copied before pop_back, as a reference to it would dangle afterwards.
            const auto [folder, attributes] = pending.back();
            pending.pop_back();
            const std::vector<Record> records = volume.List(folder);
            dots.push_back(AttributesOf(volume, records[0]));
            EXPECT_EQ(dots.back(), attributes);
            for (const Record& record : std::span(records).subspan(2)) {
                if (!record.IsDirectory()) continue;
                // A subfolder's ".." has to repeat what this folder says of itself in ".".
                EXPECT_EQ(AttributesOf(volume, volume.List(record)[1]), dots.back());
                pending.emplace_back(record, AttributesOf(volume, record));
            }
        }
        // The folders come off a stack, so the order of the list is left open. The link counts
        // follow from the nesting: "private" and "shared" hold one folder each, "group" and
        // "unknown" none.
        EXPECT_THAT(dots,
                    testing::UnorderedElementsAre(ofRoot, PX(040700, 3, 1000, 1000), PX(041777, 3),
                                                  PX(042775, 2, 0, 50), PX(040555, 2)));
    }
}

TEST_F(IsoRecords, HoldEveryRockRidgeAttribute) {
    compilation.isoInfo.gmtOffset = 8;
    MemoryRockRidge& device = *root.AddFile("device").rockRidge;
    device.mode = 020600;
    device.uid = 1000;
    device.gid = 70000;
    device.device = 0x1122334455667788;
    device.sparseSize = 0x100000007;
    device.stampFlags = CRockRidgeInfo::kLongTimeStamps | 1 << CRockRidgeInfo::kEffective;
    MemoryRockRidge& link = *root.AddLink("link", "/" + Bytes(600, 't')).rockRidge;
    link.name = Bytes(300, 'n') + "\0m"s;
    // Three types go with two pieces of text, because the reference to the parent has none and
    // becomes an NM of 5 bytes with only a flag.
    link.nameTypes = {CRockRidgeInfo::kNameText, CRockRidgeInfo::kNameText,
                      CRockRidgeInfo::kNameParent};
    // No kind of date is chosen here, so the link is expected to have no TF entry at all.
    link.stampFlags = CRockRidgeInfo::kLongTimeStamps;

    const Volume volume(Image());
    // The device number is split into its high and low halves. The TF entry has 5 bytes of header
    // and one long date of 17, which makes 0x16.
    EXPECT_THAT(volume.Entries(volume.Find("DEVICE;1")),
                ElementsAre("NM\x0B\1\0device"s, PX(020600, 1, 1000, 70000),
                            "PN\x14\1" + Both(0x11223344) + Both(0x55667788),
                            "TF\x16\1\xC0"
                            "2004031510203000\x08",
                            "SF\x0C\1" + Both(7)));
    // An entry has at most 255 bytes. The 300 letters of the name are split into 250 and 50, and
    // the 600 of the target into 248, 248 and 104, as each component has a header of 2 bytes as
    // well. All pieces but the last carry the flag that says more follows.
    EXPECT_THAT(
        volume.Entries(volume.Find("LINK;1")),
        ElementsAre(testing::StartsWith("CE"), "NM\xFF\1\1" + Bytes(250, 'n'),
                    "NM\x37\1\1" + Bytes(50, 'n'), "NM\6\1\1m", "NM\5\1\4", PX(0120777, 1),
                    "SL\x09\1\1\x08\0\1\0"s, "SL\xFF\1\1\1\xF8" + Bytes(248, 't'),
                    "SL\xFF\1\1\1\xF8" + Bytes(248, 't'), "SL\x6F\1\0\0\x68"s + Bytes(104, 't')));
}

TEST_F(IsoRecords, InThePathTablesAreRightWhereverASectorEndCutsThem) {
    UsePlainNamesOnly();
    MemoryItem& first = root.AddFolder("0");
    // The 230 folders take 12 bytes each in a table and their children 10, so the tables run over
    // several sectors.
    for (int i = 100; i < 330; ++i) root.AddFolder("d" + std::to_string(i) + "/x");
    // The records behind it have 12 bytes, and this moves them through every even offset.
    for (int length = 1; length <= 12; length += 2) {
        // An odd name gets a padding byte, so the first folder's entry grows from 10 to 20 bytes
        // in steps of 2.
        first.isoName = Bytes(length, '0');
        // The descriptor lies at 0xFFFFF0 + 16 = 0x1000000, so every directory's address needs all
        // four of its bytes.
        Volume(Image(0xFFFFF0), 0xFFFFF0).CheckTree(16);
    }
}

}  // namespace
}  // namespace vesk::test
