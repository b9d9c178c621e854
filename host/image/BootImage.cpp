#include "host/image/BootImage.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "host/image/Unicode.h"
#include "pal/Characters.h"
#include "pal/PortableFile.h"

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

}  // namespace

CBootImage::CBootImage(const ImageOptions& options)
    : m_path(FollowLink(*options.bootFile)), m_file(Scan(m_path)), m_contents(m_file) {
    const ValidationEntry validation = MakeValidationEntry();
    const DefaultEntry entry = MakeDefaultEntry(options.bootMedia, m_file);
    std::memcpy(m_catalog.data(), &validation, sizeof validation);
    std::memcpy(m_catalog.data() + sizeof validation, &entry, sizeof entry);
    if (options.bootMessage) {
        m_message = EncodeBytes(DecodeText(*options.bootMessage), kLastLatin1Character, '?');
    }
}

}  // namespace vesk
