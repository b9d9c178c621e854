// What the ISO item keeps about the forks of its data area.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Arithmetic.h"
#include "vesk/FileItem.h"

namespace vesk {

enum DataQueryMode : int { kDataList0 = 0, kDataList1 = 1 };

// How the build reaches its front end. Each callback gets `user` as its last argument.
struct Gen2FEProcRec {
    std::int32_t reserved = 0;
    CFileItem* (*firstData)(DataQueryMode mode, void* user) = nullptr;
    void (*progressed)(long value, long total, void* user) = nullptr;
    void* user = nullptr;
};

// The head of that data-file list.
inline CFileItem* CallFirstData(const Gen2FEProcRec& record, DataQueryMode mode) {
    return record.firstData(mode, record.user);
}

// Files whose units take turns on the disc, while they are being collected.
struct InterleavedGroup {
    static constexpr int kMostMembers = 16;

    std::vector<CFileItem*> members;  // Empty while no group is open.
    long long memberCount = 0;
    long long extent = 0;  // In bytes.
};

// A fork at its final place.
struct PlacedFork {
    long long End() const { return start + SectorsFor(length); }
    bool IsInterleaved() const { return file->unitSize() != 0; }

    CFileItem* file;
    ForkType type;
    std::int32_t start;
    long long length;
};

inline FixedSECNOType PlacementOfFork(CFileItem& file, ForkType fork) {
    return fork == kDataFork ? file.isDataFixed() : file.isRsrcFixed();
}

// 0 if directory records can hold the file's lengths; otherwise an error has been filed.
int CheckForkLengths(CFileItem& file);

}  // namespace vesk
