#include "host/image/BootImage.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "host/image/Unicode.h"
#include "pal/Characters.h"
#include "pal/PortableFile.h"
#include "pal/Posix.h"

namespace vesk {
namespace {

static_assert(std::endian::native == std::endian::little, "as the catalog's numbers are");

// El Torito, 2.1.
struct ValidationEntry {
    std::uint8_t headerID = 1;
    std::uint8_t platformID = 0;  // 80x86.
    std::uint8_t unused[26] = {};
    std::uint16_t checksum = 0;  // Makes the entry's 16-bit words add up to 0.
    std::uint8_t key[2] = {0x55, 0xAA};
};
static_assert(sizeof(ValidationEntry) == 32);

// El Torito, 2.2. The builder fills in the system type and where the image lies.
struct DefaultEntry {
    enum MediaType : std::uint8_t { kNoEmulation, kFloppy1200, kFloppy1440, kFloppy2880, kDisk };

    std::uint8_t bootIndicator = 0x88;
    MediaType mediaType = kNoEmulation;
    std::uint16_t loadSegment = 0;  // The usual one, 0x7C0.
    std::uint8_t systemType = 0;
    std::uint8_t unused1 = 0;
    std::uint16_t sectorCount = 1;  // The 512-byte sectors that the BIOS loads.
    std::uint8_t unused2[24] = {};
};
static_assert(sizeof(DefaultEntry) == 32);

constexpr long long kKiB = 1024;
constexpr int kBootSectorSize = 512;
// From the load address up to where the BIOS may keep its own data.
constexpr long long kLongestLoadedImage = 0x80000 - 0x7C00;

// The user's own link is followed; the file is then opened like any other.
std::string FollowLink(const std::string& path) {
    const bool isLink = CPortableFile(path.c_str(), CPortableFile::kRead).IsLink();
    return isLink ? ResolvePath(path).string() : path;
}

ScannedFile Scan(const std::string& path) {
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) throw CFailure(path, errno);
    if (!S_ISREG(status.st_mode) || status.st_size == 0) {
        throw CFailure(path + ": a boot image must be a regular file that is not empty");
    }
    return {path.c_str(), status};
}

ValidationEntry MakeValidationEntry() {
    ValidationEntry entry;
    using Words = std::array<std::uint16_t, sizeof entry / sizeof(std::uint16_t)>;
    for (const std::uint16_t word : std::bit_cast<Words>(ValidationEntry())) entry.checksum -= word;
    return entry;
}

DefaultEntry::MediaType FloppyType(const ScannedFile& file) {
    if (file.length == 1200 * kKiB) return DefaultEntry::kFloppy1200;
    if (file.length == 1440 * kKiB) return DefaultEntry::kFloppy1440;
    if (file.length == 2880 * kKiB) return DefaultEntry::kFloppy2880;
    throw CFailure(std::string(file.path) + ": a floppy image must have 1200, 1440 or 2880 KiB");
}

DefaultEntry MakeDefaultEntry(BootMedia media, const ScannedFile& file) {
    if (media == BootMedia::kFloppy) return {.mediaType = FloppyType(file)};
    if (media == BootMedia::kDisk) return {.mediaType = DefaultEntry::kDisk};
    // An image too long for the memory gets its first CD sector, and has to load the rest itself.
    const long long loaded = file.length <= kLongestLoadedImage ? file.length : kSectorSize;
    const long long sectors = (loaded + kBootSectorSize - 1) / kBootSectorSize;
    return {.sectorCount = static_cast<std::uint16_t>(sectors)};
}

using BootSector = std::array<unsigned char, kBootSectorSize>;

// Zero where the file is shorter or cannot be read, which the builder reports.
BootSector FirstSectorOf(const std::string& path) {
    BootSector sector{};
    const CDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.IsOpen()) Uninterrupted([&] { return pread(file, sector.data(), sector.size(), 0); });
    return sector;
}

unsigned long LittleEndianAt(const BootSector& sector, int offset, int length) {
    unsigned long value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | sector[offset + i];
    return value;
}

