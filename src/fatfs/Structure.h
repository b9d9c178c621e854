// A FAT image is a chain of structures, each of which knows its own size and emits its own bytes.
#pragma once

#include <algorithm>

namespace vesk {

// Where the structures' bytes go.
class IFSDumpInterface {
public:
    // Returns 0 for success.
    virtual int DumpBuffer(const unsigned char* bytes, long long length) = 0;

protected:
    ~IFSDumpInterface() = default;
};

template <typename Record>
int DumpRecord(IFSDumpInterface& sink, const Record& record) {
    return sink.DumpBuffer(reinterpret_cast<const unsigned char*>(&record), sizeof record);
}

// Emits nothing for a count of 0 or less, and stops at the first failure.
int DumpZeros(IFSDumpInterface& sink, long long count);

// One piece of the image. The links own nothing.
class IFSStructure {
public:
    // DumpStructure's result if the structure lacks something that it is made from.
    static constexpr int kIncomplete = 2;

    virtual ~IFSStructure() = default;

    virtual int GetStructureFlags() const = 0;
    // Both in bytes. Sizes change while the chain grows, so ask for positions once it is complete.
    virtual long long GetStructureSize() = 0;
    virtual long long GetStructurePosition() = 0;
    // Emits exactly GetStructureSize bytes. Returns 0 for success.
    virtual int DumpStructure(IFSDumpInterface& sink) = 0;

    virtual IFSStructure* GetNextStructure() const = 0;
    virtual IFSStructure* GetPrevStructure() const = 0;
    virtual void SetNextStructure(IFSStructure* next) = 0;
    virtual void SetPrevStructure(IFSStructure* previous) = 0;
};

// The bytes of the chain from `first` to its end.
long long SizeOfChain(IFSStructure* first);

// How far into an image the positions that its structures remember still hold.
class CFSStructurePositionCache {
public:
    static constexpr long long kUnknown = -1;

    virtual ~CFSStructurePositionCache() = default;

    bool IsValid(long long position) const { return position != kUnknown && position <= m_mark; }
    void ValidateUpTo(long long position) { m_mark = std::max(m_mark, position); }
    void InvalidateFrom(long long position) { m_mark = std::min(m_mark, position); }

private:
    long long m_mark = 0;
};

// The links and the position of a structure. Every structure of a chain derives from it.
class CFSStructureImpl : public IFSStructure {
public:
    // Without a cache, no position is remembered.
    explicit CFSStructureImpl(CFSStructurePositionCache* cache) : m_cache(cache) {}

    // Final, so that the flags of a chain follow from its structures' order alone. Takes constant
    // stack.
    int GetStructureFlags() const final;
    // Asking every structure of a chain, in any order, takes linear time and constant stack.
    long long GetStructurePosition() override;

    IFSStructure* GetNextStructure() const override { return m_next; }
    IFSStructure* GetPrevStructure() const override { return m_previous; }
    void SetNextStructure(IFSStructure* next) override;
    void SetPrevStructure(IFSStructure* previous) override { m_previous = previous; }

    // Emits so many zeros. Returns 0 or the sink's failure.
    virtual int InsertPaddingBytes(IFSDumpInterface& sink, long long count);

protected:
    // Everything behind this structure loses its position.
    void Invalidate();
    // Every GetStructureSize returns through this, so that a new size moves what follows.
    long long CommitStructureSize(long long size);

private:
    bool HasValidPosition() const { return m_cache && m_cache->IsValid(m_position); }
    void SetPosition(long long position);

    IFSStructure* m_previous = nullptr;
    IFSStructure* m_next = nullptr;
    long long m_size = 0;
    long long m_position = CFSStructurePositionCache::kUnknown;
    CFSStructurePositionCache* m_cache;
};

}  // namespace vesk
