// The names in a catalog: how they are made from the host's, and how they are ordered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vesk/FileItem.h"

namespace vesk {

// The rank of each byte. Readers search a catalog in this order and find nothing that stands
// elsewhere; to them bytes of one rank are the same.
using NameOrder = std::array<std::uint8_t, 256>;
extern const NameOrder kHFSNameOrder;
extern const NameOrder kHFSPlusNameOrder;

// Below, equal to or above 0. A name comes before a longer one that begins with it.
int CompareNames(std::string_view left, std::string_view right, const NameOrder& order);

// The item's Joliet name as 8-bit text of 1 to `longest` bytes, without the path separator ':'.
std::string CatalogNameOf(CFileSystemItem& item, std::size_t longest);

// The name with "~number" at its end, in at most `longest` bytes.
std::string NumberedName(std::string_view name, unsigned int number, std::size_t longest);
// So many of its first bytes a name keeps, whatever its number.
inline constexpr std::size_t kBytesKeptByNumbering = 16;

}  // namespace vesk
