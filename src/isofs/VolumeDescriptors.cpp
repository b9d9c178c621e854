// Filling the volume descriptors and the placeholders behind them.
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"
#include "isofs/NameBuffers.h"
#include "isofs/VolumeDescriptor.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kNoPlaceHolderSector{kISOSource, 1081};
constexpr ErrorOrigin kNoTerminatorSector{kISOSource, 1127};

constexpr std::string_view kXALabel = "CD-XA001";
constexpr std::string_view kUcs2Level3 = "%/E";
constexpr std::uint8_t kEnhancedVersion = 2;

template <std::size_t Size>
void Fill(char (&field)[Size], const char* text) {
    CharCopy(field, text, Size);
}

template <std::size_t Size>
void Fill(char (&field)[Size], const CFileSystemNameBuffer* name) {
    copyJolietNameBuffer(reinterpret_cast<unsigned char*>(field), name, Size);
}

// The identifiers that an ISOInfoRec and a JolietInfoRec both have, each in its own form.
template <typename Info>
void FillIdentifiers(VolumeDescriptor& descriptor, const Info& info) {
    Fill(descriptor.systemIdentifier, info.systemIdentifier);
    Fill(descriptor.volumeIdentifier, info.volumeIdentifier);
    Fill(descriptor.volumeSetIdentifier, info.volumeSetIdentifier);
    Fill(descriptor.publisherIdentifier, info.publisherIdentifier);
    Fill(descriptor.dataPreparerIdentifier, info.dataPreparerIdentifier);
    Fill(descriptor.applicationIdentifier, info.applicationIdentifier);
    Fill(descriptor.copyrightFileIdentifier, info.copyrightFileIdentifier);
    Fill(descriptor.abstractFileIdentifier, info.abstractFileIdentifier);
    Fill(descriptor.bibliographicFileIdentifier, info.bibliographicFileIdentifier);
}

// So that a reader which shows the label as it is does not show the spaces behind it.
void TerminateJolietLabel(VolumeDescriptor& descriptor, const CFileSystemNameBuffer* label) {
    const CJolietFileSystemNameConstant terminator('\0');
    auto* field = reinterpret_cast<unsigned char*>(descriptor.volumeIdentifier);
    const std::size_t size = sizeof descriptor.volumeIdentifier;
    const std::size_t used = std::min(BytesOfName(label).size(), size);
    copyJolietNameBuffer(field + used, &terminator, size - used);
}

}  // namespace

int CISOTransferItem::BuildDescriptors() {
    const auto sectors = static_cast<std::int32_t>(volumeBytes / kSectorSize);
    CreatePVDOrEVD(sectors, /*enhanced=*/false);
    if (bootImageItem) {
        (new (bootRecordSectors->GetData(0)) ElToritoVD)->SetStartOfCatalog(startOfBootCatalog());
    }
    // There is one sector for both.
    if (jolietInfo.useEnhancedDescriptor) {
        CreatePVDOrEVD(sectors, /*enhanced=*/true);
    } else if (jolietInfo.useJoliet) {
        CreateJolietSVD(sectors);
    }
    if (int result = CreateVDT()) return result;
    return CreatePlaceHolderSectors(startOfPlaceHolders(), placeHolderCount);
}

// Fills in what the three kinds of descriptor have in common.
VolumeDescriptor& CISOTransferItem::StartDescriptor(const SectorList& list,
                                                    std::int32_t volumeSectors) {
    auto& descriptor = FirstSectorAs<VolumeDescriptor>(list);
    descriptor.header = {list == pvdSectors ? DescriptorHeader::kPrimary
                                            : DescriptorHeader::kSupplementary};
    std::ranges::copy(isoInfo.standardIdentifier, descriptor.header.standardIdentifier);
    descriptor.volumeSpaceSize = volumeSectors + pvdExtraSectors +
                                 (isoCompilation->IsAbsoluteVolumeSize() ? sessionStart : 0);
    descriptor.volumeSetSize = 1;
    descriptor.volumeSequenceNumber = 1;
    descriptor.logicalBlockSize = kSectorSize;
    PackPVDTime(descriptor.creationDate, isoInfo.creationDate, gmtOffset);
    PackPVDTime(descriptor.modificationDate, isoInfo.modificationDate, gmtOffset);
    PackPVDTime(descriptor.expirationDate, isoInfo.expirationDate, gmtOffset);
    PackPVDTime(descriptor.effectiveDate, isoInfo.effectiveDate, gmtOffset);
    descriptor.fileStructureVersion = 1;
    if (xaMode) std::ranges::copy(kXALabel, descriptor.xaLabel);
    return descriptor;
}

int CISOTransferItem::CreatePVDOrEVD(std::int32_t volumeSectors, bool enhanced) {
    VolumeDescriptor& descriptor =
        StartDescriptor(enhanced ? svdSectors : pvdSectors, volumeSectors);
    if (enhanced) descriptor.header.version = descriptor.fileStructureVersion = kEnhancedVersion;
    descriptor.pathTableSize = isoPathTableSize;
    descriptor.lPathTable = startOfLPT();
    descriptor.mPathTable = startOfMPT();
    CreateRootRecord(descriptor, startOfDir(), isoDirSectors);

    isoInfo.volumeIdentifier[sizeof descriptor.volumeIdentifier] = '\0';
    NormalizeVolumeName(isoInfo.volumeIdentifier);
    FillIdentifiers(descriptor, isoInfo);
    if (UDFMode() != CUDFCompilation::kNoUDF) {
        Fill(descriptor.systemIdentifier, "");
        if (!*isoInfo.volumeSetIdentifier) Fill(descriptor.volumeSetIdentifier, "UNDEFINED");
    }
    if (!xaMode) {
        const char* text = isoInfo.applicationUse;
        std::copy_n(text, strnlen(text, sizeof isoInfo.applicationUse), descriptor.xaLabel);
    }
    return 0;
}

int CISOTransferItem::CreateJolietSVD(std::int32_t volumeSectors) {
    VolumeDescriptor& descriptor = StartDescriptor(svdSectors, volumeSectors);
    std::ranges::copy(kUcs2Level3, descriptor.escapeSequences);
    descriptor.pathTableSize = jolietPathTableSize;
    descriptor.lPathTable = startOfJolietLPT();
    descriptor.mPathTable = startOfJolietMPT();
    CreateRootRecord(descriptor, startOfJolietDir(), jolietDirSectors);
    FillIdentifiers(descriptor, jolietInfo);
    TerminateJolietLabel(descriptor, jolietInfo.volumeIdentifier);
    return 0;
}

int CISOTransferItem::CreateVDT() {
    unsigned char* sector = nullptr;
    if (!AddSector(&vdtSectors, &sector)) return ReportISOOutOfMemory(kNoTerminatorSector);
    new (sector) DescriptorHeader{DescriptorHeader::kTerminator};
    return 0;
}

int CISOTransferItem::CreatePlaceHolderSectors(std::int32_t first, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        unsigned char* sector = nullptr;
        if (!AddSector(&placeHolderSectors, &sector)) {
            return ReportISOOutOfMemory(kNoPlaceHolderSector);
        }
        new (sector) PlaceHolderSector{first + i};
    }
    return 0;
}

}  // namespace vesk
