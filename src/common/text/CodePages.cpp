#include "common/text/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/text/Surrogates.h"
#include "pal/DebugOut.h"
#include "pal/PortableSystem.h"

namespace vesk {

namespace {

using WideString = CBasicString<unsigned short>;

constexpr const char* kWideCharacterSet = "WCHAR_T";
constexpr const char* kLocaleCharacterSet = "";
constexpr const char* kFallbackCharacterSets[] = {
    "UTF-8",      "EUC-JP",      "EUC-KR", "EUC-TW", "ISO-8859-1", "ISO-8859-15", "ISO-8859-2",
    "ISO-8859-8", "ISO-8859-13", "SJIS",   "KOI8-R", "KOI8-U",     "KOI8-T",      "TIS-620",
    "ISO-8859-9", "BIG-5",       "GBK",    "GB2312", "GB18030",    "ISO-8859-5",  "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-14", "CP1251", "CP1255", "TCVN5712-1", "PT154"};

constexpr std::size_t kMostBytesPerCharacter = 4;
constexpr wchar_t kLastCharacter = 0x10FFFF;
constexpr char kReplacement = '_';

std::wstring JoinSurrogates(const unsigned short* text) {
    std::wstring characters;
    for (; *text; ++text) {
        if (StartsWithPair(text)) {
            const int high = *text++ & kSurrogateMask;
            characters.push_back(kFirstPaired +
                                 (high << kSurrogateBits | (*text & kSurrogateMask)));
        } else {
            characters.push_back(*text);
        }
    }
    return characters;
}

WideString SplitIntoSurrogates(std::wstring_view characters) {
    WideString text;
    unsigned short* unit = text.GetBuffer(2 * static_cast<int>(characters.size()));
    for (const char32_t character : characters) {
        if (character < kFirstPaired) {
            *unit++ = character;
        } else {
            *unit++ = kHighSurrogate | (character - kFirstPaired) >> kSurrogateBits;
            *unit++ = kLowSurrogate | (character & kSurrogateMask);
        }
    }
    text.ReleaseBuffer();
    return text;
}

void ReplaceLoneSurrogates(unsigned short* text) {
    for (; *text; ++text) {
        if (StartsWithPair(text)) {
            ++text;
        } else if (IsSurrogate(*text)) {
            *text = kReplacement;
        }
    }
}

// Such a text is the same in every character set, and most names are: they need no iconv.
template <typename T>
bool IsAscii(const CBasicString<T>& text) {
    const T* units = text;
    return std::all_of(units, units + text.GetLength(),
                       [](std::make_unsigned_t<T> unit) { return unit <= kLastAsciiCharacter; });
}

// Nothing unless the whole input converts, into at most `room` units.
template <typename To, typename From>
std::optional<std::basic_string<To>> Recode(const char* toSet, const char* fromSet,
                                            std::basic_string_view<From> input, std::size_t room) {
    constexpr auto kFailed = static_cast<std::size_t>(-1);
    iconv_t opened = iconv_open(toSet, fromSet);
    if (reinterpret_cast<std::intptr_t>(opened) == -1) return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> converter(opened, iconv_close);

    std::basic_string<To> output(room, To{});
    char* in = reinterpret_cast<char*>(const_cast<From*>(input.data()));
    char* out = reinterpret_cast<char*>(output.data());
    std::size_t inLeft = input.size() * sizeof(From);
    std::size_t outLeft = room * sizeof(To);
    if (iconv(converter.get(), &in, &inLeft, &out, &outLeft) == kFailed) return std::nullopt;
    // Some character sets hold the last letter back in case an accent follows.
    if (iconv(converter.get(), nullptr, nullptr, &out, &outLeft) == kFailed) return std::nullopt;
    output.resize(room - outLeft / sizeof(To));
    return output;
}

std::optional<CBasicString<char>> Encode(const char* characterSet, std::wstring_view characters) {
    const auto bytes = Recode<char>(characterSet, kWideCharacterSet, characters,
                                    characters.size() * kMostBytesPerCharacter);
    if (!bytes) return std::nullopt;
    CDebugOut::DummyOut("Output buffer: %s\n", bytes->c_str());
    return bytes->c_str();
}

std::optional<WideString> Decode(const char* characterSet, std::string_view bytes) {
    const auto characters = Recode<wchar_t>(kWideCharacterSet, characterSet, bytes, bytes.size());
    // The system's UTF-8 reaches further than 16-bit text does.
    const auto isTooHigh = [](wchar_t character) { return character > kLastCharacter; };
    if (!characters || std::ranges::any_of(*characters, isTooHigh)) return std::nullopt;
    return SplitIntoSurrogates(*characters);
}

template <typename Attempt>
auto InFirstFittingCharacterSet(Attempt attempt) -> decltype(attempt("")) {
    if (auto result = attempt(kLocaleCharacterSet)) return result;
    CDebugOut::DummyOut("Trying other codepages...\n");
    for (const char* characterSet : kFallbackCharacterSets) {
        if (auto result = attempt(characterSet)) return result;
    }
    return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<CBasicString<char>> TryNarrow(const WideString& text) {
    if (IsAscii(text)) return CopyUnits<char, unsigned short>(text, kWholeText);
    const std::wstring characters = JoinSurrogates(text);
    return InFirstFittingCharacterSet([&](const char* set) { return Encode(set, characters); });
}

std::optional<WideString> TryWiden(const CBasicString<char>& text) {
    if (IsAscii(text)) return CopyUnits<unsigned short, char>(text, kWholeText);
    const std::string_view bytes(text, text.GetLength());
    return InFirstFittingCharacterSet([&](const char* set) { return Decode(set, bytes); });
}

CBasicString<char> Narrow(WideString text) {
    // One stray half would reduce the whole name to low bytes.
    ReplaceLoneSurrogates(text.GetBuffer(0));
    if (const auto bytes = TryNarrow(text)) return *bytes;
    CBasicString<char> lowBytes = CopyUnits<char, unsigned short>(text, kWholeText);
    char* first = lowBytes.GetBuffer(0);
    std::replace(first, first + lowBytes.GetLength(), '\0', kReplacement);
    return lowBytes;
}

WideString Widen(const CBasicString<char>& text) {
    if (const auto units = TryWiden(text)) return *units;
    return CopyUnits<unsigned short, char>(text, kWholeText);
}

}  // namespace detail

int WideCharToMultiByte(unsigned int /*codePage*/, unsigned long /*flags*/,
                        const unsigned short* source, int count, char* destination, int capacity,
                        const char* /*defaultChar*/, int* /*usedDefault*/) {
    const bool hasRoom = destination && capacity > 0;
    if (hasRoom) destination[0] = '\0';
    const auto text = detail::TryNarrow(detail::CopyUnits<unsigned short>(source, count));
    if (!source || !text) return 0;
    if (hasRoom) {
        std::fill_n(destination, capacity, '\0');
        UnicodeStrCpy<char>(destination, *text, capacity - 1);
    }
    return text->GetLength() + 1;
}

int MultiByteToWideChar(unsigned int /*codePage*/, unsigned long /*flags*/, const char* source,
                        int count, unsigned short* destination, int capacity) {
    const auto text = detail::TryWiden(detail::CopyUnits<char>(source, count));
    if (!source || !text) return 0;
    if (destination && capacity > 0) {
        UnicodeStrCpy<unsigned short>(destination, *text, capacity - 1);
    }
    return text->GetLength() + 1;
}

unsigned long GetLastConversionError() { return CPortableSystem::GetLastError(); }

CBasicString<char> AsciiTextOfJolietName(const CFileSystemNameBuffer* name, char replacement) {
    const WideString units = TextOfJolietName<unsigned short>(name);
    return EncodeBytes(JoinSurrogates(units), kLastAsciiCharacter, replacement).c_str();
}

}  // namespace vesk
