#include "isofs/boot/EmulatedDisk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <string_view>

#include "common/Arithmetic.h"
#include "isofs/boot/BootImageItemError.h"
#include "vesk/Compilation.h"

namespace vesk {
namespace {

constexpr CHeadSectorCylinder kSmallGeometry(/*head=*/64, /*sector=*/32, 0);
constexpr CHeadSectorCylinder kLargeGeometry(/*head=*/255, /*sector=*/63, 0);
// The first sector of the second track.
constexpr CHeadSectorCylinder kPartitionStart(/*head=*/1, /*sector=*/1, /*cylinder=*/0);

constexpr std::int32_t CylinderSize(const CHeadSectorCylinder& geometry) {
    return geometry.Head() * geometry.Sector();
}

constexpr std::int32_t MaxImageSectors(const CHeadSectorCylinder& geometry) {
    return CHeadSectorCylinder::kMaxCylinders * CylinderSize(geometry) -
           kPartitionStart.LBA(geometry) - 1;
}
static_assert(MaxImageSectors(kLargeGeometry) == CDiskLayout::kMaxImageSectors);

CPartitionEntry::Type TypeNamedBy(CEmulatedDisk::BootSector bootSector) {
    constexpr int kNameOffset = 54;
    constexpr int kFAT32NameOffset = 82;
    const std::string_view text(reinterpret_cast<const char*>(bootSector.data()),
                                bootSector.size());

    const std::string_view name = text.substr(kNameOffset);
    if (name.starts_with("FAT12")) return CPartitionEntry::kFAT12;
    if (name.starts_with("FAT16")) return CPartitionEntry::kFAT16;
    if (!name.starts_with("FAT") && text.substr(kFAT32NameOffset).starts_with("FAT32")) {
        return CPartitionEntry::kFAT32;
    }
    return CPartitionEntry::kNoType;
}

CMemPFile MasterBootRecord(const CPartitionEntry& partition, const char* message,
                           const CRootSectorPatch* patch) {
    CRootSector record;
    record[0] = partition;
    record.SetBootMessage(message);

    auto bytes = std::bit_cast<std::array<unsigned char, kDiskSectorSize>>(record);
    if (const std::size_t offset = patch ? patch->GetOffset() : bytes.size();
        offset < bytes.size()) {
        const std::size_t count = std::min<std::size_t>(patch->GetSize(), bytes.size() - offset);
        std::copy_n(patch->GetData(), count, bytes.begin() + offset);
    }
    return {bytes.data(), bytes.size()};
}

}  // namespace

CDiskLayout::CDiskLayout(std::int32_t imageSectors)
    : m_imageSectors(imageSectors),
      m_geometry(imageSectors <= MaxImageSectors(kSmallGeometry) ? kSmallGeometry : kLargeGeometry),
      m_firstSector(kPartitionStart.LBA(m_geometry)),
      m_diskSectors(RoundUpToMultiple(m_firstSector + imageSectors + 1, CylinderSize(m_geometry))) {
}

CPartitionEntry CDiskLayout::Partition(CPartitionEntry::Type type) const {
    CPartitionEntry entry;
    entry.Status() = CPartitionEntry::kActive;
    entry.Start() = kPartitionStart;
    entry.PartitionType() = type;
    // The BIOS learns the geometry of an emulated disk from this address.
    entry.End() = CHeadSectorCylinder(m_diskSectors - 1, m_geometry);
    entry.DistOfFirstSector() = m_firstSector;
    entry.NumSectors() = m_diskSectors - m_firstSector;
    return entry;
}

HscPatch CDiskLayout::BootSectorFields() const {
    HscPatch fields;
    fields.sectorsPerTrack = m_geometry.Sector();
    fields.heads = m_geometry.Head();
    fields.hiddenSectors = m_firstSector;
    return fields;
}

long long CDiskLayout::GapLength() const { return (m_firstSector - 1) * kDiskSectorSize; }

long long CDiskLayout::TailLength() const {
    return (m_diskSectors - m_firstSector - m_imageSectors) * kDiskSectorSize;
}

CEmulatedDisk::CEmulatedDisk(PFile& image, long long imageLength, BootSector bootSector,
                             const char* message, const CRootSectorPatch* rootSectorPatch)
    : m_layout(imageLength / kDiskSectorSize),
      m_type(TypeNamedBy(bootSector)),
      m_imageLength(imageLength),
      m_masterBootRecord(MasterBootRecord(m_layout.Partition(m_type), message, rootSectorPatch)),
      m_gap(m_layout.GapLength()),
      m_patchedImage(&image),
      m_tail(m_layout.TailLength()) {
    if (m_masterBootRecord.Status() != 0) throw std::bad_alloc();

    if (m_type == CPartitionEntry::kNoType) {
        ERRAdd(CBootImageItemError(kBootImageNotFAT.source, kBootImageNotFAT.line));
        return;
    }
    const HscPatch fields = m_layout.BootSectorFields();
    const auto* const bytes = reinterpret_cast<const unsigned char*>(&fields);
    if (!m_patchedImage.AddPatch(HscPatch::kOffset, bytes, sizeof fields)) throw std::bad_alloc();
}

std::uint8_t CEmulatedDisk::PartitionType() const {
    std::array<unsigned char, kDiskSectorSize> bytes;
    std::copy_n(m_masterBootRecord.DirectBufferAccess(), bytes.size(), bytes.begin());
    return std::bit_cast<CRootSector>(bytes)[0].PartitionType();
}

void CEmulatedDisk::AppendTo(ComposedPFile& file) {
    file.AppendFile(&m_masterBootRecord, kDiskSectorSize);
    file.AppendFile(&m_gap, m_layout.GapLength());
    file.AppendFile(&m_patchedImage, m_imageLength);
    file.AppendFile(&m_tail, m_layout.TailLength());
}

}  // namespace vesk
