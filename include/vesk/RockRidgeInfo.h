#pragma once

#include <cstdint>
#include <ctime>

namespace vesk {

// The POSIX attributes of a file-tree item. Whatever it hands out belongs to it.
class CRockRidgeInfo {
public:
    // One step of a symbolic link's target.
    struct LinkComponent {
        enum Type : int { kText, kCurrent, kParent, kRoot, kVolumeRoot, kHost, kEnd };

        Type type = kEnd;
        int reserved = 0;
        const char* text = nullptr;  // Null counts as empty.
    };

    // The bytes of the type string of GetAlternateName.
    enum NameComponentType : char {
        kNameCurrent = 1,
        kNameParent = 2,
        kNameHost = 3,
        kNameText = 4,
    };

    // The indexes of GetTimeStamp. Bit `index` of GetTimeStampFlags says that the stamp exists.
    enum TimeStamp : int {
        kCreation,
        kModification,
        kAccess,
        kAttributeChange,
        kBackup,
        kExpiration,
        kEffective,
        kTimeStampCount,
    };
    // Flag: the stamps are recorded in the 17-byte form.
    static constexpr std::uint8_t kLongTimeStamps = 0x80;

    virtual ~CRockRidgeInfo() = default;

    // File type and permissions, as st_mode has them.
    virtual std::uint32_t GetMode() const = 0;
    virtual std::uint32_t GetUID() const = 0;
    virtual std::uint32_t GetGID() const = 0;
    // 0 unless the item is a device.
    virtual std::uint64_t GetDevice() const = 0;
    // An array that ends with kEnd; null unless the item is a symbolic link.
    virtual const LinkComponent* GetSymLinkComponents() const = 0;
    // The name, or null. `*types` gets a terminated string with one NameComponentType for each
    // component; the result holds the terminated texts of the kNameText ones, one after the other.
    virtual const char* GetAlternateName(const char** types) const = 0;
    virtual std::uint8_t GetTimeStampFlags() const = 0;
    // In the time zone of ISOInfoRec::gmtOffset. False if there is no such stamp.
    virtual bool GetTimeStamp(int index, std::tm* time) const = 0;
    // False unless the file is sparse.
    virtual bool GetSparseFileSize(long long* size) const = 0;
};

}  // namespace vesk
