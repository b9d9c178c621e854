// The entries of SUSP 1.10 and RRIP 1991A, each made as the bytes that go on the disc.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

namespace vesk {

class SuspEntry {
public:
    static constexpr int kLongest = 255;
    static constexpr int kLengthOffset = 2;

    int length() const { return m_bytes[kLengthOffset]; }
    void dump(unsigned char* destination) const;

protected:
    static constexpr int kHeaderSize = 4;

    explicit SuspEntry(std::string_view signature);

    // Each adds to the end. The caller keeps the entry within kLongest.
    void Put(const void* bytes, std::size_t size);
    void PutByte(std::uint8_t byte) { Put(&byte, 1); }
    void PutText(std::string_view text) { Put(text.data(), text.size()); }
    void PutNumber(std::uint32_t number);

private:
    std::array<unsigned char, kLongest> m_bytes;
};

// Where the record's entries continue.
struct SuspCE : SuspEntry {
    static constexpr int kLength = 28;
    SuspCE(std::uint32_t block, std::uint32_t offset, std::uint32_t length);
};

// The volume uses SUSP, behind the first `skip` bytes of each system use area.
struct SuspSP : SuspEntry {
    explicit SuspSP(std::uint8_t skip);
};

// Padding of `length` bytes in all.
struct SuspPD : SuspEntry {
    explicit SuspPD(int length);
};

// The extension that the entries belong to.
struct SuspER : SuspEntry {
    SuspER(std::string_view identifier, std::string_view descriptor, std::string_view source,
           std::uint8_t version);
};

// A name, or a piece of it.
struct SuspNM : SuspEntry {
    enum Flags : std::uint8_t { kContinue = 1, kCurrent = 2, kParent = 4, kHost = 32 };
    static constexpr std::size_t kLongestText = 250;

    SuspNM(std::string_view text, std::uint8_t flags);
};

struct SuspPX : SuspEntry {
    SuspPX(std::uint32_t mode, std::uint32_t links, std::uint32_t uid, std::uint32_t gid);
};

// A step of a link's target, or a piece of one. The text is not owned.
struct SuspSL_Component {
    enum Flags : std::uint8_t {
        kContinue = 1,
        kCurrent = 2,
        kParent = 4,
        kRoot = 8,
        kVolumeRoot = 16,
        kHost = 32,
    };
    static constexpr std::size_t kHeaderSize = 2;
    static constexpr std::size_t kLongestText = 248;

    std::size_t GetLength() const { return text.size(); }

    std::string_view text;
    std::uint8_t flags;
};

// A link's target, or a part of it.
struct SuspSL : SuspEntry {
    enum Flags : std::uint8_t { kContinue = 1 };
    static constexpr std::size_t kLongestComponentList = 250;

    static std::size_t GetComponentListSize(std::span<const SuspSL_Component> components);
    SuspSL(std::span<const SuspSL_Component> components, std::uint8_t flags);
};

struct SuspPN : SuspEntry {
    explicit SuspPN(std::uint64_t device);
};

// `flags` as CRockRidgeInfo::GetTimeStampFlags has them, with one time for each stamp they name.
struct SuspTF : SuspEntry {
    static int dlentries(std::uint8_t flags);
    // The bytes of one stamp.
    static int dllength(std::uint8_t flags);
    SuspTF(std::uint8_t flags, std::int8_t gmtOffset, const std::tm* times);
};

// Holds the low 32 bits of a sparse file's size.
struct SuspSF : SuspEntry {
    explicit SuspSF(long long size);
};

}  // namespace vesk
