// Texts, names and dates in the forms that ISO 9660 records them in.
#pragma once

#include <cstdint>
#include <ctime>

#include "vesk/NameBuffer.h"

namespace vesk {

// Fills the field with the text, cut to fit, and spaces. Reads no more of the text than fits.
void CharCopy(char* field, const char* text, int length);

// Makes letters upper case and all that is no letter or digit '_'. Returns the length.
int NormalizeVolumeName(char* text);

// Fills the field with the name, which may be null, 16-bit spaces, and one or two zero bytes if
// there is room. Returns how many bytes of the name went in.
unsigned int copyJolietNameBuffer(unsigned char* field, const CFileSystemNameBuffer* name,
                                  unsigned int length);

// ECMA-119, 8.4.26.1. The offset is in quarters of an hour. Years end with 9999.
inline constexpr int kPVDTimeSize = 17;
void PackPVDTime(unsigned char* field, const std::tm& time, std::int8_t gmtOffset);

// ECMA-119, 9.1.5.
struct RecordingTime {
    // A time before 1900 or after 2155 becomes the nearest one that can be recorded.
    static RecordingTime From(const std::tm& time, std::int8_t gmtOffset);

    std::uint8_t yearsSince1900;
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
    std::int8_t gmtOffset;
};
static_assert(sizeof(RecordingTime) == 7);

}  // namespace vesk
