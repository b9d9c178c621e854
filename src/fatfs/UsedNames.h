#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "fatfs/Records.h"

namespace vesk {

// The short names that one directory has given out or keeps for someone. On average every
// operation takes constant time, however many names are alike.
class CUsedNames {
public:
    // Keeps the name, unless it is taken, for the first who claims it.
    void Reserve(const ShortName& name);
    // Both are true if the name is now the caller's. Only Claim gets a reserved one.
    bool Claim(const ShortName& name) { return m_reserved.erase(name) > 0 || Take(name); }
    bool Take(const ShortName& name) { return m_used.insert(name).second; }
    // Takes the name with the lowest free suffix "~n". The base gives way to the suffix.
    ShortName TakeNumbered(const ShortName& name);

private:
    struct Hash {
        std::size_t operator()(const ShortName& name) const {
            return std::hash<std::string_view>()(name.Bytes());
        }
    };

    std::unordered_set<ShortName, Hash> m_used;  // The reserved ones too.
    std::unordered_set<ShortName, Hash> m_reserved;
    // A series is the names that differ only in a number of so many digits. Under the first name of
    // each stands the lowest number that may still be free.
    std::unordered_map<ShortName, int, Hash> m_nextNumbers;
};

}  // namespace vesk
