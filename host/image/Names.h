// Making the names of a folder legal and unique in each naming system.
#pragma once

#include <climits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/image/ImageCommand.h"

namespace vesk {

struct NameRules {
    // ISO 9660 level 2: capitals, digits and '_', with a dot before a file's extension only.
    bool isISO9660 = false;
    // Each becomes '_', as control characters always do.
    std::u32string_view illegalCharacters = {};
    // Readers on PCs drop a dot or a space from the end of a name.
    bool mayEndInDotOrSpace = false;
    int mostUtf16Units = 0;
    int mostUtf8Bytes = INT_MAX;
};

inline constexpr NameRules kISONameRules{.isISO9660 = true, .mostUtf16Units = 30};
// For the names that items give as Joliet names, which HFS and FAT use as well.
NameRules LongNameRules(const ImageOptions& options);

// For the volume's label. FAT would drop a label's text from its last dot, as from a short name's
// extension, so there each dot is '_' too.
NameRules LabelRules(const ImageOptions& options);

struct NamedEntry {
    std::u32string name;
    bool isFolder = false;
};

// A legal name for each entry, no two of them the same when case is ignored. A name that is legal
// as it stands gives way only to an earlier one of that kind. The others keep their extension, and
// get a number before it if they need one. Takes linear time.
std::vector<std::u32string> MakeUniqueNames(std::span<const NamedEntry> entries,
                                            const NameRules& rules);

// The start of the text, with legal characters only.
std::u32string MakeLabel(std::u32string_view text, const NameRules& rules, int mostUtf16Units);

}  // namespace vesk
