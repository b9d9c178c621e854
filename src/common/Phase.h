#pragma once

#include "vesk/Progress.h"

namespace vesk {

// Keeps a phase of the progress object, which may be null, open for as long as it lives.
class CPhase {
public:
    CPhase(CProgress* progress, tag_Phase_t phase) : m_progress(progress) {
        if (m_progress) m_progress->StartPhase(phase);
    }
    CPhase(const CPhase&) = delete;
    CPhase& operator=(const CPhase&) = delete;
    ~CPhase() {
        if (m_progress) m_progress->EndPhase();
    }

private:
    CProgress* m_progress;
};

}  // namespace vesk