// As the builder of the emulated disk tells them; it warns of any other file system itself.
bool NamesFAT(const BootSector& sector) {
    constexpr int kNameOffset = 54;
    constexpr int kFAT32NameOffset = 82;
    const std::string_view text(reinterpret_cast<const char*>(sector.data()), sector.size());
    const std::string_view name = text.substr(kNameOffset);
    return name.starts_with("FAT12") || name.starts_with("FAT16") ||
           (!name.starts_with("FAT") && text.substr(kFAT32NameOffset).starts_with("FAT32"));
}

bool IsSectorSize(unsigned long bytes) {
    return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
}

// The emulated disk is made of the partition as it is, but a BIOS goes on only from a boot sector
// that ends in the signature, and readers only within a file system that the file holds in full.
void WarnOfABrokenPartition(const ScannedFile& file) {
    constexpr int kBytesPerSectorOffset = 11;
    constexpr int kShortTotalOffset = 19;  // Of the volume's sectors, if it has at most 65535.
    constexpr int kLongTotalOffset = 32;   // Otherwise.
    constexpr int kSignatureOffset = 510;
    constexpr unsigned char kSignature[] = {0x55, 0xAA};
    const BootSector sector = FirstSectorOf(file.path);
    if (!NamesFAT(sector)) return;

    const std::string name = std::string(file.path) + ": ";
    const std::string consequence = ", so the disc may not boot";
    if (!std::equal(std::begin(kSignature), std::end(kSignature),
                    sector.begin() + kSignatureOffset)) {
        PrintWarning(name + "the boot sector does not end in the signature 0x55 0xAA" +
                     consequence);
    }
    const unsigned long bytesPerSector = LittleEndianAt(sector, kBytesPerSectorOffset, 2);
    if (!IsSectorSize(bytesPerSector)) {
        PrintWarning(name + "the boot sector gives " + std::to_string(bytesPerSector) +
                     " bytes per sector, not 512, 1024, 2048 or 4096" + consequence);
        return;
    }
    unsigned long sectors = LittleEndianAt(sector, kShortTotalOffset, 2);
    if (sectors == 0) sectors = LittleEndianAt(sector, kLongTotalOffset, 4);
    const long long volume = static_cast<long long>(sectors) * bytesPerSector;
    if (volume > file.length) {
        PrintWarning(name + "the boot sector claims a volume of " + std::to_string(volume) +
                     " bytes, but the file holds only " + std::to_string(file.length) +
                     consequence);
    }
}

// One byte for each character of ISO 8859-1, '?' for each other. The emulated disk shows no more
// than kLongestBootMessage of them, and a longer message is told what is left of it.
std::string BootMessageOf(const std::string& given) {
    constexpr std::size_t kLongestBootMessage = 80;
    const std::u32string text = DecodeText(given);
    if (text.size() > kLongestBootMessage) {
        std::u32string kept = text.substr(0, kLongestBootMessage);
        std::ranges::replace_if(
            kept, [](char32_t character) { return character > kLastLatin1Character; }, U'?');
        PrintWarning("--boot-message " + given + " is longer than the " +
                     std::to_string(kLongestBootMessage) +
                     " characters that the emulated disk shows, so it shows " + EncodeUtf8(kept));
    }
    return EncodeBytes(text, kLastLatin1Character, '?');
}

}  // namespace

CBootImage::CBootImage(const ImageOptions& options)
    : m_path(FollowLink(*options.bootFile)), m_file(Scan(m_path)), m_contents(m_file) {
    const ValidationEntry validation = MakeValidationEntry();
    const DefaultEntry entry = MakeDefaultEntry(options.bootMedia, m_file);
    std::memcpy(m_catalog.data(), &validation, sizeof validation);
    std::memcpy(m_catalog.data() + sizeof validation, &entry, sizeof entry);
    if (options.bootMedia == BootMedia::kDisk) WarnOfABrokenPartition(m_file);
    if (options.bootMessage) m_message = BootMessageOf(*options.bootMessage);
}

}  // namespace vesk
