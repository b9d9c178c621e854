// A map that gives a value to whole runs of numbers, such as sectors or the bytes of a file.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace vesk {

// The half-open range [begin, end).
template <typename T>
class Range {
public:
    Range() = default;
    constexpr explicit Range(T at) : Range(at, at) {}
    constexpr Range(T begin, T end) : m_begin(begin), m_end(end) {}

    constexpr T begin() const { return m_begin; }
    constexpr T end() const { return m_end; }
    constexpr bool empty() const { return m_end <= m_begin; }

    // The intersection; [0, 0) unless the two overlap.
    constexpr Range operator&(const Range& other) const {
        const Range common(std::max(m_begin, other.m_begin), std::min(m_end, other.m_end));
        return common.empty() ? Range(0) : common;
    }
    // The union; [0, 0) unless the two overlap or touch.
    constexpr Range operator|(const Range& other) const {
        if (m_end < other.m_begin || other.m_end < m_begin) return Range(0);
        return {std::min(m_begin, other.m_begin), std::max(m_end, other.m_end)};
    }
    constexpr Range& operator|=(const Range& other) { return *this = *this | other; }
    // Whether the range contains the value.
    constexpr bool operator&(T value) const { return m_begin <= value && value < m_end; }

    bool operator==(const Range&) const = default;

private:
    T m_begin;
    T m_end;
};

// Ranges that overlap are equivalent in this order, so an ordered look-up finds them.
template <typename R>
struct RangeCompare {
    constexpr bool operator()(const R& a, const R& b) const { return a.end() <= b.begin(); }
};

// No entry is empty, no two overlap, and two that touch never hold equal values. A change
// invalidates the iterators of the entries that it overlaps or touches, and no others.
template <typename R, typename V>
class RangeMap {
    using Entries = std::map<R, V, RangeCompare<R>>;

public:
    using value_type = typename Entries::value_type;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    bool empty() const { return m_entries.empty(); }

    // The entries that overlap the range.
    std::pair<iterator, iterator> equal_range(const R& range) {
        return Overlapping(m_entries, range);
    }
    std::pair<const_iterator, const_iterator> equal_range(const R& range) const {
        return Overlapping(m_entries, range);
    }

    // Gives the value to every point of the range and returns the entry that now covers it.
    // For an empty range the result is (end(), false).
    std::pair<iterator, bool> insert(value_type entry) {
        R range = entry.first;
        if (range.empty()) return {end(), false};
        erase(range);

        auto next = m_entries.lower_bound(range);
        if (next != begin()) Absorb(std::prev(next), range, entry.second);
        if (next != end()) next = Absorb(next, range, entry.second);
        return {m_entries.emplace_hint(next, range, std::move(entry.second)), true};
    }

    // Takes the value from every point of the range. False if none had one.
    bool erase(R range) {
        const auto [first, last] = equal_range(range);
        if (first == last) return false;

        const auto final = std::prev(last);
        const value_type head{R(first->first.begin(), range.begin()), first->second};
        const value_type tail{R(range.end(), final->first.end()), final->second};
        const auto next = m_entries.erase(first, last);
        if (!head.first.empty()) m_entries.insert(next, head);
        if (!tail.first.empty()) m_entries.insert(next, tail);
        return true;
    }

private:
    template <typename Map>
    static auto Overlapping(Map& entries, const R& range) {
        if (range.empty()) return std::pair(entries.end(), entries.end());
        return std::pair(entries.lower_bound(range), entries.upper_bound(range));
    }

    // Moves a neighbour that touches the range and holds the value into the range. Returns the
    // neighbour, or the entry behind it if it is gone.
    iterator Absorb(iterator neighbour, R& range, const V& value) {
        const R joined = range | neighbour->first;
        if (joined.empty() || !(neighbour->second == value)) return neighbour;
        range = joined;
        return m_entries.erase(neighbour);
    }

    Entries m_entries;
};

}  // namespace vesk
