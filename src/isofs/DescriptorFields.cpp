/*
 * Fills fixed-width name and time fields. Names are cut or padded to the width, and years that a
 * format cannot hold are brought into its range. Nothing here reports an error, so the caller must
 * supply fields of full width.
 */
#include "isofs/DescriptorFields.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "common/HostTree.h"
#include "isofs/NameBuffers.h"
#include "vesk/VolumeInfo.h"

namespace vesk {

void CharCopy(char* field, const char* text, int length) {
    char* end = std::copy_n(text, strnlen(text, length), field);
    std::fill(end, field + length, ' ');
}

int NormalizeVolumeName(char* text) {
    int length = 0;
    for (; text[length]; ++length) {
        // The ctype functions are undefined for negative values, which a plain char may have. "My
        // Disc-1" becomes "MY_DISC_1".
        const auto byte = static_cast<unsigned char>(text[length]);
        text[length] = std::isalnum(byte) ? std::toupper(byte) : '_';
    }
    return length;
}

unsigned int copyJolietNameBuffer(unsigned char* field, const CFileSystemNameBuffer* name,
                                  unsigned int length) {
    const CJolietFileSystemNameConstant space(' ');
    const auto bytes = BytesOfName(name);
    const unsigned int copied = std::min<std::size_t>(bytes.size(), length);

    unsigned char* at = std::copy_n(bytes.begin(), copied, field);
    unsigned char* const end = field + length;
    // The strict comparison leaves the end to the zeros: with a two-byte space, a 4-byte name in a
    // 10-byte field gets two spaces, then two zero bytes.
    while (end - at > static_cast<int>(space.size())) {
        at = std::copy_n(space.begin(), space.size(), at);
    }
    std::fill(at, end, 0);
    return copied;
}

void PackPVDTime(unsigned char* field, const std::tm& time, std::int8_t gmtOffset) {
    constexpr int kDigits = kPVDTimeSize - 1;
    constexpr int kFirstYear = 1 - 1900;
    constexpr int kLastYear = 9999 - 1900;

    // These zeros are the whole result for an unspecified time, and otherwise the leading zeros of
    // a short year.
    std::fill_n(field, kDigits, '0');
    field[kDigits] = 0;
    if (IsUnspecified(time)) return;

    std::tm recordable = time;
    // A five-digit year would overflow the 16 digits, so 12000 is recorded as 9999 with its month
    // and day unchanged.
    recordable.tm_year = std::clamp(time.tm_year, kFirstYear, kLastYear);
    char text[kDigits + 1];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d%H%M%S00", &recordable);
    // A year before 1000 comes without its leading zeros.
    std::copy_n(text, length, field + kDigits - length);
    field[kDigits] = gmtOffset;
}

RecordingTime RecordingTime::From(const std::tm& time, std::int8_t gmtOffset) {
    constexpr std::uint8_t kLastYear = std::numeric_limits<std::uint8_t>::max();
    // The year is one byte counted from 1900, so 2024 is stored as 124. Times outside 1900 to 2155
    // become the first or last moment of that range, which keeps them from wrapping round.
    if (time.tm_year < 0) return {0, 1, 1, 0, 0, 0, gmtOffset};
    if (time.tm_year > kLastYear) return {kLastYear, 12, 31, 23, 59, 59, gmtOffset};

    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    return {byte(time.tm_year), byte(time.tm_mon + 1), byte(time.tm_mday), byte(time.tm_hour),
            byte(time.tm_min),  byte(time.tm_sec),     gmtOffset};
}

}  // namespace vesk
