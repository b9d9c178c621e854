#include "host/image/Unicode.h"

#include <algorithm>
#include <bit>
#include <clocale>
#include <cwctype>

#include "pal/Characters.h"

namespace vesk {
namespace {

constexpr char32_t kLastCharacter = 0x10FFFF;

// UTF-8: the first character that takes two, three and four bytes.
constexpr char32_t kFirstOfLength[] = {0x80, 0x800, 0x10000};
constexpr int kContinuationBits = 6;

// UTF-16: a character from kFirstPaired on is a high and a low surrogate with ten bits each.
constexpr char32_t kFirstPaired = 0x10000;
constexpr char32_t kHighSurrogate = 0xD800;
constexpr char32_t kLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr int kSurrogateBits = 10;

constexpr char32_t LowBits(char32_t value, int count) { return value & ((1U << count) - 1); }

// Takes the first character off a text that is not empty.
char32_t TakeCharacter(std::string_view& bytes) {
    const unsigned char lead = bytes.front();
    bytes.remove_prefix(1);
    const int length = std::countl_one(lead);
    if (length < 2 || length > 4 || std::ssize(bytes) < length - 1) return lead;

    char32_t character = LowBits(lead, 7 - length);
    for (const unsigned char next : bytes.substr(0, length - 1)) {
        if (std::countl_one(next) != 1) return lead;
        character = character << kContinuationBits | LowBits(next, kContinuationBits);
    }
    const bool isSurrogate = character >= kHighSurrogate && character <= kLastSurrogate;
    if (LengthInUtf8(character) != length || isSurrogate || character > kLastCharacter) return lead;
    bytes.remove_prefix(length - 1);
    return character;
}

}  // namespace

std::u32string DecodeText(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) text += TakeCharacter(bytes);
    return text;
}

char32_t FoldCase(char32_t character) {
    if (character >= 'A' && character <= 'Z') return character - 'A' + 'a';
    if (character <= kLastAsciiCharacter) return character;

    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    // Without the tables, the safe answer is that any two such characters may be the same.
    if (!unicode) return kLastCharacter;
    return towlower_l(towupper_l(character, unicode), unicode);
}

int LengthInUtf8(char32_t character) {
    return 1 + std::ranges::count_if(kFirstOfLength,
                                     [&](char32_t first) { return character >= first; });
}

int LengthInUtf16(char32_t character) { return character < kFirstPaired ? 1 : 2; }

std::string EncodeUtf8(std::u32string_view text) {
    constexpr char32_t kContinuation = 0x80;
    std::string bytes;
    for (const char32_t character : text) {
        const int length = LengthInUtf8(character);
        if (length == 1) {
            bytes += static_cast<char>(character);
            continue;
        }
        // A lead byte has a 1 for each byte of the sequence, then a 0, then the highest bits.
        const char32_t lead = LowBits(0xFF00U >> length, 8);
        bytes += static_cast<char>(lead | character >> (kContinuationBits * (length - 1)));
        for (int rest = length - 2; rest >= 0; --rest) {
            const char32_t bits = character >> (kContinuationBits * rest);
            bytes += static_cast<char>(kContinuation | LowBits(bits, kContinuationBits));
        }
    }
    return bytes;
}

std::string EncodeUtf16BigEndian(std::u32string_view text) {
    std::string bytes;
    bytes.reserve(2 * text.size());
    const auto append = [&](char32_t unit) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit);
    };
    for (const char32_t character : text) {
        if (character < kFirstPaired) {
            append(character);
        } else {
            append(kHighSurrogate | (character - kFirstPaired) >> kSurrogateBits);
            append(kLowSurrogate | LowBits(character, kSurrogateBits));
        }
    }
    return bytes;
}

}  // namespace vesk
