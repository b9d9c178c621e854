#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fatfs/FATItem.h"
#include "fatfs/UsedNames.h"
#include "pal/BasicString.h"
#include "pal/PortableTime.h"
#include "vesk/FileItem.h"

namespace vesk {

// The entries of one folder: '.' and '..', each child under its Joliet name and an 8.3 name, and an
// end mark. The 8.3 names are made anew by each dump, and come out the same.
class CFSStructureFATDirectory : public CFSStructureFATItem {
public:
    // Of 32 bytes each. Readers count them in 16 bits.
    static constexpr long long kMostEntries = 65536;

    // Only the root has no parent.
    CFSStructureFATDirectory(CFSStructurePositionCache* cache, CFSStructureFATTable* tables,
                             CFSStructureFATItem* parent)
        : CFSStructureFATItem(cache, tables), m_parent(parent) {}

    long long GetFATItemLength() override;
    int DumpStructure(IFSDumpInterface& sink) override;

    // Appends a child; neither pointer is owned. Returns 1, or 0 if one of them is null.
    virtual int AddDirectoryEntry(CFSStructureFATItem* structure, CFileSystemItem* item);

protected:
    // Emits what stands before the children.
    virtual int CreateBackAndSelfLinks(IFSDumpInterface& sink);

    // An entry without cluster and size.
    static DirBlock CreateDirBlock(const ShortName& name, std::uint8_t attributes,
                                   const CPortableTime& time);
    // A legal 8.3 name that this dump has not given out yet. If it is a child's long name too,
    // ignoring case, it goes to the first child of that name and to no other.
    ShortName GetShortFileName(const CBasicString<char>& name);

private:
    struct Entry {
        CFSStructureFATItem* structure;
        CFileSystemItem* item;
    };
    // An 8.3 name before it is made unique.
    struct PlainName {
        ShortName name;
        bool spellsLongName;  // Nothing but the case has changed.
    };
    using LongName = CBasicString<unsigned short>;
    using Units = std::span<const unsigned short>;

    int DumpDirEntry(IFSDumpInterface& sink, const Entry& entry);
    static int CreateEndOfDirMarker(IFSDumpInterface& sink);
    static int GetDirEntrySize(const Entry& entry);
    // In local time. A date that FAT cannot hold becomes the first or the last that it can.
    static void CalculateDateAndTime(const CPortableTime& when, std::uint16_t& time,
                                     std::uint16_t& date);

    // ShortNames.cpp
    void ReserveLongNames();
    static PlainName GetPlainName(const CBasicString<char>& name);
    static bool IsIllegalCharacter(char character);
    static std::string ReplaceIllegalCharacters(std::string_view text);

    // LongNames.cpp
    // Empty if the host has no Joliet name.
    static LongName GetOriginalName(const Entry& entry);
    static int GetNumLFNEntries(const Entry& entry);
    static int DumpLongName(IFSDumpInterface& sink, const LongName& name, const ShortName& alias);
    static Units ExtractNextLFNPart(Units& rest);
    static LFNDirBlock CreateLFNEntry(Units part, int sequence, bool isLast, std::uint8_t checksum);

    CFSStructureFATItem* m_parent;
    std::vector<Entry> m_entries;
    long long m_sizeOfEntries = 0;
    CUsedNames m_usedNames;
};

}  // namespace vesk
