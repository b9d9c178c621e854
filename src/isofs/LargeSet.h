#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

// A set of the positions from 0 to below a size, one bit each. No operation looks at or changes a
// position outside. Results of type int are 1 for success or a hit and 0 otherwise.
class LargeSet {
public:
    // The size is 0 if there is no memory.
    explicit LargeSet(std::int32_t size) { Resize(size); }

    // Keeps the members. After a failure the size is 0.
    int Resize(std::int32_t size);
    std::int32_t GetSize() const { return m_size; }

    void Clear() { ExclRange(0, m_size); }
    void Incl(std::int32_t position) { InclRange(position, 1); }
    void Excl(std::int32_t position) { ExclRange(position, 1); }
    void InclRange(std::int32_t from, std::int32_t count) { Assign(from, count, true); }
    void ExclRange(std::int32_t from, std::int32_t count) { Assign(from, count, false); }
    int In(std::int32_t position) const;

    // Moves `position` on to the first member among the next `window` positions. Without one it
    // stops behind the window or at the size, whichever comes first.
    int FindSet(std::int32_t& position, std::int32_t window) const;
    // Moves `position` on to the first one that is no member, or to the size.
    int FindClr(std::int32_t& position) const;

private:
    std::int32_t EndOfRun(std::int32_t from, std::int32_t count) const;
    void Assign(std::int32_t from, std::int32_t count, bool member);
    bool Find(std::int32_t& position, std::int32_t end, bool member) const;

    std::vector<std::uint8_t> m_bits;
    std::int32_t m_size = 0;
};

}  // namespace vesk
