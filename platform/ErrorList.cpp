#include <map>
#include <mutex>
#include <vector>

#include "vesk/Error.h"

namespace vesk {

struct CVeskErrorList::Entries {
    std::mutex mutex;
    std::map<unsigned int, CErrorClone> byPosition;
    unsigned int lastPosition = 0;
};

CVeskErrorList::CVeskErrorList() : m_entries(std::make_unique<Entries>()) {}

CVeskErrorList::~CVeskErrorList() = default;

void CVeskErrorList::AddError(const CErrorClone& error) {
    const std::lock_guard lock(m_entries->mutex);
    m_entries->byPosition.emplace(++m_entries->lastPosition, error);
}

void CVeskErrorList::CopyErrorsTo(CVeskErrorList& destination, ErrorListPos* after,
                                  ErrorListPos* last) const {
    // Collected first, so that no thread ever holds the locks of two lists.
    std::vector<CErrorClone> errors;
    {
        const std::lock_guard lock(m_entries->mutex);
        const auto& entries = m_entries->byPosition;
        const unsigned int end = last && last->IsOK() ? *last : m_entries->lastPosition;
        for (auto entry = entries.upper_bound(after ? *after : ErrorListPos());
             entry != entries.end() && entry->first <= end; ++entry) {
            errors.push_back(entry->second);
            if (after) *after = ErrorListPos(entry->first);
        }
    }
    for (const CErrorClone& error : errors) destination.AddError(error);
}

ErrorListPos CVeskErrorList::GetFirst() const { return GetNext(ErrorListPos()); }

ErrorListPos CVeskErrorList::GetNext(const ErrorListPos& position) const {
    const std::lock_guard lock(m_entries->mutex);
    const auto next = m_entries->byPosition.upper_bound(position);
    return next == m_entries->byPosition.end() ? ErrorListPos() : ErrorListPos(next->first);
}

int CVeskErrorList::GetError(CErrorClone& error, const ErrorListPos& position) const {
    const std::lock_guard lock(m_entries->mutex);
    const auto found = m_entries->byPosition.find(position);
    if (found == m_entries->byPosition.end()) return 0;
    error = found->second;
    return 1;
}

void CVeskErrorList::ClearErrors() {
    const std::lock_guard lock(m_entries->mutex);
    m_entries->byPosition.clear();
}

void ERRAdd(const IVeskError& error) { ERRMyList().AddError(CErrorClone(error)); }

}  // namespace vesk
