#include "isofs/boot/RootSector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace vesk {
namespace {

constexpr std::size_t kMaxMessageLength = 80;
constexpr char kMessageEnd[] = "\r\n\n";

struct Replacement {
    unsigned char latin1;
    unsigned char codePage437;
};

constexpr Replacement kReplacements[] = {
    {0xA3, 0x9C}, {0xA5, 0x9D}, {0xA7, 0x15}, {0xAB, 0xAE},
    {0xBB, 0xAF}, {0xBF, 0xA8},  // £ ¥ § « » ¿
    {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC7, 0x80}, {0xC9, 0x90},
    {0xD1, 0xA5}, {0xD6, 0x99},  // Ä Å Ç É Ñ Ö
    {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE0, 0x85}, {0xE1, 0xA0},
    {0xE2, 0x83}, {0xE4, 0x84},  // Ü ß à á â ä
    {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A},
    {0xE9, 0x82}, {0xEA, 0x88},  // å æ ç è é ê
    {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C}, {0xEF, 0x8B},
    {0xF1, 0xA4}, {0xF2, 0x95},                              // ì í î ï ñ ò
    {0xF3, 0xA2}, {0xF4, 0x93}, {0xF6, 0x94}, {0xFC, 0x81},  // ó ô ö ü
};

}  // namespace

CRootSector::CRootSector() : m_code(std::bit_cast<BootCode>(kBootCode)) {}

char* CRootSector::SetBootMessage(const char* message) {
    // The code shows the banner while the flag holds its first value, 0xAA.
    m_code.messageFlag = static_cast<std::uint8_t>(~m_code.messageFlag);
    const std::size_t length = message ? strnlen(message, kMaxMessageLength) : 0;
    std::ranges::copy(kMessageEnd, std::copy_n(message, length, m_code.message));
    return ConvertStringToBIOSChar(m_code.message);
}

char* CRootSector::ConvertStringToBIOSChar(char* text) {
    for (char* character = text; *character != '\0'; ++character) {
        const Replacement* found = std::ranges::find(
            kReplacements, static_cast<unsigned char>(*character), &Replacement::latin1);
        if (found != std::end(kReplacements)) *character = found->codePage437;
    }
    return text;
}

}  // namespace vesk
