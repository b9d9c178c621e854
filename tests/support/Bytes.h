#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::test {

// Files and images. A string, so that a text is its own bytes.
using Bytes = std::string;

// Bytes without a period, the same for the same seed in every build.
Bytes RandomBytes(std::size_t size, std::uint32_t seed = 1);

// The bytes of a text such as "04 03 ff" or "0403 ff".
Bytes Hex(std::string_view digits);

template <typename Record>
Bytes BytesOf(const Record& record) {
    return Bytes(reinterpret_cast<const char*>(&record), sizeof record);
}

// The number in `width` bytes at `offset`.
std::uint64_t BigEndianAt(std::string_view bytes, std::size_t offset, std::size_t width);
std::uint64_t LittleEndianAt(std::string_view bytes, std::size_t offset, std::size_t width);

bool IsAllZero(std::string_view bytes);

// Names the first difference and does not print the bytes.
testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

}  // namespace vesk::test
