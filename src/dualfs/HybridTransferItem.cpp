#include "dualfs/HybridTransferItem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/Report.h"
#include "macfs/HFSErrors.h"
#include "macfs/PartitionMap.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr char kSource[] = "../../Dualfs/HybridTransferItem";
constexpr ErrorOrigin kNoMemoryForMap{kSource, 125};
constexpr ErrorOrigin kNoMemoryForSystemArea{kSource, 142};
constexpr ErrorOrigin kUnsharedFile{kSource, 96};
constexpr ErrorOrigin kMapTooLarge{kSource, 118};
constexpr ErrorOrigin kPartitionNotFilled{kSource, 204};

constexpr std::uint32_t kBlocksPerSector = kSectorSize / kLogicalBlockSize;

int ReportOutOfMemory(ErrorOrigin origin) {
    ERRAdd(CHFSGeneratorOutOfMemoryError(origin.source, origin.line));
    return -1;
}

// The HFS half stores every file as one run of plain bytes. The ISO 9660 record of any other kind
// of file would describe what is not there.
int RefuseFilesThatHFSCannotShare(CISO9660Compilation& source) {
    for (CFileItem* file : {source.GetFirstDataItem0(), source.GetFirstDataItem1()}) {
        for (; file; file = file->nextData()) {
            if (file->DeliversMode2() || file->unitSize() != 0) {
                return ReportFailure("A hybrid disc cannot hold Mode 2 or interleaved files", *file,
                                     kUnsharedFile);
            }
        }
    }
    return 0;
}

}  // namespace

CHybridTransferItem::~CHybridTransferItem() { CTransferWriteItem::Close(); }

int CHybridTransferItem::Prepare(CProgress& hostProgress, CCompilation& source,
                                 const CTransferSettings* settings, unsigned long initialSectors) {
    if (!source.IsItem(kHybridCompilationKind)) return 1;
    auto& hybrid = static_item_cast<CUDFCompilation>(source);

    // Should the HFS half fail, no earlier frame may be left that could still be written.
    CISOTransferItem::End(nullptr);
    if (int result = RefuseFilesThatHFSCannotShare(hybrid)) return result;
    if (int result =
            CHFSVolumeTransferItem::Prepare(hostProgress, source, settings, initialSectors)) {
        return result;
    }
    m_hfsLength = m_trackInfo.indexLength[1];
    CDebugOut::DummyOut("Length of HFS Part is %i blocks\n", m_hfsLength);

    hybrid.OnHybridISOPrepare();
    const int result = CISOTransferItem::Prepare(hostProgress, source, settings, initialSectors);
    CDebugOut::DummyOut("Length of our shared filesystem is %i blocks\n",
                        m_trackInfo.indexLength[1]);
    if (result != 0) return result;

    prepared = BuildSystemArea(hybrid) == 0;
    return prepared ? 0 : -1;
}

// Its blocks count from the start of the session.
int CHybridTransferItem::BuildSystemArea(CISO9660Compilation& source) try {
    if (sessionLength + m_hfsLength > UINT32_MAX / kBlocksPerSector) {
        return ReportFailure("The partition map of a hybrid disc cannot describe 2 TiB or more",
                             kMapTooLarge);
    }
    ISOInfoRec info;
    source.GetISOInfo(info);
    const std::uint32_t hfsStart = sessionLength * kBlocksPerSector;
    const std::uint32_t hfsBlocks = m_hfsLength * kBlocksPerSector;
    PartitionMap map;
    map.AddPartition(info.volumeIdentifier, "ISO 9660", hfsStart + hfsBlocks, 0);
    map.AddPartition(info.volumeIdentifier, "Apple_HFS", hfsBlocks, hfsStart);

    m_systemArea.reset(new (std::nothrow) SectorEntry{});
    if (!m_systemArea) return ReportOutOfMemory(kNoMemoryForSystemArea);
    unsigned char* block = m_systemArea->data();
    std::memcpy(block, &map.GetBlock0(), kLogicalBlockSize);
    for (unsigned int entry = 0; entry + 1 < map.size(); ++entry) {
        block += kLogicalBlockSize;
        std::memcpy(block, &map[entry], kLogicalBlockSize);
    }
    return 0;
} catch (const PartitionMap::Exception exception) {
    return exception == PartitionMap::kOutOfMemory ? ReportOutOfMemory(kNoMemoryForMap) : -1;
}

long long CHybridTransferItem::LengthOfMoreVirtualStuff() {
    return static_cast<long long>(m_hfsLength) * kSectorSize;
}

int CHybridTransferItem::Write(CProgress* passProgress) {
    m_buffered = 0;
    return CISOTransferItem::Write(passProgress);
}

int CHybridTransferItem::WriteSystemArea(int /*first*/, int count) {
    CDebugOut::DummyOut("Now writing System Area\n");
    return writeSectors(m_systemArea->data(), 1, /*isMode2=*/0) != 0 ||
           WriteZeroSectors(count - 1) != 0;
}

int CHybridTransferItem::WriteMoreVirtualStuffWithIncrease(CProgress* passProgress) {
    const std::int32_t end = EndOfData() + static_cast<std::int32_t>(m_hfsLength);
    // The HFS half never reads from the cache, so a caching pass has nothing to fetch for it.
    if (cachingMode) {
        currentSector = end;
        return 0;
    }
    if (int result = CHFSVolumeTransferItem::Write(passProgress, /*flag=*/1)) return result;
    if (m_buffered == 0 && currentSector == end) return 0;
    return ReportFailure("The HFS volume does not fill the sectors of its partition exactly",
                         kPartitionNotFilled);
}

int CHybridTransferItem::ConvertAndWrite(unsigned char* bytes, unsigned long length, int isMode2) {
    const unsigned long unit = isMode2 ? kMode2BlockSize : kSectorSize;
    if (m_buffered > 0) {
        const unsigned long taken = std::min(unit - m_buffered, length);
        std::copy_n(bytes, taken, &m_regroupBuffer[m_buffered]);
        m_buffered += taken;
        if (m_buffered < unit) return 0;

        m_buffered = 0;
        if (int result = writeSectors(m_regroupBuffer.data(), 1, isMode2)) return result;
        bytes += taken;
        length -= taken;
    }
    m_buffered = length % unit;
    std::copy_n(bytes + length - m_buffered, m_buffered, m_regroupBuffer.data());
    return length < unit ? 0 : writeSectors(bytes, static_cast<int>(length / unit), isMode2);
}

int CHybridTransferItem::End(CProgress* hostProgress) {
    CISOTransferItem::End(hostProgress);
    CHFSVolumeTransferItem::End(hostProgress);
    return 0;
}

int CHybridTransferItem::SetIndex0Length(unsigned long sectors) {
    return CISOTransferItem::SetIndex0Length(sectors);
}

void CHybridTransferItem::SetPvdVolumeSize(std::uint32_t sectors) {
    CISOTransferItem::SetPvdVolumeSize(sectors);
    CHFSVolumeTransferItem::SetPvdVolumeSize(sectors);
}

}  // namespace vesk
