#include "isofs/boot/BootCatalog.h"

#include <cstddef>

namespace vesk {
namespace {

// El Torito, 2.3. The section's entries follow.
struct SectionHeader {
    static constexpr std::uint8_t kMoreFollow = 0x90;
    static constexpr std::uint8_t kFinal = 0x91;

    std::uint8_t indicator;
    std::uint8_t platform;
    LittleEndian<std::uint16_t> entryCount;
    char identifier[28];
};
static_assert(sizeof(SectionHeader) == CBootCatalog::kEntrySize);

}  // namespace

int CBootCatalog::SpaceNeeded(unsigned int bufferSize) const {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(this);
    unsigned int used = offsetof(CBootCatalog, sections);
    while (used + kEntrySize <= bufferSize) {
        const auto& header = *reinterpret_cast<const SectionHeader*>(bytes + used);
        const bool isFinal = header.indicator == SectionHeader::kFinal;
        if (!isFinal && header.indicator != SectionHeader::kMoreFollow) return used;
        used += (1 + header.entryCount) * kEntrySize;
        if (isFinal && used <= bufferSize) return used;
    }
    return -1;
}

int CBootCatalog::size(unsigned int bufferSize) const {
    const int bytes = SpaceNeeded(bufferSize);
    return bytes < 0 ? -1 : bytes / kEntrySize;
}

}  // namespace vesk
