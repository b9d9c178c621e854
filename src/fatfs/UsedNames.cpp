#include "fatfs/UsedNames.h"

#include <algorithm>
#include <string>

namespace vesk {
namespace {

ShortName WithSuffix(ShortName name, int number) {
    const std::string suffix = "~" + std::to_string(number);
    const auto lastPlace = name.base.end() - suffix.size();
    std::ranges::copy(suffix, std::find(name.base.begin(), lastPlace, ' '));
    return name;
}

}  // namespace

void CUsedNames::Reserve(const ShortName& name) {
    if (Take(name)) m_reserved.insert(name);
}

// No directory has names enough for a number that does not fit the base.
ShortName CUsedNames::TakeNumbered(const ShortName& name) {
    for (int first = 1;; first *= 10) {
        int& next = m_nextNumbers.try_emplace(WithSuffix(name, first), first).first->second;
        while (next < first * 10) {
            const ShortName candidate = WithSuffix(name, next++);
            if (Take(candidate)) return candidate;
        }
    }
}

}  // namespace vesk
