#include "support/Bytes.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace vesk::test {

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    std::uint64_t state = (seed + 1ULL) * 0x9E3779B97F4A7C15;
    Bytes bytes(size + sizeof state, '\0');
    for (std::size_t i = 0; i < size; i += sizeof state) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(&bytes[i], &state, sizeof state);
    }
    bytes.resize(size);
    return bytes;
}

Bytes Hex(std::string_view digits) {
    Bytes bytes;
    std::istringstream in{std::string(digits)};
    for (std::string field; in >> field;) {
        for (std::size_t at = 0; at < field.size(); at += 2) {
            bytes += static_cast<char>(std::stoi(field.substr(at, 2), nullptr, 16));
        }
    }
    return bytes;
}

std::uint64_t BigEndianAt(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | std::uint8_t(bytes.at(offset + i));
    return value;
}

std::uint64_t LittleEndianAt(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | std::uint8_t(bytes.at(offset + i));
    return value;
}

bool IsAllZero(std::string_view bytes) { return bytes.find_first_not_of('\0') == bytes.npos; }

testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " are expected; the first difference is at "
           << std::ranges::mismatch(actual, expected).in1 - actual.begin();
}

}  // namespace vesk::test
