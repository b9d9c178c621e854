#include "isofs/virtualfiles/PatchPFile.h"

#include <algorithm>
#include <new>

#include "isofs/RangeMap.h"
#include "isofs/virtualfiles/VirtualFile.h"

namespace vesk {
namespace {

// The buffer holds the bytes `held` of the file.
void Apply(const CPatch& patch, Range<long long> held, unsigned char* buffer) {
    long long offset = 0;
    unsigned long count = 0;
    const unsigned char* bytes = patch.GetPatch(&offset, &count);
    const Range<long long> common = held & Range<long long>(offset, offset + count);
    if (common.empty()) return;
    std::copy(bytes + (common.begin() - offset), bytes + (common.end() - offset),
              buffer + (common.begin() - held.begin()));
}

}  // namespace

CPatch::CPatch(long long offset, const unsigned char* data, unsigned long count)
    : m_offset(offset) {
    try {
        m_bytes.assign(data, data + count);
    } catch (const std::bad_alloc&) {
        throw EX_PATCH();
    }
}

CPatch::CPatch(const CPatch& other)
    : CPatch(other.m_offset, other.m_bytes.data(), other.m_bytes.size()) {}

const unsigned char* CPatch::GetPatch(long long* offset, unsigned long* count) const {
    *offset = m_offset;
    *count = m_bytes.size();
    return m_bytes.data();
}

CPatchPFile::CPatchPFile(const CPatchPFile& other)
    : PFile(other), m_clonedBase(other.m_base->Clone()), m_base(m_clonedBase.get()) {
    if (!m_base) throw CPatch::EX_PATCH();
    for (const CPatch& patch : other.m_patches) {
        long long offset = 0;
        unsigned long count = 0;
        const unsigned char* bytes = patch.GetPatch(&offset, &count);
        if (!AddPatch(offset, bytes, count)) throw CPatch::EX_PATCH();
    }
}

int CPatchPFile::AddPatch(long long offset, const unsigned char* data, unsigned long count) {
    try {
        m_patches.emplace_back(offset, data, count);
        return 1;
    } catch (const CPatch::EX_PATCH&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

PFile* CPatchPFile::Clone() {
    try {
        return new CPatchPFile(*this);
    } catch (const CPatch::EX_PATCH&) {
        return nullptr;
    }
}

int CPatchPFile::Write(void* /*data*/, unsigned long /*length*/, unsigned long* written) {
    *written = 0;
    return kRefused;
}

int CPatchPFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    *read = 0;
    long long start = 0;
    if (const int result = m_base->GetFilePos(&start)) return result;
    if (const int result = m_base->Read(buffer, length, read)) return result;

    const Range<long long> held(start, start + *read);
    for (const CPatch& patch : m_patches) Apply(patch, held, static_cast<unsigned char*>(buffer));
    return 0;
}

int CPatchPFile::DeleteFile() { return kRefused; }

}  // namespace vesk
