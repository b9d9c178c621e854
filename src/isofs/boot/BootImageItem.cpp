#include "isofs/boot/BootImageItem.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

#include "common/Fork.h"
#include "common/Report.h"
#include "isofs/boot/BootImageItemError.h"
#include "isofs/boot/EmulatedDisk.h"
#include "vesk/VolumeInfo.h"

namespace vesk {
namespace {

constexpr char kISOName[] = "BOOTIMAG";
constexpr unsigned char kJolietName[] = {0, 'B', 0, 'O', 0, 'O', 0, 'T',
                                         0, 'I', 0, 'M', 0, 'A', 0, 'G'};
constexpr long long kCachedBelow = 3 << 20;

long long LengthOf(PFile* file) {
    long long length = 0;
    if (!file || file->GetLength(&length) != 0 || length <= 0) throw CBootImageItem::kFileIO;
    return length;
}

// Zero where the file is shorter.
std::array<unsigned char, kDiskSectorSize> FirstSectorOf(PFile& file, long long length) {
    std::array<unsigned char, kDiskSectorSize> sector{};
    const unsigned long expected = std::min<long long>(length, sector.size());
    unsigned long got = 0;
    if (file.SetFilePos(PFile::kFromStart, 0) != 0 ||
        ReadFully(file, sector.data(), expected, got) != 0 || got < expected) {
        throw CBootImageItem::kFileIO;
    }
    return sector;
}

void RequireRoomOnDisk(PFile& file, long long length) {
    if (length / kDiskSectorSize <= CDiskLayout::kMaxImageSectors) return;
    ReportFailure("The boot image is too large for an emulated hard disk, whose " +
                      std::to_string(CHeadSectorCylinder::kMaxCylinders) +
                      " cylinders take at most " +
                      std::to_string(CDiskLayout::kMaxImageSectors * kDiskSectorSize) + " bytes\n" +
                      NameOf(file),
                  kBootImageTooLarge);
    throw CBootImageItem::kDiskTooLarge;
}

}  // namespace

// What an item shares with its clones.
struct CBootImageItem::Contents {
    ~Contents() {
        if (hostFile) hostFile->CloseFile();
    }

    PFile* hostFile = nullptr;
    std::optional<CEmulatedDisk> disk;
    ComposedPFile image;
};

CBootImageItem::CBootImageItem(PFile* hostFile, const CBootCatalog::Entry& entry,
                               const char* message, const CRootSectorPatch* rootSectorPatch)
    : m_isoName(kISOName),
      m_jolietName(kJolietName, sizeof kJolietName, CFileSystemNameBuffer::kJoliet) {
    try {
        Build(hostFile, entry, message, rootSectorPatch);
    } catch (const Exception exception) {
        m_lastException = exception;
    } catch (const std::bad_alloc&) {
        m_lastException = kOutOfMemory;
    }
}

void CBootImageItem::Build(PFile* hostFile, const CBootCatalog::Entry& entry, const char* message,
                           const CRootSectorPatch* rootSectorPatch) {
    m_contents = std::make_shared<Contents>();
    m_contents->hostFile = hostFile;
    ComposedPFile& image = m_contents->image;

    const long long length = LengthOf(hostFile);
    // Read for every media type: a file can have a length and still be unreadable, and that is
    // better found now than half-way through a disc.
    const auto bootSector = FirstSectorOf(*hostFile, length);

    if (entry.mediaType == CBootCatalog::Entry::kHardDiskEmulation) {
        RequireRoomOnDisk(*hostFile, length);
        m_contents->disk.emplace(*hostFile, length, bootSector, message, rootSectorPatch);
        m_contents->disk->AppendTo(image);
    } else {
        image.AppendFile(hostFile, length);
    }
    m_dataLength = LengthOf(&image);
}

std::optional<std::uint8_t> CBootImageItem::PartitionType() const {
    if (!m_contents || !m_contents->disk) return std::nullopt;
    return m_contents->disk->PartitionType();
}

void CBootImageItem::ForgetHostFile() {
    if (m_contents) m_contents->hostFile = nullptr;
}

CFileSystemNameBuffer* CBootImageItem::getEntryNameBuffer(CFileSystemNameBuffer::Type type) {
    if (type == CFileSystemNameBuffer::kISO9660) return &m_isoName;
    return type == CFileSystemNameBuffer::kJoliet ? &m_jolietName : nullptr;
}

void CBootImageItem::getEntryTime(std::tm* time) { *time = UnspecifiedTm_tag(); }

int CBootImageItem::isCached() { return m_dataLength < kCachedBelow; }

PFile* CBootImageItem::GetPFile() {
    return m_lastException == kNoException ? m_contents->image.Clone() : nullptr;
}

}  // namespace vesk
