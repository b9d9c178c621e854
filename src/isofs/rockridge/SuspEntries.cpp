#include "isofs/rockridge/SuspEntries.h"

#include <algorithm>
#include <bit>

#include "common/Endian.h"
#include "isofs/DescriptorFields.h"
#include "vesk/RockRidgeInfo.h"

namespace vesk {

SuspEntry::SuspEntry(std::string_view signature) {
    constexpr std::uint8_t kVersion = 1;
    std::ranges::copy(signature, m_bytes.begin());
    m_bytes[kLengthOffset] = kHeaderSize;
    m_bytes[kLengthOffset + 1] = kVersion;
}

void SuspEntry::dump(unsigned char* destination) const {
    std::copy_n(m_bytes.begin(), length(), destination);
}

void SuspEntry::Put(const void* bytes, std::size_t size) {
    std::copy_n(static_cast<const unsigned char*>(bytes), size, m_bytes.begin() + length());
    m_bytes[kLengthOffset] += size;
}

void SuspEntry::PutNumber(std::uint32_t number) {
    const DoubleEndian<std::uint32_t> field = number;
    Put(&field, sizeof field);
}

SuspCE::SuspCE(std::uint32_t block, std::uint32_t offset, std::uint32_t length) : SuspEntry("CE") {
    for (const std::uint32_t number : {block, offset, length}) PutNumber(number);
}

SuspSP::SuspSP(std::uint8_t skip) : SuspEntry("SP") {
    constexpr std::string_view kCheckBytes = "\xBE\xEF";
    PutText(kCheckBytes);
    PutByte(skip);
}

SuspPD::SuspPD(int length) : SuspEntry("PD") {
    while (this->length() < length) PutByte(0);
}

SuspER::SuspER(std::string_view identifier, std::string_view descriptor, std::string_view source,
               std::uint8_t version)
    : SuspEntry("ER") {
    for (const std::string_view text : {identifier, descriptor, source}) PutByte(text.size());
    PutByte(version);
    for (const std::string_view text : {identifier, descriptor, source}) PutText(text);
}

SuspNM::SuspNM(std::string_view text, std::uint8_t flags) : SuspEntry("NM") {
    PutByte(flags);
    PutText(text);
}

SuspPX::SuspPX(std::uint32_t mode, std::uint32_t links, std::uint32_t uid, std::uint32_t gid)
    : SuspEntry("PX") {
    for (const std::uint32_t number : {mode, links, uid, gid}) PutNumber(number);
}

std::size_t SuspSL::GetComponentListSize(std::span<const SuspSL_Component> components) {
    std::size_t size = 0;
    for (const SuspSL_Component& component : components) {
        size += SuspSL_Component::kHeaderSize + component.GetLength();
    }
    return size;
}

SuspSL::SuspSL(std::span<const SuspSL_Component> components, std::uint8_t flags) : SuspEntry("SL") {
    PutByte(flags);
    for (const SuspSL_Component& component : components) {
        PutByte(component.flags);
        PutByte(component.GetLength());
        PutText(component.text);
    }
}

SuspPN::SuspPN(std::uint64_t device) : SuspEntry("PN") {
    PutNumber(device >> 32);
    PutNumber(static_cast<std::uint32_t>(device));
}

int SuspTF::dlentries(std::uint8_t flags) {
    return std::popcount(static_cast<std::uint8_t>(flags & ~CRockRidgeInfo::kLongTimeStamps));
}

int SuspTF::dllength(std::uint8_t flags) {
    return flags & CRockRidgeInfo::kLongTimeStamps ? kPVDTimeSize : sizeof(RecordingTime);
}

SuspTF::SuspTF(std::uint8_t flags, std::int8_t gmtOffset, const std::tm* times) : SuspEntry("TF") {
    PutByte(flags);
    for (const std::tm& time : std::span(times, dlentries(flags))) {
        if (dllength(flags) == kPVDTimeSize) {
            unsigned char stamp[kPVDTimeSize];
            PackPVDTime(stamp, time, gmtOffset);
            Put(stamp, sizeof stamp);
        } else {
            const RecordingTime stamp = RecordingTime::From(time, gmtOffset);
            Put(&stamp, sizeof stamp);
        }
    }
}

SuspSF::SuspSF(long long size) : SuspEntry("SF") { PutNumber(static_cast<std::uint32_t>(size)); }

}  // namespace vesk
