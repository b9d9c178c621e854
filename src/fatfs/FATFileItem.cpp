/*
 * Copies one host file into the image in pieces and pads it to a whole cluster. The length is
 * taken once, in the constructor, and both the layout and the copy loop use that number, so a file
 * that changes later cannot shift what follows it.
 */
#include "fatfs/FATFileItem.h"

#include <algorithm>
#include <memory>

#include "common/Fork.h"
#include "pal/DebugOut.h"
#include "vesk/TrackInfo.h"

namespace vesk {
namespace {

constexpr long long kLargestPiece = 512 * 1024;

constexpr char kSource[] = "../../Fatfs/FATFileItem";
constexpr ErrorOrigin kReadingData{kSource, 87};

CFileItem* FileOf(CFileSystemItem* item) { return item ? item->getDataRef() : nullptr; }

}  // namespace

CFSStructureFATFileItem::CFSStructureFATFileItem(CFSStructurePositionCache* cache,
                                                 CFSStructureFATTable* tables,
                                                 CFileSystemItem* item)
    : CFSStructureFATItem(cache, tables),
      m_item(item),
      m_length(FileOf(item) ? FileOf(item)->dataLength() : 0) {}

long long CFSStructureFATFileItem::GetStructurePosition() {
    const long long position = CFSStructureFATItem::GetStructurePosition();
    // Asking for the position has this side effect, so the host learns the sector only if somebody
    // asks. Position 10240 gives sector 5.
    if (m_item) StartOfFork(*m_item, kDataFork) = position / kSectorSize;
    return position;
}

int CFSStructureFATFileItem::DumpStructure(IFSDumpInterface& sink) {
    CFileItem* file = FileOf(m_item);
    if (!file) return kIncomplete;
    if (int result = DumpData(sink, *file)) return result;
    return PadFATItem(sink);
}

int CFSStructureFATFileItem::DumpData(IFSDumpInterface& sink, CFileItem& file) {
    CForkReader reader(file, kDataFork, kReadingData);
    CDebugOut::DummyOut("Reading file '%s'\n", file.Name());

    // No larger than the file and not cleared, so that a small file costs little.
    const auto buffer =
        std::make_unique_for_overwrite<unsigned char[]>(std::min(m_length, kLargestPiece));
    int result = 0;
    // A file of 1300000 bytes goes out as 524288, 524288 and 251424 bytes; an empty one skips the
    // loop.
    for (long long done = 0; done < m_length && result == 0; done += kLargestPiece) {
        const long long piece = std::min(m_length - done, kLargestPiece);
        reader.Read(buffer.get(), piece);
        result = sink.DumpBuffer(buffer.get(), piece);
    }
    // A read error is only logged here; the return value carries nothing but the sink's result.
    if (result != 0 || reader.GetState() != CForkReader::kGood) {
        CDebugOut::DummyOut("Writing file failed...\n");
    }
    return result;
}

}  // namespace vesk
