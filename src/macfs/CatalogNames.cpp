#include "macfs/CatalogNames.h"

#include <algorithm>
#include <bit>

#include "common/HostTree.h"
#include "common/text/CodePages.h"

namespace vesk {
namespace {

constexpr std::size_t kLongestUTF8Character = 4;

// The first `longest` bytes, less a UTF-8 character that would be left in half.
std::string_view CutName(std::string_view name, std::size_t longest) {
    if (name.size() <= longest) return name;
    for (std::size_t before = 0; before < kLongestUTF8Character; ++before) {
        // One leading bit continues a character; more start one of so many bytes.
        const std::size_t bits = std::countl_one<unsigned char>(name[longest - before]);
        if (bits != 1) return name.substr(0, bits > before ? longest - before : longest);
    }
    return name.substr(0, longest);
}

}  // namespace

// Mac OS Roman without regard to case, an accented letter behind its plain one.
// clang-format off
constexpr NameOrder kHFSNameOrder = {
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,  // 00
     16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  // 10
     32,  33,  34,  39,  40,  41,  42,  43,  46,  47,  48,  49,  50,  51,  52,  53,  // 20
     54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  // 30
     70,  71,  81,  82,  84,  85,  90,  91,  92,  93,  98,  99, 100, 101, 102, 104,  // 40
    113, 114, 115, 116, 118, 119, 124, 125, 126, 127, 129, 130, 131, 132, 133, 134,  // 50
     77,  71,  81,  82,  84,  85,  90,  91,  92,  93,  98,  99, 100, 101, 102, 104,  // 60
    113, 114, 115, 116, 118, 119, 124, 125, 126, 127, 129, 135, 136, 137, 138, 139,  // 70
     73,  75,  83,  86, 103, 105, 120,  78,  72,  79,  73,  74,  75,  83,  86,  87,  // 80
     88,  89,  94,  95,  96,  97, 103, 109, 110, 111, 105, 106, 121, 122, 123, 120,  // 90
    140, 141, 142, 143, 144, 145, 146, 117, 147, 148, 149, 150, 151, 152,  76, 107,  // A0
    153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163,  80, 112, 164,  76, 107,  // B0
    165, 166, 167, 168, 169, 170, 171,  37,  38, 172,  32,  72,  74, 106, 108, 108,  // C0
    173, 174,  35,  36,  44,  45, 175, 176, 128, 177, 178, 179, 180, 181, 182, 183,  // D0
    184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199,  // E0
    200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215,  // F0
};
// clang-format on

// HFS Plus folds to lower case. A byte above 0x7F is stored as a unit from 0xFF80 on, where there
// is nothing to fold.
constexpr NameOrder kHFSPlusNameOrder = [] {
    NameOrder order{};
    for (std::size_t byte = 0; byte < order.size(); ++byte) {
        order[byte] = byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
    }
    return order;
}();

int CompareNames(std::string_view left, std::string_view right, const NameOrder& order) {
    const auto rankOf = [&](unsigned char byte) -> int { return order[byte]; };
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (left[i] == right[i]) continue;
        if (const int difference = rankOf(left[i]) - rankOf(right[i])) return difference;
    }
    return static_cast<int>(left.size()) - static_cast<int>(right.size());
}

std::string CatalogNameOf(CFileSystemItem& item, std::size_t longest) {
    const CEntryName joliet(item, CFileSystemNameBuffer::kJoliet);
    const auto text = TextOfJolietName<char>(joliet.Buffer());

    std::string name(CutName(std::string_view(text, text.GetLength()), longest));
    // Linux and Mac OS X show a stored '/' as ':' again.
    std::ranges::replace(name, ':', '/');
    // The empty name is the key of the folder's thread.
    return name.empty() ? "_" : std::move(name);
}

std::string NumberedName(std::string_view name, unsigned int number, std::size_t longest) {
    const std::string suffix = '~' + std::to_string(number);
    return std::string(CutName(name, longest - suffix.size())) + suffix;
}

}  // namespace vesk
