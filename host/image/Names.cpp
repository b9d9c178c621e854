#include "host/image/Names.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "host/image/Unicode.h"

namespace vesk {
namespace {

constexpr char32_t kReplacement = '_';
// With its dot. Anything longer is part of the stem, which always keeps some room.
constexpr std::size_t kLongestExtension = 16;
constexpr std::u32string_view kLongestNumber = U"~9999999";

// What the 254 bytes of a directory record leave for the name beside their fixed part, the padding
// byte, the CD-XA field and the pointer to further Rock Ridge entries.
constexpr int kLongestISO1999Name = 254 - 33 - 1 - 14 - 28;

// Controls, and two codes that are no characters: FAT pads its long names with the last.
bool IsUnprintable(char32_t c) {
    return c < ' ' || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

char32_t LegalCharacter(char32_t c, const NameRules& rules) {
    if (rules.isISO9660) {
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : kReplacement;
    }
    const bool isIllegal = IsUnprintable(c) || std::ranges::count(rules.illegalCharacters, c) > 0;
    return isIllegal ? kReplacement : c;
}

// What is left of a name's length as characters are put in.
class CRoom {
public:
    CRoom(int units, int bytes) : m_units(units), m_bytes(bytes) {}

    // Uses room for the longest start of the text that fits, and gives that start.
    std::u32string_view Take(std::u32string_view text) {
        std::size_t count = 0;
        for (; count < text.size(); ++count) {
            m_units -= LengthInUtf16(text[count]);
            m_bytes -= LengthInUtf8(text[count]);
            if (m_units < 0 || m_bytes < 0) break;
        }
        return text.substr(0, count);
    }

private:
    int m_units;
    int m_bytes;
};

// The entry's name with legal characters, cut to fit around the number.
std::u32string LegalName(const NamedEntry& entry, std::u32string_view number,
                         const NameRules& rules) {
    const std::u32string_view whole = entry.name;
    std::size_t dot = whole.rfind('.');
    const bool hasExtension = !entry.isFolder && dot != whole.npos && dot > 0 &&
                              dot + 1 < whole.size() && whole.size() - dot <= kLongestExtension;
    if (!hasExtension) dot = whole.size();

    std::u32string name(whole);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != dot) name[i] = LegalCharacter(name[i], rules);
    }
    CRoom room(rules.mostUtf16Units, rules.mostUtf8Bytes);
    room.Take(number);
    room.Take(std::u32string_view(name).substr(dot));
    const std::size_t stemLength = room.Take(std::u32string_view(name).substr(0, dot)).size();
    name.replace(stemLength, dot - stemLength, number);

    if (!rules.mayEndInDotOrSpace && (name.ends_with('.') || name.ends_with(' '))) {
        name.back() = kReplacement;
    }
    return name;
}

// FNV-1a. Names are told apart by this alone: should two ever share it, one gets a needless number.
std::uint64_t KeyOf(std::u32string_view name) {
    constexpr std::uint64_t kOffsetBasis = 0xCBF29CE484222325;
    constexpr std::uint64_t kPrime = 0x100000001B3;
    std::uint64_t key = kOffsetBasis;
    for (const char32_t character : name) key = (key ^ FoldCase(character)) * kPrime;
    return key;
}

std::u32string NumberText(unsigned int number, const NameRules& rules) {
    return DecodeText((rules.isISO9660 ? "_" : "~") + std::to_string(number));
}

}  // namespace

NameRules LongNameRules(const ImageOptions& options) {
    if (options.format == ImageFormat::kHFS) {
        return {.illegalCharacters = U":", .mayEndInDotOrSpace = true, .mostUtf16Units = 255};
    }
    if (options.format == ImageFormat::kFAT) {
        return {.illegalCharacters = U"\"*/:<>?\\|", .mostUtf16Units = 255};
    }
    return {.illegalCharacters = U"*/:;?\\",
            .mostUtf16Units = 64,
            .mostUtf8Bytes = options.iso1999 ? kLongestISO1999Name : INT_MAX};
}

NameRules LabelRules(const ImageOptions& options) {
    NameRules rules = LongNameRules(options);
    if (options.format == ImageFormat::kFAT) rules.illegalCharacters = U"\"*./:<>?\\|";
    return rules;
}

std::vector<std::u32string> MakeUniqueNames(std::span<const NamedEntry> entries,
                                            const NameRules& rules) {
    std::vector<std::u32string> names;
    std::unordered_set<std::uint64_t> taken(entries.size());
    std::vector<std::size_t> waiting;
    names.reserve(entries.size());
    for (const NamedEntry& entry : entries) {
        const std::u32string& name = names.emplace_back(LegalName(entry, {}, rules));
        const bool isIntact = std::ranges::equal(name, entry.name, {}, FoldCase, FoldCase);
        if (!isIntact || !taken.insert(KeyOf(name)).second) waiting.push_back(names.size() - 1);
    }

    // Names whose numbered forms could meet count on from one another, so no number is tried twice.
    std::unordered_map<std::uint64_t, unsigned int> lastNumbers;
    for (const std::size_t i : waiting) {
        while (!taken.insert(KeyOf(names[i])).second) {
            unsigned int& number = lastNumbers[KeyOf(LegalName(entries[i], kLongestNumber, rules))];
            names[i] = LegalName(entries[i], NumberText(++number, rules), rules);
        }
    }
    return names;
}

std::u32string MakeLabel(std::u32string_view text, const NameRules& rules, int mostUtf16Units) {
    std::u32string label(CRoom(mostUtf16Units, INT_MAX).Take(text));
    for (char32_t& character : label) character = LegalCharacter(character, rules);
    return label;
}

}  // namespace vesk
