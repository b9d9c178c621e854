/*
 * Takes an image apart on its own terms and throws at the first thing that breaks the format, so
 * tests can rely on whatever it returns. Reads of sectors go through one bounds check against the
 * track, whose first sector has the number m_start. Directories are split into records, records
 * into their system use entries, and CheckTree joins both levels by walking a whole tree and
 * rebuilding its path tables for comparison.
 */
#include "isofs/Volume.h"

#include <algorithm>
#include <stdexcept>

namespace vesk::test {
namespace {

constexpr std::size_t kSector = 2048;

void Require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

// The bytes are gathered from the lowest up and turned round for big-endian: 0x1234 in two bytes
// gives 34 12 or 12 34. The width must not exceed 4, the size of the value.
Bytes Number(std::uint32_t value, int width, bool bigEndian) {
    Bytes bytes;
    for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> 8 * i);
    if (bigEndian) std::ranges::reverse(bytes);
    return bytes;
}

}  // namespace

// The width is that of one half, so the big-endian copy is expected directly behind the
// little-endian one.
std::uint32_t BothEndianAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
    const std::uint64_t value = LittleEndianAt(bytes, offset, width);
    Require(value == BigEndianAt(bytes, offset + width, width), "the two byte orders differ");
    return value;
}

std::uint32_t Volume::SectorCount() const { return m_track.size() / kSector; }

Bytes Volume::Read(std::uint32_t sector, std::size_t size) const {
    // The start is compared first because the unsigned subtraction would wrap below it.
    // Multiplying in 64 bits keeps large sector numbers from overflowing.
    Require(
        sector >= m_start && (sector - m_start) * std::uint64_t{kSector} + size <= m_track.size(),
        "outside the track");
    return m_track.substr((sector - m_start) * kSector, size);
}

std::vector<Record> Volume::List(const Record& directory) const {
    const Bytes bytes = Read(directory);
    std::vector<Record> records;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = LittleEndianAt(bytes, at, 1);
        // A record may not cross a sector's end. A length of zero at byte 2000 means that the
        // remaining 48 bytes are padding and the next record starts at 2048.
        const std::size_t room = kSector - at % kSector;
        if (length == 0) {
            Require(IsAllZero(bytes.substr(at, room)), "bytes behind a sector's last record");
        } else {
            Require(length % 2 == 0 && length >= 34 && length <= room, "a record's length");
            records.push_back({bytes.substr(at, length)});
        }
        at += length == 0 ? room : length;
    }
    return records;
}

std::vector<Bytes> Volume::Names(const Record& directory) const {
    std::vector<Bytes> names;
    for (const Record& record : List(directory)) names.push_back(record.Name());
    // The directory must have its two dot records, which are left out here.
    return {names.begin() + 2, names.end()};
}

Record Volume::Find(const Bytes& name) const {
    const std::vector<Record> records = List(Root());
    // The search runs from the back, so of several records with one name the last is found.
    const auto found = std::ranges::find(records.rbegin(), records.rend(), name, &Record::Name);
    Require(found != records.rend(), "no such record");
    return *found;
}

std::vector<Bytes> Volume::Entries(const Record& record, std::size_t skip) const {
    std::vector<Bytes> entries;
    for (Bytes area = record.SystemUse().substr(skip); area.size() >= 4;) {
        const std::size_t length = LittleEndianAt(area, 2, 1);
        Require(length >= 4 && length <= area.size() && area[3] == 1, "an entry's header");
        // The entry is a copy, so it stays whole when the area is cut below.
        const Bytes& entry = entries.emplace_back(area.substr(0, length));
        area.erase(0, length);
        if (!entry.starts_with("CE")) continue;

        const std::uint32_t offset = BothEndianAt(entry, 12);
        const std::uint32_t size = BothEndianAt(entry, 20);
        // A CE must be the last entry of its area, with at most one byte of padding behind it. The
        // area it names must end within its sector, and a further CE in there is followed in the
        // same way.
        Require(area.size() <= 1 && offset + size <= kSector, "a continuation area's place");
        area = Read(BothEndianAt(entry, 4)).substr(offset, size);
    }
    return entries;
}

void Volume::CheckTree(std::uint32_t descriptor) const {
    struct Node {
        Record record;
        std::size_t parent;
    };
    std::vector<Node> nodes{{Root(descriptor), 0}};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // These are copies because push_back below may move the nodes. The list grows while it is
        // walked, which puts the tree in order level by level, as the path tables need it.
        const Record self = nodes[i].record;
        const Record parent = nodes[nodes[i].parent].record;
        const std::vector<Record> records = List(self);
        // The root is its own parent, but its second record is expected to give a length of one
        // sector, however long the root is.
        Require(records.at(0).Extent() == self.Extent() && records[0].Length() == self.Length() &&
                    records.at(1).Extent() == parent.Extent() &&
                    records[1].Length() == (i == 0 ? kSector : parent.Length()),
                "the first two records of a directory");
        for (std::size_t k = 2; k < records.size(); ++k) {
            if (records[k].IsDirectory()) nodes.push_back({records[k], i});
        }
    }

    const Bytes fields = Sector(descriptor);
    for (const bool big : {false, true}) {
        Bytes table;
        for (const auto& [record, parent] : nodes) {
            // The first two bytes are the name's length and a zero, so they are the same in both
            // tables. Parents are numbered from 1. A name of four bytes makes an entry of 12, and
            // odd entries are padded.
            table += Number(record.Name().size(), 2, false) + Number(record.Extent(), 4, big) +
                     Number(parent + 1, 2, big) + record.Name();
            table.resize(table.size() + table.size() % 2);
        }
        const auto start = big ? BigEndianAt(fields, 148, 4) : LittleEndianAt(fields, 140, 4);
        Require(Read(start, BothEndianAt(fields, 132)) == table, "a path table");
    }
}

std::string Signatures(const std::vector<Bytes>& entries) {
    std::string signatures;
    for (const Bytes& entry : entries) {
        // The names are joined by single spaces, as in "CE NM PX", and an empty list gives an
        // empty string.
        signatures += (signatures.empty() ? "" : " ") + entry.substr(0, 2);
    }
    return signatures;
}

}  // namespace vesk::test
