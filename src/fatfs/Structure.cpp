/*
 * Links the pieces of a FAT image into a chain and works out their flags and byte positions. Each
 * structure remembers its position, which counts as valid only up to a mark in the shared cache. A
 * changed size or successor can lower that mark, and position queries raise it again.
 */
#include "fatfs/Structure.h"

#include "pal/DebugOut.h"
#include "vesk/TrackInfo.h"

namespace vesk {
namespace {

constexpr int kFlagsOfEveryStructure = 0b101;
constexpr int kFlagsPassedOn = 0b011;

CFSStructureImpl* AsImpl(IFSStructure* structure) {
    return static_cast<CFSStructureImpl*>(structure);
}

}  // namespace

int DumpZeros(IFSDumpInterface& sink, long long count) {
    static constexpr unsigned char kZeros[kSectorSize] = {};
    for (; count > 0; count -= kSectorSize) {
        if (int result = sink.DumpBuffer(kZeros, std::min<long long>(count, kSectorSize))) {
            return result;
        }
    }
    return 0;
}

long long SizeOfChain(IFSStructure* first) {
    long long size = 0;
    for (; first; first = first->GetNextStructure()) size += first->GetStructureSize();
    return size;
}

// Each structure's flags follow from its predecessor's. They are worked out forwards from the start
// of the chain, as asking back would take stack for every structure in front.
int CFSStructureImpl::GetStructureFlags() const {
    const CFSStructureImpl* first = this;
    while (first->m_previous) first = AsImpl(first->m_previous);

    int flags = kFlagsPassedOn;  // What stands in front of the first.
    for (const CFSStructureImpl* at = first;; at = AsImpl(at->m_next)) {
        // The start value 0b011 gives the first structure 0b101 | 0b011 = 0b111. That passes both
        // low bits on, so later ones get 0b111 too.
        const bool inherits = (flags & kFlagsPassedOn) == kFlagsPassedOn;
        flags = kFlagsOfEveryStructure | (inherits ? kFlagsPassedOn : 0);
        if (at == this) return flags;
    }
}

long long CFSStructureImpl::GetStructurePosition() {
    // Walks back to the nearest valid position or the first structure, then adds sizes forwards:
    // pieces of 512, 1024 and 2048 bytes start at 0, 512 and 1536.
    CFSStructureImpl* known = this;
    while (!known->HasValidPosition() && known->m_previous) known = AsImpl(known->m_previous);
    if (!known->m_previous) known->SetPosition(0);

    for (; known != this; known = AsImpl(known->m_next)) {
        AsImpl(known->m_next)->SetPosition(known->m_position + known->GetStructureSize());
    }
    return m_position;
}

void CFSStructureImpl::SetNextStructure(IFSStructure* next) {
    m_next = next;
    if (HasValidPosition()) m_cache->InvalidateFrom(m_position + GetStructureSize());
}

int CFSStructureImpl::InsertPaddingBytes(IFSDumpInterface& sink, long long count) {
    const int result = DumpZeros(sink, count);
    CDebugOut::DummyOut("Padded by %i Bytes, result was %s\n", count, result ? "ERROR" : "OK");
    return result;
}

void CFSStructureImpl::Invalidate() {
    // This structure's own position survives, as one equal to the mark is still valid. The check
    // keeps out a null cache and an unknown position, whose -1 would become the mark.
    if (HasValidPosition()) m_cache->InvalidateFrom(m_position);
}

long long CFSStructureImpl::CommitStructureSize(long long size) {
    if (size != m_size) Invalidate();
    return m_size = size;
}

void CFSStructureImpl::SetPosition(long long position) {
    m_position = position;
    if (m_cache) m_cache->ValidateUpTo(position);
}

}  // namespace vesk
