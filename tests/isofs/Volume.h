// A look at the structures of an ISO 9660 image, by the standards' offsets and with none of the
// builder's code. Whatever finds a structure broken throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Bytes.h"

namespace vesk::test {

// The value of a field of 2 x `width` bytes that holds it in both byte orders.
std::uint32_t BothEndianAt(const Bytes& bytes, std::size_t offset, std::size_t width = 4);

struct Record {
    std::uint32_t Extent() const { return BothEndianAt(bytes, 2); }
    std::uint32_t Length() const { return BothEndianAt(bytes, 10); }
    int Flags() const { return LittleEndianAt(bytes, 25, 1); }
    bool IsDirectory() const { return Flags() & 2; }
    Bytes Name() const { return bytes.substr(33, LittleEndianAt(bytes, 32, 1)); }
    Bytes SystemUse() const { return bytes.substr(33 + (Name().size() | 1)); }

    Bytes bytes;
};

class Volume {
public:
    // Sectors of 2048 bytes.
    explicit Volume(Bytes track, std::uint32_t sessionStart = 0)
        : m_track(std::move(track)), m_start(sessionStart) {}

    std::uint32_t SectorCount() const;
    // By absolute sector number.
    Bytes Read(std::uint32_t sector, std::size_t size = 2048) const;
    Bytes Read(const Record& record) const { return Read(record.Extent(), record.Length()); }
    // By the number within the session.
    Bytes Sector(std::uint32_t index) const { return Read(m_start + index); }

    Record Root(std::uint32_t descriptor = 16) const {
        return {Sector(descriptor).substr(156, 34)};
    }
    // With "." and "..".
    std::vector<Record> List(const Record& directory) const;
    std::vector<Bytes> Names(const Record& directory) const;
    // The last record of that identifier in the primary descriptor's root.
    Record Find(const Bytes& name) const;
    // The SUSP entries behind the first `skip` bytes, with those of the continuation areas.
    std::vector<Bytes> Entries(const Record& record, std::size_t skip = 0) const;

    // Throws unless ".", ".." and both path tables agree with the tree of that descriptor.
    void CheckTree(std::uint32_t descriptor) const;

private:
    Bytes m_track;
    std::uint32_t m_start;
};

// "NM PX TF" for those three entries.
std::string Signatures(const std::vector<Bytes>& entries);

}  // namespace vesk::test
