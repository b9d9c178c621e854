// The generators that put Rock Ridge entries into a directory record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "isofs/DirRcd.h"
#include "isofs/rockridge/SUSPManager.h"
#include "isofs/rockridge/SuspEntries.h"
#include "vesk/RockRidgeInfo.h"

namespace vesk {

// Collects the entries of one record and fits them into it. What finds no room there goes into
// continuation areas of the manager or, without a manager, is left out.
class GenRockRidgeInfo {
public:
    // The first `skip` bytes of the record's system use area hold other fields.
    GenRockRidgeInfo(DirRcd* record, int skip, SUSPManager* manager);

    virtual unsigned char* GetSUSPStart() const { return GetSystemUseStart() + m_skip; }
    virtual ~GenRockRidgeInfo() = default;

    // Goes on with another record of the same identifier length, which shares the areas.
    void ChangeRecordLocation(DirRcd* record) { m_record = record; }
    void AddSUSPRecord(const SuspEntry& entry);
    // Writes the entries and returns the record; null if it has no room to point at an area.
    // A record that points at one has to be written again once the area's sector is known.
    DirRcd* UpdateUseArea();
    bool HasContinuationArea() const { return !m_areas.empty(); }

protected:
    unsigned char* GetSystemUseStart() const;
    // PX with the item's attributes, or read-only for everyone where `info` is null.
    void AddAttributes(const CRockRidgeInfo* info, int links);

private:
    using Entries = std::span<const unsigned char>;

    int maxSULength() const;
    void SetSUSPLength(std::size_t length);
    void TakeContinuationAreas(Entries rest);
    void WriteContinuation(unsigned char* link, Entries rest);

    DirRcd* m_record;
    SUSPManager* m_manager;
    std::vector<unsigned char> m_entries;  // One behind the other.
    std::vector<SUSPManager::ContinuationArea> m_areas;
    int m_skip;
};

// The attributes alone: for a record of an item that the host says nothing about (`info` null), and
// for the "." and ".." records, which name a folder that has an entry of its own elsewhere. Readers
// take a folder's attributes from either, so both say the same. The record has its flags.
class GenRockRidgeInfo_None : public GenRockRidgeInfo {
public:
    GenRockRidgeInfo_None(DirRcd* record, int skip, int links, const CRockRidgeInfo* info);
};

// For the "." record of a root, by which readers learn that the tree has Rock Ridge entries. They
// open its system use area, in place of any other field. `info` is that of the root, as for
// GenRockRidgeInfo_None.
class GenRockRidgeInfo_Identifier : public GenRockRidgeInfo {
public:
    GenRockRidgeInfo_Identifier(DirRcd* record, SUSPManager* manager, int skip, bool isXA,
                                const CRockRidgeInfo* info, int links);

    unsigned char* GetSUSPStart() const override { return GetSystemUseStart(); }
};

// For an item with attributes of its own. `info` is not used after the construction.
class GenRockRidgeInfo_Real : public GenRockRidgeInfo {
public:
    GenRockRidgeInfo_Real(DirRcd* record, int skip, std::int8_t gmtOffset, SUSPManager* manager,
                          const CRockRidgeInfo& info, int links);

private:
    void BuildAlternateName(const CRockRidgeInfo& info);
    void BuildAttributes(const CRockRidgeInfo& info, int links, std::int8_t gmtOffset);
    void AddNameText(std::string_view text, bool isLast);
    void AddLinkTarget(const CRockRidgeInfo::LinkComponent* steps);
    void AddTimeStamps(const CRockRidgeInfo& info, std::int8_t gmtOffset);
};

}  // namespace vesk
